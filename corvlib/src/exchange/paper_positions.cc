#include "exchange/paper_positions.h"

#include <deque>
#include <utility>

#include "exchange/paper_tables.h"
#include "exchange/state_fields.h"

namespace corvlib::exchange {

namespace {

// New keys of a commit: above every key of an earlier revision (and the 0, 1,
// ... of a store written before keys rose), room for 2^24 lots a list.
constexpr int kKeyBits = 24;

std::deque<FutureLot>& ListOf(FuturePositionState& p, int side, int today) {
  FutureSide& s = side == 0 ? p.long_side : p.short_side;
  return today ? s.today_lots : s.his_lots;
}

bool Stored(const FutureLot& lot) { return lot.seq >= 0; }

bool SameLot(const FutureLot& a, const FutureLot& b) {
  return a.seq == b.seq && SameFields(kLotFields, a, b);
}

// The figures of a position, without its lots.
FuturePositionState RowOf(const FuturePositionState& p) {
  FuturePositionState row;
  CopyPositionFigures(p, row);
  return row;
}

// The lots of one list, from the key bound fourth on.
const std::string& LotsFromSql() {
  static const std::string sql = FuturesLotTable().Select(
      "WHERE position_key=? AND side=? AND today=? AND seq>=? ORDER BY seq");
  return sql;
}

const std::string& LotAtSql() {
  static const std::string sql =
      FuturesLotTable().Select("WHERE position_key=? AND side=? AND today=? AND seq=?");
  return sql;
}

// One list of lots of a position in the store: its rows by key.
class LotRows {
 public:
  // `checks`: each lot read is checked against them.
  LotRows(SqliteDb& db, const std::string& key, int side, int today,
          const StoreChecks* checks = nullptr)
      : db_(db), key_(key), side_(side), today_(today), checks_(checks) {}

  void Put(const FutureLot& lot, const char* verb) {
    Statement& st = db_.Sql(FuturesLotTable().Insert(verb));
    st.Bind(1, key_).Bind(2, int64_t{side_}).Bind(3, int64_t{today_}).Bind(4, lot.seq);
    int i = 5;
    VisitLot(lot, Binder{st, &i});
    st.Run();
  }
  void DeleteBelow(int64_t seq) {
    Of("DELETE FROM futures_lots WHERE position_key=? AND side=? AND today=? AND seq<?")
        .Bind(4, seq)
        .Run();
  }
  void DeleteAll() {
    Of("DELETE FROM futures_lots WHERE position_key=? AND side=? AND today=?").Run();
  }
  // The oldest key stored; false when the list is empty.
  bool Oldest(int64_t* seq) {
    Statement& st =
        Of("SELECT seq FROM futures_lots WHERE position_key=? AND side=? AND today=? "
           "ORDER BY seq LIMIT 1");
    const bool found = st.Step();
    if (found) *seq = st.Int(0);
    st.Reset();
    return found;
  }
  // Calls f(lot) for each lot from key `from` on, oldest first.
  template <class F>
  void From(int64_t from, F&& f) {
    Statement& st = Of(LotsFromSql());
    st.Bind(4, from);
    while (st.Step()) f(ReadLot(st));
    st.Reset();
  }
  // The lot of key `seq`; false when there is none.
  bool At(int64_t seq, FutureLot* lot) {
    Statement& st = Of(LotAtSql());
    st.Bind(4, seq);
    const bool found = st.Step();
    if (found) *lot = ReadLot(st);
    st.Reset();
    return found;
  }

 private:
  Statement& Of(const std::string& sql) {
    Statement& st = db_.Sql(sql);
    st.Bind(1, key_).Bind(2, int64_t{side_}).Bind(3, int64_t{today_});
    return st;
  }
  FutureLot ReadLot(Statement& st) {
    FutureLot lot;
    int i = 4;
    VisitLot(lot, Reader{st, &i, db_.path(), "futures_lots", "持仓 " + key_});
    lot.seq = st.Int(3);
    if (checks_) checks_->FuturesLot(key_, lot);
    return lot;
  }

