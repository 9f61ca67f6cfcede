// The three instrument queries and the loading requests they share with the
// quote lookup.
#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/argument_parsers.h"
#include "api/instrument_filters.h"
#include "api/lum_python_api.h"
#include "corvlib/backtest_service.h"
#include "corvlib/md_commands.h"
#include "corvlib/node_db.h"
#include "pyglue/argument_types.h"
#include "pyglue/global_log.h"
#include "pyglue/wait.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

using InstrumentRecord = std::shared_ptr<corvlib::md::Instrument>;

// None stays unset; True and False (numpy's too) are taken; anything else,
// a number included (has_night=2 is a slip), is a TypeError naming the argument.
std::optional<bool> OptionalTruth(py::handle object, const char* argument) {
  if (object.is_none()) return std::nullopt;
  py::detail::make_caster<bool> caster;
  // With convert set to false, pybind11 takes only real bools (numpy's included) and will not
  // coerce ints or other truthy objects, which is what makes has_night=2 a TypeError.
  if (!caster.load(object, /*convert=*/false)) ThrowArgumentType(argument, "bool 或 None", object);
  return py::detail::cast_op<bool>(std::move(caster));
}

// Builds a throwaway instrument view over the whole node database and copies out its keys. The
// view goes out of scope on return, and the filter receives the dereferenced record.
template <class Filter>
std::vector<std::string> FilteredKeys(corvlib::NodeDb& db, Filter filter) {
  // A temporary view without key function: keys are the symbols, ascending.
  auto view = db.CreateView<corvlib::md::Instrument>(
      [filter](const InstrumentRecord& record) { return filter(*record); }, nullptr);
  std::vector<std::string> keys;
  keys.reserve(view->nodes().size());
  for (const auto& entry : view->nodes()) keys.push_back(entry.first);
  return keys;
}

}  // namespace

// Fills a subscribe command with only the filters given (an empty text or class list adds none),
// sends it and waits. On a non-zero result code it logs the result message and returns false;
// callers then read the node database themselves.
bool LumPythonApi::RequestInstrumentInfo(const std::string& symbol, const std::string& product_id,
                                         const std::string& exchange_id,
                                         const std::vector<std::int32_t>& classes,
                                         py::handle expired, py::handle has_night) {
  auto command = std::make_shared<corvlib::md::SubscribeObjectInfo>();
  command->request_id = NextRequestId();
  if (!classes.empty()) command->product_classes = classes;
  if (!symbol.empty()) command->symbols.push_back(symbol);
  if (!exchange_id.empty()) command->exchange_ids.push_back(exchange_id);
  if (!product_id.empty()) command->product_ids.push_back(product_id);
  const auto expired_truth = OptionalTruth(expired, "expired");
  // expired None or True asks for live and expired contracts, and only False narrows the request
  // to live ones; the local test later applies the exact truth.
  command->expiry_selector = (!expired_truth || *expired_truth) ? corvlib::md::kExpiryLiveAndExpired
                                                                : corvlib::md::kExpiryLiveOnly;
  if (const auto night = OptionalTruth(has_night, "has_night")) {
    // True maps to 0 and False to 1; None leaves the selector unset.
    command->night_trading_selector = *night ? 0 : 1;
  }
  // In a backtest the request carries the backtest's current date and time.
  if (backtest_ && options_.backtest) command->time = options_.backtest->GetCurrentDateTime();
  SendCommandAndWait(RequireApi(), command);
  if (command->result_code != 0) {
    LogError("合约信息订阅失败, " + command->result_message);
    return false;
  }
  return true;
}

// The same request-and-wait pattern, for the options of one underlying symbol.
bool LumPythonApi::RequestOptionsOfUnderlying(const std::string& underlying_symbol) {
  auto command = std::make_shared<corvlib::md::SubscribeOptionsByUnderlyingSymbol>();
  command->request_id = NextRequestId();
  command->underlying_symbols = {underlying_symbol};
  if (backtest_ && options_.backtest) command->time = options_.backtest->GetCurrentDateTime();
  SendCommandAndWait(RequireApi(), command);
  if (command->result_code != 0) {
    LogError("合约信息订阅失败, " + command->result_message);
    return false;
  }
  return true;
}

