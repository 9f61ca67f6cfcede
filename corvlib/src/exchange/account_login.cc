// Logins of the simulated exchange: which account a login request reaches,
// the login records the module waits for, and paper accounts read from disk.

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/fieldlog.h"
#include "base/masked_url.h"
#include "catalogue/catalogue.h"
#include "corvlib/error.h"
#include "corvlib/future_commands.h"
#include "corvlib/paper_fronts.h"
#include "corvlib/security_commands.h"
#include "corvlib/settings.h"
#include "exchange/book_traits.h"
#include "exchange/node_market.h"
#include "exchange/settlement_clock.h"
#include "exchange/sim_exchange.h"

namespace corvlib::exchange {

namespace {

void LogModeChange(fieldlog::Logger* logger, const std::string& change) {
  if (logger == nullptr || !logger->Writes(fieldlog::kLevelInfo)) return;
  logger->Field("level", "info").Field("msg", "收紧权限: " + change).Commit(fieldlog::kLevelInfo);
}

// Today's JSON file of an account, imported once; read before anything is
// written, so a file that cannot be read stops the login.
template <class Book>
std::optional<PaperAccount> ReadImport(const std::string& legacy) {
  std::optional<PaperAccount> old = LoadPaperAccount(legacy);
  if (old && !std::holds_alternative<Book>(old->book)) {
    throw corvlib::Error("模拟账户文件 " + legacy + " 不是这类账户的");
  }
  return old;
}

// When a contract is listed, as the catalogue of `at` knows it (0: not).
int64_t ListedAt(const std::string& symbol, int64_t at) {
  const std::shared_ptr<const Catalogue> catalogue = Catalogue::Get(at);
  const InstrumentSpec* spec = catalogue->Find(symbol, at);
  return spec != nullptr ? spec->list_datetime : 0;
}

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

// Which account a futures login reaches; the refusal text when none.
// `notice`: the refusal is also put as a notice.
std::string Reach(const future::ReqLogin& c, SimAccount::Kind* kind, bool* notice) {
  if (c.backend_kind == future::kBackendLocalSim) {
    *kind = SimAccount::kLocal;
  } else if (c.backend_kind == future::kBackendRelay &&
             (c.broker_id == "纸盘模拟" || c.front_url == PaperFuturesFront())) {
    *kind = SimAccount::kPaper;
  } else if (c.backend_kind == future::kBackendCtp || c.backend_kind == future::kBackendRelay ||
             c.backend_kind == future::kBackendRohon) {
    *kind = SimAccount::kCounter;
  } else {
    return "不支持的后台类型 " + std::to_string(c.backend_kind);
  }
  if (*kind == SimAccount::kCounter && !settings::Switch(settings::kSimCounters)) {
    std::string front = !c.front_url.empty()    ? c.front_url
                        : !c.front_list.empty() ? c.front_list.front()
                                                : std::string();
    *notice = true;
    return "无法连接交易前置 " + lumora2::MaskedUrl(front) + ", 本地交易库只提供模拟账户";
  }
  return {};
}

// Every securities login reaches the simulated stock account.
std::string Reach(const security::ReqLogin&, SimAccount::Kind* kind, bool*) {
  *kind = SimAccount::kPaper;
  return {};
}

}  // namespace

template <class Book>
void SimExchange::Login(EngineContext& context, UserCommand& command) {
  using Traits = BookTraits<Book>;
  auto& c = dynamic_cast<typename Traits::LoginCommand&>(command);
  const std::string& key = c.user_key;
  if (key.empty()) {
    c.result_code = kCodeRefused;
    c.result_message = "账户不能为空";
    return;
  }
  SimAccount::Kind kind = SimAccount::kPaper;
  bool notice = false;
  if (std::string refusal = Reach(c, &kind, &notice); !refusal.empty()) {
    c.result_code = kCodeRefused;
    c.result_message = refusal;
    PutLogin<typename Traits::LoginRecord>(context, key, c.backend_kind, false, refusal);
    if (notice) context.PutNotice(key, refusal);
    return;
  }
  // A futures account publishes its default trading unit from the login on.
  if constexpr (std::is_same_v<Book, FuturesBook>) {
    publisher_.NameUnit(key, context.Options().default_trading_unit);
    for (const std::string& change : units_.MakePrivate()) LogModeChange(context.Logger(), change);
  }
  OpenAccount<Book>(context, key, kind);
  PutLogin<typename Traits::LoginRecord>(context, key, c.backend_kind, true, "登录成功");
  context.PutNotice(key, Traits::kAccountName + key + " 登录成功");
  c.result_code = 0;
  c.result_message = "登录成功";
}

template void SimExchange::Login<FuturesBook>(EngineContext&, UserCommand&);
template void SimExchange::Login<StockBook>(EngineContext&, UserCommand&);

template <class Book>
SimAccount& SimExchange::OpenAccount(EngineContext& context, const std::string& key,
                                     SimAccount::Kind kind) {
  using Traits = BookTraits<Book>;
  auto [it, fresh] = accounts_.try_emplace(Traits::kNamePrefix + key);
  SimAccount& account = it->second;
  if (!fresh) return account;  // logged in again: the same account
  try {
    int64_t now = context.Now();
    account.kind = kind;
    PaperAccount& s = account.state;
    bool stored = false;
    if (kind != SimAccount::kLocal) {
      const std::string name = Traits::FilePrefix(kind) + key;
      std::vector<std::string> tightened;
      // Rows are held against the market this account trades in, now.
      const NodeMarket market(context, key);
      // The earlier JSON file of an account with no store yet, read and
      // checked before the store is made: a refused import leaves no store.
      const std::string store_path = PaperDbPath(name), legacy = PaperAccountPath(name);
      std::optional<PaperAccount> old;
      struct stat seen{};
      const bool looked = ::lstat(store_path.c_str(), &seen) == 0;
      // A folder that may not be looked into is named by the store's refusal,
      // never as a file in it that cannot be read.
      const bool read_first = looked ? seen.st_size == 0 : errno == ENOENT;
      if (read_first) old = ReadImport<Book>(legacy);
      StoreBounds bounds{
          now, [&](const std::string& symbol) { return market.Node(symbol) != nullptr; }, ListedAt,
          [&](const std::string& symbol) {
            LotTerms lot;
            return market.Lot(symbol, &lot) ? lot.volume_multiple : kNaN;
          },
          key, Traits::kBookId,
          // Never before the rows another process commits meanwhile.
          [&context] { return context.Now(); }};
      account.db = PaperDb::Open(store_path, s, &stored, &tightened, bounds);
      for (const std::string& change : tightened) LogModeChange(context.Logger(), change);
      // A first login killed once the store had its first page left it
      // without an account: the file is imported as at that login.
      if (!stored && !read_first) old = ReadImport<Book>(legacy);
      if (!stored) Create<Book>(context, account, legacy, key, std::move(old));
    } else {
      s.book = Traits::NewBook(kind);
      s.last_settlement = LastSettlementAtOrBefore(now);
    }
    s.key = key;
    if (account.db && !std::holds_alternative<Book>(s.book)) {
      throw corvlib::Error("模拟账户数据库 " + account.db->path() + " 不是这类账户的");
    }
    Retain(context, account);
    // The opening state: the report skips the first snapshot of a history.
    if constexpr (std::is_same_v<Book, FuturesBook>) Snapshot(key, now, s.futures().account);
    // A paper account loaded after days away settles what it missed: today's
    // volumes become history (stocks bought then may be sold now). Alive
    // orders of processes that have ended are this one's now.
    int64_t settlement = LastSettlementAtOrBefore(now);
    Change(context, account, [&](std::set<std::string>& orders) {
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
    for (const auto& [id, order] : s.orders()) account.changed.insert(id);
    Refresh(context, account);
  } catch (...) {
    // A login that failed leaves no account behind, and so nothing to write.
    accounts_.erase(it);
    throw;
  }
  return account;
}

template <class Book>
void SimExchange::Create(EngineContext& context, SimAccount& account, const std::string& legacy,
                         const std::string& key, std::optional<PaperAccount> old) {
  PaperAccount& s = account.state;
  if (old) {
    s = std::move(*old);
  } else {
    s.book = BookTraits<Book>::NewBook(account.kind);
    s.last_settlement = LastSettlementAtOrBefore(context.Now());
  }
  s.key = key;
  // Stored as the API shows it: its funds made of its own figures.
  const NodeMarket market(context, key);
  s.Visit([&](auto& book) { book.Recompute(market); });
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
  account.state.Visit([&](const auto& book) {
    for (const auto& [k, p] : book.positions) RetainQuoteOf(context, p.Symbol());
    for (const auto& [id, o] : book.orders) {
      if (o.status == kAlive) RetainQuoteOf(context, o.Symbol());
    }
  });
}

}  // namespace corvlib::exchange
