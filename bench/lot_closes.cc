// Cost of a close against the lots a position holds: a long side of n lots,
// each at its own price, closes one lot and opens one, so n stays. A close
// takes the oldest lot only, so its cost should not grow with n. Prints
// figures, asserts nothing.

#include <chrono>
#include <cstdio>

#include "exchange/futures_book.h"

using namespace corvlib::exchange;

namespace {

// The one contract: every price is a quote the order fills at.
class OneContract : public MarketAccess {
 public:
  bool Terms(const std::string&, InstrumentTerms* out) const override {
    out->exchange_id = "DCE";
    out->instrument_id = "m2201";
    out->volume_multiple = 10;
    out->margin = 3000;
    out->commission = 1.5;
    return true;
  }
  bool Quote(const std::string&, QuoteView* out) const override {
    *out = quote;
    return true;
  }
  QuoteView quote;
};

void Trade(FuturesBook& book, OneContract& market, int32_t direction, int32_t offset,
           double price) {
  market.quote.last_price = market.quote.bid_price1 = market.quote.ask_price1 = price;
  OrderRequest req;
  req.exchange_id = "DCE";
  req.instrument_id = "m2201";
  req.direction = direction;
  req.offset = offset;
  req.volume = 1;
  req.limit_price = price;
  InstrumentTerms terms;
  market.Terms("", &terms);
  const std::string id = book.Accept(req, terms, 0).order_id;
  book.Match(id, market, 0);
}

}  // namespace

int main() {
  constexpr int kRounds = 20000;
  for (int held : {100, 10000, 100000}) {
    FuturesBook book(1e12);
    OneContract market;
    for (int i = 0; i < held; ++i) Trade(book, market, kBuy, kOpen, 3000 + i % 7);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      Trade(book, market, kSell, kClose, 3003);
      Trade(book, market, kBuy, kOpen, 3000 + i % 7);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("lots held %6d: %.2f us per close and open\n", held, seconds * 1e6 / kRounds);
  }
  return 0;
}
