#pragma once

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace lumora2 {

// The running interpreter must be the one the module was compiled for: its
// version text starts with `compiled` and the next character is no digit
// ("3.11.7 (main, ...)" passes for "3.11"; "3.110" and "3.12" do not).
// Returns the ImportError text on refusal.
inline std::optional<std::string> CheckInterpreterVersion(const char* compiled,
                                                          const char* running) {
  const std::size_t n = std::strlen(compiled);
  const bool same_prefix = std::strncmp(running, compiled, n) == 0;
  const char next = same_prefix ? running[n] : '\0';
  if (same_prefix && !(next >= '0' && next <= '9')) return std::nullopt;
  const char* form =
      "Python version mismatch: module was compiled for Python %s, but the interpreter version "
      "is incompatible: %s.";
  const int size = std::snprintf(nullptr, 0, form, compiled, running);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, form, compiled, running);
  return text;
}

}  // namespace lumora2
