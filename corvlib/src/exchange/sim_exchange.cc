#include "exchange/sim_exchange.h"

#include <cmath>
#include <cstdio>

#include "engine/session_log.h"
#include "exchange/node_market.h"
#include "exchange/order_checks.h"
#include "exchange/settlement_clock.h"
#include "exchange/history_payloads.h"
#include "corvlib/future_commands.h"
#include "corvlib/security_commands.h"

namespace corvlib::exchange {

namespace {

template <class C>
C& As(UserCommand& command) {
  return dynamic_cast<C&>(command);
}

void Refuse(UserCommand& command, std::string message) {
  command.result_code = -1;
  command.result_message = std::move(message);
}

void Answer(UserCommand& command, std::string message) {
  command.result_code = 0;
  command.result_message = std::move(message);
}

std::string PriceText(double price) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", price);
  return buf;
}

}  // namespace

SimExchange::SimExchange(EngineContext& context)
    : units_(context.Options().trading_unit_path),
      publisher_(context.MainDb(), &units_) {
  context.AddNodeDb(units_.GetNodeDb());
}

std::unique_ptr<Extension> MakeSimExchange(EngineContext& context) {
  return std::make_unique<SimExchange>(context);
}

std::vector<int32_t> SimExchange::CommandIds() const {
  return {1, 3, 4, 6, 11, 30, 31, 10001, 10002, 10003};
}

void SimExchange::HandleCommand(EngineContext& context, std::shared_ptr<UserCommand> command) {
  UserCommand& c = *command;
  switch (c.type_id) {
    case 1: return LoginFutures(context, c);
    case 3: return InsertFutures(context, c);
    case 4: return Cancel(context, c, false);
    case 6: return Answer(c, "结算单已确认");
    case 11: return Transfer(context, c);
    case 30: return SetRate(context, c, true);
    case 31: return SetRate(context, c, false);
    case 10001: return LoginSecurities(context, c);
    case 10002: return InsertStock(context, c);
    case 10003: return Cancel(context, c, true);
    default: return Refuse(c, "不支持的指令 " + std::to_string(c.type_id));
  }
}

SimAccount* SimExchange::Find(const std::string& key, bool stock) {
  auto it = accounts_.find((stock ? "S|" : "F|") + key);
  return it == accounts_.end() ? nullptr : &it->second;
}

void SimExchange::InsertFutures(EngineContext& context, UserCommand& command) {
  auto& c = As<future::InsertOrder>(command);
  SimAccount* account = Find(c.user_key, false);
  if (account == nullptr) return Refuse(c, "账户 " + c.user_key + " 未登录");
  std::string symbol = c.exchange_id + "." + c.instrument_id;
  NodeMarket market(context, c.user_key);
  InstrumentTerms terms;
  if (!market.Terms(symbol, &terms)) return Refuse(c, "合约不存在");
  if (std::string msg = UntradableRefusal(terms); !msg.empty()) return Refuse(c, msg);
  if (terms.stock) return Refuse(c, "合约 " + symbol + " 是股票, 请使用证券账户下单");
  if (c.trading_unit < 0 || c.trading_unit > 99) {
    return Refuse(c, "交易单元指定错误, 交易单元仅支持 1 - 99 中的数字类型.");
  }
  if (c.price_type != kLimit && c.price_type != kAny) return Refuse(c, "不支持的价格类型");
  QuoteView quote;
  market.Quote(symbol, &quote);
  OrderRequest req;
  req.exchange_id = c.exchange_id;
  req.instrument_id = c.instrument_id;
  req.direction = c.direction;
  req.offset = c.offset;
  req.price_type = c.price_type;
  req.time_condition = c.time_condition;
  req.volume = c.volume;
  req.limit_price = c.limit_price;
  req.unit_id = c.trading_unit;
  FuturesBook& book = account->state.futures;
  std::string refusal;
  SimOrder order;
  Change(*account, [&](std::set<std::string>& orders) {
    refusal = book.CheckInsert(req, terms, quote);
    if (!refusal.empty()) return false;
    order = book.Accept(req, terms, context.Now());
    orders.insert(order.order_id);
    return true;
  });
  if (!refusal.empty()) return Refuse(c, refusal);
  if (req.unit_id != 0) units_.Reopen(c.user_key, req.unit_id);
  AnswerAccepted(context, *account, symbol, order, c, c.order_id);
}

