/*
 * Builds dict-like text such as {'a': 'x', 'b': 2} one pair at a time. Begin opens the brace, each
 * Add call writes one pair, and Finish closes the brace and returns the text.
 */
#include "objects/dict_text_writer.h"

#include <locale>

namespace lumora2 {

DictTextWriter::DictTextWriter(Notation notation) : notation_(notation) {
  // The classic locale keeps a '.' decimal point and no digit grouping, whatever the global locale
  // is.
  out_.imbue(std::locale::classic());
}

void DictTextWriter::Begin() {
  if (notation_ == Notation::kFixed) out_ << std::fixed;
  out_ << '{';
}

void DictTextWriter::StartPair(std::string_view key) {
  if (has_pair_) out_ << ", ";
  has_pair_ = true;
  out_ << '\'' << key;
}

void DictTextWriter::AddText(std::string_view key, std::string_view value) {
  StartPair(key);
  out_ << "': '" << value << '\'';
}

void DictTextWriter::AddNumber(std::string_view key, double value) {
  StartPair(key);
  out_ << "': " << value;
}

void DictTextWriter::AddCount(std::string_view key, std::int32_t value) {
  StartPair(key);
  out_ << "': " << value;
}

std::string DictTextWriter::Finish() {
  out_ << '}';
  return out_.str();
}

}  // namespace lumora2
