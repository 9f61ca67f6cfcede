#include "exchange/paper_tables.h"

namespace corvlib::exchange {

const Table& FuturesAccountTable() {
  static const Table t{
      "futures_account",
      {{"id", "INTEGER PRIMARY KEY"}},
      FieldsOf<FutureAccountState>([](auto& r, auto f) { VisitFutureAccount(r, f); }),
      ""};
  return t;
}
const Table& StockAccountTable() {
  static const Table t{
      "stock_account",
      {{"id", "INTEGER PRIMARY KEY"}},
      FieldsOf<StockAccountState>([](auto& r, auto f) { VisitStockAccount(r, f); }),
      ""};
  return t;
}
const Table& FuturesPositionTable() {
  static const Table t{
      "futures_positions",
      {{"position_key", "TEXT PRIMARY KEY"}, {"rev", "INTEGER NOT NULL"}},
      FieldsOf<FuturePositionState>([](auto& r, auto f) { VisitFuturesPositionRow(r, f); }),
      ""};
  return t;
}
const Table& FuturesLotTable() {
  static const Table t{"futures_lots",
                       {{"position_key", "TEXT NOT NULL"},
                        {"side", "INTEGER NOT NULL"},
                        {"today", "INTEGER NOT NULL"},
                        {"seq", "INTEGER NOT NULL"}},
                       FieldsOf<FutureLot>([](auto& r, auto f) { VisitLot(r, f); }),
                       ",PRIMARY KEY(position_key,side,today,seq)"};
  return t;
}
const Table& StockPositionTable() {
  static const Table t{
      "stock_positions",
      {{"symbol", "TEXT PRIMARY KEY"}, {"rev", "INTEGER NOT NULL"}},
      FieldsOf<StockPositionState>([](auto& r, auto f) { VisitStockPosition(r, f); }),
      ""};
  return t;
}
const Table& OrderTable() {
  static const Table t{
      "orders",
      {{"book", "INTEGER NOT NULL"}, {"owner", "INTEGER NOT NULL"}, {"rev", "INTEGER NOT NULL"}},
      FieldsOf<SimOrder>([](auto& r, auto f) { VisitOrder(r, f); }),
      ",PRIMARY KEY(book,order_id)"};
  return t;
}
const Table& TradeTable() {
  static const Table t{"trades",
                       {{"row", "INTEGER PRIMARY KEY"}, {"book", "INTEGER NOT NULL"}},
                       FieldsOf<SimTrade>([](auto& r, auto f) { VisitTrade(r, f); }),
                       ""};
  return t;
}

}  // namespace corvlib::exchange
