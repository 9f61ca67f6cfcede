#pragma once

// Texts of the enumeration codes that records hold, as Python, the notices
// and the reports show them, and as the argument parsers read them: one table
// per enumeration, its codes by name (corvlib/record_enums.h). A code outside
// a table gives its fallback text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/struct_codec.h"
#include "corvlib/record_enums.h"

namespace lumora2 {

struct CodeText {
  int32_t code;
  const char* text;
};

namespace enum_texts {
namespace future = corvlib::future;
namespace md = corvlib::md;
namespace stock = corvlib::security;

inline constexpr CodeText kDirection[] = {{future::kBuy, "BUY"}, {future::kSell, "SELL"}};
inline constexpr CodeText kOffset[] = {
    {future::kOpen, "OPEN"}, {future::kClose, "CLOSE"}, {future::kCloseToday, "CLOSETODAY"}};
inline constexpr CodeText kPriceType[] = {{future::kLimit, "LIMIT"},
                                          {future::kAnyPrice, "ANY"},
                                          {future::kBestPrice, "BEST"},
                                          {future::kFiveLevelPrice, "FIVELEVEL"}};
inline constexpr CodeText kVolumeCondition[] = {
    {future::kVolumeAny, "ANY"}, {future::kVolumeMin, "MIN"}, {future::kVolumeAll, "ALL"}};
inline constexpr CodeText kTimeCondition[] = {{future::kIoc, "IOC"}, {future::kGfs, "GFS"},
                                              {future::kGfd, "GFD"}, {future::kGtd, "GTD"},
                                              {future::kGtc, "GTC"}, {future::kGfa, "GFA"}};
inline constexpr CodeText kOrderStatus[] = {{future::kAlive, "ALIVE"},
                                            {future::kFinished, "FINISHED"}};
// Single bits only: combined bits have no text. Fund (256) has none either.
inline constexpr CodeText kProductClass[] = {
    {md::kInsCont, "CONT"},       {md::kInsFuture, "FUTURE"}, {md::kInsOption, "OPTION"},
    {md::kInsCombine, "COMBINE"}, {md::kInsIndex, "INDEX"},   {md::kInsStock, "STOCK"}};
inline constexpr CodeText kOptionClass[] = {{md::kCall, "CALL"}, {md::kPut, "PUT"}};

// The stock records' own enumerations.
inline constexpr CodeText kStockDirection[] = {{stock::kBuy, "BUY"}, {stock::kSell, "SELL"}};
inline constexpr CodeText kStockPriceType[] = {{stock::kLimit, "LIMIT"}, {stock::kMarket, "ANY"}};
inline constexpr CodeText kStockOrderStatus[] = {{stock::kAlive, "ALIVE"},
                                                 {stock::kFinished, "FINISHED"}};
}  // namespace enum_texts

// The text of `code` in `table`, else `fallback`.
template <std::size_t N>
const char* TextOfCode(const CodeText (&table)[N], int32_t code, const char* fallback) {
  for (const CodeText& entry : table) {
    if (entry.code == code) return entry.text;
  }
  return fallback;
}

// The table as the serializers take it.
template <std::size_t N>
struct_codec::EnumNameMap NamesOf(const CodeText (&table)[N]) {
  struct_codec::EnumNameMap names;
  for (const CodeText& entry : table) names.emplace(entry.code, entry.text);
  return names;
}

// The code whose text is exactly `text`, empty when none.
template <std::size_t N>
std::optional<int32_t> CodeOfText(const CodeText (&table)[N], std::string_view text) {
  for (const CodeText& entry : table) {
    if (text == entry.text) return entry.code;
  }
  return std::nullopt;
}

std::string DirectionToString(int32_t value);
std::string OffsetToString(int32_t value);
std::string PriceTypeToString(int32_t value);
std::string VolumeConditionToString(int32_t value);
std::string TimeConditionToString(int32_t value);
// Single product class bits only; combined bits give the fallback.
std::string ProductClassToString(int32_t value);

}  // namespace lumora2
