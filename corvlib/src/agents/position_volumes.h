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

// Takes from `closable` the lots a close of `volume` with `offset` freezes:
// where the exchange does not split the close (`splits` false) a CLOSE takes
// yesterday's lots before today's.
void TakeClose(Closable& closable, bool splits, int32_t offset, int volume);

// The position record of account, unit and symbol as of the last step.
std::shared_ptr<const future::Position> CurrentPosition(LumApi& api, const std::string& account_key,
                                                        int32_t unit, const std::string& symbol);

// What new orders may close of one direction's sides: the position's free
// lots less those that orders already sent by any agent of the account
// will close (its own and the others', accepted or not answered yet).
Closable ClosableNow(LumApi& api, const std::string& account_key, int32_t unit,
                     const std::string& symbol, int32_t side_direction);

// Offset for an order of `volume` in `direction`: it closes the opposite
// side when what is left of it can take the whole volume (today's first),
// else opens.
int32_t OffsetFor(LumApi& api, const std::string& account_key, int32_t unit,
                  const std::string& symbol, int32_t direction, int volume);

}  // namespace corvlib::extension
