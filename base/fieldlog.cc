/*
 * Builds JSON records field by field in a logger's own buffer and writes whole lines to one shared
 * output. Each field reserves its worst case through Reserve or a Reservation, writes key, ':',
 * value and ',', and gives back what it did not use. Commit appends "time", turns the last ','
 * into '}', writes the line when the level passes and cuts the buffer back to the prefix. The
 * output and level live in one shared state that DefaultLogger points at. SetLevel and SetOutput
 * change that state under the same mutex that Commit and Writes read it under.
 */
#include "base/fieldlog.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>

#include "base/escaped_controls.h"

namespace fieldlog {
namespace {

// Program-wide log state; this library is linked once into the process.
struct SharedState {
  std::mutex mutex;
  std::ostream* output = &std::cerr;
  int level = kLevelInfo;
};

// A function-local static, built on first use, before DefaultLogger takes the addresses of its
// members.
SharedState& Shared() {
  static SharedState state;
  return state;
}

// Printable ASCII other than the quote and the backslash: copied as it is.
constexpr bool Plain(unsigned char byte) {
  // Bytes at 0x7F and above (DEL and UTF-8) fail this test and go through ControlEscape instead.
  return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
}

int64_t NowEpochNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Capacity is raised to at least the prefix length so that the prefix always fits; needed_ counts
// the prefix as already reserved.
Logger::Logger(std::string_view prefix, int64_t capacity, std::mutex* mutex, std::ostream** output,
               int* level)
    : needed_(static_cast<int64_t>(prefix.size())),
      capacity_(std::max<int64_t>(capacity, static_cast<int64_t>(prefix.size()))),
      buffer_(new char[capacity_]),
      cursor_(0),
      prefix_length_(static_cast<int64_t>(prefix.size())),
      mutex_(mutex),
      output_(output),
      level_(level) {
  std::memcpy(buffer_.get(), prefix.data(), prefix.size());
  cursor_ = prefix_length_;
}

// The copy's capacity equals its used bytes, so its first Reserve grows the buffer.
Logger::Logger(const Logger& other)
    : needed_(other.cursor_),
      capacity_(other.cursor_),
      buffer_(new char[other.cursor_]),
      cursor_(other.cursor_),
      prefix_length_(other.prefix_length_),
      mutex_(other.mutex_),
      output_(other.output_),
      level_(other.level_) {
  std::memcpy(buffer_.get(), other.buffer_.get(), static_cast<size_t>(cursor_));
}

void Logger::Reserve(int64_t n) {
  needed_ += n;
  // needed_ is the used bytes plus every open reservation. Growth doubles it: needed 600 over a
  // capacity of 512 gives 1200. Only cursor_ bytes are copied, since nothing past them is written
  // yet.
  if (needed_ <= capacity_) return;
  const int64_t capacity = 2 * needed_;
  std::unique_ptr<char[]> grown(new char[capacity]);
  std::memcpy(grown.get(), buffer_.get(), static_cast<size_t>(cursor_));
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

void Logger::Put(const char* bytes, size_t n) {
  std::memcpy(buffer_.get() + cursor_, bytes, n);
  cursor_ += static_cast<int64_t>(n);
}

void Logger::WriteString(const char* text, size_t length) {
  // Worst case reserved once, so the byte loop needs no bounds test: no
  // escape is longer than 6 bytes for each byte it stands for.
  static_assert(lumora2::kLongestControlEscape <= 6);
  // Two quotes plus six bytes for each input byte: "abc" reserves 20.
  const int64_t reserved = 6 * static_cast<int64_t>(length) + 2;
  Reserve(reserved);
  const int64_t start = cursor_;
  Put('"');
  // A control, or a mark that changes how a text reads or where its line
  // ends, is written escaped as a notice shows it.
  const std::string_view rest(text, length);
  for (size_t i = 0; i < length;) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0) break;
    if (Plain(byte)) {
      Put(static_cast<char>(byte));
      ++i;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      Put('\\');
      Put(static_cast<char>(byte));
      ++i;
      continue;
    }
    size_t consumed = 0;
    // The escape goes straight into the buffer, inside the reservation, because it never exceeds
    // six bytes and consumes at least one input byte.
    if (const size_t escaped =
            lumora2::ControlEscape(rest.substr(i), buffer_.get() + cursor_, &consumed)) {
      cursor_ += static_cast<int64_t>(escaped);
      i += consumed;
      continue;
    }
    // Bytes past ASCII that are not escaped, such as other UTF-8 or a cut-short sequence, are
    // copied unchanged.
    Put(static_cast<char>(byte));
    ++i;
  }
  Put('"');
  // "ab" reserved 14 and wrote 4 bytes, so 10 are given back.
  GiveBack(reserved - (cursor_ - start));
}

void Logger::WriteRaw(std::string_view text) {
  Reserve(static_cast<int64_t>(text.size()));
  Put(text.data(), text.size());
}

template <typename WriteValue>
Logger& Logger::AddField(std::string_view key, WriteValue&& write_value) {
  // If write_value throws, the Reservation's destructor returns the separators' bytes that were
  // not used.
  Reservation separators(*this, 2);  // ":" and ","
  WriteString(key);
  separators.Put(':');
  write_value();
  separators.Put(',');
  return *this;
}

Logger& Logger::Field(std::string_view key, std::string_view value) {
  return AddField(key, [&] { WriteString(value); });
}

Logger& Logger::Field(std::string_view key, int64_t value) {
  return AddField(key, [&] {
    // The longest int64 is 20 characters, which fits in 24.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    WriteRaw({digits, static_cast<size_t>(end - digits)});
  });
}

Logger& Logger::Field(std::string_view key, bool value) {
  return AddField(key, [&] { WriteRaw(value ? "true" : "false"); });
}

Logger& Logger::Field(std::string_view key, double value) {
  return AddField(key, [&] {
    if (std::isnan(value)) {
      WriteRaw("\"-\"");
    } else if (std::isinf(value)) {
      WriteRaw(value > 0 ? "Infinity" : "-Infinity");
    } else {
      char digits[32];
      auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
      WriteRaw({digits, static_cast<size_t>(end - digits)});
    }
  });
}

void Logger::Commit(int level) { Commit(level, NowEpochNs()); }

void Logger::Commit(int level, int64_t now_ns) {
  AddField("time", [&] {
    // 48 bytes are reserved for the 37 written; the Reservation gives back the other 11 when it
    // ends.
    Reservation time(*this, 48);
    char text[37];
    WriteTimeText(now_ns, text);
    for (char c : text) time.Put(c);
  });
  // The trailing "," becomes "}" and a line feed follows.
  Reserve(1);
  buffer_[cursor_ - 1] = '}';
  Put('\n');
  {
    std::lock_guard<std::mutex> lock(*mutex_);
    std::ostream* output = *output_;
    // Lower numbers are more severe: an error record (2) is written at level 4, but an info record
    // (4) is dropped at level 2.
    if (output != nullptr && level <= *level_) {
      output->write(buffer_.get(), cursor_);
      output->flush();
    }
  }
  // No reservation is open here, so needed_ goes back to the prefix along with the cursor.
  cursor_ = prefix_length_;
  needed_ = prefix_length_;
}

bool Logger::Writes(int level) const {
  // Locked because SetOutput and SetLevel may change these values from another thread.
  std::lock_guard<std::mutex> lock(*mutex_);
  return *output_ != nullptr && level <= *level_;
}

void SetLevel(int level) {
  std::lock_guard<std::mutex> lock(Shared().mutex);
  Shared().level = level;
}

void SetOutput(std::ostream* output) {
  std::lock_guard<std::mutex> lock(Shared().mutex);
  Shared().output = output;
}

Logger& DefaultLogger() {
  static Logger logger("{", 512, &Shared().mutex, &Shared().output, &Shared().level);
  return logger;
}

}  // namespace fieldlog
