#pragma once

// A stand-in for the trading library's API object: it answers each command in
// the next step by a rule the test sets, and lets the test file records.

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "corvlib/commands.h"
#include "corvlib/lum_api.h"
#include "corvlib/node_db.h"

namespace lumora2::testing {

// The commands of one type among `commands`, in order.
template <class Command>
std::vector<std::shared_ptr<Command>> OfType(
    const std::vector<std::shared_ptr<corvlib::UserCommand>>& commands) {
  std::vector<std::shared_ptr<Command>> found;
  for (const auto& command : commands) {
    if (auto typed = std::dynamic_pointer_cast<Command>(command)) found.push_back(typed);
  }
  return found;
}

class FakeLibrary : public corvlib::LumApi {
 public:
  // Called for each command when it is answered; sets its result and may
  // file records. By default every command succeeds.
  std::function<void(corvlib::UserCommand&)> answer = [](corvlib::UserCommand&) {};
  std::vector<std::shared_ptr<corvlib::UserCommand>> sent;
  int steps = 0;
  bool stopped = false;

  int RunOnce() override {
    ++steps;
    int processed = 0;
    while (!pending_.empty()) {
      auto command = std::move(pending_.front());
      pending_.pop_front();
      if (stopped) {
        command->result_code = corvlib::kCodeStopped;
        command->result_message = "接口已关闭";
      } else {
        answer(*command);
      }
      command->status = 2;
      ++processed;
    }
    return processed;
  }
  void SendCommandWithCallback(
      std::shared_ptr<corvlib::UserCommand> command,
      std::function<void(std::shared_ptr<corvlib::UserCommand>)>) override {
    SendCommand(std::move(command));
  }
  void SendCommand(std::shared_ptr<corvlib::UserCommand> command) override {
    sent.push_back(command);
    pending_.push_back(std::move(command));
  }
  std::shared_ptr<corvlib::DataManager> GetDataManager() override { return nullptr; }
  std::shared_ptr<corvlib::NodeDb> GetNodeDb() override { return db_; }
  void Stop() override { stopped = true; }
  corvlib::AccountHisService* GetAccountHisService() override { return nullptr; }
  corvlib::TradingUnitService* GetTradingUnitService() override { return nullptr; }

  // Files a record as a library step would: latest and current.
  template <class T>
  void File(std::shared_ptr<T> record) {
    auto node = db_->PutNode(record);
    node->current = record;
  }

  // The commands of one type that were sent, in order.
  template <class Command>
  std::vector<std::shared_ptr<Command>> Sent() const {
    return OfType<Command>(sent);
  }

 private:
  std::deque<std::shared_ptr<corvlib::UserCommand>> pending_;
  std::shared_ptr<corvlib::NodeDb> db_ = std::make_shared<corvlib::NodeDb>();
};

}  // namespace lumora2::testing
