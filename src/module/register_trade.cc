// Trade and Trades: read-only views of a futures trade node and the trade
// view's key-to-node map.
#include "module/register_data_class.h"
#include "module/register_node_map.h"
#include "module/register_order.h"
#include "objects/data_defaults.h"
#include "objects/future/trade_getters.h"

namespace py = pybind11;

namespace lumora2 {

namespace TradeBinding {

using TradeClass = py::class_<corvlib::ContentNode<corvlib::future::Trade>, TradeNode>;

TradeClass DefineClass(py::module_& m) { return TradeClass(m, "Trade"); }

}  // namespace TradeBinding

void RegisterTrade(py::module_& m) {
  using namespace TradeBinding;
  auto cls = DefineClass(m);
// For each plain field, this adds a read-only property named py_name, read through Name, and a
// method _get_<py_name> that calls Get<Name>. Type, read and fallback are not used.
#define LUMORA2_REGISTER_TRADE_FIELD(Name, py_name, Type, read, fallback, doc) \
  DefReadonly(cls, #py_name, MethodGetter(cls, &Name), doc);                   \
  cls.def("_get_" #py_name, &Get##Name);
  LUMORA2_TRADE_PLAIN_FIELDS(LUMORA2_REGISTER_TRADE_FIELD)
#undef LUMORA2_REGISTER_TRADE_FIELD
  DefReadonly(cls, "trade_date_time", MethodGetter(cls, &TradeDateTime),
              "成交时间，自unix epoch(1970-01-01 00:00:00 GMT)以来的纳秒数.");
  // direction and offset, like trade_date_time, are added apart from the plain fields, each as a
  // property only with no _get_ method.
  DefReadonly(cls, "direction", MethodGetter(cls, &Direction), "下单方向, BUY=买, SELL=卖.");
  DefReadonly(cls, "offset", MethodGetter(cls, &Offset),
              "开平标志, OPEN=开仓, CLOSE=平仓, CLOSETODAY=平今.");
  cls.def("__len__", &Len);
  // Unlike Position, Trade also answers indexing through GetItem.
  cls.def("__getitem__", &GetItem);
  cls.def("__repr__", &Repr);
  // Trades maps keys to trade nodes and prints through FormatTrade.
  DefineNodeMap<corvlib::future::Trade>(m, "Trades", &FormatTrade);
}

}  // namespace lumora2
