/*
 * Drives the API object one step at a time. SendCommand queues commands, and RunOnce then answers
 * the queued batch, brings MdService up to the clock, runs each extension's hooks, rotates every
 * registered database, and finally fires completion callbacks and then view callbacks. Market-data
 * command ids are answered through MdService, and other ids go to the extension that registered
 * them last in handlers_. In backtest the clock belongs to the BackTestService, which asks
 * MdService for the next event and for trading in a span through callbacks set in the constructor
 * and cleared on Stop and destruction. CreateLumApi builds the object first and adds extensions
 * afterwards.
 */
#include "lum_api_impl.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

#include "corvlib/md_commands.h"
#include "corvlib/records.h"
#include "corvlib/time.h"
#include "engine/session_log.h"

namespace corvlib::engine {
namespace {

// Message given with kCodeStopped to every command answered after or during Stop.
constexpr const char* kStoppedMessage = "接口已关闭";

}  // namespace

LumApiImpl::LumApiImpl(const LumApiOptions& options, fieldlog::Logger* logger)
    : options_(options),
      logger_(logger),
      db_(std::make_shared<NodeDb>()),
      backtest_(options.backtest) {
  // The catalogue is taken as of the window's end in backtest, and as of the live clock at
  // construction otherwise, so a backtest sees every contract listed up to its end.
  const bool backtest = backtest_ != nullptr;
  MarketConfig config = backtest ? MarketConfig::Backtest() : MarketConfig::Live();
  tick_ns_ = config.tick_interval_ns;
  last_step_ = LiveNow();
  const int64_t reference = backtest ? backtest_->end_dt : last_step_;
  md_ = std::make_shared<MdService>(db_, data_, Catalogue::Get(reference), config);
  // The main database's rotation is first, so in each step it begins and ends before any database
  // added later through AddNodeDb.
  rotations_.push_back(MakeStepRotation(db_));

  // Market data is served in-process: the session is ready from the start.
  auto session = std::make_shared<md::Session>();
  // Put before any extension exists, so the script and extensions find a ready session in their
  // first step.
  session->status = md::kSessionReady;
  db_->PutNode<md::Session>(session);

  if (backtest) {
    // Weak pointers: once md_ is gone, the sources answer kNoEvent and nullopt instead of reaching
    // a destroyed service.
    std::weak_ptr<MdService> weak = md_;
    backtest_->SetEventSource([weak](int64_t now) {
      auto md = weak.lock();
      return md ? md->NextEvent(now) : kNoEvent;
    });
    backtest_->SetTradingSource([weak](int64_t from, int64_t to) -> std::optional<bool> {
      auto md = weak.lock();
      return md ? md->TradesBetween(from, to) : std::nullopt;
    });
  }
}

// The service is shared and may outlive this object, so the sources that point into md_ are
// dropped here.
LumApiImpl::~LumApiImpl() {
  if (backtest_) {
    backtest_->SetEventSource(nullptr);
    backtest_->SetTradingSource(nullptr);
  }
}

// Factories run in order, and one returning null adds nothing. Because the built-ins come before
// `extra`, a test extension listing the same id as a built-in desk overwrites the earlier entry
// and answers that id.
void LumApiImpl::AddExtensions(const std::vector<ExtensionFactory>& factories) {
  for (const auto& factory : factories) {
    std::unique_ptr<Extension> extension = factory(*this);
    if (!extension) continue;
    // A later extension takes over the ids it lists (tests replace built-in desks).
    for (int32_t id : extension->CommandIds()) handlers_[id] = extension.get();
    extensions_.push_back(std::move(extension));
  }
}

int64_t LumApiImpl::Now() { return backtest_ ? backtest_->GetCurrentDateTime() : LiveNow(); }

// A clock in the options replaces the system clock outside backtest, which lets live pacing be
// driven by a supplied time.
int64_t LumApiImpl::LiveNow() const { return options_.clock ? options_.clock() : NowAsEpochNano(); }

// Null databases and databases already registered (compared by address) are ignored, so adding the
// main database again does not rotate it twice per step.
template <class Db>
static void AddRotation(std::vector<std::unique_ptr<StepRotation>>& rotations,
                        std::shared_ptr<Db> db) {
  if (!db) return;
  for (const auto& rotation : rotations) {
    if (rotation->db() == db.get()) return;
  }
  rotations.push_back(MakeStepRotation(std::move(db)));
}

void LumApiImpl::AddNodeDb(std::shared_ptr<NodeDb> db) { AddRotation(rotations_, std::move(db)); }

void LumApiImpl::AddNodeDb(std::shared_ptr<TradingUnitNodeDb> db) {
  AddRotation(rotations_, std::move(db));
}

std::shared_ptr<ContentNode<md::Instrument>> LumApiImpl::LoadInstrument(const std::string& symbol) {
  return md_->LoadInstrument(symbol, Now());
}

bool LumApiImpl::RetainQuote(const std::string& symbol) { return md_->Retain(symbol, Now()); }

// With sessions off in the market config, every symbol is continuous. An unknown symbol gives a
// default-constructed PhaseAt. A trading phase is returned as found, and only a non-trading phase
// gets the open of the coming session filled in.
PhaseAt LumApiImpl::TradingPhaseNow(const std::string& symbol) {
  const SimMarket& market = md_->market();
  const int64_t now = Now();
  if (!market.config().sessions) return {TradingPhase::kContinuous, now};
  const InstrumentSpec* spec = md_->catalogue().Find(symbol, now);
  if (spec == nullptr) return {};
  PhaseAt phase = TradingPhaseOf(market, *spec, now);
  if (phase.phase != TradingPhase::kNoTrading) return phase;
  // At its close too: an order placed there meets the book at the next open
  // (the closing tick had its own step).
  phase.session_open = market.NextSessionEvent(*spec, now);
  return phase;
}

void LumApiImpl::ShowAccountRates(const std::string& instrument_id, double margin,
                                  double commission) {
  md_->ShowAccountRates(instrument_id, margin, commission, Now());
}

// Notice ids count from "1" per API object, so two notices give "1" and "2". The datetime is the
// library clock, which is the backtest clock in backtest.
void LumApiImpl::PutNotice(const std::string& user_key, const std::string& content) {
  auto notice = std::make_shared<future::Notice>();
  notice->user_id = user_key;
  notice->notice_id = std::to_string(++notice_count_);
  notice->content = content;
  notice->datetime = Now();
  db_->PutNode<future::Notice>(notice);
  LogNotice(logger_, user_key, content);
}

// TradingDayOf(settlement - 1) is the trading day that ends at `settlement`. If the quote there
// already carries a later trading day, the wanted price sits in that day's pre_close or
// pre_settlement fields; otherwise it sits in close or settlement. Unknown symbols and invalid
// quotes give NaN.
double LumApiImpl::SettlementPrice(const std::string& symbol, int64_t settlement) {
  const InstrumentSpec* spec = md_->catalogue().Find(symbol, settlement);
  if (spec == nullptr) return std::numeric_limits<double>::quiet_NaN();
  const SimMarket& market = md_->market();
  const MarketQuote quote = market.QuoteAt(*spec, settlement);
  if (!quote.valid) return std::numeric_limits<double>::quiet_NaN();
  // A stock or a fund has no settlement price: its day ends at the close.
  const bool closes = (spec->ins_class & (kInsStock | kInsFund)) != 0;
  // Trading around the clock, the tick at the settlement instant opens the
  // next trading day, which carries the price as its pre-settlement.
  if (quote.tick.trading_day > market.TradingDayOf(settlement - 1)) {
    return closes ? quote.pre_close : quote.pre_settlement;
  }
  return closes ? quote.close : quote.settlement;
}

// Searched in registration order, so built-in extensions come before those passed as `extra`.
AccountHisService* LumApiImpl::GetAccountHisService() {
  for (const auto& extension : extensions_) {
    if (auto* service = extension->GetAccountHisService()) return service;
  }
  return nullptr;
}

TradingUnitService* LumApiImpl::GetTradingUnitService() {
  for (const auto& extension : extensions_) {
    if (auto* service = extension->GetTradingUnitService()) return service;
  }
  return nullptr;
}

void LumApiImpl::AnswerStopped(UserCommand& command) {
  command.result_code = kCodeStopped;
  command.result_message = kStoppedMessage;
  command.status = kCommandAnswered;
}

void LumApiImpl::SendCommand(std::shared_ptr<UserCommand> command) {
  SendCommandWithCallback(std::move(command), nullptr);
}

// A null command is dropped without a callback. Once stopped, the command is answered and its
// callback runs at once, on the caller's stack, rather than in a step.
void LumApiImpl::SendCommandWithCallback(std::shared_ptr<UserCommand> command,
                                         std::function<void(std::shared_ptr<UserCommand>)> done) {
  if (!command) return;
  if (stopped_) {
    AnswerStopped(*command);
    if (done) done(command);
    return;
  }
  queue_.push_back({std::move(command), std::move(done)});
}

// The result is reset first, so a handler need set only failures. Status is left for RunOnce to
// set. Any std::exception from MdService or a handler becomes kCodeRejected with its text.
void LumApiImpl::Answer(const std::shared_ptr<UserCommand>& shared) {
  UserCommand& command = *shared;
  const int64_t now = Now();
  command.result_code = 0;
  command.result_message.clear();
  try {
    // Market-data ids are matched before handlers_, so an extension listing one of them never
    // receives it.
    switch (command.type_id) {
      case md::SubscribeObjectInfo::kTypeId:
        md_->SubscribeObjectInfo(static_cast<md::SubscribeObjectInfo&>(command), now);
        return;
      case md::SubscribeOptionsByUnderlyingSymbol::kTypeId:
        md_->SubscribeOptions(static_cast<md::SubscribeOptionsByUnderlyingSymbol&>(command), now);
        return;
      case md::SubscribeQuote::kTypeId:
        md_->SubscribeQuote(static_cast<md::SubscribeQuote&>(command), now);
        return;
      case md::SubscribeChartLatest::kTypeId:
        md_->SubscribeChart(static_cast<md::SubscribeChartLatest&>(command), now,
                            data_->update_number);
        return;
      default:
        break;
    }
    auto it = handlers_.find(command.type_id);
    if (it == handlers_.end()) {
      command.result_code = kCodeNotSupported;
      command.result_message = "不支持的指令 " + std::to_string(command.type_id);
      return;
    }
    it->second->HandleCommand(*this, shared);
  } catch (const std::exception& e) {
    command.result_code = kCodeRejected;
    command.result_message = e.what();
  }
}

// waited_ is set even on early return, so the next RunOnce does not wait a second time. For
// example, with last_step_ 1000, tick_ns_ 500, the next live tick 1200 and a deadline of 1100, due
// is 1100; at a clock of 1050 the thread sleeps 50 ns.
void LumApiImpl::WaitForData(int64_t deadline_ns) {
  waited_ = true;
  if (stopped_ || backtest_ || !queue_.empty()) return;
  // Data is due at the first tick after the last step, at the latest one
  // tick pace after it; a step taken long ago has data due at once.
  int64_t due = std::min(md_->NextLiveTick(last_step_), last_step_ + tick_ns_);
  if (deadline_ns > 0) due = std::min(due, deadline_ns);
  const int64_t now = Now();
  if (due > now) std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
}

// Returns how many commands, market changes, extension items and backtest completions the step
// handled; zero means the step was idle.
int LumApiImpl::RunOnce() {
  if (stopped_) return 0;
  // A live step not preceded by WaitForData waits here, so a script calling RunOnce in a tight
  // loop is paced by the market.
  if (!backtest_ && !waited_) WaitForData(0);
  waited_ = false;
  // Incremented before anything changes, so serial change_numbers written in this step equal the
  // new update number.
  ++data_->update_number;
  // Every rotation begins before any command is answered, so puts made by commands are inside the
  // step.
  for (auto& rotation : rotations_) rotation->BeginStep();

  int processed = 0;
  // Commands sent while this step runs wait for the next one. (A vector:
  // most steps have none, and an empty deque still allocates.)
  std::vector<Pending> batch(std::make_move_iterator(queue_.begin()),
                             std::make_move_iterator(queue_.end()));
  queue_.clear();
  for (auto& pending : batch) {
    LogCommand(logger_, *pending.command);
    Answer(pending.command);
    // Set after Answer whatever the result, which is why handlers set only codes, messages and
    // answer fields.
    pending.command->status = kCommandAnswered;
    LogAnswer(logger_, *pending.command);
    ++processed;
  }

  // Read after the commands, which in backtest cannot move the clock; last_step_ anchors the next
  // WaitForData.
  const int64_t now = Now();
  last_step_ = now;
  processed += md_->Advance(now, data_->update_number);
  for (auto& extension : extensions_) {
    // Recomputed before each extension, so it covers commands, market moves and earlier
    // extensions. For example, with no commands, Advance returning 0 and the first extension
    // returning 2, the second extension sees a step that is not quiet.
    quiet_step_ = processed == 0;
    processed += extension->AfterMarketData(*this);
  }
  quiet_step_ = false;

  // finished_ makes OnBacktestFinished run once only. The extra count makes that step non-idle,
  // and a step that is not at the end moves the service from data-not-ready to running.
  if (backtest_ && !finished_) {
    if (backtest_->AtEnd()) {
      for (auto& extension : extensions_) extension->OnBacktestFinished(*this);
      finished_ = true;
      backtest_->SetStatus(md::BackTestService::kFinished);
      ++processed;
    } else if (backtest_->GetStatus() == md::BackTestService::kDataNotReady) {
      backtest_->SetStatus(md::BackTestService::kRunning);
    }
  }

  // Callbacks are gathered from every rotation before any runs, so a view callback sees all
  // databases already rotated.
  std::vector<std::function<void()>> view_callbacks;
  for (auto& rotation : rotations_) {
    auto callbacks = rotation->EndStep();
    view_callbacks.insert(view_callbacks.end(), std::make_move_iterator(callbacks.begin()),
                          std::make_move_iterator(callbacks.end()));
  }
  // Completion callbacks run before view callbacks, in the order the commands were answered.
  for (auto& pending : batch) {
    if (pending.done) pending.done(pending.command);
  }
  for (auto& callback : view_callbacks) callback();
  return processed;
}

// Repeated calls do nothing. Because stopped_ is set first, commands sent from OnStop or from a
// callback are answered immediately instead of being queued. All queued commands are answered
// before any of their callbacks runs.
void LumApiImpl::Stop() {
  if (stopped_) return;
  stopped_ = true;
  for (auto& extension : extensions_) extension->OnStop(*this);
  if (backtest_) {
    backtest_->SetEventSource(nullptr);
    backtest_->SetTradingSource(nullptr);
  }
  // Nothing stays waiting for an answer.
  std::deque<Pending> pending;
  pending.swap(queue_);
  for (auto& entry : pending) AnswerStopped(*entry.command);
  for (auto& entry : pending) {
    if (entry.done) entry.done(entry.command);
  }
}

}  // namespace corvlib::engine

namespace corvlib {

// Extensions are added after construction, so every factory receives a fully built object as its
// EngineContext.
std::shared_ptr<LumApi> CreateLumApi(LumApiOptions& options, fieldlog::Logger* logger,
                                     std::vector<ExtensionFactory> extra) {
  auto api = std::make_shared<engine::LumApiImpl>(options, logger);
  std::vector<ExtensionFactory> factories = BuiltinExtensions();
  factories.insert(factories.end(), extra.begin(), extra.end());
  api->AddExtensions(factories);
  return api;
}

std::shared_ptr<LumApi> LumApi::Create(LumApiOptions& options, fieldlog::Logger* logger) {
  return CreateLumApi(options, logger, {});
}

// On a stopped object SendCommand answers at once, so the loop does not run; otherwise the next
// RunOnce answers the queued command.
void SyncRequest(std::shared_ptr<LumApi> api, std::shared_ptr<UserCommand> command) {
  if (!api || !command) return;
  api->SendCommand(command);
  // A stopped object has answered already; a running one answers in its next step.
  while (command->status != kCommandAnswered) api->RunOnce();
}

}  // namespace corvlib
