#pragma once

#include <string>

#include "exchange/order_map.h"
#include "exchange/sim_types.h"

namespace corvlib::exchange {

// Checks every order kind shares, in the order a trader would fix them: the
// instrument, the volume, the price, an opposite price for a market order.
// Returns the refusal text, empty when the order may go on.
std::string CheckCommonOrder(const OrderRequest& req, const InstrumentTerms& terms,
                             const QuoteView& quote);

// The limit price an order stands for: a price the tick check takes as on the
// grid (a float step off it, as round(p / tick) * tick often gives, or up to a
// millionth of its value) is the grid price itself, as the market quotes it;
// any other is left for the checks to refuse.
double GridPrice(double price, double tick);

// Refusal text for an order on a symbol that cannot be traded (a main
// contract or an index), empty for any other.
std::string UntradableRefusal(const InstrumentTerms& terms);

// Refusal text for an order placed while the symbol's market does not trade.
std::string NotTradingRefusal(const InstrumentTerms& terms);

// Opposite best price an order of this direction would trade against, NaN when
// the book has none.
double OppositePrice(int32_t direction, const QuoteView& quote);

// Whether a live order fills against the quote this step, and at which price:
// a marketable order at the opposite best price when it first meets the book,
// a resting one at its own limit. Marks the order as having met the book.
bool MatchPrice(SimOrder& order, const QuoteView& quote, double* price);
// Whether MatchPrice would fill the order, without marking it.
bool FillPrice(const SimOrder& order, const QuoteView& quote, double* price);
// Whether matching would end the order now: fill it, or cancel it for want of
// a price. An order it would leave resting is marked as having met the book,
// as matching marks it.
bool ProbeMatch(SimOrder& order, const QuoteView& quote);

// Finishes an order filled whole and returns its trade, numbered by the
// book's trade sequence.
SimTrade FinishWithTrade(SimOrder& order, int64_t& trade_seq, int32_t volume, double price,
                         int64_t now, double commission);

// Cancels a live order of a book: `unfreeze` gives back what the order held.
// Returns the refusal text, empty when cancelled.
template <class Unfreeze>
std::string CancelLiveOrder(OrderMap& orders, const std::string& order_id,
                            const std::string& last_msg, Unfreeze unfreeze) {
  SimOrder* found = order_id.empty() ? nullptr : orders.Find(order_id);
  if (found == nullptr) return "委托单不存在";
  SimOrder& order = *found;
  if (order.status != kAlive) return "委托单已完成, 不能撤单";
  unfreeze(order);
  order.status = kFinished;
  order.last_msg = last_msg;
  return "";
}

}  // namespace corvlib::exchange
