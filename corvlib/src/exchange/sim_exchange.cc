#include "exchange/sim_exchange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "corvlib/backtest_service.h"
#include "corvlib/future_commands.h"
#include "corvlib/record_keys.h"
#include "corvlib/security_commands.h"
#include "engine/session_log.h"
#include "exchange/book_traits.h"
#include "exchange/history_payloads.h"
#include "exchange/node_market.h"
#include "exchange/order_checks.h"
#include "exchange/rates.h"
#include "exchange/settlement_clock.h"

namespace corvlib::exchange {

namespace {

template <class C>
C& As(UserCommand& command) {
  return dynamic_cast<C&>(command);
}

void Refuse(UserCommand& command, std::string message, int32_t code = kCodeRefused) {
  command.result_code = code;
  command.result_message = std::move(message);
}

void Answer(UserCommand& command, std::string message) {
  command.result_code = 0;
  command.result_message = std::move(message);
}

// Whether an order accepted in the call auction still waits for its session
// to open.
bool AwaitsOpen(const SimAccount& account, const std::string& id) {
  return !account.awaiting_open.empty() && account.awaiting_open.count(id) != 0;
}

// An order taken while its symbol does not trade continuously (the call
// auction, a backtest clock between sessions) waits for the open: the quote
// still shows the last session's close.
void HoldUntilOpen(SimAccount& account, const std::string& id, const PhaseAt& phase) {
  if (phase.phase != TradingPhase::kContinuous) account.awaiting_open[id] = phase.session_open;
}

}  // namespace

SimExchange::SimExchange(EngineContext& context)
    : units_(context.Options().trading_unit_path), publisher_(context.MainDb(), &units_) {
  context.AddNodeDb(units_.GetNodeDb());
}

std::unique_ptr<Extension> MakeSimExchange(EngineContext& context) {
  return std::make_unique<SimExchange>(context);
}

std::vector<int32_t> SimExchange::CommandIds() const {
  return {future::ReqLogin::kTypeId,          future::InsertOrder::kTypeId,
          future::CancelOrder::kTypeId,       future::ConfirmSettlementInfo::kTypeId,
          future::TransferMoney::kTypeId,     future::SetMarginRate::kTypeId,
          future::SetCommissionRate::kTypeId, security::ReqLogin::kTypeId,
          security::InsertOrder::kTypeId,     security::CancelOrder::kTypeId};
}

void SimExchange::HandleCommand(EngineContext& context, std::shared_ptr<UserCommand> command) {
  UserCommand& c = *command;
  switch (c.type_id) {
    case future::ReqLogin::kTypeId:
      return Login<FuturesBook>(context, c);
    case future::InsertOrder::kTypeId:
      return Insert<FuturesBook>(context, c);
    case future::CancelOrder::kTypeId:
      return Cancel<FuturesBook>(context, c);
    case future::ConfirmSettlementInfo::kTypeId:
      return Answer(c, "结算单已确认");
    case future::TransferMoney::kTypeId:
      return Transfer(context, c);
    case future::SetMarginRate::kTypeId:
      return SetRate(context, c, true);
    case future::SetCommissionRate::kTypeId:
      return SetRate(context, c, false);
    case security::ReqLogin::kTypeId:
      return Login<StockBook>(context, c);
    case security::InsertOrder::kTypeId:
      return Insert<StockBook>(context, c);
    case security::CancelOrder::kTypeId:
      return Cancel<StockBook>(context, c);
    default:
      return Refuse(c, "不支持的指令 " + std::to_string(c.type_id));
  }
}

template <class Book>
SimAccount* SimExchange::Find(const std::string& key) {
  auto it = accounts_.find(BookTraits<Book>::kNamePrefix + key);
  return it == accounts_.end() ? nullptr : &it->second;
}

template <class Book>
void SimExchange::Insert(EngineContext& context, UserCommand& command) {
  using Traits = BookTraits<Book>;
  auto& c = As<typename Traits::InsertCommand>(command);
  SimAccount* account = Find<Book>(c.user_key);
  if (account == nullptr) return Refuse(c, "账户 " + c.user_key + " 未登录");
  std::string symbol = c.exchange_id + "." + c.instrument_id;
  NodeMarket market(context, c.user_key);
  InstrumentTerms terms;
  if (!market.Terms(symbol, &terms)) return Refuse(c, "合约不存在");
  // Checked, matched, frozen and recorded at the grid price it stands for:
  // an order refused too is filed at that one, as an accepted one is.
  if (c.price_type == kLimit) c.limit_price = GridPrice(c.limit_price, terms.price_tick);
  if (std::string msg = UntradableRefusal(terms); !msg.empty()) return Refuse(c, msg);
  if (std::string msg = Traits::WrongInstrument(terms, symbol); !msg.empty()) {
    return Refuse(c, msg);
  }
  // Outside its trading periods the market takes no order; an expired
  // contract is left to the book, which says so in its own words. A
  // backtest's clock also stands where a symbol does not trade (its start,
  // a close, another symbol's tick): there the order waits for the open.
  const PhaseAt phase = context.TradingPhaseNow(symbol);
  if (!terms.expired && phase.phase == TradingPhase::kNoTrading && !context.IsBacktest()) {
    return Refuse(c, NotTradingRefusal(terms), kCodeNotTrading);
  }
  if (terms.option && context.RetainQuote(terms.underlying_symbol)) {
    // A seller's margin follows the underlying's price: known from now on.
    market.Terms(symbol, &terms);
  }
  OrderRequest req;
  if (std::string msg = Traits::Request(c, &req); !msg.empty()) return Refuse(c, msg);
  if (c.price_type != kLimit && c.price_type != kAnyPrice) {
    return Refuse(c, "不支持的价格类型");
  }
  QuoteView quote;
  market.Quote(symbol, &quote);
  Book& book = std::get<Book>(account->state.book);
  std::string refusal;
  SimOrder order;
  Change(context, *account, [&](std::set<std::string>& orders) {
    refusal = book.CheckInsert(req, terms, quote);
    if (!refusal.empty()) return false;
    order = Traits::Accept(book, req, terms, quote, context.Now());
    orders.insert(order.order_id);
    return true;
  });
  if (!refusal.empty()) return Refuse(c, refusal);
  if (req.unit_id != 0) units_.Reopen(c.user_key, req.unit_id);
  HoldUntilOpen(*account, order.order_id, phase);
  AnswerAccepted(context, *account, symbol, order, c, c.order_id);
}

void SimExchange::AnswerAccepted(EngineContext& context, SimAccount& account,
                                 const std::string& symbol, const SimOrder& order,
                                 UserCommand& command, std::string& order_id_out) {
  RetainQuoteOf(context, symbol);
  order_id_out = order.order_id;
  account.fresh.insert(order.order_id);
  account.changed.insert(order.order_id);
  Refresh(context, account);
  Answer(command, "报单成功");
}

template <class Book>
void SimExchange::Cancel(EngineContext& context, UserCommand& command) {
  auto& c = As<typename BookTraits<Book>::CancelCommand>(command);
  SimAccount* account = Find<Book>(c.user_key);
  if (account == nullptr) return Refuse(c, "账户 " + c.user_key + " 未登录");
  Book& book = std::get<Book>(account->state.book);
  std::string msg;
  Change(context, *account, [&](std::set<std::string>& orders) {
    msg = book.Cancel(c.order_id, "已撤单");
    if (!msg.empty()) return false;
    orders.insert(c.order_id);
    return true;
  });
  if (!msg.empty()) return Refuse(c, msg);
  Refresh(context, *account);
  Answer(c, "撤单成功");
}

void SimExchange::Transfer(EngineContext& context, UserCommand& command) {
  auto& c = As<future::TransferMoney>(command);
  SimAccount* account = Find<FuturesBook>(c.user_key);
  if (account == nullptr) return Refuse(c, "账户 " + c.user_key + " 未登录");
  std::string msg;
  Change(context, *account, [&](std::set<std::string>&) {
    msg = account->state.futures().Transfer(c.amount, c.add_funds);
    return msg.empty();
  });
  if (!msg.empty()) return Refuse(c, msg);
  Refresh(context, *account);
  Answer(c, "转账成功");
}

void SimExchange::SetRate(EngineContext& context, UserCommand& command, bool margin) {
  std::string key, instrument_id;
  double value, second;
  if (margin) {
    auto& c = As<future::SetMarginRate>(command);
    key = c.user_key, instrument_id = c.instrument_id, value = c.value, second = c.second_value;
  } else {
    auto& c = As<future::SetCommissionRate>(command);
    key = c.user_key, instrument_id = c.instrument_id, value = c.value, second = c.second_value;
  }
  auto db = context.MainDb();
  auto record = std::make_shared<future::InstrumentRate>();
  if (auto node = db->FindNode<future::InstrumentRate>(InstrumentRateKey(key, instrument_id))) {
    if (auto old = node->latest.load()) *record = *old;
  }
  record->account_key = key;
  record->instrument_id = instrument_id;
  (margin ? record->margin : record->commission) = {value, second};
  db->PutNode(record);
  if (SimAccount* account = Find<FuturesBook>(key)) {
    // Margins of open positions follow the new rate at once, and the quotes
    // of this API object show the rates its account pays.
    Refresh(context, *account);
    constexpr double kNotSet = std::numeric_limits<double>::quiet_NaN();
    context.ShowAccountRates(instrument_id, RateInForce(&record->margin, kNotSet),
                             RateInForce(&record->commission, kNotSet));
  }
  Answer(command, "");
}

void SimExchange::Snapshot(const std::string& key, int64_t datetime, const FutureAccountState& day,
                           std::optional<FuturePositions> positions) {
  last_lines_[key] = {day, std::move(positions)};
  history_.Append(AccountHisService::kSnapshot, datetime,
                  history::SnapshotPayload(datetime, key, day));
}

void SimExchange::Change(EngineContext& context, SimAccount& account,
                         const std::function<bool(std::set<std::string>&)>& change) {
  std::set<std::string> orders;
  if (!account.db) {
    change(orders);
    account.changed.insert(orders.begin(), orders.end());
    return;
  }
  account.db->Begin(account.state, account.changed);
  try {
    if (change(orders)) {
      // The stored funds are those the API shows after this change, not
      // the figures the change left half updated.
      NodeMarket market(context, account.state.key);
      account.state.Visit([&](auto& book) { book.Recompute(market); });
      account.db->Commit(account.state, orders);
    } else {
      account.db->CommitNothing();
    }
  } catch (...) {
    account.db->Reload(account.state);
    for (const auto& [id, o] : account.state.orders()) account.changed.insert(id);
    throw;
  }
  account.changed.insert(orders.begin(), orders.end());
}

void SimExchange::Settle(EngineContext& context, SimAccount& account, int64_t settlement,
                         std::set<std::string>& orders) {
  // Every trading day missed since the last settlement, each at its own
  // settlement prices.
  int64_t day = account.state.last_settlement > 0
                    ? NextSettlementAfter(account.state.last_settlement)
                    : settlement;
  for (; day < settlement; day = NextSettlementAfter(day)) {
    SettleDay(context, account, day, orders);
  }
  SettleDay(context, account, settlement, orders);
}

void SimExchange::SettleDay(EngineContext& context, SimAccount& account, int64_t settlement,
                            std::set<std::string>& orders) {
  SettlementMarket market(context, account.state.key, settlement);
  PaperAccount& s = account.state;
  const std::vector<std::string> alive = s.AliveOrderIds();
  orders.insert(alive.begin(), alive.end());
  s.Visit([&](auto& book) { SettleBook(context, s, book, market, settlement, alive, orders); });
  s.last_settlement = settlement;
}

void SimExchange::SettleBook(EngineContext& context, PaperAccount& account, FuturesBook& book,
                             const MarketAccess& market, int64_t settlement,
                             const std::vector<std::string>& alive, std::set<std::string>& orders) {
  for (const std::string& id : alive) book.Cancel(id, "收盘撤单");
  for (const ExpiryClose& close : book.CloseExpired(market, settlement)) {
    orders.insert(close.trade.order_id);
    RecordTrade(context, account, close.trade, close.note);
    context.PutNotice(account.key, close.note);
  }
  // A backtest's account reads its last day line after the end, positions
  // as that day closed included.
  std::optional<FuturePositions> day_positions;
  if (context.IsBacktest()) day_positions.emplace();
  const FutureAccountState day = book.Settle(market, day_positions ? &*day_positions : nullptr);
  Snapshot(account.key, settlement, day, std::move(day_positions));
}

void SimExchange::SettleBook(EngineContext&, PaperAccount&, StockBook& book,
                             const MarketAccess& market, int64_t, const std::vector<std::string>&,
                             std::set<std::string>&) {
  book.Settle(market);
}

void SimExchange::RecordTrade(EngineContext& context, const PaperAccount& account,
                              const SimTrade& trade, const std::string& note) {
  if (!account.stock()) {
    history_.Append(AccountHisService::kTrade, trade.trade_date_time,
                    history::TradePayload(account.key, trade));
  }
  engine::LogTrade(context.Logger(), account.key, trade.trade_id, trade.order_id,
                   trade.exchange_id + "." + trade.instrument_id, trade.direction, trade.offset,
                   trade.volume, trade.price, note);
}

bool SimExchange::Matchable(EngineContext& context, SimAccount& account) {
  PaperAccount& s = account.state;
  NodeMarket market(context, s.key);
  return s.Visit([&](auto& book) {
    for (const std::string& id : book.orders.MatchCandidates(market)) {
      if (account.fresh.count(id) || AwaitsOpen(account, id)) continue;
      if (!account.db) return true;
      if (account.db->Mine(s.BookId(), id) && book.Probe(id, market)) return true;
    }
    return false;
  });
}

int SimExchange::Match(EngineContext& context, SimAccount& account, std::set<std::string>& orders) {
  PaperAccount& s = account.state;
  NodeMarket market(context, s.key);
  int64_t now = context.Now();
  return s.Visit([&](auto& book) {
    using Traits = BookTraits<std::decay_t<decltype(book)>>;
    const std::string day = Traits::MatchDay(now);
    int done = 0;
    for (const std::string& id : book.orders.MatchCandidates(market)) {
      // Another process's orders are its own to match.
      if (account.fresh.count(id) || AwaitsOpen(account, id) ||
          (account.db && !account.db->Mine(s.BookId(), id))) {
        continue;
      }
      MatchResult r = Traits::Match(book, id, market, now, day);
      if (!r.trade && !r.cancelled) continue;
      ++done;
      orders.insert(id);
      if (r.trade) RecordTrade(context, s, *r.trade, "");
    }
    return done;
  });
}

void SimExchange::Refresh(EngineContext& context, SimAccount& account) {
  NodeMarket market(context, account.state.key);
  account.state.Visit([&](auto& book) { book.Recompute(market); });
  if (publisher_.Publish(account.state, account.changed, market)) units_.Save(account.state.key);
  account.changed.clear();
  account.refreshed_at = context.Now();
  std::vector<SimTrade>& trades = account.state.trades();
  if (!account.db && !trades.empty()) {
    // Published: its record and the account history keep it.
    trades.clear();
    publisher_.TradesDropped(account.state);
  }
}

int SimExchange::AfterMarketData(EngineContext& context) {
  int done = 0;
  int64_t settlement = LastSettlementAtOrBefore(context.Now());
  for (auto& [name, account] : accounts_) {
    if (!account.awaiting_open.empty()) {
      std::erase_if(account.awaiting_open,
                    [&](const auto& entry) { return entry.second <= context.Now(); });
    }
    if (account.db) {
      account.db->Poll(account.state, account.changed);
      if (!account.db->Orphaned(account.state).empty()) {
        Change(context, account, [&](std::set<std::string>& orders) {
          for (const std::string& id : account.db->TakeOver(account.state)) {
            orders.insert(id);
            // Its process may have ended before the open of the auction it
            // was placed in: the wait passes on with the order.
            const auto order = account.state.orders().find(id);
            if (order != account.state.orders().end()) {
              HoldUntilOpen(account, id, context.TradingPhaseNow(order->second.Symbol()));
            }
          }
          return !orders.empty();
        });
      }
    }
    // A settlement at or before the opening of a backtest's window ends a day
    // the window does not hold: no day line of it, nor of one the first step
    // passed over (a quiet Friday afternoon opening on Monday's settlement).
    if (!account.db && context.IsBacktest() && settlement > account.state.last_settlement) {
      const int64_t before = LastSettlementAtOrBefore(context.Backtest()->Opening());
      account.state.last_settlement =
          std::max(account.state.last_settlement, std::min(settlement, before));
    }
    bool touched = false;
    if (settlement > account.state.last_settlement || Matchable(context, account)) {
      touched = true;
      Change(context, account, [&](std::set<std::string>& orders) {
        // Settled once: whoever comes first; the others read it.
        bool settled = false;
        if (settlement > account.state.last_settlement) {
          Settle(context, account, settlement, orders);
          settled = true;
          ++done;
        }
        done += Match(context, account, orders);
        return settled || !orders.empty();
      });
    }
    account.fresh.clear();
    // A quiet step at the clock of the last refresh leaves everything a
    // refresh reads as it was (a paper account may still change in its store).
    const bool unchanged = !touched && account.changed.empty() && !account.db &&
                           context.StepIsQuiet() && account.refreshed_at == context.Now();
    if (!unchanged) Refresh(context, account);
  }
  return done;
}

void SimExchange::OnBacktestFinished(EngineContext& context) {
  int64_t now = context.Now();
  const std::shared_ptr<md::BackTestService> backtest = context.Backtest();
  for (auto& [name, account] : accounts_) {
    PaperAccount& s = account.state;
    Change(context, account, [&](std::set<std::string>& orders) {
      return s.Visit([&](auto& book) {
        auto alive = book.AliveOrderIds();
        for (const auto& id : alive) {
          book.Cancel(id, "已撤单: 回测结束");
          orders.insert(id);
        }
        return !alive.empty();
      });
    });
    // Every trading day whose trading time the window reaches has its day
    // line, a quiet one too (and one the clock never stood in, following
    // nothing). A window that ends inside a trading day never reached the
    // day's settlement price: its last day is the account at the last
    // prices, as the script reads it, dated by its trading day.
    Refresh(context, account);
    const bool reached =
        backtest ? backtest->TradesFrom(s.last_settlement) : now > s.last_settlement;
    if (reached) {
      const int64_t day_end = NextSettlementAfter(s.last_settlement);
      if (now < day_end) {
        if (!s.stock()) Snapshot(s.key, day_end, s.futures().account);
      } else {
        Change(context, account, [&](std::set<std::string>& orders) {
          Settle(context, account, day_end, orders);
          return true;
        });
      }
    }
    Refresh(context, account);
    // After the end the account reads the report's last line: a settled day
    // keeps its close profit and commission rather than the next day's zeros.
    // Its positions read as of the same line, not carried over to a day
    // that never began.
    const auto line = last_lines_.find(s.key);
    if (!s.stock() && !account.db && line != last_lines_.end()) {
      s.futures().account = line->second.account;
      if (line->second.positions) s.futures().positions = *line->second.positions;
      publisher_.Publish(s, {}, NodeMarket(context, s.key));
    }
  }
}

void SimExchange::OnStop(EngineContext& context) {
  // Nothing to save: every change was committed when it happened.
}

}  // namespace corvlib::exchange
