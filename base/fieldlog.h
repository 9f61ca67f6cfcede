#pragma once

// JSON-lines logger: one JSON object per line, built field by field in the
// logger's own buffer and written under the program-wide log mutex when its
// level passes the program-wide level. "time" (UTC+8, nanoseconds) is always
// the last field.
//
// One logger object belongs to one thread at a time; a thread of its own gets
// a copy (copies share the mutex, output and level).

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace fieldlog {

inline constexpr int kLevelError = 2;
inline constexpr int kLevelInfo = 4;

class Logger {
 public:
  Logger(std::string_view prefix, int64_t capacity, std::mutex* mutex, std::ostream** output,
         int* level);
  // Own buffer holding exactly the used bytes; same prefix and shared state.
  Logger(const Logger& other);
  Logger& operator=(const Logger&) = delete;
  ~Logger() = default;

  // needed grows by n; the buffer doubles past it when too small.
  void Reserve(int64_t n);
  // Gives back n reserved bytes that were not written.
  void GiveBack(int64_t n) { needed_ -= n; }
  // Bytes within a reservation.
  void Put(char c) { buffer_[cursor_++] = c; }
  void Put(const char* bytes, size_t n);

  // A JSON string of the text up to its first NUL byte, escaped.
  void WriteString(const char* text, size_t length);
  void WriteString(std::string_view text) { WriteString(text.data(), text.size()); }

  // One key/value field each, by the field protocol.
  Logger& Field(std::string_view key, std::string_view value);
  Logger& Field(std::string_view key, const char* value) {
    return Field(key, std::string_view(value));
  }
  Logger& Field(std::string_view key, int64_t value);
  Logger& Field(std::string_view key, int32_t value) { return Field(key, int64_t{value}); }
  Logger& Field(std::string_view key, bool value);
  // NaN as "-", infinities as bare words, like the JSON records.
  Logger& Field(std::string_view key, double value);

  // Adds "time", closes the record, writes it when level passes and cuts the
  // buffer back to the prefix. The record is built even when dropped.
  void Commit(int level);
  // The same at a given time (nanoseconds since the epoch).
  void Commit(int level, int64_t now_ns);

  // Whether a record committed at this level would be written now (an output
  // is set and the level passes): a caller may skip building costly fields.
  bool Writes(int level) const;

  // The record under construction (prefix and uncommitted fields).
  std::string_view Pending() const { return {buffer_.get(), static_cast<size_t>(cursor_)}; }
  int64_t Capacity() const { return capacity_; }
  int64_t Needed() const { return needed_; }

 private:
  friend class Reservation;
  // Adds `value` through `write_value`, between the key and the ",".
  template <typename WriteValue>
  Logger& AddField(std::string_view key, WriteValue&& write_value);
  void WriteRaw(std::string_view text);

  int64_t needed_;
  int64_t capacity_;
  std::unique_ptr<char[]> buffer_;
  int64_t cursor_;  // end of the used bytes
  int64_t prefix_length_;
  std::mutex* mutex_;
  std::ostream** output_;
  int* level_;
};

// Holds reserved bytes while one field is written; gives back what is left
// if the field is left unfinished by an exception.
class Reservation {
 public:
  Reservation(Logger& logger, int64_t bytes) : logger_(logger), remaining_(bytes) {
    logger.Reserve(bytes);
  }
  ~Reservation() { logger_.GiveBack(remaining_); }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;

  void Put(char c) {
    logger_.Put(c);
    --remaining_;
  }

 private:
  Logger& logger_;
  int64_t remaining_;
};

// Program-wide level (initially 4) and output (initially standard error; null
// builds records and drops them), both changed under the log mutex.
void SetLevel(int level);
void SetOutput(std::ostream* output);

// Made on first use: prefix "{", capacity 512.
Logger& DefaultLogger();

// "YYYY-MM-DDTHH:MM:SS.nnnnnnnnn+08:00" (China time whatever TZ is) between
// quotes: 37 bytes written at out.
void WriteTimeText(int64_t epoch_ns, char* out);
std::string TimeText(int64_t epoch_ns);

}  // namespace fieldlog
