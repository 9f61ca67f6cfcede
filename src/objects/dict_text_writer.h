#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace lumora2 {

// Writes the one-line, dict-like text form of a data object:
// {'key': 'text', 'key': 1.500000, ...}. Texts are copied byte for byte
// (nothing escaped); numbers are written fixed with six decimals, or in the
// stream's general notation (six significant digits) for the quote form.
// The stream always uses the classic locale, whatever the program's locale.
class DictTextWriter {
 public:
  enum class Notation { kFixed, kGeneral };

  explicit DictTextWriter(Notation notation = Notation::kFixed);

  void Begin();
  void AddText(std::string_view key, std::string_view value);
  void AddNumber(std::string_view key, double value);
  void AddCount(std::string_view key, std::int32_t value);
  std::string Finish();

 private:
  void StartPair(std::string_view key);

  std::ostringstream out_;
  Notation notation_;
  bool has_pair_ = false;
};

}  // namespace lumora2
