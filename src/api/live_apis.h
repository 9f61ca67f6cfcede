#pragma once

// The API objects alive in the process, numbered in the order they were made
// (the first is 1): a text names an object by its number, so that two objects
// of one account read apart.

#include <cstdint>
#include <functional>

namespace lumora2 {

class LumPythonApi;

namespace live_apis {

// Files `api` under the next number and returns that number.
std::int64_t Add(const LumPythonApi* api);
void Remove(const LumPythonApi* api);
// The number of the live object `matches` takes, 0 when it takes none.
std::int64_t NumberOf(const std::function<bool(const LumPythonApi&)>& matches);

}  // namespace live_apis
}  // namespace lumora2
