/*
 * Holds the non-template part of the JSON codec: writing through a Writer subclass that lets NaN
 * and infinities out, and parsing that strips a UTF-8 byte-order mark and refuses over-deep
 * nesting before RapidJSON sees the text. ParseJsonText turns any refusal into a text and leaves a
 * null root; ParseJson keeps only whether it parsed.
 */
#include "base/struct_codec.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace struct_codec {
namespace {

// RapidJSON's writer refuses non-finite doubles; ours writes NaN as the
// string "-" and infinities as bare words, which the web page expects.
class RecordWriter : public rapidjson::Writer<rapidjson::StringBuffer> {
 public:
  using Base = rapidjson::Writer<rapidjson::StringBuffer>;
  using Base::Base;

  bool Double(double d) {
    if (std::isnan(d)) return Base::String("-", 1);
    if (std::isinf(d)) {
      // RawValue emits the word unchecked, which Base::Double would refuse; 8 and 9 are the words'
      // lengths.
      return d > 0 ? Base::RawValue("Infinity", 8, rapidjson::kNumberType)
                   : Base::RawValue("-Infinity", 9, rapidjson::kNumberType);
    }
    return Base::Double(d);
  }
};

// Brackets outside strings, counted without recursion.
bool NestingWithin(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  // A backslash inside a string skips the next character, so an escaped quote does not end the
  // string.
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With the limit 512, the 513th open bracket still unclosed refuses the text; closers
      // outside strings lower the count.
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::string WriteCompactJson(const rapidjson::Value& root) {
  rapidjson::StringBuffer buffer;
  RecordWriter writer(buffer);
  root.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string ParseJsonText(rapidjson::Document& document, std::string_view text,
                          bool full_precision) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  if (!NestingWithin(text, kMaxJsonDepth)) {
    // Cleared so that an earlier parse's content never survives a refusal.
    document.SetNull();
    return "嵌套超过 " + std::to_string(kMaxJsonDepth) + " 层";
  }
  if (full_precision) {
    document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
  } else {
    document.Parse(text.data(), text.size());
  }
  if (document.HasParseError()) {
    // Said in the user's words, rapidjson's own after them.
    const bool empty = document.GetParseError() == rapidjson::kParseErrorDocumentEmpty;
    std::string why = std::string(empty ? "内容为空" : "不是有效的 JSON") + " (" +
                      rapidjson::GetParseError_En(document.GetParseError()) + " (offset " +
                      std::to_string(document.GetErrorOffset()) + "))";
    document.SetNull();
    return why;
  }
  return "";
}

bool ParseJson(rapidjson::Document& document, std::string_view text) {
  return ParseJsonText(document, text).empty();
}

}  // namespace struct_codec
