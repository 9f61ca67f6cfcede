#pragma once

#include <string>

#include "corvlib/future_records.h"

// Summing futures positions side by side, as grouped views do for their groups.
namespace corvlib {

// Adds (sign +1) or takes out (sign -1) one side into another. Prices are
// volume-weighted over today + his volume.
void AccumulateSide(future::PositionSide& target, const future::PositionSide& source, int sign);

// All four sides, and the texts merged with MergeTextOrDash.
void AccumulatePosition(future::Position& target, const future::Position& source, int sign);

// Empty takes the source; equal or "-" stays; anything else becomes "-".
void MergeTextOrDash(std::string& target, const std::string& source);

}  // namespace corvlib
