#pragma once

// A backtest API object with a local simulated account, seen through a
// wrapper that records every command the agents send.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvlib/backtest_service.h"
#include "corvlib/future_commands.h"
#include "corvlib/lum_api.h"
#include "corvlib/node_db.h"
#include "engine/engine_extension.h"
#include "support/china_time.h"

namespace corvlib::testing {

class RecordingApi : public LumApi {
 public:
  explicit RecordingApi(std::shared_ptr<LumApi> inner) : inner_(std::move(inner)) {}
  int RunOnce() override { return inner_->RunOnce(); }
  void SendCommandWithCallback(std::shared_ptr<UserCommand> command,
                               std::function<void(std::shared_ptr<UserCommand>)> done) override {
    sent.push_back(command);
    inner_->SendCommandWithCallback(std::move(command), std::move(done));
  }
  void SendCommand(std::shared_ptr<UserCommand> command) override {
    sent.push_back(command);
    inner_->SendCommand(std::move(command));
  }
  std::shared_ptr<DataManager> GetDataManager() override { return inner_->GetDataManager(); }
  std::shared_ptr<NodeDb> GetNodeDb() override { return inner_->GetNodeDb(); }
  void Stop() override { inner_->Stop(); }
  AccountHisService* GetAccountHisService() override { return inner_->GetAccountHisService(); }
  TradingUnitService* GetTradingUnitService() override { return inner_->GetTradingUnitService(); }

  std::vector<std::shared_ptr<UserCommand>> sent;

 private:
  std::shared_ptr<LumApi> inner_;
};

// The commands of one type among `commands`, in order.
template <class Command>
std::vector<std::shared_ptr<Command>> Sent(const RecordingApi& api) {
  std::vector<std::shared_ptr<Command>> found;
  for (const auto& command : api.sent) {
    if (auto typed = std::dynamic_pointer_cast<Command>(command)) found.push_back(typed);
  }
  return found;
}

inline constexpr const char* kAccount = "sim";

struct BacktestAccount {
  BacktestAccount(const char* start, const char* end) {
    LumApiOptions options;
    options.enabled = true;
    options.backtest = md::BackTestService::Create(At(start), At(end));
    service = options.backtest;
    inner = LumApi::Create(options, nullptr);
    api = std::make_shared<RecordingApi>(inner);
    api->RunOnce();
    auto login = std::make_shared<future::ReqLogin>(kAccount);
    login->backend_kind = future::kBackendLocalSim;
    SyncRequest(inner, login);
    EXPECT_EQ(login->result_code, 0) << login->result_message;
  }
  ~BacktestAccount() { inner->Stop(); }

  int64_t Now() const { return service->GetCurrentDateTime(); }
  // Net position of the account in a symbol, unit 0, as of the last step.
  int Net(const std::string& symbol) const {
    auto node =
        inner->GetNodeDb()->FindNode<future::Position>(std::string(kAccount) + "|0|" + symbol);
    auto position = node ? node->current.load() : nullptr;
    return position ? position->pos() : 0;
  }
  // One wait_update as the module runs it: the library's step, then the
  // agents'; the clock moves on when both were idle. `agent_step` returns
  // the agents' result (negative fails the test).
  template <class AgentStep>
  void Step(AgentStep&& agent_step) {
    const int busy = inner->RunOnce();
    const int agents = agent_step();
    ASSERT_GE(agents, 0);
    if (busy == 0 && agents == 0 && service->GetStatus() == md::BackTestService::kRunning) {
      service->UpdateDateTime();
    }
  }

  std::shared_ptr<md::BackTestService> service;
  std::shared_ptr<LumApi> inner;
  std::shared_ptr<RecordingApi> api;
};

}  // namespace corvlib::testing
