#pragma once

// What a futures account can trade: the agents (a market maker's hedges, a
// target-position task) refuse the rest when they are set up, rather than
// have every order refused later.

#include <string>

#include "corvlib/md_records.h"

namespace lumora2 {

// Why a futures account cannot send orders on `instrument` (a stock or a
// fund, a main continuous or an index symbol), the text opening with `named`;
// empty when it can.
std::string UntradableOnFutures(const corvlib::md::Instrument& instrument,
                                const std::string& named);

}  // namespace lumora2
