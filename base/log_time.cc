// Time text of the log records: China time (UTC+8) from the program's one
// calendar (base/china_time.h), never the machine's time zone.

#include <cstring>
#include <limits>

#include "base/china_time.h"
#include "base/fieldlog.h"

namespace fieldlog {
namespace {

using china_time::kNanosPerSecond;

// The opening quote and "YYYY-MM-DDTHH:MM:SS." of one second.
constexpr int kSecondPartLength = 21;

void WriteSecondPart(int64_t second, char* out) {
  *out++ = '"';
  out = china_time::WriteSecondText(out, second, 'T');
  *out = '.';
}

struct SecondCache {
  int64_t start_ns = 1;  // empty: start after end
  int64_t end_ns = 0;
  char text[kSecondPartLength];
};

}  // namespace

void WriteTimeText(int64_t epoch_ns, char* out) {
  thread_local SecondCache cache;
  if (epoch_ns < cache.start_ns || epoch_ns >= cache.end_ns) {
    const int64_t second = china_time::FloorDiv(epoch_ns, kNanosPerSecond);
    WriteSecondPart(second, cache.text);
    cache.start_ns = second * kNanosPerSecond;
    // The last second of the range has no end that int64 can hold.
    const int64_t last_start = std::numeric_limits<int64_t>::max() - kNanosPerSecond;
    cache.end_ns = cache.start_ns <= last_start ? cache.start_ns + kNanosPerSecond
                                                : std::numeric_limits<int64_t>::max();
  }
  std::memcpy(out, cache.text, kSecondPartLength);
  char* p = china_time::WriteNanoDigits(out + kSecondPartLength, epoch_ns - cache.start_ns);
  std::memcpy(p, "+08:00\"", 7);
}

std::string TimeText(int64_t epoch_ns) {
  char text[37];
  WriteTimeText(epoch_ns, text);
  return std::string(text + 1, 35);
}

}  // namespace fieldlog
