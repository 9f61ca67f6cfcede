/*
 * Checks a paper trading store as it is read. Each row's money, price, volume, code, day and
 * instant fields are held to per-table rules, then Account checks what must hold across the whole
 * account: balances rebuilt from their parts, lots adding up to positions, frozen volumes matching
 * alive orders, sequences past every id, and trades adding up to fills. Damage throws at once
 * through Damaged. Rows dated after the clock and positions in unknown contracts are only noted,
 * in mutable members so the row checks stay const, and Account, called last, turns them into a
 * refusal once no damage is found. FuturesLots must follow all of a position's FuturesLot calls.
 */
#include "exchange/paper_checks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <tuple>
#include <type_traits>

#include "base/china_time.h"
#include "base/utf8_text.h"
#include "corvlib/error.h"
#include "exchange/futures_book.h"
#include "exchange/settlement_clock.h"
#include "exchange/state_fields.h"

namespace corvlib::exchange {

// Throws corvlib::Error carrying the path and the reason; Damaged and Account rely on it never
// returning.
void RefuseStore(const std::string& path, const std::string& why) {
  throw corvlib::Error("模拟账户数据库 " + path + " 无法使用: " + why);
}

// Every damage refusal goes through here, so the first broken rule found ends the whole read.
void StoreChecks::Damaged(const std::string& what) const { RefuseStore(path_, "已损坏: " + what); }

namespace {

// What a store refused for rows later than the clock says first.
constexpr const char* kWrittenAhead = "由时钟快于本机的进程写入: ";

}  // namespace

// Only the first row found ahead of the clock is kept, so the refusal names the earliest one in
// reading order and later notes are dropped.
void StoreChecks::NoteAhead(const std::string& what) const {
  if (ahead_.empty()) ahead_ = what;
}

namespace {

// What a money or price field may be beside finite. SQLite keeps no NaN: a
// NaN read is a NULL stored.
enum Rule : unsigned { kFinite = 0, kMayBeUnknown = 1, kNotNegative = 2, kPositive = 4 };

// Pairs a field name, spelled as the Visit functions pass it, with an OR of Rule bits; a field
// missing from a table's list gets kFinite.
struct FieldRule {
  const char* name;
  unsigned rule;
};

using Rules = std::span<const FieldRule>;

// Sides: averages are unknown while a side holds nothing.
constexpr FieldRule kSideRules[] = {{"open_price", kMayBeUnknown | kPositive},
                                    {"position_price", kMayBeUnknown | kPositive}};
// Positions: the last price is unknown before the first quote.
constexpr FieldRule kFuturesPositionRules[] = {{"last_price", kMayBeUnknown | kPositive},
                                               {"commission", kNotNegative}};
// Lot prices have no kMayBeUnknown: a lot always holds volume, so both of its prices must be
// positive numbers.
constexpr FieldRule kLotRules[] = {{"open_price", kPositive}, {"position_price", kPositive}};
constexpr FieldRule kFuturesAccountRules[] = {
    {"deposit", kNotNegative}, {"withdraw", kNotNegative}, {"commission", kNotNegative}};
constexpr FieldRule kStockPositionRules[] = {{"last_price", kMayBeUnknown | kPositive},
                                             {"buy_fee_today", kNotNegative},
                                             {"sell_fee_today", kNotNegative}};
constexpr FieldRule kStockAccountRules[] = {{"deposit", kNotNegative},
                                            {"withdraw", kNotNegative},
                                            {"buy_fee_today", kNotNegative},
                                            {"sell_fee_today", kNotNegative}};
// A market order keeps no limit price (0), nor does a lapsed option's close.
constexpr FieldRule kOrderRules[] = {
    {"limit_price", kNotNegative},       {"frozen_margin", kNotNegative},
    {"frozen_commission", kNotNegative}, {"frozen_premium", kNotNegative},
    {"frozen_balance", kNotNegative},    {"frozen_fee", kNotNegative}};
// A lapsed option closes at 0.
constexpr FieldRule kTradeRules[] = {{"price", kNotNegative}, {"commission", kNotNegative}};

// Linear search by exact strcmp on the bare field name; an entry whose name no visitor passes has
// no effect.
unsigned RuleOf(Rules rules, const char* name) {
  for (const FieldRule& r : rules) {
    if (std::strcmp(r.name, name) == 0) return r.rule;
  }
  return kFinite;
}

// NaN prints as NULL, as SQLite holds it; %.10g keeps ten significant digits, so 3.14159265358979
// prints as 3.141592654.
std::string ValueText(double v) {
  if (std::isnan(v)) return "NULL";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Every money and price field and every count of lots of a row.
struct ValueCheck {
  const StoreChecks& checks;
  const char* table;
  const std::string& row;
  Rules rules;
  // Put before field names in messages, e.g. "long_" so a side's open_price is reported as
  // long_open_price; rule lookup still uses the bare name.
  const char* prefix = "";

  // Builds the message from table, prefixed field, value and row label, then throws through
  // Damaged.
  void Refuse(const char* name, const std::string& value) const {
    checks.Damaged(std::string("表 ") + table + " 的 " + prefix + name + " 为 " + value + " (" +
                   row + ")");
  }
  template <class T>
  void operator()(const char* name, const T& v) const {
    // A NaN passes only under kMayBeUnknown; other NaNs and infinities fail, kNotNegative refuses
    // below zero and kPositive refuses zero as well. A position's NaN last_price passes, a
    // commission of -0.01 fails.
    if constexpr (std::is_same_v<T, double>) {
      const unsigned rule = RuleOf(rules, name);
      if (std::isnan(v) && (rule & kMayBeUnknown)) return;
      if (!std::isfinite(v) || ((rule & kNotNegative) && v < 0) || ((rule & kPositive) && v <= 0)) {
        Refuse(name, ValueText(v));
      }
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // Integral fields are checked only when their name contains "volume", and only for being
      // negative; bool is integral too, so it is left out. A volume_frozen_today of -1 fails,
      // while unit_id is left to its own checks.
      if (std::strstr(name, "volume") != nullptr && v < 0) Refuse(name, std::to_string(v));
    }
  }
};

// A code of the records' enumerations.
void CheckCode(const ValueCheck& check, const char* name, int32_t v, int32_t first, int32_t last) {
  // The range is inclusive, so the enumeration's codes must run without gaps from first to last.
  if (v < first || v > last) check.Refuse(name, std::to_string(v));
}

// Trading unit ids run from 0 to 99 inclusive, for positions, orders and trades alike.
constexpr int32_t kLastUnit = 99;

// YYYYMMDD of a real day.
bool IsDay(int64_t day) {
  // Splits YYYYMMDD into year, month and day, e.g. 20240315 into 2024, 3 and 15.
  const int64_t y = day / 10000;
  const int m = static_cast<int>(day / 100 % 100), d = static_cast<int>(day % 100);
  if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  // The coarse bounds let any day up to 31 through; the date counts as real only if its day comes
  // back unchanged from the round trip through a day count.
  return china_time::CivilFromDays(china_time::DaysFromCivil(y, m, d)).day == d;
}

// A trading day of a row: not known (0) or a real day. A day after today's
// was written under a clock ahead of this one: noted.
void CheckDay(const StoreChecks& checks, int64_t now, const ValueCheck& check, const char* name,
              int64_t day) {
  // 0 means the day is not known and skips both checks.
  if (day == 0) return;
  // Refuse throws, so the ahead test below only ever sees real days.
  if (!IsDay(day)) check.Refuse(name, std::to_string(day));
  // A now of 0 disables the test; the row's day is held against the trading day of now, and a
  // later one is only noted.
  if (now > 0 && day > TradingDayOf(now)) {
    checks.NoteAhead(std::string("表 ") + check.table + " 的 " + name + " 为 " +
                     std::to_string(day) + ", 晚于当前交易日 " + std::to_string(TradingDayOf(now)) +
                     " (" + check.row + ")");
  }
}

// An instant of a row (an order placed, a trade) after now: noted.
void CheckInstant(const StoreChecks& checks, int64_t now, const ValueCheck& check, const char* name,
                  int64_t at) {
  // Only an instant strictly after now is noted; one equal to now passes, and a now of 0 disables
  // the test.
  if (now > 0 && at > now) {
    checks.NoteAhead(std::string("表 ") + check.table + " 的 " + name + " 为 " +
                     china_time::DateTimeText(at) + ", 晚于当前时间 " +
                     china_time::DateTimeText(now) + " (" + check.row + ")");
  }
}

// An id an account's sequence gave ("0", "17"): its number; -1 for any other.
int64_t SequenceNumber(const std::string& id) {
  // Only the canonical decimal form counts: not empty, no leading zero except "0" itself, at most
  // 18 digits so the sum below stays within int64. "017" gives -1, "17" gives 17.
  if (id.empty() || id.size() > 18 || (id.size() > 1 && id[0] == '0')) return -1;
  int64_t n = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// What alive orders hold back of each side of a position, as the position
// keeps it: yesterday's and today's volume.
struct Held {
  // Volumes held back from yesterday's and from today's part of a side.
  int64_t his = 0, today = 0;
};

// The side of a futures position a close order holds back: its key, and
// whether it is the short side.
std::pair<std::string, bool> HeldSide(const SimOrder& o) {
  // A close order that buys closes the short side, so a kBuy direction selects the short side of
  // the key.
  return {FuturesBook::PositionKey(o.unit_id, o.Symbol()), o.direction == kBuy};
}

}  // namespace

// Sums frozen_his and frozen_today of every alive close order per position side, then each stored
// side must hold exactly those sums. Matched entries are erased, so what is left are orders
// holding volume of positions that do not exist.
void StoreChecks::HeldBack(const FuturesBook& b) const {
  std::map<std::pair<std::string, bool>, Held> held;
  for (const auto& [id, o] : b.orders) {
    // Open orders hold back no position volume, so only alive closes are summed.
    if (o.status != kAlive || o.offset == kOpen) continue;
    Held& h = held[HeldSide(o)];
    h.his += o.frozen_his;
    h.today += o.frozen_today;
  }
  for (const auto& [key, p] : b.positions) {
    for (const bool short_side : {false, true}) {
      const char* side = short_side ? "short_" : "long_";
      const FutureSide& s = short_side ? p.short_side : p.long_side;
      const auto it = held.find({key, short_side});
      // A side no alive close order touches must store zero frozen volumes.
      const Held h = it == held.end() ? Held{} : it->second;
      if (it != held.end()) held.erase(it);
      for (auto [name, stored, sum] : {std::tuple{"volume_frozen_his", s.volume_frozen_his, h.his},
                                       {"volume_frozen_today", s.volume_frozen_today, h.today}}) {
        if (stored != sum) {
          Damaged("表 futures_positions 的 " + std::string(side) + name + " 为 " +
                  std::to_string(stored) + ", 与未完成的平仓委托单冻结的 " + std::to_string(sum) +
                  " 手不符 (持仓 " + key + ")");
        }
      }
    }
  }
  // Leftover sums of zero pass; only orders really holding volume without a position are damage.
  for (const auto& [side, h] : held) {
    if (h.his != 0 || h.today != 0) {
      Damaged("表 orders 中平仓委托单冻结 " + std::to_string(h.his + h.today) + " 手, 而没有持仓 " +
              side.first);
    }
  }
}

// Alive sells hold shares per symbol in frozen_his; alive buys hold money and fees, summed for the
// account's figures.
void StoreChecks::HeldBack(const StockBook& b) const {
  std::map<std::string, int64_t> held;
  double balance = 0, fee = 0;  // buys hold back money and fees in whole cents (StockBook::Accept)
  for (const auto& [id, o] : b.orders) {
    if (o.status != kAlive) continue;
    if (o.direction == kSell) held[o.Symbol()] += o.frozen_his;
    if (o.direction == kBuy) {
      balance += o.frozen_balance;
      fee += o.frozen_fee;
    }
  }
  for (const auto& [key, p] : b.positions) {
    const auto it = held.find(key);
    const int64_t sum = it == held.end() ? 0 : it->second;
    if (it != held.end()) held.erase(it);
    // Shares are compared exactly; a position with no alive sell must store 0.
    if (p.frozen_sell != sum) {
      Damaged("表 stock_positions 的 frozen_sell 为 " + std::to_string(p.frozen_sell) +
              ", 与未完成的卖出委托单冻结的 " + std::to_string(sum) + " 股不符 (持仓 " + key + ")");
    }
  }
  // Alive sells still holding shares of a symbol with no stored position are damage.
  for (const auto& [symbol, sum] : held) {
    if (sum != 0) {
      Damaged("表 orders 中卖出委托单冻结 " + std::to_string(sum) + " 股, 而没有持仓 " + symbol);
    }
  }
  for (auto [name, stored, sum] :
       {std::tuple{"buy_frozen_balance", b.account.buy_frozen_balance, balance},
        {"buy_frozen_fee", b.account.buy_frozen_fee, fee}}) {
    // Half a cent of slack, as these amounts are whole cents: stored 1000.00 against 1000.004
    // passes, against 1000.01 fails.
    if (std::fabs(stored - sum) > 0.005) {
      Damaged("表 stock_account 的 " + std::string(name) + " 为 " + ValueText(stored) +
              ", 与未完成的买入委托单冻结的 " + ValueText(sum) + " 不符 (账户)");
    }
  }
}

void StoreChecks::FuturesAccount(const FutureAccountState& a) const {
  const std::string row = "账户";
  // Field rules run first, so the sum below is only formed from finite figures.
  VisitFutureAccount(a, ValueCheck{*this, "futures_account", row, kFuturesAccountRules});
  // The balance is made of the other figures (FuturesBook::Aggregate); a
  // figure changed alone no longer makes it.
  const double sum = a.pre_balance + a.deposit - a.withdraw + a.close_profit + a.position_profit -
                     a.commission + a.premium + a.market_value;
  // The slack is a billionth of the balance, never under 1e-9: a balance of 1e6 allows 0.001.
  if (std::fabs(sum - a.balance) > 1e-9 * std::max(1.0, std::fabs(a.balance))) {
    Damaged("表 futures_account 的 balance 为 " + ValueText(a.balance) +
            ", 与 pre_balance 等各项的合计 " + ValueText(sum) + " 不符 (" + row + ")");
  }
}

void StoreChecks::StockAccount(const StockAccountState& a) const {
  const std::string row = "账户";
  VisitStockAccount(a, ValueCheck{*this, "stock_account", row, kStockAccountRules});
  // The assets are made of the funds and the market value in whole cents
  // (StockBook::Recompute).
  const double sum = a.available + a.buy_frozen_balance + a.buy_frozen_fee + a.market_value;
  // Half a cent of slack for cent rounding, plus a billionth of the asset for binary error on
  // large sums.
  if (std::fabs(sum - a.asset) > 0.005 + 1e-9 * std::fabs(a.asset)) {
    Damaged("表 stock_account 的 asset 为 " + ValueText(a.asset) + ", 与 available 等各项的合计 " +
            ValueText(sum) + " 不符 (" + row + ")");
  }
}

void StoreChecks::FuturesPosition(const std::string& key, const FuturePositionState& p) const {
  const std::string row = "持仓 " + key;
  const std::string own = FuturesBook::PositionKey(p.unit_id, p.Symbol());
  // The key must be the one PositionKey builds from the row's own unit and symbol, so a row filed
  // under another key is refused.
  if (own != key) Damaged("表 futures_positions 的键 " + key + " 与行的 " + own + " 不符");
  const ValueCheck check{*this, "futures_positions", row, kFuturesPositionRules};
  if (p.unit_id < 0 || p.unit_id > kLastUnit) check.Refuse("unit_id", std::to_string(p.unit_id));
  // An unknown contract is only noted here; UnknownContract decides later whether it means damage
  // or a clock ahead.
  if (bounds_.known && !bounds_.known(p.Symbol())) {
    NoteUnknown("futures_positions", p.Symbol(), row);
  }
  VisitFuturePosition(p, check);
  // Both sides share kSideRules; the prefix only tells them apart in messages.
  VisitSide(p.long_side, ValueCheck{*this, "futures_positions", row, kSideRules, "long_"});
  VisitSide(p.short_side, ValueCheck{*this, "futures_positions", row, kSideRules, "short_"});
}

void StoreChecks::FuturesLot(const std::string& key, const FutureLot& lot) const {
  const std::string row = "持仓 " + key;
  const ValueCheck check{*this, "futures_lots", row, kLotRules};
  // A lot must hold at least one lot, stricter than the generic volume rule, which allows 0.
  if (lot.volume <= 0) check.Refuse("volume", std::to_string(lot.volume));
  VisitLot(lot, check);
  CheckDay(*this, bounds_.now, check, "open_day", lot.open_day);
}

namespace {

// Whether a figure stored is the one made of others, within what adding and
// taking away each trade's amount in binary leaves over a long life.
bool SameFigure(double stored, double made) {
  // The slack is a millionth of the made figure, never under 1e-6: a made cost of 5e6 allows 5.
  return std::fabs(stored - made) <= 1e-6 * std::max(1.0, std::fabs(made));
}

}  // namespace

// Rebuilds price × lots over yesterday's and today's lots; averages are compared only when the
// side holds volume, and costs are the same sums times the contract multiple.
void StoreChecks::FromLots(const std::string& key, const char* side, const FutureSide& s,
                           double multiple) const {
  const int32_t volume = s.Volume();
  double open_value = 0, position_value = 0;  // price × lots
  for (const auto* lots : {&s.his_lots, &s.today_lots}) {
    for (const FutureLot& lot : *lots) {
      open_value += lot.open_price * lot.volume;
      position_value += lot.position_price * lot.volume;
    }
  }
  auto refuse = [&](const char* name, double stored, const char* what, double made) {
    Damaged("表 futures_positions 的 " + std::string(side) + name + " 为 " + ValueText(stored) +
            ", 与表 futures_lots 中的" + what + " " + ValueText(made) + " 不符 (持仓 " + key + ")");
  };
  // An empty side is skipped, which avoids dividing by zero and lets its averages stay unknown.
  if (volume > 0) {
    // A close takes each lot's price off the cost and divides what is left.
    for (auto [name, stored, made] :
         {std::tuple{"open_price", s.open_price, open_value / volume},
          {"position_price", s.position_price, position_value / volume}}) {
      if (!SameFigure(stored, made)) refuse(name, stored, "均价", made);
    }
  }
  // A NaN multiple, from no multiple function or a contract without terms, skips the cost check.
  if (!std::isfinite(multiple)) return;
  for (auto [name, stored, made] :
       {std::tuple{"open_cost", s.open_cost, open_value * multiple},
        {"position_cost", s.position_cost, position_value * multiple}}) {
    if (!SameFigure(stored, made)) refuse(name, stored, "合计", made);
  }
}

// Lot volumes are compared to the stored volumes first, so FromLots divides by a volume the lots
// really add up to.
void StoreChecks::FuturesLots(const std::string& key, const FuturePositionState& p) const {
  for (const FutureSide* s : {&p.long_side, &p.short_side}) {
    for (const auto* lots : {&s->his_lots, &s->today_lots}) {
      const int32_t stored = lots == &s->today_lots ? s->volume_today : s->volume_his;
      int64_t sum = 0;
      for (const FutureLot& lot : *lots) sum += lot.volume;
      if (sum != stored) {
        Damaged("表 futures_lots 中持仓 " + key + " 的手数合计 " + std::to_string(sum) +
                ", 与持仓的 " + std::to_string(stored) + " 手不符");
      }
    }
  }
  // With no multiple function the multiple is NaN and FromLots leaves the costs unchecked.
  const double multiple = bounds_.multiple ? bounds_.multiple(p.Symbol()) : kNaN;
  FromLots(key, "long_", p.long_side, multiple);
  FromLots(key, "short_", p.short_side, multiple);
}

void StoreChecks::StockPosition(const std::string& key, const StockPositionState& p) const {
  const std::string row = "持仓 " + key;
  if (p.Symbol() != key)
    Damaged("表 stock_positions 的键 " + key + " 与行的 " + p.Symbol() + " 不符");
  if (bounds_.known && !bounds_.known(p.Symbol())) NoteUnknown("stock_positions", p.Symbol(), row);
  const ValueCheck check{*this, "stock_positions", row, kStockPositionRules};
  VisitStockPosition(p, check);
  if (p.frozen_sell < 0) check.Refuse("frozen_sell", std::to_string(p.frozen_sell));
  // What was held at the day's start is still held or was sold today.
  if (int64_t{p.volume_his} > int64_t{p.volume} + p.sell_volume_today) {
    Damaged("表 stock_positions 的 volume_his 为 " + std::to_string(p.volume_his) +
            ", 大于 volume " + std::to_string(p.volume) + " 与今日卖出 " +
            std::to_string(p.sell_volume_today) + " 之和 (" + row + ")");
  }
  // create_date is stored as text and must be a canonical number, so "0123" is refused; an empty
  // text means no date and is skipped.
  if (!p.create_date.empty()) {
    const int64_t day = SequenceNumber(p.create_date);
    if (day < 0) check.Refuse("create_date", p.create_date);
    CheckDay(*this, bounds_.now, check, "create_date", day);
  }
}

void StoreChecks::Order(const SimOrder& o) const {
  const std::string row = "委托单 " + o.order_id;
  const ValueCheck check{*this, "orders", row, kOrderRules};
  // The generic rules already refuse a negative volume_left or volume_orign, as both names contain
  // "volume".
  VisitOrder(o, check);
  // Each code must lie within its enumeration's first and last value, inclusive.
  CheckCode(check, "status", o.status, future::kAlive, future::kFinished);
  CheckCode(check, "direction", o.direction, future::kBuy, future::kSell);
  CheckCode(check, "offset", o.offset, future::kOpen, future::kCloseToday);
  CheckCode(check, "price_type", o.price_type, future::kLimit, future::kFiveLevelPrice);
  CheckCode(check, "time_condition", o.time_condition, future::kIoc, future::kGfa);
  CheckCode(check, "unit_id", o.unit_id, 0, kLastUnit);
  if (o.frozen_today < 0) check.Refuse("frozen_today", std::to_string(o.frozen_today));
  if (o.frozen_his < 0) check.Refuse("frozen_his", std::to_string(o.frozen_his));
  // An order cannot have more left than it was placed with.
  if (o.volume_left > o.volume_orign) {
    Damaged("表 orders 的 volume_left " + std::to_string(o.volume_left) + " 大于 volume_orign " +
            std::to_string(o.volume_orign) + " (" + row + ")");
  }
  CheckInstant(*this, bounds_.now, check, "insert_date_time", o.insert_date_time);
}

void StoreChecks::Trade(const SimTrade& t) const {
  const std::string row = "成交 " + t.trade_id;
  const ValueCheck check{*this, "trades", row, kTradeRules};
  // A trade must fill at least one lot, stricter than the generic volume rule, which allows 0.
  if (t.volume <= 0) check.Refuse("volume", std::to_string(t.volume));
  VisitTrade(t, check);
  CheckCode(check, "direction", t.direction, future::kBuy, future::kSell);
  CheckCode(check, "offset", t.offset, future::kOpen, future::kCloseToday);
  CheckCode(check, "unit_id", t.unit_id, 0, kLastUnit);
  CheckInstant(*this, bounds_.now, check, "trade_date_time", t.trade_date_time);
}

void StoreChecks::Owner(const std::string& key, bool stock) const {
  auto kind = [](bool s) { return s ? "股票" : "期货"; };
  // A book of -1 skips the kind check and an empty bounds key skips the key check.
  if (bounds_.book >= 0 && stock != (bounds_.book == kStockBook)) {
    Damaged(std::string("表 state 的 stock 为 ") + (stock ? "1 (" : "0 (") + kind(stock) +
            "账户), 而这是" + kind(!stock) + "账户的数据库");
  }
  if (!bounds_.key.empty() && key != bounds_.key) {
    // The stored key goes through utf8_text::Repaired before it is put into the message.
    Damaged("表 state 的 key 为 " + utf8_text::Repaired(key) + ", 不是本账户 " + bounds_.key);
  }
}

void StoreChecks::NoteUnknown(const char* table, const std::string& symbol,
                              const std::string& row) const {
  // Only the first unknown contract is kept.
  if (!unknown_) unknown_ = Unknown{table, symbol, row};
}

void StoreChecks::UnknownContract(const PaperAccount& a) const {
  if (!unknown_) return;
  const Unknown& u = *unknown_;
  // The latest the store tells it was written at.
  int64_t written = a.last_settlement;
  // The latest instant the store shows: its last settlement, any order placed or any trade.
  for (const auto& [id, o] : a.orders()) written = std::max(written, o.insert_date_time);
  for (const SimTrade& t : a.trades()) written = std::max(written, t.trade_date_time);
  // Held before the clock only when the store was written after it.
  const int64_t listed =
      bounds_.listed_at && written > bounds_.now ? bounds_.listed_at(u.symbol, written) : 0;
  if (listed > bounds_.now) {
    RefuseStore(path_, std::string(kWrittenAhead) + "表 " + u.table + " 的合约 " + u.symbol +
                           " 于 " + china_time::DateTimeText(listed) + " 上市, 晚于当前时间 " +
                           china_time::DateTimeText(bounds_.now) + " (" + u.row + ")");
  }
  // Reached only when the contract is not listed after now, as RefuseStore never returns.
  Damaged("表 " + u.table + " 的合约 " + u.symbol + " 不存在 (" + u.row + ")");
}

void StoreChecks::Account(const PaperAccount& a) const {
  // Runs first, so an unknown contract is reported before any other account check.
  UnknownContract(a);
  // Every settlement is at the settlement time of a day, whatever the clock.
  const std::string settled =
      "表 state 的 last_settlement 为 " + china_time::DateTimeText(a.last_settlement);
  // 0 means never settled and is not checked.
  if (a.last_settlement != 0 && !IsSettlementTime(a.last_settlement)) {
    Damaged(settled + ", 不是结算时间");
  }
  if (bounds_.now > 0 && a.last_settlement > bounds_.now) {
    NoteAhead(settled + ", 晚于当前时间 " + china_time::DateTimeText(bounds_.now));
  }
  const char* book = a.stock() ? "stock_" : "futures_";
  // A highest of -1 means no id came from the sequence, and the message then names only the stored
  // value.
  auto refuse_sequence = [&](const char* name, int64_t seq, int64_t highest, const char* kind) {
    std::string what = std::string("表 state 的 ") + book + name + " 为 " + std::to_string(seq);
    if (highest >= 0)
      what += ", 而" + std::string(kind) + " " + std::to_string(highest) + " 已存在";
    Damaged(what);
  };
  int64_t highest_order = -1, highest_trade = -1;
  // Ids not from the sequence give -1 and so never raise the highest.
  for (const auto& [id, o] : a.orders())
    highest_order = std::max(highest_order, SequenceNumber(id));
  for (const SimTrade& t : a.trades()) {
    highest_trade = std::max(highest_trade, SequenceNumber(t.trade_id));
  }
  // The next order's id is the order sequence; the trade sequence is the last
  // trade's id.
  a.Visit([&](const auto& b) {
    // order_seq is the next id to give, so it must exceed every id: orders "0" to "4" need
    // order_seq of at least 5. trade_seq is the last id given and may equal the highest: trades up
    // to "7" need at least 7.
    if (b.order_seq < 0 || highest_order >= b.order_seq) {
      refuse_sequence("order_seq", b.order_seq, highest_order, "委托单");
    }
    if (b.trade_seq < 0 || highest_trade > b.trade_seq) {
      refuse_sequence("trade_seq", b.trade_seq, highest_trade, "成交");
    }
  });
  // Visit hands over whichever book the account holds, picking the matching HeldBack overload.
  a.Visit([&](const auto& b) { HeldBack(b); });
  std::map<std::string, int64_t> traded;
  std::set<std::string> trade_ids;
  for (const SimTrade& t : a.trades()) {
    // A trade_id seen twice is damage.
    if (!trade_ids.insert(t.trade_id).second) {
      Damaged("表 trades 的 trade_id " + t.trade_id + " 出现不止一次");
    }
    // Every trade must belong to a stored order.
    if (a.orders().count(t.order_id) == 0) {
      Damaged("表 trades 的 order_id 为 " + t.order_id + ", 没有这个委托单 (成交 " + t.trade_id +
              ")");
    }
    traded[t.order_id] += t.volume;
  }
  // Each order's filled volume is what its trades add up to.
  for (const auto& [id, o] : a.orders()) {
    // Filled volume is what was placed less what is left, in int64; an order with no trades must
    // have filled 0.
    const int64_t filled = int64_t{o.volume_orign} - o.volume_left;
    const auto it = traded.find(id);
    const int64_t sum = it == traded.end() ? 0 : it->second;
    if (sum != filled) {
      Damaged("表 trades 中委托单 " + id + " 的成交合计 " + std::to_string(sum) +
              " 手, 与已成交的 " + std::to_string(filled) + " 手不符");
    }
  }
  // Matched, settled or valued under this clock, such rows would make fills
  // before their orders and days settled twice.
  if (!ahead_.empty()) RefuseStore(path_, std::string(kWrittenAhead) + ahead_);
}

}  // namespace corvlib::exchange
