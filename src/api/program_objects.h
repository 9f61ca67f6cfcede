#pragma once

#include <functional>
#include <string>

namespace lumora2 {

// Address printed right after the disclaimer sentence: LUMORA2_DISCLAIMER_URL,
// else the disclaimer text shipped with the module.
std::string DisclaimerUrl();

// Trading-status service: LUMORA2_TRADING_STATUS_URL; empty means the
// library's own simulated status service.
std::string TradingStatusUrl();

// Set by the web server to stop itself; empty until then.
extern std::function<void(int)> StopServerCallback;

}  // namespace lumora2
