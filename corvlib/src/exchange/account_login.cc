// Logins of the simulated exchange: which account a login request reaches,
// the login records the module waits for, and paper accounts read from disk.

#include <filesystem>

#include "corvlib/paper_fronts.h"
#include "corvlib/settings.h"
#include "exchange/node_market.h"
#include "exchange/settlement_clock.h"
#include "exchange/sim_exchange.h"
#include "corvlib/future_commands.h"
#include "corvlib/security_commands.h"

namespace corvlib::exchange {

namespace {

constexpr double kLocalFunds = 10000000;
constexpr double kPaperFuturesFunds = 10000000;
constexpr double kPaperStockFunds = 1000000;

template <class LoginRecord>
void PutLogin(EngineContext& context, const std::string& key, int32_t backend, bool ok,
              const std::string& message) {
  auto record = std::make_shared<LoginRecord>();
  record->account_key = key;
  record->answered = true;
  record->succeeded = ok;
  record->backend = backend;
  record->message = message;
  context.MainDb()->PutNode(record);
}

const char* FilePrefix(SimAccount::Kind kind, bool stock) {
  if (stock) return "stock-";
  return kind == SimAccount::kCounter ? "counter-" : "futures-";
}

}  // namespace

void SimExchange::LoginFutures(EngineContext& context, UserCommand& command) {
  auto& c = dynamic_cast<future::ReqLogin&>(command);
  const std::string& key = c.user_key;
  if (key.empty()) {
    c.result_code = -1;
    c.result_message = "账户不能为空";
    return;
  }
  SimAccount::Kind kind;
  if (c.backend_kind == future::kBackendLocalSim) {
    kind = SimAccount::kLocal;
  } else if (c.backend_kind == future::kBackendRelay &&
             (c.broker_id == "纸盘模拟" || c.front_url == PaperFuturesFront())) {
    kind = SimAccount::kPaper;
  } else if (c.backend_kind == future::kBackendCtp || c.backend_kind == future::kBackendRelay ||
             c.backend_kind == future::kBackendRohon) {
    kind = SimAccount::kCounter;
  } else {
    c.result_code = -1;
    c.result_message = "不支持的后台类型 " + std::to_string(c.backend_kind);
    PutLogin<future::Login>(context, key, c.backend_kind, false, c.result_message);
    return;
  }
  if (kind == SimAccount::kCounter && !settings::Enabled(settings::kSimCounters)) {
    std::string front = !c.front_url.empty()       ? c.front_url
                        : !c.front_list.empty() ? c.front_list.front()
                                                : std::string();
    c.result_code = -1;
    c.result_message = "无法连接交易前置 " + front + ", 本地交易库只提供模拟账户";
    PutLogin<future::Login>(context, key, c.backend_kind, false, c.result_message);
    context.PutNotice(key, c.result_message);
    return;
  }
  publisher_.NameUnit(key, context.Options().default_trading_unit);
  OpenAccount(context, key, kind, false);
  PutLogin<future::Login>(context, key, c.backend_kind, true, "登录成功");
  context.PutNotice(key, "账户 " + key + " 登录成功");
  c.result_code = 0;
  c.result_message = "登录成功";
}

void SimExchange::LoginSecurities(EngineContext& context, UserCommand& command) {
  auto& c = dynamic_cast<security::ReqLogin&>(command);
  const std::string& key = c.user_key;
  if (key.empty()) {
    c.result_code = -1;
    c.result_message = "账户不能为空";
    return;
  }
  OpenAccount(context, key, SimAccount::kPaper, true);
  PutLogin<security::Login>(context, key, c.backend_kind, true, "登录成功");
  context.PutNotice(key, "证券账户 " + key + " 登录成功");
  c.result_code = 0;
  c.result_message = "登录成功";
}

SimAccount& SimExchange::OpenAccount(EngineContext& context, const std::string& key,
                                     SimAccount::Kind kind, bool stock) {
  auto [it, fresh] = accounts_.try_emplace((stock ? "S|" : "F|") + key);
  SimAccount& account = it->second;
  if (!fresh) return account;  // logged in again: the same account
  try {
    int64_t now = context.Now();
    account.kind = kind;
    PaperAccount& s = account.state;
    bool stored = false;
    if (kind != SimAccount::kLocal) {
      const std::string name = FilePrefix(kind, stock) + key;
      account.db = PaperDb::Open(PaperDbPath(name), s, &stored);
      if (!stored) Create(context, account, PaperAccountPath(name), key, stock);
    } else {
      s.futures = FuturesBook(kLocalFunds);
      s.stocks = StockBook(kPaperStockFunds);
      s.last_settlement = LastSettlementAtOrBefore(now);
    }
    s.key = key;
    s.stock = stock;
    Retain(context, account);
    // The opening state: the report skips the first snapshot of a history.
    if (!stock) Snapshot(key, now, s.futures.account);
    // A paper account loaded after days away settles what it missed: today's
    // volumes become history (stocks bought then may be sold now). Alive
    // orders of processes that have ended are this one's now.
    int64_t settlement = LastSettlementAtOrBefore(now);
    Change(account, [&](std::set<std::string>& orders) {
      bool settled = false;
      if (settlement > s.last_settlement) {
        Settle(context, account, settlement, orders);
        settled = true;
      }
      if (account.db) {
        for (const std::string& id : account.db->TakeOver(s)) orders.insert(id);
      }
      return settled || !orders.empty();
    });
    for (const auto& [id, order] : s.stock ? s.stocks.orders : s.futures.orders) {
      account.changed.insert(id);
    }
    Refresh(context, account);
    account.settled_balance = s.futures.account.balance;
  } catch (...) {
    // A login that failed leaves no account behind, and so nothing to write.
    accounts_.erase(it);
    throw;
  }
  return account;
}

void SimExchange::Create(EngineContext& context, SimAccount& account, const std::string& legacy,
                         const std::string& key, bool stock) {
  PaperAccount& s = account.state;
  // Today's JSON file of the account, imported once; read before anything is
  // written, so a file that cannot be read stops the login.
  std::optional<PaperAccount> old = LoadPaperAccount(legacy);
  if (old) {
    s = std::move(*old);
  } else {
    s.futures = FuturesBook(kPaperFuturesFunds);
    s.stocks = StockBook(kPaperStockFunds);
    s.last_settlement = LastSettlementAtOrBefore(context.Now());
  }
  s.key = key;
  s.stock = stock;
  std::set<std::string> ignored;
  account.db->Begin(s, ignored);
  if (account.db->Stored()) {
    // Another process created the account meanwhile: its state was just read.
    account.db->CommitNothing();
    return;
  }
  try {
    account.db->CommitAll(s);
  } catch (...) {
    account.db->Reload(s);
    throw;
  }
  if (old) {
    // Kept beside the store under a name no login reads again.
    std::error_code ec;
    std::filesystem::rename(legacy, legacy + ".imported", ec);
  }
}

void SimExchange::Retain(EngineContext& context, const SimAccount& account) {
  const PaperAccount& s = account.state;
  for (const auto& [k, p] : s.futures.positions) context.RetainQuote(p.Symbol());
  for (const auto& [k, p] : s.stocks.positions) context.RetainQuote(p.Symbol());
  for (const auto& [id, o] : s.futures.orders) {
    if (o.status == kAlive) context.RetainQuote(o.Symbol());
  }
  for (const auto& [id, o] : s.stocks.orders) {
    if (o.status == kAlive) context.RetainQuote(o.Symbol());
  }
}

}  // namespace corvlib::exchange
