#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine_extension.h"

namespace corvlib::extension {

// Answers the agents' own commands inside the update step.
std::unique_ptr<Extension> MakeAgentDesk(EngineContext& context);

// Whether the market takes and matches orders on `symbol` now (not in a call
// auction); true where `api` cannot tell.
bool TradesNow(LumApi& api, const std::string& symbol);

// The library clock (the backtest clock in a backtest); `otherwise` where
// `api` cannot tell.
int64_t ClockNow(LumApi& api, int64_t otherwise);

// Whether the exchange refuses orders on `symbol` now because its market
// does not trade (never in a backtest, where orders wait for the open);
// false where `api` cannot tell.
bool RefusesOrdersForTheHours(LumApi& api, const std::string& symbol);

}  // namespace corvlib::extension
