// Rows honest trading writes pass the checks a paper store is opened with
// (the highest codes and units, an order filled by several trades), also when
// another process commits them while a login waits, and rows just past what
// trading writes are refused.

#include "exchange/paper_checks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>

#include "base/china_time.h"
#include "exchange/paper_db.h"
#include "exchange/settlement_clock.h"
#include "exchange/sqlite_db.h"
#include "support/china_time.h"
#include "support/temp_home.h"

namespace corvlib::exchange {
namespace {

using corvlib::testing::At;

// The account "honest": what trading writes at the highest codes and units.
PaperAccount HonestAccount() {
  PaperAccount made;
  made.key = "honest";
  made.last_settlement = LastSettlementAtOrBefore(At("2022-01-04 10:00:00"));
  FuturesBook book(10000000);
  // A close of today's volume, of the last trading unit, filled in two trades.
  SimOrder& o = book.orders["0"];
  o.order_id = "0";
  o.exchange_id = "SHFE";
  o.instrument_id = "cu2202";
  o.direction = kSell;
  o.offset = kCloseToday;
  o.unit_id = 99;
  o.volume_orign = 2;
  o.volume_left = 0;
  o.limit_price = 70000;
  o.status = kFinished;
  for (const char* id : {"0", "1"}) {
    SimTrade t;
    t.trade_id = id;
    t.order_id = "0";
    t.exchange_id = "SHFE";
    t.instrument_id = "cu2202";
    t.direction = kSell;
    t.offset = kCloseToday;
    t.unit_id = 99;
    t.volume = 1;
    t.price = 70000;
    book.trades.push_back(t);
  }
  book.order_seq = 1;
  book.trade_seq = 1;
  FuturePositionState& p = book.positions[FuturesBook::PositionKey(99, "SHFE.cu2202")];
  p.exchange_id = "SHFE";
  p.instrument_id = "cu2202";
  p.unit_id = 99;
  // One lot of yesterday's held.
  FuturePositionState& held = book.positions[FuturesBook::PositionKey(0, "DCE.m2205")];
  held.exchange_id = "DCE";
  held.instrument_id = "m2205";
  held.long_side.volume_his = held.long_side.volume_yd = 1;
  held.long_side.his_lots.push_back({20220103, 1, 3000, 3000});
  held.long_side.open_price = held.long_side.position_price = 3000;
  held.long_side.open_cost = held.long_side.position_cost = 3000 * 10;
  // And two short of yesterday's.
  held.short_side.volume_his = held.short_side.volume_yd = 2;
  held.short_side.his_lots.push_back({20220103, 2, 3100, 3100});
  held.short_side.open_price = held.short_side.position_price = 3100;
  held.short_side.open_cost = held.short_side.position_cost = 3100 * 2 * 10;
  made.book = std::move(book);
  return made;
}

// Writes a store of the account "honest" at `path`.
void MakeHonestStore(const std::string& path) {
  PaperAccount made = HonestAccount();
  bool stored = false;
  PaperAccount empty;
  auto db = PaperDb::Open(path, empty, &stored);
  std::set<std::string> changed;
  db->Begin(made, changed);
  db->CommitAll(made);
}

StoreBounds Bounds() {
  StoreBounds bounds;
  bounds.now = At("2022-01-04 10:00:00");
  bounds.key = "honest";
  bounds.book = kFuturesBook;
  bounds.multiple = [](const std::string& symbol) { return symbol == "DCE.m2205" ? 10.0 : 5.0; };
  return bounds;
}

TEST(PaperChecks, AStoreOfTheHighestCodesAndAnOrderOfSeveralTradesOpens) {
  ::lumora2::testing::TempHome home;
  const std::string path = PaperDbPath("honest");
  MakeHonestStore(path);
  PaperAccount read;
  bool stored = false;
  std::unique_ptr<PaperDb> db;
  ASSERT_NO_THROW(db = PaperDb::Open(path, read, &stored, nullptr, Bounds()));
  EXPECT_TRUE(stored);
  EXPECT_EQ(read.trades().size(), 2u);
  EXPECT_EQ(read.orders().at("0").offset, kCloseToday);
}

TEST(PaperChecks, RowsJustPastWhatTradingWritesAreRefused) {
  struct Case {
    const char* sql;
    const char* refusal;
  };
  const Case cases[] = {
      {"UPDATE state SET futures_order_seq = 0",
       "表 state 的 futures_order_seq 为 0, 而委托单 0 已存在"},
      {"UPDATE futures_lots SET open_price = 0",
       "表 futures_lots 的 open_price 为 0 (持仓 0|DCE.m2205)"},
      {"UPDATE futures_positions SET long_open_price = 1 WHERE unit_id = 0",
       "表 futures_positions 的 long_open_price 为 1, 与表 futures_lots 中的均价 3000 不符 "
       "(持仓 0|DCE.m2205)"},
      {"UPDATE futures_positions SET short_open_price = 3000 WHERE unit_id = 0",
       "表 futures_positions 的 short_open_price 为 3000, 与表 futures_lots 中的均价 3100 不符 "
       "(持仓 0|DCE.m2205)"},
      {"UPDATE futures_positions SET short_position_cost = 62010 WHERE unit_id = 0",
       "表 futures_positions 的 short_position_cost 为 62010, 与表 futures_lots 中的合计 62000 "
       "不符 (持仓 0|DCE.m2205)"},
      {"UPDATE futures_positions SET unit_id = 100, position_key = '100|SHFE.cu2202' "
       "WHERE unit_id = 99",
       "表 futures_positions 的 unit_id 为 100 (持仓 100|SHFE.cu2202)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ::lumora2::testing::TempHome home;
    const std::string path = PaperDbPath("honest");
    MakeHonestStore(path);
    SqliteDb(path, SQLITE_OPEN_READWRITE).Exec(c.sql);
    PaperAccount read;
    bool stored = false;
    try {
      PaperDb::Open(path, read, &stored, nullptr, Bounds());
      ADD_FAILURE() << "opened";
    } catch (const corvlib::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
  }
}

// A store written under a clock ahead of this one (a clock set back, a mocked
// one) is refused naming the row, never traded on before its orders were
// placed, and opens as it was once the clock has passed that row. A position
// in a contract listed after the clock is named as such, whatever row of the
// store is the latest.
TEST(PaperChecks, RowsLaterThanTheClockAreRefusedUntilTheClockPassesThem) {
  const std::string at_ten = "2022-01-04 10:00:00.000000";
  const int64_t settlement = LastSettlementAtOrBefore(At("2022-01-04 23:00:00"));
  struct Case {
    std::string sql;
    std::string refusal;  // after "由时钟快于本机的进程写入: "
    int64_t later;        // a clock that opens the store
    bool listed = false;  // SHFE.cu2202 unknown now, listed at 11:00
  };
  const Case cases[] = {
      {"UPDATE orders SET insert_date_time = " + std::to_string(At("2022-01-04 10:00:01")),
       "表 orders 的 insert_date_time 为 2022-01-04 10:00:01.000000, 晚于当前时间 " + at_ten +
           " (委托单 0)",
       At("2022-01-04 10:00:01")},
      {"UPDATE trades SET trade_date_time = " + std::to_string(At("2022-01-04 10:30:00")),
       "表 trades 的 trade_date_time 为 2022-01-04 10:30:00.000000, 晚于当前时间 " + at_ten +
           " (成交 0)",
       At("2022-01-04 10:30:00")},
      {"UPDATE state SET last_settlement = " + std::to_string(settlement),
       "表 state 的 last_settlement 为 " + china_time::DateTimeText(settlement) +
           ", 晚于当前时间 " + at_ten,
       settlement},
      {"UPDATE futures_lots SET open_day = 20220105",
       "表 futures_lots 的 open_day 为 20220105, 晚于当前交易日 20220104 (持仓 0|DCE.m2205)",
       At("2022-01-05 10:00:00")},
      // The order is after the clock, the settlement before it.
      {"UPDATE orders SET insert_date_time = " + std::to_string(At("2022-01-04 12:00:00")),
       "表 futures_positions 的合约 SHFE.cu2202 于 2022-01-04 11:00:00.000000 上市, 晚于当前时间 " +
           at_ten + " (持仓 99|SHFE.cu2202)",
       At("2022-01-04 12:00:00"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ::lumora2::testing::TempHome home;
    const std::string path = PaperDbPath("honest");
    MakeHonestStore(path);
    SqliteDb(path, SQLITE_OPEN_READWRITE).Exec(c.sql);
    StoreBounds bounds = Bounds();
    if (c.listed) {
      bounds.known = [](const std::string& symbol) { return symbol != "SHFE.cu2202"; };
      bounds.listed_at = [](const std::string&, int64_t) { return At("2022-01-04 11:00:00"); };
    }
    PaperAccount read;
    bool stored = false;
    try {
      PaperDb::Open(path, read, &stored, nullptr, bounds);
      ADD_FAILURE() << "opened";
    } catch (const corvlib::Error& e) {
      EXPECT_NE(std::string(e.what()).find("无法使用: 由时钟快于本机的进程写入: " + c.refusal),
                std::string::npos)
          << e.what();
    }
    bounds = Bounds();
    bounds.now = c.later;
    ASSERT_NO_THROW(PaperDb::Open(path, read, &stored, nullptr, bounds));
    EXPECT_TRUE(stored);
    EXPECT_EQ(read.trades().size(), 2u);
  }
}

// Whether another open file description holds a lock on byte `slot` of `path`.
bool SlotTaken(const std::string& path, off_t slot) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = slot;
  lock.l_len = 1;
  const bool taken = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return taken;
}

// Two processes of one account on one clock, the test's: the first creates
// the account, the second logs in meanwhile and waits on the first's commit.
// It reads the clock again once those rows are in view: rows committed at
// its own clock are never taken for rows of a clock ahead of it.
TEST(PaperChecks, ALoginThatWaitsForAnotherProcessToCommitReadsTheClockOnceTheRowsAreInView) {
  ::lumora2::testing::TempHome home;
  const std::string path = PaperDbPath("honest");
  auto* clock = static_cast<std::atomic<int64_t>*>(::mmap(nullptr, sizeof(std::atomic<int64_t>),
                                                          PROT_READ | PROT_WRITE,
                                                          MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(clock, MAP_FAILED);
  clock->store(At("2022-01-04 10:00:00"));
  const int64_t settlement = LastSettlementAtOrBefore(At("2022-01-04 23:00:00"));
  ASSERT_GT(settlement, clock->load());
  int holding[2], go[2];
  ASSERT_EQ(::pipe(holding), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    // The first process: the store made, its account written in a write
    // transaction the second waits on, committed once told, settled at a
    // settlement the clock has passed by then.
    char byte = 0;
    PaperAccount made = HonestAccount();
    made.last_settlement = settlement;
    PaperAccount empty;
    bool stored = false;
    auto db = PaperDb::Open(path, empty, &stored);
    std::set<std::string> changed;
    db->Begin(made, changed);
    if (::write(holding[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(2);
    db->CommitAll(made);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(holding[0], &byte, 1), 1);
  // The second process, its clock read at the start of its login and again
  // whenever the login asks.
  StoreBounds bounds = Bounds();
  bounds.now = clock->load();
  bounds.clock = [clock] { return clock->load(); };
  PaperAccount read;
  bool stored = false;
  auto second = std::async(std::launch::async, [&] {
    try {
      PaperDb::Open(path, read, &stored, nullptr, bounds);
      return std::string();
    } catch (const corvlib::Error& e) {
      return std::string(e.what());
    }
  });
  // Its owner slot taken (the first holds slot 1): it found no account and
  // waits for the first's write lock.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!SlotTaken(path + "-owners", 2) &&
         second.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < give_up) {
  }
  ASSERT_TRUE(SlotTaken(path + "-owners", 2)) << "the second login never waited: " << second.get();
  clock->store(At("2022-01-04 23:00:00"));
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  EXPECT_EQ(second.get(), "");
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(stored);
  EXPECT_EQ(read.last_settlement, settlement);
  EXPECT_EQ(read.trades().size(), 2u);
  ::munmap(clock, sizeof(std::atomic<int64_t>));
}

}  // namespace
}  // namespace corvlib::exchange
