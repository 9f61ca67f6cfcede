// Order and Orders: read-only views of a futures order node and the order
// view's key-to-node map.
#include "module/register_order.h"

#include "module/register_data_class.h"
#include "module/register_node_map.h"
#include "objects/data_defaults.h"
#include "objects/future/order_getters.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

constexpr const char* kOrderIdDoc =
    "委托单ID, 对于一个用户的所有委托单，这个ID都是不重复的, 不同柜台的委托单号规则:\n"
    "\n"
    "        * :py:class:`~lumora2.LumSim` : 递增序列, 例如 \"0\", \"1\"\n"
    "\n"
    "        * :py:class:`~lumora2.LumPaper` : 纸盘模拟柜台, "
    "**当前连接 session_id + 自增长序列 + 交易单元编号**, 以 \".\" 分隔\n"
    "\n"
    "        * :py:class:`~lumora2.LumAccount` : 实盘账户, 规则同纸盘模拟柜台 "
    ":py:class:`~lumora2.LumPaper`\n"
    "\n"
    "        * :py:class:`~lumora2.LumCtp` : CTP 直连柜台, "
    "**报单引用类型 + 连接 session_id + CTP 前置编号**, 以 \"|\" 分隔\n"
    "\n"
    "        * :py:class:`~lumora2.LumRohon` : 融航资管柜台, 规则同 CTP 直连柜台 "
    ":py:class:`~lumora2.LumCtp`\n"
    "     ";

}  // namespace

namespace OrderBinding {

using OrderClass = py::class_<corvlib::ContentNode<corvlib::future::Order>, OrderNode>;

OrderClass DefineClass(py::module_& m) { return OrderClass(m, "Order"); }

}  // namespace OrderBinding

void RegisterOrder(py::module_& m) {
  using namespace OrderBinding;
  auto cls = DefineClass(m);
#define LUMORA2_REGISTER_ORDER_FIELD(Name, py_name, Type, read, fallback, doc) \
  DefReadonly(cls, #py_name, MethodGetter(cls, &Name), doc);                   \
  cls.def("_get_" #py_name, &Get##Name);
  LUMORA2_ORDER_PLAIN_FIELDS(LUMORA2_REGISTER_ORDER_FIELD)
#undef LUMORA2_REGISTER_ORDER_FIELD
  DefReadonly(cls, "direction", MethodGetter(cls, &Direction), "下单方向, BUY=买, SELL=卖.");
  DefReadonly(cls, "offset", MethodGetter(cls, &Offset),
              "开平标志, OPEN=开仓, CLOSE=平仓, CLOSETODAY=平今.");
  DefReadonly(cls, "price_type", MethodGetter(cls, &PriceType), "价格类型, ANY=市价, LIMIT=限价.");
  DefReadonly(cls, "volume_condition", MethodGetter(cls, &VolumeCondition),
              "手数条件, ANY=任何数量, MIN=最小数量, ALL=全部数量.");
  DefReadonly(cls, "time_condition", MethodGetter(cls, &TimeCondition),
              "时间条件, IOC=立即完成，否则撤销, GFS=本节有效, GFD=当日有效, GTC=撤销前有效, "
              "GFA=集合竞价有效.");
  DefReadonly(cls, "status", MethodGetter(cls, &Status), nullptr);
  cls.def("_get_status", &GetStatus);
  DefReadonly(cls, "is_dead", MethodGetter(cls, &IsDead),
              "委托单是否确定已死亡（以后一定不会再产生成交）(注意，False "
              "不代表委托单还存活，有可能交易所回来的信息还在路上或者丢掉了)");
  DefReadonly(cls, "is_online", MethodGetter(cls, &IsOnline),
              "委托单是否确定已报入交易所并等待成交 (注意，返回 False "
              "不代表确定未报入交易所，有可能交易所回来的信息还在路上或者丢掉了)");
  DefReadonly(cls, "is_error", MethodGetter(cls, &IsError),
              "委托单是否确定是错单（即下单失败，一定不会有成交）(注意，返回 False "
              "不代表确定不是错单，有可能交易所回来的信息还在路上或者丢掉了)");
  cls.def("__len__", &Len);
  cls.def("__repr__", &Repr);
  DefineNodeMap<corvlib::future::Order>(m, "Orders", &FormatOrder);
}

}  // namespace lumora2
