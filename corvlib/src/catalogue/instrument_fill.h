#pragma once

// Fills md::Instrument records from the catalogue and the simulated market.

#include <cstdint>

#include "catalogue/catalogue.h"
#include "corvlib/md_records.h"
#include "market/market.h"

namespace corvlib {

// Contract fields as of `at`: `expired` relative to it, and for a main
// continuous symbol the underlying text of its main contract at `at` (empty
// when none). The underlying link is left to the caller, who owns the nodes.
void FillContractFields(const InstrumentSpec& spec, const Catalogue& catalogue, int64_t at,
                        md::Instrument& out);

// Market fields from a quote: time, book, prices, volumes, limits and the
// figures of the day before. An invalid quote (no market yet) leaves them as
// they are. The quote marker is the caller's.
void FillQuoteFields(const MarketQuote& quote, md::Instrument& out);

}  // namespace corvlib
