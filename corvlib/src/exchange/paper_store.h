#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "exchange/futures_book.h"
#include "exchange/stock_book.h"

namespace corvlib::exchange {

// The in-memory state of one account of the simulated exchange (local or
// paper): its books and last settlement. A paper account's lasting copy is
// its SQLite database (paper_db.h); the JSON functions below serve the
// earlier file format, imported at a first login.
struct PaperAccount {
  std::string key;
  bool stock = false;
  int64_t last_settlement = 0;  // the settlement instant already applied
  FuturesBook futures;
  StockBook stocks;
};

// "<home>/.lumora2/paper/<key>.json"; characters of the key outside
// [A-Za-z0-9_-] are written as %XX so a key never leaves the folder.
std::string PaperAccountPath(const std::string& key);

std::string SerializePaperAccount(const PaperAccount& account);
// Throws corvlib::Error naming what is wrong.
PaperAccount ParsePaperAccount(const std::string& json);

// atomic_file::Write (base/atomic_file.h) with the owner's mode (0600): a crash
// leaves either the old or the new file, never half of one. Throws
// corvlib::Error naming the step that failed.
void WriteFileAtomically(const std::string& path, const std::string& content);

void SavePaperAccount(const PaperAccount& account, const std::string& path);
// Empty when the file does not exist; throws corvlib::Error when it cannot be
// read.
std::optional<PaperAccount> LoadPaperAccount(const std::string& path);

}  // namespace corvlib::exchange