void SimExchange::InsertStock(EngineContext& context, UserCommand& command) {
  auto& c = As<security::InsertOrder>(command);
  SimAccount* account = Find(c.user_key, true);
  if (account == nullptr) return Refuse(c, "账户 " + c.user_key + " 未登录");
  std::string symbol = c.exchange_id + "." + c.instrument_id;
  NodeMarket market(context, c.user_key);
  InstrumentTerms terms;
  if (!market.Terms(symbol, &terms)) return Refuse(c, "合约不存在");
  if (std::string msg = UntradableRefusal(terms); !msg.empty()) return Refuse(c, msg);
  if (!terms.stock) return Refuse(c, "合约 " + symbol + " 不是股票或基金, 证券账户不能交易");
  if (c.price_type != kLimit && c.price_type != kAny) return Refuse(c, "不支持的价格类型");
  QuoteView quote;
  market.Quote(symbol, &quote);
  OrderRequest req;
  req.exchange_id = c.exchange_id;
  req.instrument_id = c.instrument_id;
  req.direction = c.direction;
  req.offset = c.direction == kBuy ? kOpen : kClose;
  req.price_type = c.price_type;
  req.time_condition = c.price_type == kAny ? kIoc : kGfd;
  req.volume = c.volume;
  req.limit_price = c.limit_price;
  StockBook& book = account->state.stocks;
  std::string refusal;
  SimOrder order;
  Change(*account, [&](std::set<std::string>& orders) {
    refusal = book.CheckInsert(req, terms, quote);
    if (!refusal.empty()) return false;
    order = book.Accept(req, quote, context.Now());
    orders.insert(order.order_id);
    return true;
  });
  if (!refusal.empty()) return Refuse(c, refusal);
  AnswerAccepted(context, *account, symbol, order, c, c.order_id);
}

void SimExchange::AnswerAccepted(EngineContext& context, SimAccount& account,
                                 const std::string& symbol, const SimOrder& order,
                                 UserCommand& command, std::string& order_id_out) {
  context.RetainQuote(symbol);
  order_id_out = order.order_id;
  account.fresh.insert(order.order_id);
  account.changed.insert(order.order_id);
  Refresh(context, account);
  Answer(command, "报单成功");
}

void SimExchange::Cancel(EngineContext& context, UserCommand& command, bool stock) {
  std::string key, id;
  if (stock) {
    auto& c = As<security::CancelOrder>(command);
    key = c.user_key;
    id = c.order_id;
  } else {
    auto& c = As<future::CancelOrder>(command);
    key = c.user_key;
    id = c.order_id;
  }
  SimAccount* account = Find(key, stock);
  if (account == nullptr) return Refuse(command, "账户 " + key + " 未登录");
  std::string msg;
  Change(*account, [&](std::set<std::string>& orders) {
    msg = stock ? account->state.stocks.Cancel(id, "已撤单")
                : account->state.futures.Cancel(id, "已撤单");
    if (!msg.empty()) return false;
    orders.insert(id);
    return true;
  });
  if (!msg.empty()) return Refuse(command, msg);
  Refresh(context, *account);
  Answer(command, "撤单成功");
}

