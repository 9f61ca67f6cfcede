#pragma once

#include <gtest/gtest.h>

#include "exchange/futures_book.h"

namespace corvlib::exchange::testing {

// The balance and the available funds of a futures account follow from its other fields.
inline void ExpectAccountIdentity(const FutureAccountState& a) {
  EXPECT_NEAR(a.balance,
              a.pre_balance + a.deposit - a.withdraw + a.close_profit + a.position_profit -
                  a.commission + a.premium + a.market_value,
              1e-6);
  EXPECT_NEAR(a.available,
              a.balance - a.margin - a.frozen_margin - a.frozen_commission - a.frozen_premium -
                  a.market_value,
              1e-6);
}

}  // namespace corvlib::exchange::testing
