// Quote and TradingStatus: read-only views of an instrument node and of a
// trading-status record.
#include <memory>
#include <string>
#include <tuple>

#include "corvlib/records.h"
#include "module/module.h"
#include "module/register_data_class.h"
#include "objects/quote/quote_getters.h"
#include "objects/trading_status.h"

namespace lumora2 {
namespace {

namespace quote = quote_fields;
// std::tuple_cat puts the record table's fields first, then the computed properties and methods,
// and RegisterDataClass registers them in that order. Entries with no third argument get no doc
// text here, and __repr__ is answered by FormatQuote.
const std::tuple kQuoteTable = std::tuple_cat(
    quote::kFields, std::tuple{
                        Property{"underlying_symbol", &quote::UnderlyingSymbol, "主力合约."},
                        Property{"expire_datetime", &quote::ExpireDatetime, "最后交易时间."},
                        Property{"trading_time", &quote::TradingTime},
                        Property{"datetime", &quote::Datetime},
                        Property{"ins_class", &quote::InsClass},
                        Property{"last_exercise_datetime", &quote::LastExerciseDatetime},
                        Property{"option_class", &quote::OptionClass},
                        Property{"exercise_type", &quote::ExerciseType},
                        Method{"_get_underlying_symbol", &quote::GetUnderlyingSymbol},
                        Method{"_get_datetime", &quote::GetDatetime},
                        Method{"__repr__", &FormatQuote},
                    });

using StatusPtr = std::shared_ptr<TradingStatus>;
// The unary + turns each capture-less lambda into a plain function pointer. Each getter takes the
// shared pointer to a TradingStatus and returns the field by value.
const std::tuple kTradingStatusTable{
    Property{"symbol", +[](const StatusPtr& status) { return status->symbol; }, "合约代码"},
    Property{"trade_status", +[](const StatusPtr& status) { return status->trade_status; },
             "交易状态, 对于每个在交易所交易的品种，它在任意时刻都处于以下三种状态之一.\n\n"
             "      * AUCTIONORDERING : 集合竞价报单, 允许用户报单, 报单不会立即成交, "
             "而是等到集合竞价撮合阶段成交\n\n"
             "      * CONTINOUS : 连续交易. 主要的交易时段\n\n"
             "      * NOTRADING : 非交易时段, 例如午休时间、收盘时间、集合竞价撮合. "
             "不允许用户报单\n\n "},
};

}  // namespace

void RegisterQuote(pybind11::module_& m) {
  // A Quote is a view over the content node of a market-data instrument record.
  RegisterDataClass<corvlib::ContentNode<corvlib::md::Instrument>>(m, "Quote", kQuoteTable);
}

void RegisterTradingStatus(pybind11::module_& m) {
  // The getters in kTradingStatusTable take a StatusPtr, so each TradingStatus is read through a
  // shared pointer.
  RegisterDataClass<TradingStatus>(m, "TradingStatus", kTradingStatusTable);
}

}  // namespace lumora2
