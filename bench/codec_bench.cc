// Figures of the foundation layer: log records (time and allocations per
// record), command JSON and record reading. Prints, asserts nothing.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "base/fieldlog.h"
#include "corvlib/commands.h"
#include "nodes/command_serializer.h"

namespace {
// Counts every allocation through the replaced global operator new below; atomic, so concurrent
// allocations are all counted.
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  ++allocations;
  // A zero-size request still gets a distinct block by asking malloc for one byte; failure throws
  // as the standard new must.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

template <typename Body>
void Measure(const char* name, int rounds, Body&& body) {
  // Runs before the counter and clock are read, so the allocations and time of the first call are
  // excluded.
  body();  // warm up: buffers reach their size
  const long before_allocations = allocations;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) body();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Mean per call: total time over rounds; allocations are averaged the same way.
  const double ns = std::chrono::duration<double, std::nano>(elapsed).count() / rounds;
  std::printf("%-44s %10.1f ns/op %8.2f allocations/op\n", name, ns,
              static_cast<double>(allocations - before_allocations) / rounds);
}

int main() {
  constexpr int kRounds = 200000;
  fieldlog::Logger logger(fieldlog::DefaultLogger());

  // With no output this round measures building and committing a record; the next points output at
  // /dev/null to add writing.
  fieldlog::SetOutput(nullptr);
  Measure("log record, built and dropped", kRounds, [&] {
    logger.Field("level", "info").Field("msg", "合约信息订阅完成.").Commit(fieldlog::kLevelInfo);
  });

  std::ofstream null_file("/dev/null");
  fieldlog::SetOutput(&null_file);
  Measure("log record, written and flushed (/dev/null)", kRounds, [&] {
    logger.Field("level", "info")
        .Field("msg", "order inserted")
        .Field("order_id", "lumora2|140234|17")
        .Field("price", 71400.5)
        .Commit(fieldlog::kLevelInfo);
  });
  fieldlog::SetOutput(nullptr);

  char time_text[37];
  int64_t ns = 1638316800000000000;
  // 200,001 nanosecond steps from a whole second stay inside that second.
  Measure("time text, same second", kRounds, [&] { fieldlog::WriteTimeText(++ns, time_text); });
  // Adding 1,000,000,001 ns moves past a second boundary on every call.
  Measure("time text, new second each time", kRounds,
          [&] { fieldlog::WriteTimeText(ns += 1000000001, time_text); });

  corvlib::future::InsertOrder order;
  order.exchange_id = "SHFE";
  order.instrument_id = "cu2201";
  order.direction = 0;
  order.offset = 0;
  order.volume = 1;
  order.price_type = 0;
  order.limit_price = 71400.0;
  Measure("insert-order command ToJson", kRounds / 4, [&] { order.ToJson(); });

  const std::string text = order.ToJson();
  // A fresh object and serializer are made each round, so their construction is in the figures.
  Measure("insert-order command read back", kRounds / 4, [&] {
    corvlib::future::InsertOrder read;
    corvlib::CommandSerializer serializer;
    serializer.Read(text, read);
  });
  return 0;
}
