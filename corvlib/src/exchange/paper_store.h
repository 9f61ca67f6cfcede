#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "exchange/futures_book.h"
#include "exchange/stock_book.h"

namespace corvlib::exchange {

// The in-memory state of one account of the simulated exchange (local or
// paper): its books and last settlement. A paper account's lasting copy is
// its SQLite database (paper_db.h); the JSON functions below serve the
// earlier file format, imported at a first login.
struct PaperAccount {
  std::string key;
  int64_t last_settlement = 0;  // the settlement instant already applied
  // The account's one book: its kind is the book's type. The index is the
  // book's id in the stores (kFuturesBook, kStockBook).
  std::variant<FuturesBook, StockBook> book;

  int BookId() const { return static_cast<int>(book.index()); }
  bool stock() const { return std::holds_alternative<StockBook>(book); }
  // The book of the kind the account is; throws std::bad_variant_access
  // for the other kind.
  FuturesBook& futures() { return std::get<FuturesBook>(book); }
  const FuturesBook& futures() const { return std::get<FuturesBook>(book); }
  StockBook& stocks() { return std::get<StockBook>(book); }
  const StockBook& stocks() const { return std::get<StockBook>(book); }
  // Calls f with the book as its own type.
  template <class F>
  decltype(auto) Visit(F&& f) {
    return std::visit(std::forward<F>(f), book);
  }
  template <class F>
  decltype(auto) Visit(F&& f) const {
    return std::visit(std::forward<F>(f), book);
  }
  // What both kinds of book keep alike.
  OrderMap& orders() {
    return Visit([](auto& b) -> OrderMap& { return b.orders; });
  }
  const OrderMap& orders() const {
    return Visit([](const auto& b) -> const OrderMap& { return b.orders; });
  }
  std::vector<SimTrade>& trades() {
    return Visit([](auto& b) -> std::vector<SimTrade>& { return b.trades; });
  }
  const std::vector<SimTrade>& trades() const {
    return Visit([](const auto& b) -> const std::vector<SimTrade>& { return b.trades; });
  }
  std::vector<std::string> AliveOrderIds() const {
    return Visit([](const auto& b) { return b.AliveOrderIds(); });
  }
};

// Book ids in the stores: the variant's indexes.
inline constexpr int kFuturesBook = 0;
inline constexpr int kStockBook = 1;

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
