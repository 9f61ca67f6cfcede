/*
 * Defines the hard-coded products and option series the catalogue is built from. Futures sets
 * every contract field from its arguments; Security fixes the stock and fund defaults of a
 * multiplier of 1, stock day periods, no night periods, no margin, a NaN commission and order
 * limits of 1,000,000. BuiltInProducts lists futures first, then stocks and funds, always in the
 * same order; BuiltInOptionSeries lists the four underlyings that carry options. Both build new
 * vectors on each call.
 */
#include "product_table.h"

#include <cmath>

namespace corvlib {
namespace {

// Shared period tables, each pair a start and an end clock text.
const TradingPeriods kCommodityDay = {
    {"09:00:00", "10:15:00"}, {"10:30:00", "11:30:00"}, {"13:30:00", "15:00:00"}};
const TradingPeriods kIndexFuturesDay = {{"09:30:00", "11:30:00"}, {"13:00:00", "15:00:00"}};
const TradingPeriods kBondFuturesDay = {{"09:30:00", "11:30:00"}, {"13:00:00", "15:15:00"}};
const TradingPeriods kStockDay = {{"09:30:00", "11:30:00"}, {"13:00:00", "15:00:00"}};
const TradingPeriods kNightTo23 = {{"21:00:00", "23:00:00"}};
// Night sessions ending after midnight keep counting hours: 01:00 is written "25:00:00" and 02:30
// "26:30:00", so each end stays after its start.
const TradingPeriods kNightTo01 = {{"21:00:00", "25:00:00"}};
const TradingPeriods kNightTo0230 = {{"21:00:00", "26:30:00"}};

// Serves as both listed and main months for products that list and roll every month.
const std::vector<int> kAllMonths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Arguments follow the order given in the comment inside BuiltInProducts; the month lists are
// taken by value and moved in.
ProductSpec Futures(const char* exchange, const char* product, const char* name, double multiple,
                    double tick, int decs, const TradingPeriods& day, const TradingPeriods& night,
                    double margin_rate, double commission, double limit, double base,
                    std::vector<int> listed, std::vector<int> main, int32_t max_market,
                    int32_t max_limit) {
  ProductSpec p;
  p.exchange_id = exchange;
  p.product_id = product;
  p.name = name;
  p.ins_class = kInsFuture;
  p.volume_multiple = multiple;
  p.price_tick = tick;
  p.price_decs = decs;
  p.day_periods = day;
  p.night_periods = night;
  p.margin_rate = margin_rate;
  p.commission = commission;
  p.limit_ratio = limit;
  p.base_price = base;
  p.listed_months = std::move(listed);
  p.main_months = std::move(main);
  p.max_market_order_volume = max_market;
  p.max_limit_order_volume = max_limit;
  return p;
}

// Night periods stay empty; the NaN commission marks a charge by rate rather than per lot, and
// list_date is a yyyymmdd day.
ProductSpec Security(const char* exchange, const char* code, const char* name, int32_t ins_class,
                     double tick, int decs, double limit, double base, int32_t list_date) {
  ProductSpec p;
  p.exchange_id = exchange;
  p.product_id = code;
  p.name = name;
  p.ins_class = ins_class;
  p.volume_multiple = 1;
  p.price_tick = tick;
  p.price_decs = decs;
  p.day_periods = kStockDay;
  p.margin_rate = 0;
  p.commission = std::nan("");
  p.limit_ratio = limit;
  p.base_price = base;
  p.max_market_order_volume = 1000000;
  p.max_limit_order_volume = 1000000;
  p.list_date = list_date;
  return p;
}

}  // namespace

std::vector<ProductSpec> BuiltInProducts() {
  // Month sets for products that list or roll on only some months: odd months for sugar, the soy
  // months for soybean meal, quarters for the bond future, and January, May and September as main
  // months.
  const std::vector<int> odd = {1, 3, 5, 7, 9, 11};
  const std::vector<int> soy = {1, 3, 5, 7, 8, 9, 11, 12};
  const std::vector<int> quarters = {3, 6, 9, 12};
  const std::vector<int> jan_may_sep = {1, 5, 9};
  std::vector<ProductSpec> p;
  // Futures: multiplier, tick, decimals, periods, margin rate, commission per
  // lot, limit ratio, price level, listed months, main months, order limits.
  p.push_back(Futures("SHFE", "cu", "铜", 5, 10, 0, kCommodityDay, kNightTo01, 0.10, 17.0, 0.06,
                      60000, kAllMonths, kAllMonths, 30, 500));
  // Gold lists every month but only June and December contracts become main. At the price level
  // 380 a lot is worth 380 × 1000 = 380,000, so the 8% rate gives a margin of 30,400.
  p.push_back(Futures("SHFE", "au", "黄金", 1000, 0.02, 2, kCommodityDay, kNightTo0230, 0.08, 10.0,
                      0.05, 380, kAllMonths, {6, 12}, 30, 500));
  // The 7% limit around a pre-settlement of 5000 allows prices from 4650 to 5350.
  p.push_back(Futures("SHFE", "ag", "白银", 15, 1, 0, kCommodityDay, kNightTo0230, 0.12, 4.0, 0.07,
                      5000, kAllMonths, {6, 12}, 30, 500));
  p.push_back(Futures("SHFE", "rb", "螺纹钢", 10, 1, 0, kCommodityDay, kNightTo23, 0.10, 4.0, 0.07,
                      4000, kAllMonths, {1, 5, 10}, 30, 500));
  p.push_back(Futures("INE", "sc", "原油", 1000, 0.1, 1, kCommodityDay, kNightTo0230, 0.15, 20.0,
                      0.08, 450, kAllMonths, kAllMonths, 20, 500));
  // Soybean meal lists only the soy months and rolls among January, May and September; both order
  // limits are 1000.
  p.push_back(Futures("DCE", "m", "豆粕", 10, 1, 0, kCommodityDay, kNightTo23, 0.08, 1.5, 0.06,
                      3200, soy, jan_may_sep, 1000, 1000));
  p.push_back(Futures("DCE", "i", "铁矿石", 100, 0.5, 1, kCommodityDay, kNightTo23, 0.12, 8.0, 0.10,
                      800, kAllMonths, jan_may_sep, 1000, 1000));
  // Sugar lists odd months only, and being CZCE its codes carry a single year digit.
  p.push_back(Futures("CZCE", "SR", "白糖", 10, 1, 0, kCommodityDay, kNightTo23, 0.07, 3.0, 0.05,
                      5600, odd, jan_may_sep, 200, 1000));
  p.push_back(Futures("CZCE", "TA", "PTA", 5, 2, 0, kCommodityDay, kNightTo23, 0.07, 3.0, 0.06,
                      5000, kAllMonths, jan_may_sep, 200, 1000));
  p.push_back(Futures("CZCE", "MA", "甲醇", 10, 1, 0, kCommodityDay, kNightTo23, 0.08, 2.0, 0.07,
                      2500, kAllMonths, jan_may_sep, 200, 1000));
  // CFFEX stock index futures have no night periods and small order limits of 10 at market and 20
  // at a limit.
  p.push_back(Futures("CFFEX", "IF", "沪深300股指", 300, 0.2, 1, kIndexFuturesDay, {}, 0.12, 33.0,
                      0.10, 4800, kAllMonths, kAllMonths, 10, 20));
  p.push_back(Futures("CFFEX", "IH", "上证50股指", 300, 0.2, 1, kIndexFuturesDay, {}, 0.12, 21.0,
                      0.10, 3000, kAllMonths, kAllMonths, 10, 20));
  p.push_back(Futures("CFFEX", "IC", "中证500股指", 200, 0.2, 1, kIndexFuturesDay, {}, 0.14, 30.0,
                      0.10, 6500, kAllMonths, kAllMonths, 10, 20));
  // The bond future lists and rolls on quarters, with a tick of 0.005 shown to three decimals. At
  // 98 a lot is worth 980,000, so the 2% rate gives 19,600.
  p.push_back(Futures("CFFEX", "T", "10年期国债", 10000, 0.005, 3, kBondFuturesDay, {}, 0.02, 3.0,
                      0.02, 98, quarters, quarters, 50, 50));
  // Stocks and funds: class, tick, decimals, limit ratio, price level, listing date.
  p.push_back(Security("SSE", "600000", "浦发银行", kInsStock, 0.01, 2, 0.1, 10, 19991110));
  p.push_back(Security("SSE", "600030", "中信证券", kInsStock, 0.01, 2, 0.1, 22, 20030106));
  p.push_back(Security("SSE", "600036", "招商银行", kInsStock, 0.01, 2, 0.1, 35, 20020409));
  p.push_back(Security("SSE", "600519", "贵州茅台", kInsStock, 0.01, 2, 0.1, 1800, 20010827));
  p.push_back(Security("SSE", "600900", "长江电力", kInsStock, 0.01, 2, 0.1, 23, 20031118));
  p.push_back(Security("SSE", "601318", "中国平安", kInsStock, 0.01, 2, 0.1, 50, 20070301));
  p.push_back(Security("SSE", "601398", "工商银行", kInsStock, 0.01, 2, 0.1, 5, 20061027));
  p.push_back(Security("SZSE", "000001", "平安银行", kInsStock, 0.01, 2, 0.1, 13, 19910403));
  p.push_back(Security("SZSE", "000002", "万科A", kInsStock, 0.01, 2, 0.1, 15, 19910129));
  p.push_back(Security("SZSE", "000858", "五粮液", kInsStock, 0.01, 2, 0.1, 160, 19980427));
  p.push_back(Security("SZSE", "002415", "海康威视", kInsStock, 0.01, 2, 0.1, 32, 20100528));
  // The one security with a 20% daily limit instead of 10%.
  p.push_back(Security("SZSE", "300750", "宁德时代", kInsStock, 0.01, 2, 0.2, 220, 20180611));
  // Funds price in ticks of 0.001 with three decimals, finer than the stocks above.
  p.push_back(Security("SSE", "510050", "上证50ETF", kInsFund, 0.001, 3, 0.1, 3.0, 20050223));
  p.push_back(Security("SSE", "510300", "沪深300ETF", kInsFund, 0.001, 3, 0.1, 4.5, 20120528));
  return p;
}

// Futures series write options on each contract of their product, the fund series on the fund
// itself. Strikes sit strike_step apart, so with kStrikesPerSide the 50ETF series reaches 0.5 on
// either side of its central strike; futures options are American and the fund options European.
std::vector<OptionSeriesSpec> BuiltInOptionSeries() {
  return {
      {"SHFE", "cu", "铜", 2000, 1, 0, OptionStyle::kShfe, kAmerican},
      {"DCE", "m", "豆粕", 100, 0.5, 1, OptionStyle::kDce, kAmerican},
      {"CZCE", "SR", "白糖", 100, 0.5, 1, OptionStyle::kCzce, kAmerican},
      {"SSE", "510050", "50ETF", 0.1, 0.0001, 4, OptionStyle::kEtf, kEuropean},
  };
}

}  // namespace corvlib
