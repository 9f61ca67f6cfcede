#pragma once

#include <cstdint>

// Codes stored in the int32 enumeration fields of the records. Records that
// the library fills hold only the named values; the defaults of a fresh order
// are deliberately outside these tables.
namespace corvlib {

namespace md {
// Product class bits of `Instrument::ins_class`.
enum InsClass : int32_t {
  kInsCont = 1,
  kInsFuture = 2,
  kInsOption = 4,
  kInsCombine = 8,
  kInsIndex = 16,
  kInsStock = 64,
  kInsFund = 256,
};
enum OptionClass : int32_t { kCall = 1, kPut = 2 };
enum ExerciseType : int32_t { kAmerican = 1, kEuropean = 2 };
// `Session::status`.
enum SessionStatus : int32_t { kSessionReady = 1 };
}  // namespace md

namespace future {
enum Direction : int32_t { kBuy = 0, kSell = 1 };
enum Offset : int32_t { kOpen = 0, kClose = 1, kCloseToday = 2 };
enum PriceType : int32_t { kLimit = 0, kAnyPrice = 1, kBestPrice = 2, kFiveLevelPrice = 3 };
enum VolumeCondition : int32_t { kVolumeAny = 0, kVolumeMin = 1, kVolumeAll = 2 };
enum TimeCondition : int32_t { kIoc = 1, kGfs = 2, kGfd = 3, kGtd = 4, kGtc = 5, kGfa = 6 };
enum OrderStatus : int32_t { kAlive = 0, kFinished = 1 };
// The direction and offset of a fresh record, before it is filled.
inline constexpr int32_t kDirectionUnset = 2;
inline constexpr int32_t kOffsetUnset = 6;
// `PositionSide::direction` uses the direction codes: 0 long (buy), 1 short.
enum SideCode : int32_t { kSideFirst = 0, kSideSecond = 2 };
}  // namespace future

namespace security {
enum Direction : int32_t { kBuy = 0, kSell = 1 };
// The direction of a fresh record, before it is filled: neither buy nor sell.
inline constexpr int32_t kDirectionUnset = 2;
enum PriceType : int32_t { kLimit = 0, kMarket = 1 };
enum OrderStatus : int32_t { kAlive = 0, kFinished = 1 };
}  // namespace security

}  // namespace corvlib
