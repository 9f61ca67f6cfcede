#pragma once

// Whether the files of a store (a paper account's, the trading units') and
// the folders they lie in are this user's own: a link would lead the store's
// writes elsewhere, a pipe would block the first read, and a file or folder of
// another user is not ours to trade in (its owner could change or swap it).

#include <string>

namespace corvlib::exchange {

// Why `file` (a store, or a file SQLite keeps beside one) may not be used:
// "不是普通文件", "不属于当前用户", or the system's reason; empty when it may,
// or when nothing is there.
std::string StoreFileProblem(const std::string& file);

// Why the folder of the store at `store` may not be used, naming it: "文件夹 …
// 不属于当前用户" for it or the data root above it, else a folder on the way
// that may not be entered (regular_file::BlockedFolder); empty when they are
// ours and open to us.
std::string StoreFolderProblem(const std::string& store);

}  // namespace corvlib::exchange