// Validates the arguments, requests the instrument info, then filters the node database locally
// with the same values and returns the matching symbols in ascending key order. A non-bool expired
// or has_night raises inside RequestInstrumentInfo, before anything is sent.
std::vector<std::string> LumPythonApi::QueryQuotes(const std::string& ins_class,
                                                   const std::string& exchange_id,
                                                   const std::string& product_id,
                                                   py::object expired, py::object has_night) {
  QuoteQuery query;
  // A bad class text is refused before anything is requested.
  if (!ins_class.empty()) query.ins_class = ParseInsClass(ins_class);
  RefuseNul(exchange_id, "exchange_id");
  RefuseNul(product_id, "product_id");
  // Without a class, the request covers futures, continuous and index instruments while the local
  // test checks no class; e.g. ins_class "" requests those three classes.
  const std::vector<std::int32_t> classes =
      query.ins_class ? std::vector<std::int32_t>{*query.ins_class}
                      : std::vector<std::int32_t>{kInsFuture, kInsCont, kInsIndex};
  RequestInstrumentInfo("", product_id, exchange_id, classes, expired, has_night);
  query.exchange_id = exchange_id;
  query.product_id = product_id;
  query.expired = OptionalTruth(expired, "expired");
  query.has_night = OptionalTruth(has_night, "has_night");
  return FilteredKeys(*RequireNodeDb(), [&query](const corvlib::md::Instrument& record) {
    return MatchesQuoteQuery(record, query);
  });
}

std::vector<std::string> LumPythonApi::QueryContQuotes(const std::string& exchange_id,
                                                       const std::string& product_id,
                                                       py::object has_night) {
  RefuseNul(exchange_id, "exchange_id");
  RefuseNul(product_id, "product_id");
  // The exchange is not sent: the local test compares it with the underlying's exchange, not the
  // continuous record's.
  RequestInstrumentInfo("", product_id, "", {kInsCont, kInsFuture}, py::none(), has_night);
  const ContQuoteQuery query{exchange_id, product_id, OptionalTruth(has_night, "has_night")};
  auto db = RequireNodeDb();
  auto view = db->CreateView<corvlib::md::Instrument>(
      [&query](const InstrumentRecord& record) { return MatchesContQuoteQuery(*record, query); },
      nullptr);
  std::vector<std::string> symbols;
  // Returns underlying symbols, not the continuous symbols the view is keyed by, in the view's key
  // order.
  for (const auto& [key, node] : view->nodes()) {
    // The text as of the last step; a node that has none yet is left out.
    const auto current = node->current.load();
    if (current) symbols.push_back(current->underlying_symbol);
  }
  return symbols;
}

// Only the underlying symbol goes into the request. Option class, year, month, strike, expired and
// has_A are applied locally by MatchesOptionQuery, which may raise on a record's bad exercise date
// or on the class text.
std::vector<std::string> LumPythonApi::QueryOptions(const std::string& underlying_symbol,
                                                    const std::string& option_class,
                                                    std::int32_t exercise_year,
                                                    std::int32_t exercise_month,
                                                    double strike_price, py::object expired,
                                                    py::object has_A) {
  RefuseNul(underlying_symbol, "underlying_symbol");
  RequestOptionsOfUnderlying(underlying_symbol);
  const OptionQuery query{underlying_symbol,
                          option_class,
                          exercise_year,
                          exercise_month,
                          strike_price,
                          OptionalTruth(expired, "expired"),
                          OptionalTruth(has_A, "has_A")};
  return FilteredKeys(*RequireNodeDb(), [&query](const corvlib::md::Instrument& record) {
    return MatchesOptionQuery(record, query);
  });
}

}  // namespace lumora2
