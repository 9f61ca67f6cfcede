#pragma once

// What a paper store may hold. Rows no trading could have written are damage:
// refused when read, never computed into the balance nor written over, with a
// text naming the table, the row and the value.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "exchange/paper_store.h"

namespace corvlib::exchange {

// "模拟账户数据库 <path> 无法使用: <why>".
[[noreturn]] void RefuseStore(const std::string& path, const std::string& why);

// What a store's rows are held against when it is opened. Rows another
// process commits later are checked without them.
struct StoreBounds {
  // A settlement, an order, a trade or a trading day after it tells that the
  // store was written under a clock ahead of this one: refused until the
  // clock has passed them; 0: not looked at.
  int64_t now = 0;
  // Whether the instrument of a position is one the market knows; null: not
  // checked.
  std::function<bool(const std::string& symbol)> known;
  // The first instant of the market of a contract `known` denies, as the
  // market of `at` (a later instant the store was written at) lists it; 0
  // when that market does not know it either. Null: not asked.
  std::function<int64_t(const std::string& symbol, int64_t at)> listed_at;
  // The volume multiple of a contract, which a position's costs are made
  // with; null, or NaN for a contract it has no terms of: not checked.
  std::function<double(const std::string& symbol)> multiple;
  // The account the store is named after, and its kind (kFuturesBook,
  // kStockBook); empty and -1: not checked.
  std::string key;
  int book = -1;
  // When set, `now` is read from it once the rows are in view: a row another
  // process of the same clock commits meanwhile is never after it.
  std::function<int64_t()> clock;
};

class StoreChecks {
 public:
  StoreChecks(std::string path, StoreBounds bounds)
      : path_(std::move(path)), bounds_(std::move(bounds)) {}

  // One row each, as read.
  void FuturesAccount(const FutureAccountState& a) const;
  void StockAccount(const StockAccountState& a) const;
  void FuturesPosition(const std::string& key, const FuturePositionState& p) const;
  // A lot of the position of `key` as read: some volume at a price, on a day.
  void FuturesLot(const std::string& key, const FutureLot& lot) const;
  // After all the position's lots were read: a side's lots make up its
  // stored volumes, average prices and costs.
  void FuturesLots(const std::string& key, const FuturePositionState& p) const;
  void StockPosition(const std::string& key, const StockPositionState& p) const;
  void Order(const SimOrder& o) const;
  void Trade(const SimTrade& t) const;
  // The state row names the account and the kind the store is named after.
  void Owner(const std::string& key, bool stock) const;
  // What holds between the rows of the whole account: positions in contracts
  // the market knows now, settled at a settlement time, sequences past every
  // id they gave, trades of stored orders that add up to what each order
  // filled; then no row later than now (NoteAhead).
  void Account(const PaperAccount& a) const;

  // Keeps the first row found later than now ("表 state 的 last_settlement 为
  // …"): honest trading under a clock that was ahead writes such rows, so the
  // store is refused as written under such a clock, not as damage, once no
  // damage is found.
  void NoteAhead(const std::string& what) const;

  // "已损坏: <what>".
  [[noreturn]] void Damaged(const std::string& what) const;

 private:
  // What alive orders hold back is what their positions (and, of stock
  // buys, the account) hold back.
  void HeldBack(const FuturesBook& b) const;
  void HeldBack(const StockBook& b) const;
  // A side's average prices and costs are those of its lots.
  void FromLots(const std::string& key, const char* side, const FutureSide& s,
                double multiple) const;
  // Keeps the first position in a contract the market does not know now: told
  // once the whole account is read (UnknownContract).
  void NoteUnknown(const char* table, const std::string& symbol, const std::string& row) const;
  // A contract listed after the clock tells a store written under a clock
  // ahead of this one; any other unknown contract is damage.
  void UnknownContract(const PaperAccount& a) const;

  std::string path_;
  StoreBounds bounds_;
  mutable std::string ahead_;
  struct Unknown {
    std::string table, symbol, row;
  };
  mutable std::optional<Unknown> unknown_;
};

}  // namespace corvlib::exchange
