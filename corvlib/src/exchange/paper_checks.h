#pragma once

// What a paper store may hold. Rows no trading could have written are damage:
// refused when read, never computed into the balance nor written over, with a
// text naming the table, the row and the value.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "exchange/paper_store.h"

namespace corvlib::exchange {

// "模拟账户数据库 <path> 无法使用: <why>".
[[noreturn]] void RefuseStore(const std::string& path, const std::string& why);

// What a store's rows are held against when it is opened. Rows another
// process commits later are checked without them.
struct StoreBounds {
  int64_t now = 0;  // no settlement or trading day after it; 0: not checked
  // Whether the instrument of a position is one the market knows; null: not
  // checked.
  std::function<bool(const std::string& symbol)> known;
};

class StoreChecks {
 public:
  StoreChecks(std::string path, StoreBounds bounds)
      : path_(std::move(path)), bounds_(std::move(bounds)) {}

  // One row each, as read.
  void FuturesAccount(const FutureAccountState& a) const;
  void StockAccount(const StockAccountState& a) const;
  void FuturesPosition(const std::string& key, const FuturePositionState& p) const;
  // After the position's lots were read: each holds some volume at a price,
  // and a side's lots make up its stored volumes.
  void FuturesLots(const std::string& key, const FuturePositionState& p) const;
  void StockPosition(const std::string& key, const StockPositionState& p) const;
  void Order(const SimOrder& o) const;
  void Trade(const SimTrade& t) const;
  // What holds between the rows of the whole account: settled no later than
  // now, sequences past every id they gave, trades of stored orders that add
  // up to what each order filled.
  void Account(const PaperAccount& a) const;

  // "已损坏: <what>".
  [[noreturn]] void Damaged(const std::string& what) const;

 private:
  std::string path_;
  StoreBounds bounds_;
};

}  // namespace corvlib::exchange
