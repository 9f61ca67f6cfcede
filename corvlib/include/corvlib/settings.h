#pragma once

#include <cstdlib>
#include <string>

namespace corvlib::settings {

// Every setting is an optional environment variable with a safe default, read
// where it is used (so tests can change it between calls).
inline std::string Get(const char* name, const std::string& fallback = "") {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? std::string(value) : fallback;
}

inline bool Enabled(const char* name) { return Get(name) == "1"; }

// Base folder of the ".lumora2" data folder: $LUMORA2_HOME, else $HOME, else ".".
inline std::string Home() { return Get("LUMORA2_HOME", Get("HOME", ".")); }

// "<home>/.lumora2", where trading units, paper accounts and users are kept.
inline std::string DataRoot() { return Home() + "/.lumora2"; }

}  // namespace corvlib::settings
