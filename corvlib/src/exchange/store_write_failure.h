#pragma once

// Why a store's files cannot be written, in words a user reads: a read-only
// file or folder, the process's file-size limit, a full disk; and a file that
// may not even be read.

#include <string>
#include <vector>

namespace corvlib::exchange {

// "文件 <file> 只读" for the first of `files` that exists and may not be
// written; empty when none.
std::string ReadOnlyFile(const std::vector<std::string>& files);

// "文件 <file> 没有读取权限 (权限 0000), 请执行 chmod 600 <file> 后再试" for the
// first of `files` that exists and this user may not read; empty when none.
std::string UnreadableFile(const std::vector<std::string>& files);

// ReadOnlyFile, else "文件夹 <folder> 只读" when nothing may be made in the
// folder of the first of `files`; empty when all may be written.
std::string ReadOnlyPlace(const std::vector<std::string>& files);

// A database and the files SQLite keeps beside it in write-ahead mode.
std::vector<std::string> DatabaseFiles(const std::string& path);

// The cause of a failed SQLite call on the database at `path`, from its
// primary result code and the system's errno of its last I/O error; empty
// when it is none of those above.
std::string WriteFailureCause(int code, int system_errno, const std::string& path);

}  // namespace corvlib::exchange
