/*
 * Tests one instrument record against a parsed query: a set or non-empty query field narrows the
 * match, while an unset or empty one lets every record through. The tests are chained, and the
 * first failing one returns false. The continuous test reads the exchange from the underlying
 * node's current value. The option test reads year and month from the start of last_exercise_date.
 */
#include "api/instrument_filters.h"

#include <cmath>

#include "api/argument_parsers.h"

namespace lumora2 {
namespace {

// Strike prices are doubles compared within this margin, and a query strike within it of zero
// means any strike.
constexpr double kStrikeTolerance = 1e-6;

bool MatchesNight(const corvlib::md::Instrument& record, const std::optional<bool>& has_night) {
  if (!has_night) return true;
  // has_night true takes records with a night-session text and false takes those with an empty
  // one; unset takes all.
  return *has_night == !record.trading_time_night.empty();
}

// Main continuous and index instruments carry their product in the
// instrument id ("KQ.m@SHFE.cu" -> "m@SHFE.cu" after the first "."), the
// others in product_id.
std::string ProductOf(const corvlib::md::Instrument& record) {
  if (record.ins_class == kInsCont || record.ins_class == kInsIndex) {
    return TextAfterFirstDot(record.instrument_id);
  }
  return record.product_id;
}

}  // namespace

bool MatchesQuoteQuery(const corvlib::md::Instrument& record, const QuoteQuery& query) {
  if (query.ins_class && record.ins_class != *query.ins_class) return false;
  if (!query.exchange_id.empty() && record.exchange_id != query.exchange_id) return false;
  if (query.expired && record.expired != *query.expired) return false;
  if (!query.product_id.empty() && ProductOf(record) != query.product_id) return false;
  return MatchesNight(record, query.has_night);
}

bool MatchesContQuoteQuery(const corvlib::md::Instrument& record, const ContQuoteQuery& query) {
  // Only main continuous records pass: the product comes from the record's own id, the exchange
  // from its underlying.
  if (record.ins_class != kInsCont) return false;
  if (!record.underlying) return false;
  const auto underlying = record.underlying->current.load();
  if (!underlying) return false;
  if (!query.exchange_id.empty() && underlying->exchange_id != query.exchange_id) return false;
  if (!query.product_id.empty() && TextAfterFirstDot(record.instrument_id) != query.product_id) {
    return false;
  }
  return MatchesNight(record, query.has_night);
}

bool MatchesOptionQuery(const corvlib::md::Instrument& record, const OptionQuery& query) {
  if (record.underlying_symbol.empty() || record.ins_class != kInsOption) return false;
  if (!query.underlying_symbol.empty() && record.underlying_symbol != query.underlying_symbol) {
    return false;
  }
  if (!query.option_class.empty() && ParseOptionClass(query.option_class) != record.option_class) {
    return false;
  }
  // Year and month are read even when not asked for: a malformed exercise
  // date is reported rather than silently skipped.
  const std::int32_t year = StoiChecked(SubstrChecked(record.last_exercise_date, 0, 4));
  if (query.exercise_year != 0 && year != query.exercise_year) return false;
  // E.g. last_exercise_date "20250315" gives year 2025 from the first four characters and month 3
  // from the next two.
  const std::int32_t month = StoiChecked(SubstrChecked(record.last_exercise_date, 4, 2));
  if (query.exercise_month != 0 && month != query.exercise_month) return false;
  // Passes when the query strike is about zero or the two strikes differ by less than 1e-6, e.g.
  // query 3.5 matches record 3.5000001.
  if (!(std::fabs(query.strike_price) < kStrikeTolerance ||
        std::fabs(record.strike_price - query.strike_price) < kStrikeTolerance)) {
    return false;
  }
  if (query.expired && record.expired != *query.expired) return false;
  if (query.has_A) {
    // An 'A' anywhere in trading_code counts.
    const bool has_a = record.trading_code.find('A') != std::string::npos;
    if (has_a != *query.has_A) return false;
  }
  return true;
}

}  // namespace lumora2
