#pragma once

// Market-data commands: instrument information, quotes and charts. Request
// ids are the decimal text of a 32-bit number drawn by the API object.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "corvlib/user_command.h"

namespace corvlib::md {

// Expiry selectors of SubscribeObjectInfo.
inline constexpr int32_t kExpiryLiveOnly = 1;
inline constexpr int32_t kExpiryLiveAndExpired = 2;

class SubscribeObjectInfo : public CommandT<SubscribeObjectInfo, 20001> {
 public:
  std::string request_id;
  std::vector<int32_t> product_classes;  // product class bits of the instruments
  std::vector<std::string> symbols;
  std::vector<std::string> exchange_ids;
  std::vector<std::string> product_ids;
  int32_t expiry_selector = 0;         // kExpiryLiveOnly or kExpiryLiveAndExpired
  int32_t night_trading_selector = 2;  // 0 with night session, 1 without, 2 either
  // Nanoseconds since the epoch (backtest clock), -1 for now.
  int64_t time = -1;
  bool reserved_flag = false;
};

class SubscribeOptionsByUnderlyingSymbol
    : public CommandT<SubscribeOptionsByUnderlyingSymbol, 20002> {
 public:
  std::string request_id;
  std::vector<std::string> underlying_symbols;
  int64_t time = -1;  // as SubscribeObjectInfo::time
};

class SubscribeQuote : public CommandT<SubscribeQuote, 20003> {
 public:
  std::string request_id;
  std::set<std::string> symbols;
};

class SubscribeChartLatest : public CommandT<SubscribeChartLatest, 20004> {
 public:
  std::vector<std::string> symbols;
  std::string chart_id;
  int64_t duration_ns = 0;  // bar length; 0 for ticks
  int32_t data_length = 0;  // number of bars or ticks kept
};

}  // namespace corvlib::md
