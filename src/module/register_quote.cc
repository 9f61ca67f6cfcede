// Quote and TradingStatus: read-only views of an instrument node and of a
// trading-status record. No constructor, no instance dict, shared holders, so
// the same node comes back as the same Python object while one is alive.
#include "module/register_quote.h"

#include <memory>

#include "module/register_data_class.h"
#include "objects/quote/quote_getters.h"
#include "objects/trading_status.h"

namespace py = pybind11;

namespace lumora2 {
namespace QuoteBinding {

using QuoteClass = py::class_<corvlib::ContentNode<corvlib::md::Instrument>, QuoteNode>;

QuoteClass DefineClass(py::module_& m) { return QuoteClass(m, "Quote"); }

// A getter function for a property of the class, its first argument named self.
template <class Getter>
py::cpp_function MakeGetter(const QuoteClass& cls, Getter getter) {
  return MethodGetter(cls, getter);
}

QuoteClass& DefPropertyReadonly(QuoteClass& cls, const char* name, const py::cpp_function& getter,
                                const char* doc) {
  return DefReadonly(cls, name, getter, doc);
}

// A twin `_get_<field>`: one positional flag, no keyword name, no docstring.
template <class Twin>
QuoteClass& DefTwin(QuoteClass& cls, const char* name, Twin twin) {
  return cls.def(name, twin);
}

}  // namespace QuoteBinding

void RegisterQuote(py::module_& m) {
  using namespace QuoteBinding;
  auto cls = DefineClass(m);
#define LUMORA2_REGISTER_QUOTE_FIELD(Name, py_name, Type, read, fallback, doc) \
  DefPropertyReadonly(cls, #py_name, MakeGetter(cls, &Name), doc);             \
  DefTwin(cls, "_get_" #py_name, &Get##Name);
  LUMORA2_QUOTE_PLAIN_FIELDS(LUMORA2_REGISTER_QUOTE_FIELD)
#undef LUMORA2_REGISTER_QUOTE_FIELD
  DefPropertyReadonly(cls, "underlying_symbol", MakeGetter(cls, &UnderlyingSymbol), "主力合约.");
  DefPropertyReadonly(cls, "expire_datetime", MakeGetter(cls, &ExpireDatetime), "最后交易时间.");
  DefPropertyReadonly(cls, "trading_time", MakeGetter(cls, &TradingTime), nullptr);
  DefPropertyReadonly(cls, "datetime", MakeGetter(cls, &Datetime), nullptr);
  DefPropertyReadonly(cls, "ins_class", MakeGetter(cls, &InsClass), nullptr);
  DefPropertyReadonly(cls, "last_exercise_datetime", MakeGetter(cls, &LastExerciseDatetime),
                      nullptr);
  DefPropertyReadonly(cls, "option_class", MakeGetter(cls, &OptionClass), nullptr);
  DefPropertyReadonly(cls, "exercise_type", MakeGetter(cls, &ExerciseType), nullptr);
  DefTwin(cls, "_get_underlying_symbol", &GetUnderlyingSymbol);
  DefTwin(cls, "_get_datetime", &GetDatetime);
  cls.def("__repr__", &Repr);
}

namespace TradingStatusBinding {

using TradingStatusClass = py::class_<TradingStatus, std::shared_ptr<TradingStatus>>;

constexpr const char* kTradeStatusDoc =
    "交易状态, 对于每个在交易所交易的品种，它在任意时刻都处于以下三种状态之一.\n\n"
    "      * AUCTIONORDERING : 集合竞价报单, 允许用户报单, 报单不会立即成交, "
    "而是等到集合竞价撮合阶段成交\n\n"
    "      * CONTINOUS : 连续交易. 主要的交易时段\n\n"
    "      * NOTRADING : 非交易时段, 例如午休时间、收盘时间、集合竞价撮合. 不允许用户报单\n\n ";

std::string Symbol(const std::shared_ptr<TradingStatus>& status) { return status->symbol; }
std::string TradeStatus(const std::shared_ptr<TradingStatus>& status) {
  return status->trade_status;
}

}  // namespace TradingStatusBinding

void RegisterTradingStatus(py::module_& m) {
  using namespace TradingStatusBinding;
  TradingStatusClass cls(m, "TradingStatus");
  DefReadonly(cls, "symbol", MethodGetter(cls, &Symbol), "合约代码");
  DefReadonly(cls, "trade_status", MethodGetter(cls, &TradeStatus), kTradeStatusDoc);
}

}  // namespace lumora2
