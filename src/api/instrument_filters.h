#pragma once

// The record tests of the three instrument queries, applied to a record's
// latest value. Kept apart from the API object so that they can be tested on
// plain records.

#include <cstdint>
#include <optional>
#include <string>

#include "corvlib/md_records.h"
#include "corvlib/record_enums.h"

namespace lumora2 {

using corvlib::md::kInsCont;
using corvlib::md::kInsFuture;
using corvlib::md::kInsIndex;
using corvlib::md::kInsOption;

struct QuoteQuery {
  std::optional<std::int32_t> ins_class;  // parsed; empty: no class test
  std::string exchange_id;
  std::string product_id;
  std::optional<bool> expired;
  std::optional<bool> has_night;
};

struct ContQuoteQuery {
  std::string exchange_id;
  std::string product_id;
  std::optional<bool> has_night;
};

struct OptionQuery {
  std::string underlying_symbol;
  std::string option_class;  // text; parsed when a record reaches the test
  std::int32_t exercise_year = 0;
  std::int32_t exercise_month = 0;
  double strike_price = 0.0;
  std::optional<bool> expired;
  std::optional<bool> has_A;
};

bool MatchesQuoteQuery(const corvlib::md::Instrument& record, const QuoteQuery& query);
// Also false for a record without an underlying node or whose underlying node
// has no current value: there is no exchange to test or text to report.
bool MatchesContQuoteQuery(const corvlib::md::Instrument& record, const ContQuoteQuery& query);
// May raise: the option class parser's text, and the exercise date's
// conversion texts (see StoiChecked, SubstrChecked).
bool MatchesOptionQuery(const corvlib::md::Instrument& record, const OptionQuery& query);

}  // namespace lumora2
