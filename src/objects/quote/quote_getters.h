#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/records.h"
#include "objects/quote/quote_plain_fields.h"

namespace lumora2 {

using QuoteNode = corvlib::NodePtr<corvlib::md::Instrument>;

// The bodies behind the Python class Quote. Properties read the latest
// snapshot, twins the previous (true) or current (false) one; a missing
// node or snapshot gives the field's default, never an error.
namespace QuoteBinding {

#define LUMORA2_DECLARE_QUOTE_GETTERS(Name, py_name, Type, read, fallback, doc) \
  Type Name(const QuoteNode& node);                                              \
  Type Get##Name(const QuoteNode& node, bool previous);
LUMORA2_QUOTE_PLAIN_FIELDS(LUMORA2_DECLARE_QUOTE_GETTERS)
#undef LUMORA2_DECLARE_QUOTE_GETTERS

// Current snapshot -> underlying link -> the linked node's current symbol.
std::string UnderlyingSymbol(const QuoteNode& node);
// Chosen snapshot -> underlying link -> the linked node's latest symbol.
std::string GetUnderlyingSymbol(const QuoteNode& node, bool previous);
// Epoch seconds of the current snapshot's expiry; 0.0 when there is none.
double ExpireDatetime(const QuoteNode& node);
// {"day": [[start, end], ...], "night": [...]} of the current snapshot; {} without one.
pybind11::dict TradingTime(const QuoteNode& node);
// China time text of the latest data; instant 0 when there is none.
std::string Datetime(const QuoteNode& node);
std::string GetDatetime(const QuoteNode& node, bool previous);
// Product class text of the current snapshot; "" without one.
std::string InsClass(const QuoteNode& node);
double LastExerciseDatetime(const QuoteNode& node);
std::string OptionClass(const QuoteNode& node);
std::string ExerciseType(const QuoteNode& node);
std::string Repr(const QuoteNode& node);

}  // namespace QuoteBinding

// The one-line text of a quote's latest snapshot (35 fields, general notation).
std::string FormatQuote(QuoteNode node);

}  // namespace lumora2
