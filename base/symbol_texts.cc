#include "base/symbol_texts.h"

namespace lumora2 {

std::string ShownText(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (c == '\0') {
      shown += "\\x00";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string UnknownSymbolText(const std::string& symbol) {
  return "合约代码 " + ShownText(symbol) + " 不存在, 请检查合约代码是否填写正确.";
}

}  // namespace lumora2
