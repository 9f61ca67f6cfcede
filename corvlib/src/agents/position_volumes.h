#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "corvlib/future_records.h"
#include "corvlib/lum_api.h"

namespace corvlib::extension {

// SHFE and INE close today's and yesterday's positions with different offsets.
bool SplitsCloseToday(const std::string& symbol);

// Volumes of one direction's sides that orders may still close.
struct Closable {
  int today = 0;
  int yesterday = 0;
};
Closable ClosableOf(const future::Position* position, int32_t side_direction);

// The position record of account, unit and symbol as of the last step.
std::shared_ptr<const future::Position> CurrentPosition(LumApi& api, const std::string& account_key,
                                                        int32_t unit, const std::string& symbol);

// Offset for an order of `volume` in `direction`: it closes the opposite
// side when that side can take the whole volume (today's first), else opens.
int32_t OffsetFor(const future::Position* position, const std::string& symbol, int32_t direction,
                  int volume);

}  // namespace corvlib::extension
