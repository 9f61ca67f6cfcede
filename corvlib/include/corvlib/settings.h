#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvlib/error.h"

namespace corvlib::settings {

// Every setting is an optional environment variable with a safe default, read
// where it is used (so tests can change it between calls).
inline std::string Get(const char* name, const std::string& fallback = "") {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? std::string(value) : fallback;
}

inline bool Enabled(const char* name) { return Get(name) == "1"; }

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
inline std::string Home() { return Get("LUMORA2_HOME", Get("HOME", ".")); }

// "<home>/.lumora2", where trading units, paper accounts and users are kept.
inline std::string DataRoot() { return Home() + "/.lumora2"; }

}  // namespace corvlib::settings