void SimExchange::Transfer(EngineContext& context, UserCommand& command) {
  auto& c = As<future::TransferMoney>(command);
  SimAccount* account = Find(c.user_key, false);
  if (account == nullptr) return Refuse(c, "账户 " + c.user_key + " 未登录");
  std::string msg;
  Change(*account, [&](std::set<std::string>&) {
    msg = account->state.futures.Transfer(c.amount, c.add_funds);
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
  if (auto node = db->FindNode<future::InstrumentRate>(key + "|" + instrument_id)) {
    if (auto old = node->latest.load()) *record = *old;
  }
  record->account_key = key;
  record->instrument_id = instrument_id;
  (margin ? record->margin : record->commission) = {value, second};
  db->PutNode(record);
  // Margins of open positions follow the new rate at once.
  if (SimAccount* account = Find(key, false)) Refresh(context, *account);
  Answer(command, "");
}

void SimExchange::Snapshot(const std::string& key, int64_t datetime,
                           const FutureAccountState& day) {
  history_.Append(AccountHisService::kSnapshot, datetime,
                  history::SnapshotPayload(datetime, key, day));
}

void SimExchange::Change(SimAccount& account,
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
      account.db->Commit(account.state, orders);
    } else {
      account.db->CommitNothing();
    }
  } catch (...) {
    account.db->Reload(account.state);
    for (const auto& [id, o] : account.state.stock ? account.state.stocks.orders
                                                   : account.state.futures.orders) {
      account.changed.insert(id);
    }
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
  auto alive = s.stock ? s.stocks.AliveOrderIds() : s.futures.AliveOrderIds();
  orders.insert(alive.begin(), alive.end());
  if (s.stock) {
    s.stocks.Settle(market);
  } else {
    for (const std::string& id : alive) s.futures.Cancel(id, "收盘撤单");
    for (const ExpiryClose& close : s.futures.CloseExpired(market, settlement)) {
      orders.insert(close.trade.order_id);
      const std::string text = "合约 " + close.symbol + " 已到期, 持仓 " +
                               std::to_string(close.trade.volume) + " 手按结算价 " +
                               PriceText(close.trade.price) + " 平仓";
      RecordTrade(context, s, close.trade, text);
      context.PutNotice(s.key, text);
    }
    Snapshot(s.key, settlement, s.futures.Settle(market));
  }
  account.settled_balance = s.futures.account.balance;
  s.last_settlement = settlement;
}

void SimExchange::RecordTrade(EngineContext& context, const PaperAccount& account,
                              const SimTrade& trade, const std::string& note) {
  if (!account.stock) {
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
  for (const std::string& id : s.stock ? s.stocks.AliveOrderIds() : s.futures.AliveOrderIds()) {
    if (account.fresh.count(id)) continue;
    if (!account.db) return true;
    if (account.db->Mine(s.stock, id) &&
        (s.stock ? s.stocks.Probe(id, market) : s.futures.Probe(id, market))) {
      return true;
    }
  }
  return false;
}

int SimExchange::Match(EngineContext& context, SimAccount& account,
                       std::set<std::string>& orders) {
  PaperAccount& s = account.state;
  NodeMarket market(context, s.key);
  int64_t now = context.Now();
  std::string day = s.stock ? TradingDayText(now) : std::string();
  int done = 0;
  for (const std::string& id : s.stock ? s.stocks.AliveOrderIds() : s.futures.AliveOrderIds()) {
    // Another process's orders are its own to match.
    if (account.fresh.count(id) || (account.db && !account.db->Mine(s.stock, id))) continue;
    MatchResult r = s.stock ? s.stocks.Match(id, market, now, day) : s.futures.Match(id, market, now);
    if (!r.trade && !r.cancelled) continue;
    ++done;
    orders.insert(id);
    if (r.trade) RecordTrade(context, s, *r.trade, "");
  }
  return done;
}

void SimExchange::Refresh(EngineContext& context, SimAccount& account) {
  NodeMarket market(context, account.state.key);
  if (account.state.stock) {
    account.state.stocks.Recompute(market);
  } else {
    account.state.futures.Recompute(market);
  }
  if (publisher_.Publish(account.state, account.changed, market)) units_.Save(account.state.key);
  account.changed.clear();
  account.refreshed_at = context.Now();
}

int SimExchange::AfterMarketData(EngineContext& context) {
  int done = 0;
  int64_t settlement = LastSettlementAtOrBefore(context.Now());
  for (auto& [name, account] : accounts_) {
    if (account.db) {
      account.db->Poll(account.state, account.changed);
      if (!account.db->Orphaned(account.state).empty()) {
        Change(account, [&](std::set<std::string>& orders) {
          for (const std::string& id : account.db->TakeOver(account.state)) orders.insert(id);
          return !orders.empty();
        });
      }
    }
    bool touched = false;
    if (settlement > account.state.last_settlement || Matchable(context, account)) {
      touched = true;
      Change(account, [&](std::set<std::string>& orders) {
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
  for (auto& [name, account] : accounts_) {
    PaperAccount& s = account.state;
    Change(account, [&](std::set<std::string>& orders) {
      auto alive = s.stock ? s.stocks.AliveOrderIds() : s.futures.AliveOrderIds();
      for (const auto& id : alive) {
        s.stock ? s.stocks.Cancel(id, "已撤单: 回测结束") : s.futures.Cancel(id, "已撤单: 回测结束");
        orders.insert(id);
      }
      return !alive.empty();
    });
    // Settle the last trading day unless nothing happened since the last
    // settlement (its snapshot is then the final one).
    bool traded = false;
    for (const auto& t : s.stock ? s.stocks.trades : s.futures.trades) {
      traded |= t.trade_date_time > s.last_settlement;
    }
    Refresh(context, account);
    bool moved = s.futures.account.balance != account.settled_balance;
    if (now > s.last_settlement && (traded || moved)) {
      Change(account, [&](std::set<std::string>& orders) {
        Settle(context, account, NextSettlementAfter(s.last_settlement), orders);
        return true;
      });
    }
    Refresh(context, account);
  }
}

void SimExchange::OnStop(EngineContext& context) {
  // Nothing to save: every change was committed when it happened.
}

}  // namespace corvlib::exchange