  SqliteDb& db_;
  const std::string& key_;
  int side_, today_;
  const StoreChecks* checks_;
};

LotEnds EndsOf(const std::deque<FutureLot>& lots) {
  return lots.empty() ? LotEnds{} : LotEnds{false, lots.front(), lots.back()};
}

// Writes what changed of one list since `ends` were stored and keys its new
// lots from `*next` on; true when anything was written.
bool WriteList(LotRows rows, std::deque<FutureLot>& lots, LotEnds& ends, bool rewrite,
               int64_t* next) {
  // The lots still stored come first: new ones only ever join at the back.
  size_t stored = lots.size();
  while (stored > 0 && !Stored(lots[stored - 1])) --stored;
  const bool follows = stored == 0 || (!ends.empty && lots[stored - 1].seq == ends.back.seq);
  bool wrote = false;
  if (rewrite || !follows) {
    if (!ends.empty || !follows) {
      rows.DeleteAll();
      wrote = true;
    }
    for (FutureLot& lot : lots) lot.seq = -1;
    stored = 0;
  } else if (stored == 0) {
    if (!ends.empty) {
      rows.DeleteAll();  // every stored lot closed
      wrote = true;
    }
  } else {
    const FutureLot& front = lots[0];
    const FutureLot& back = lots[stored - 1];
    if (front.seq != ends.front.seq) {
      rows.DeleteBelow(front.seq);
      wrote = true;
    }
    if (!SameLot(front, ends.front) && !(stored == 1 && SameLot(front, ends.back))) {
      rows.Put(front, "INSERT OR REPLACE");
      wrote = true;
    }
    if (stored > 1 && !SameLot(back, ends.back)) {
      rows.Put(back, "INSERT OR REPLACE");
      wrote = true;
    }
  }
  for (size_t i = stored; i < lots.size(); ++i) {
    lots[i].seq = (*next)++;
    rows.Put(lots[i], "INSERT");
    wrote = true;
  }
  ends = EndsOf(lots);
  return wrote;
}

// Brings `lots` (as this process last stored or read them) to what the store
// holds, reading what changed.
void ReadList(LotRows rows, std::deque<FutureLot>& lots, LotEnds& ends) {
  int64_t oldest = 0;
  if (!rows.Oldest(&oldest)) {
    lots.clear();
    ends = LotEnds{};
    return;
  }
  while (!lots.empty() && lots.front().seq < oldest) lots.pop_front();
  bool whole = lots.empty() || lots.front().seq != oldest || !Stored(lots.back());
  if (!whole) {
    // The newest held (an open may have grown it) and those after it.
    const size_t held = lots.size();
    const int64_t newest = lots.back().seq;
    bool found = false;
    rows.From(newest, [&](const FutureLot& lot) {
      if (lot.seq == newest) {
        lots[held - 1] = lot;
        found = true;
      } else {
        lots.push_back(lot);
      }
    });
    // The oldest held, which a close may have left partly.
    whole = !found || (held > 1 && !rows.At(oldest, &lots.front()));
  }
  if (whole) {
    lots.clear();
    rows.From(oldest, [&](const FutureLot& lot) { lots.push_back(lot); });
  }
  ends = EndsOf(lots);
}

}  // namespace

void StoredPositions::Clear() {
  futures_.clear();
  stocks_.clear();
}

void StoredPositions::Write(SqliteDb& db, FuturesBook& book, int64_t rev, bool settled) {
  int64_t next = rev << kKeyBits;
  for (auto& [key, p] : book.positions) {
    auto [it, fresh] = futures_.try_emplace(key);
    Futures& stored = it->second;
    bool lots_written = false;
    for (int side = 0; side < 2; ++side) {
      for (int today = 0; today < 2; ++today) {
        lots_written |= WriteList(LotRows(db, key, side, today), ListOf(p, side, today),
                                  stored.lists[side][today], settled, &next);
      }
    }
    // A reader looks for changed lots under the rows written after its last
    // look: any change of lots writes the row.
    if (!fresh && !lots_written && SamePositionFigures(stored.row, p)) continue;
    Statement& st = db.Sql(FuturesPositionTable().Insert());
    st.Bind(1, key).Bind(2, rev);
    int i = 3;
    VisitFuturesPositionRow(p, Binder{st, &i});
    st.Run();
    stored.row = RowOf(p);
  }
}

void StoredPositions::Write(SqliteDb& db, const StockBook& book, int64_t rev) {
  for (const auto& [key, p] : book.positions) {
    auto it = stocks_.find(key);
    if (it != stocks_.end() && SameFields(kStockPositionFields, it->second, p)) continue;
    Statement& st = db.Sql(StockPositionTable().Insert());
    st.Bind(1, key).Bind(2, rev);
    int i = 3;
    VisitStockPosition(p, Binder{st, &i});
    st.Run();
    stocks_[key] = p;
  }
}

void StoredPositions::Read(SqliteDb& db, FuturesBook& book, int64_t since,
                           const StoreChecks& checks) {
  Statement& st = db.Sql(FuturesPositionTable().Select("WHERE rev>?"));
  st.Bind(1, since);
  while (st.Step()) {
    FuturePositionState p;
    int i = 2;
    const std::string key = ReadKey(st, 0, db.path(), "futures_positions", "position_key");
    VisitFuturesPositionRow(p, Reader{st, &i, db.path(), "futures_positions", "持仓 " + key});
    checks.FuturesPosition(key, p);
    Futures& stored = futures_[key];
    auto held = book.positions.find(key);
    for (int side = 0; side < 2; ++side) {
      for (int today = 0; today < 2; ++today) {
        std::deque<FutureLot>& lots = ListOf(p, side, today);
        if (held != book.positions.end()) lots = std::move(ListOf(held->second, side, today));
        ReadList(LotRows(db, key, side, today, &checks), lots, stored.lists[side][today]);
      }
    }
    // A catch-up checks the lots it read; a whole read, the sums too.
    if (since < 0) checks.FuturesLots(key, p);
    stored.row = RowOf(p);
    book.positions[key] = std::move(p);
  }
  st.Reset();
}

void StoredPositions::Read(SqliteDb& db, StockBook& book, int64_t since,
                           const StoreChecks& checks) {
  Statement& st = db.Sql(StockPositionTable().Select("WHERE rev>?"));
  st.Bind(1, since);
  while (st.Step()) {
    StockPositionState p;
    int i = 2;
    const std::string key = ReadKey(st, 0, db.path(), "stock_positions", "symbol");
    VisitStockPosition(p, Reader{st, &i, db.path(), "stock_positions", "持仓 " + key});
    checks.StockPosition(key, p);
    stocks_[key] = p;
    book.positions[key] = std::move(p);
  }
  st.Reset();
}

void StoreAllLots(SqliteDb& db, const std::string& key, FuturePositionState& p) {
  for (int side = 0; side < 2; ++side) {
    for (int today = 0; today < 2; ++today) {
      LotRows rows(db, key, side, today);
      int64_t seq = 0;
      for (FutureLot& lot : ListOf(p, side, today)) {
        lot.seq = seq++;
        rows.Put(lot, "INSERT");
      }
    }
  }
}

}  // namespace corvlib::exchange
