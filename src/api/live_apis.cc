/*
 * A mutex-guarded map from rising numbers to live API pointers. A number is never reused, so gaps
 * stay after a removal, and NumberOf returns the lowest-numbered match.
 */
#include "api/live_apis.h"

#include <map>
#include <mutex>

namespace lumora2::live_apis {
namespace {

std::mutex g_lock;
std::int64_t g_made = 0;
// By number, so the oldest is found first.
std::map<std::int64_t, const LumPythonApi*> g_live;

}  // namespace

std::int64_t Add(const LumPythonApi* api) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_live[++g_made] = api;
  return g_made;
}

void Remove(const LumPythonApi* api) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Removes every entry holding this pointer.
  std::erase_if(g_live, [api](const auto& entry) { return entry.second == api; });
}

std::int64_t NumberOf(const std::function<bool(const LumPythonApi&)>& matches) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (const auto& [number, api] : g_live) {
    if (matches(*api)) return number;
  }
  return 0;
}

}  // namespace lumora2::live_apis
