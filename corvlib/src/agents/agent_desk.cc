/*
 * Answers the agents' RetainQuote command inside the update step, rejecting an unknown symbol, and
 * lets agents ask the engine whether a symbol trades now, what the clock says and whether orders
 * are refused for the hours. Each question first casts the API object to EngineContext and gives a
 * fixed answer when it is not one.
 */
#include "agents/agent_desk.h"

#include "agents/agent_commands.h"

namespace corvlib::extension {
namespace {

class AgentDesk : public Extension {
 public:
  std::vector<int32_t> CommandIds() const override { return {RetainQuote::kTypeId}; }

  void HandleCommand(EngineContext& context, std::shared_ptr<UserCommand> command) override {
    auto& retain = static_cast<RetainQuote&>(*command);
    // On success the command keeps result_code 0 from its construction, so it counts as succeeded.
    if (!context.RetainQuote(retain.symbol)) {
      retain.result_code = kCodeRejected;
      retain.result_message = "合约代码 " + retain.symbol + " 不存在, 请检查合约代码是否填写正确.";
    }
  }
};

}  // namespace

std::unique_ptr<Extension> MakeAgentDesk(EngineContext&) { return std::make_unique<AgentDesk>(); }

bool TradesNow(LumApi& api, const std::string& symbol) {
  auto* context = dynamic_cast<EngineContext*>(&api);
  // Without an engine this answers true, so agents keep sending orders.
  return context == nullptr || context->TradingPhaseNow(symbol).phase == TradingPhase::kContinuous;
}

int64_t ClockNow(LumApi& api, int64_t otherwise) {
  auto* context = dynamic_cast<EngineContext*>(&api);
  return context != nullptr ? context->Now() : otherwise;
}

bool RefusesOrdersForTheHours(LumApi& api, const std::string& symbol) {
  auto* context = dynamic_cast<EngineContext*>(&api);
  return context != nullptr && !context->IsBacktest() &&
         context->TradingPhaseNow(symbol).phase == TradingPhase::kNoTrading;
}

}  // namespace corvlib::extension
