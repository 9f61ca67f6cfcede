/*
 * Implements both the script-facing LumApi and the EngineContext handed to extensions, so the same
 * object queues commands, owns the databases and market service, and answers extensions' questions
 * about the clock and instruments. The constructor sets up the market and the main database
 * rotation, and AddExtensions must follow before stepping, since only it fills extensions_ and
 * handlers_. RunOnce is the sole place where queued commands are answered and snapshots rotate.
 */
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "corvlib/backtest_service.h"
#include "corvlib/lum_api.h"
#include "corvlib/serial_store.h"
#include "engine/engine_extension.h"
#include "md_service.h"
#include "step_rotation.h"

namespace corvlib::engine {

// final: both bases are implemented here and nothing derives from it.
class LumApiImpl final : public LumApi, public EngineContext {
 public:
  LumApiImpl(const LumApiOptions& options, fieldlog::Logger* logger);
  ~LumApiImpl() override;

  // Second half of construction: the extensions see a complete object.
  void AddExtensions(const std::vector<ExtensionFactory>& factories);

  // LumApi
  int RunOnce() override;
  // A deadline_ns of 0 or less means no deadline; backtest never sleeps.
  void WaitForData(int64_t deadline_ns) override;
  void SendCommandWithCallback(std::shared_ptr<UserCommand> command,
                               std::function<void(std::shared_ptr<UserCommand>)> done) override;
  void SendCommand(std::shared_ptr<UserCommand> command) override;
  // Shared, not copied: serials put into this manager by MdService are visible to the script
  // through it.
  std::shared_ptr<DataManager> GetDataManager() override { return data_; }
  std::shared_ptr<NodeDb> GetNodeDb() override { return db_; }
  void Stop() override;
  AccountHisService* GetAccountHisService() override;
  TradingUnitService* GetTradingUnitService() override;

  // EngineContext
  std::shared_ptr<NodeDb> MainDb() override { return db_; }
  void AddNodeDb(std::shared_ptr<NodeDb> db) override;
  void AddNodeDb(std::shared_ptr<TradingUnitNodeDb> db) override;
  int64_t Now() override;
  bool IsBacktest() override { return backtest_ != nullptr; }
  std::shared_ptr<md::BackTestService> Backtest() override { return backtest_; }
  int64_t UpdateNumber() override { return data_->update_number; }
  bool StepIsQuiet() override { return quiet_step_; }
  const LumApiOptions& Options() override { return options_; }
  fieldlog::Logger* Logger() override { return logger_; }
  std::shared_ptr<ContentNode<md::Instrument>> LoadInstrument(const std::string& symbol) override;
  bool RetainQuote(const std::string& symbol) override;
  PhaseAt TradingPhaseNow(const std::string& symbol) override;
  void ShowAccountRates(const std::string& instrument_id, double margin,
                        double commission) override;
  void PutNotice(const std::string& user_key, const std::string& content) override;
  double SettlementPrice(const std::string& symbol, int64_t settlement) override;

  MdService& md() { return *md_; }

 private:
  // A queued command with its optional completion callback, called after the step's rotations end.
  struct Pending {
    std::shared_ptr<UserCommand> command;
    std::function<void(std::shared_ptr<UserCommand>)> done;
  };

  void Answer(const std::shared_ptr<UserCommand>& command);
  int64_t LiveNow() const;  // the clock outside backtest
  void AnswerStopped(UserCommand& command);

  // A copy taken at construction; later changes to the caller's options are not seen.
  LumApiOptions options_;
  fieldlog::Logger* logger_;
  std::shared_ptr<NodeDb> db_;
  // Shared with MdService, which writes serials into its md member and reads update_number.
  std::shared_ptr<DataManager> data_ = std::make_shared<DataManager>();
  std::shared_ptr<md::BackTestService> backtest_;
  std::shared_ptr<MdService> md_;
  std::vector<std::unique_ptr<StepRotation>> rotations_;
  std::vector<std::unique_ptr<Extension>> extensions_;
  // Command id to answering extension. The pointers are owned by extensions_, and a later
  // registration of the same id replaces the earlier one.
  std::map<int32_t, Extension*> handlers_;
  std::deque<Pending> queue_;
  // Set once by Stop and never cleared.
  bool stopped_ = false;
  // Guards the single OnBacktestFinished round and status change.
  bool finished_ = false;
  // Live pacing interval taken from the market config.
  int64_t tick_ns_;
  int64_t last_step_ = 0;    // clock of the last step (live)
  bool quiet_step_ = false;  // see StepIsQuiet
  bool waited_ = false;      // WaitForData ran since the last step
  // Source of per-object notice ids, incremented before use.
  int64_t notice_count_ = 0;
};

}  // namespace corvlib::engine
