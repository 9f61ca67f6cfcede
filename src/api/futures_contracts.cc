/*
 * Turns an instrument's class bits into the refusal text a futures account gives it, testing stock
 * or fund, then continuous, then index; empty means tradable.
 */
#include "api/futures_contracts.h"

namespace lumora2 {

std::string UntradableOnFutures(const corvlib::md::Instrument& instrument,
                                const std::string& named) {
  namespace md = corvlib::md;
  if ((instrument.ins_class & (md::kInsStock | md::kInsFund)) != 0) {
    return named + " 是股票或基金, 期货账户不能交易.";
  }
  if ((instrument.ins_class & md::kInsCont) != 0) {
    return named + " 是主连(连续)合约, 不能下单, 请使用具体月份的合约.";
  }
  if ((instrument.ins_class & md::kInsIndex) != 0) return named + " 是指数合约, 不能下单.";
  return "";
}

}  // namespace lumora2
