#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvlib::extension {

// One letter of an offset priority.
enum class OffsetAction { kCloseToday, kCloseYesterday, kOpen };

// "今昨,开" -> {{close today, close yesterday}, {open}}: stages in order, a
// stage's actions at once. Empty for a text that is not made of 今, 昨, 开
// (each at most once) and commas between non-empty stages.
std::optional<std::vector<std::vector<OffsetAction>>> ParseOffsetPriority(const std::string& text);

}  // namespace corvlib::extension
