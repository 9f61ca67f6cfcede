/*
 * Reads the text once from the front, matching each known letter by its bytes as a prefix. Letters
 * go into the current stage and a comma starts the next one. An unknown byte, a repeated letter,
 * or a leading, doubled or trailing comma makes the whole parse fail.
 */
#include "agents/offset_priority.h"

#include <algorithm>
#include <string_view>

namespace corvlib::extension {

std::optional<std::vector<std::vector<OffsetAction>>> ParseOffsetPriority(const std::string& text) {
  static constexpr std::pair<std::string_view, OffsetAction> kLetters[] = {
      {"今", OffsetAction::kCloseToday},
      {"昨", OffsetAction::kCloseYesterday},
      {"开", OffsetAction::kOpen},
  };
  // Starts with one open stage, so the first letter has a stage to join before any comma is seen.
  std::vector<std::vector<OffsetAction>> stages(1);
  std::vector<OffsetAction> seen;
  std::string_view rest(text);
  while (!rest.empty()) {
    if (rest.front() == ',') {
      if (stages.back().empty()) return std::nullopt;
      stages.emplace_back();
      rest.remove_prefix(1);
      continue;
    }
    auto letter = std::find_if(std::begin(kLetters), std::end(kLetters), [&](const auto& l) {
      return rest.substr(0, l.first.size()) == l.first;
    });
    if (letter == std::end(kLetters)) return std::nullopt;
    // `seen` spans all stages, so "今,今" fails just as "今今" does.
    if (std::find(seen.begin(), seen.end(), letter->second) != seen.end()) return std::nullopt;
    seen.push_back(letter->second);
    stages.back().push_back(letter->second);
    rest.remove_prefix(letter->first.size());
  }
  // Also catches the empty text, whose only stage stays empty, so "" gives nullopt.
  if (stages.back().empty()) return std::nullopt;
  return stages;
}

}  // namespace corvlib::extension
