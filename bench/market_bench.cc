// Figures of the catalogue and the simulated market: build time, quotes,
// ticks and K-lines per second. Prints, asserts nothing.

#include <chrono>
#include <cstdio>
#include <string>

#include "catalogue/catalogue.h"
#include "corvlib/time.h"
#include "market/market.h"

using namespace corvlib;

namespace {

// Wall seconds since a steady-clock instant, for every timing below.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Parses a time text at a UTC offset of 8 hours.
int64_t At(const char* text) { return StringToEpochNano(text, nullptr, 8); }

}  // namespace

int main() {
  const int64_t now = At("2021-06-01 10:00:00");
  auto start = std::chrono::steady_clock::now();
  // The catalogue is built once as of now and shared by every market below.
  auto cat = Catalogue::Build(now);
  std::printf("catalogue build: %.1f ms, %zu instruments\n", Seconds(start) * 1e3,
              cat->instruments().size());

  const char* symbols[] = {"SHFE.cu2109",  "SHFE.au2112",     "SHFE.rb2110", "INE.sc2108",
                           "DCE.m2109",    "DCE.i2109",       "CZCE.SR109",  "CZCE.TA109",
                           "CFFEX.IF2106", "LUM.main@SHFE.ag"};
  // A new product's first quote, by tick interval: the cost must not follow
  // the number of ticks in a minute.
  for (int64_t tick_ms : {5, 500}) {
    MarketConfig config;
    // With sessions off the market is labelled around the clock; only the tick interval differs
    // between the two passes.
    config.sessions = false;
    config.tick_interval_ns = tick_ms * 1'000'000;
    SimMarket market(cat, config);
    std::printf("-- first quote of a product, around the clock, ticks every %lld ms\n",
                static_cast<long long>(tick_ms));
    for (const char* s : {"SHFE.cu2109", "SHFE.au2112", "CZCE.SR109", "DCE.m2109", "SSE.600519",
                          "SHFE.cu2109C70000"}) {
      const InstrumentSpec* spec = cat->Find(s, now);
      // Symbols the catalogue does not find at now are skipped, not timed.
      if (spec == nullptr) continue;
      start = std::chrono::steady_clock::now();
      market.QuoteAt(*spec, now);
      std::printf("%-20s %.3f ms\n", s, Seconds(start) * 1e3);
    }
  }

  // Each block below runs twice, with trading periods on and then off, each on a fresh market.
  for (bool sessions : {true, false}) {
    MarketConfig config;
    config.sessions = sessions;
    SimMarket market(cat, config);
    std::printf("-- %s, ticks every 500 ms\n", sessions ? "trading periods" : "around the clock");
    start = std::chrono::steady_clock::now();
    for (const char* s : symbols) market.QuoteAt(*cat->Find(s, now), now);
    // Divides by 10, the number of entries in symbols.
    std::printf("first quote of a trading day: %.2f ms per instrument\n",
                Seconds(start) * 1e3 / 10);

    // A backtest-like walk: every tick of 10 instruments for an hour.
    start = std::chrono::steady_clock::now();
    long quotes = 0;
    // An hour in 500 ms steps is 7,200 instants, so 72,000 quotes for 10 symbols, asked in rising
    // time order.
    for (int64_t t = now; t < now + 3600LL * kNanosPerSecond; t += 500'000'000) {
      for (const char* s : symbols) {
        market.QuoteAt(*cat->Find(s, now), t);
        ++quotes;
      }
    }
    const double walk = Seconds(start);
    std::printf("quotes in time order: %.0f per second\n", quotes / walk);

    const InstrumentSpec& cu = *cat->Find("SHFE.cu2109", now);
    start = std::chrono::steady_clock::now();
    // The same count, 8964, is asked of ticks here and of bars below.
    const auto ticks = market.TicksBefore(cu, now, 8964);
    std::printf("8964 ticks of history: %.1f ms\n", Seconds(start) * 1e3);
    // One-minute, five-minute and daily bars, each ending at the same instant.
    for (int64_t seconds : {60LL, 300LL, 86400LL}) {
      start = std::chrono::steady_clock::now();
      const auto bars = market.Bars(cu, seconds * kNanosPerSecond, now, 8964);
      std::printf("%zu bars of %lld s: %.1f ms\n", bars.size(), static_cast<long long>(seconds),
                  Seconds(start) * 1e3);
    }
    start = std::chrono::steady_clock::now();
    int64_t t = now;
    long events = 0;
    // Walks tick to tick for five days; each call must return a later time or the loop never ends.
    while (t < now + 5 * kNanosPerDay) {
      t = market.NextTickTime(cu, t);
      // Each call counts as one event, so the rate is next-tick lookups per second.
      ++events;
    }
    std::printf("next tick over five days: %.0f per second\n", events / Seconds(start));
  }
  return 0;
}
