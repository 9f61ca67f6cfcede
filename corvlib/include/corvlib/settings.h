#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvlib/error.h"

namespace corvlib::settings {

// The name of every setting the code reads (the README's table of settings
// lists them all); code names a setting only through these.
inline constexpr const char kHome[] = "LUMORA2_HOME";
inline constexpr const char kUsers[] = "LUMORA2_USERS";
inline constexpr const char kClientCredential[] = "LUMORA2_CLIENT_CREDENTIAL";
inline constexpr const char kWebPath[] = "LUMORA2_WEB_PATH";
inline constexpr const char kTradingStatusUrl[] = "LUMORA2_TRADING_STATUS_URL";
inline constexpr const char kBrokerUrl[] = "LUMORA2_BROKER_URL";
inline constexpr const char kCaFile[] = "LUMORA2_CA_FILE";
inline constexpr const char kDisclaimerUrl[] = "LUMORA2_DISCLAIMER_URL";
inline constexpr const char kPaperFuturesUrl[] = "LUMORA2_PAPER_FUTURES_URL";
inline constexpr const char kPaperStockUrl[] = "LUMORA2_PAPER_STOCK_URL";
inline constexpr const char kInsUrl[] = "LUMORA2_INS_URL";
inline constexpr const char kMdUrl[] = "LUMORA2_MD_URL";
inline constexpr const char kSimCounters[] = "LUMORA2_SIM_COUNTERS";
inline constexpr const char kSimSeed[] = "LUMORA2_SIM_SEED";
inline constexpr const char kSimTickMs[] = "LUMORA2_SIM_TICK_MS";
inline constexpr const char kSimBacktestTickMs[] = "LUMORA2_SIM_BT_TICK_MS";
inline constexpr const char kSimSessions[] = "LUMORA2_SIM_SESSIONS";

// Every setting is an optional environment variable with a safe default, read
// where it is used (so tests can change it between calls).
inline std::string Get(const char* name, const std::string& fallback = "") {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? std::string(value) : fallback;
}

// An on/off setting: "1" on, "0" or unset off; any other value is an error
// naming the setting, never a silent off.
inline bool Switch(const char* name) {
  const std::string text = Get(name);
  if (text.empty() || text == "0") return false;
  if (text == "1") return true;
  throw corvlib::Error(std::string("设置 ") + name + " 的值 \"" + text +
                       "\" 无效, 须为 1 (开) 或 0 (关).");
}

// A numeric setting: `fallback` when unset; a value that is not a whole number
// or that `valid` refuses is an error naming the setting and `requirement`,
// never a silent default.
template <class Valid>
int64_t Integer(const char* name, int64_t fallback, Valid valid, const char* requirement) {
  const std::string text = Get(name);
  if (text.empty()) return fallback;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !valid(value)) {
    throw corvlib::Error(std::string("设置 ") + name + " 的值 \"" + text + "\" 无效, 须为" +
                         requirement + ".");
  }
  return value;
}

// Base folder of the ".lumora2" data folder: $LUMORA2_HOME, else $HOME, else ".".
inline std::string Home() { return Get(kHome, Get("HOME", ".")); }

// "<home>/.lumora2", where trading units, paper accounts and users are kept.
inline std::string DataRoot() { return Home() + "/.lumora2"; }

}  // namespace corvlib::settings
