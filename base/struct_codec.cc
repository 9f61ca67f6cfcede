#include "base/struct_codec.h"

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
      return d > 0 ? Base::RawValue("Infinity", 8, rapidjson::kNumberType)
                   : Base::RawValue("-Infinity", 9, rapidjson::kNumberType);
    }
    return Base::Double(d);
  }
};

}  // namespace

std::string WriteCompactJson(const rapidjson::Value& root) {
  rapidjson::StringBuffer buffer;
  RecordWriter writer(buffer);
  root.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

bool ParseJson(rapidjson::Document& document, std::string_view text) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  document.Parse(text.data(), text.size());
  if (document.HasParseError()) {
    document.SetNull();
    return false;
  }
  return true;
}

}  // namespace struct_codec
