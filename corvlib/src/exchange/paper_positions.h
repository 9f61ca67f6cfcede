#pragma once

// The positions of a paper store as this process last wrote or read them, so
// that a commit writes only what changed and a catch-up reads only that: the
// position rows whose figures moved and, of each list of lots (a side's
// yesterday's or today's), the oldest a close took or left partly and the
// newest an open grew or added.
//
// Between two settlements lots leave a list only at its front (closes take
// the oldest) and join it only at its back (opens), so the lots in between
// are as stored; a settlement changes them all and rewrites every list. Each
// lot stored has a key (FutureLot::seq) above every key its list held
// before: a reader drops the lots below the oldest key left, re-reads the
// oldest and the newest it holds and reads the keys after those.

#include <cstdint>
#include <map>
#include <string>

#include "exchange/futures_book.h"
#include "exchange/paper_checks.h"
#include "exchange/sqlite_db.h"
#include "exchange/stock_book.h"

namespace corvlib::exchange {

// The oldest and the newest lot of a list as stored.
struct LotEnds {
  bool empty = true;
  FutureLot front, back;
};

class StoredPositions {
 public:
  // Nothing known: what is read next is read whole.
  void Clear();
  // Writes under revision `rev` the positions of `book` that differ from
  // what is stored, giving new lots their keys. `settled`: the account was
  // settled since the last write or read, so every list is written anew.
  void Write(SqliteDb& db, FuturesBook& book, int64_t rev, bool settled);
  void Write(SqliteDb& db, const StockBook& book, int64_t rev);
  // Reads into `book` the positions written after revision `since`.
  void Read(SqliteDb& db, FuturesBook& book, int64_t since, const StoreChecks& checks);
  void Read(SqliteDb& db, StockBook& book, int64_t since, const StoreChecks& checks);

 private:
  struct Futures {
    FuturePositionState row;  // its figures, without lots
    LotEnds lists[2][2];      // by side (0 long), then today (0 yesterday's)
  };

  std::map<std::string, Futures> futures_;
  std::map<std::string, StockPositionState> stocks_;
};

// Stores the lots of a position none of whose lots are stored yet, each list
// keyed 0, 1, ... in order.
void StoreAllLots(SqliteDb& db, const std::string& key, FuturePositionState& p);

}  // namespace corvlib::exchange
