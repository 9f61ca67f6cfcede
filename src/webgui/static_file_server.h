#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/fieldlog.h"
#include "base/regular_file.h"

namespace lumora2 {

// Files are cached and streamed in chunks of this size.
inline constexpr std::uintmax_t kFileChunkSize = 10485760;

// One file of the web root: its size and first chunk, measured at start. The
// cache takes only what the file needs, up to one chunk. A file larger than
// one chunk stays open: its later chunks come from the file opened and
// checked at start, whatever its path names later.
class FileChunkCache {
 public:
  // Throws std::runtime_error when the path names no regular file that can
  // be read (a link as its last part is not followed). Diagnostic lines go
  // to `log` (none when null).
  explicit FileChunkCache(const std::filesystem::path& path, fieldlog::Logger* log = nullptr);

  std::uintmax_t size() const { return size_; }
  const std::shared_ptr<const std::string>& first_chunk() const { return first_chunk_; }

  // The chunk at offset: up to one chunk size, empty at or past the end (or
  // when the file cannot be read any more). Writes the diagnostic lines.
  std::shared_ptr<const std::string> ReadChunk(std::uintmax_t offset) const;

 private:
  fieldlog::Logger* log_;
  regular_file::Fd file_;  // open only while later chunks are to come
  std::uintmax_t size_ = 0;
  std::shared_ptr<const std::string> first_chunk_;
};

// The files below the web root, by request path ("/index.html", "/js/a.js").
// Only regular files inside the root: no hidden entries, directories, FIFOs,
// or symbolic links that lead out of the root.
class StaticFileServer {
 public:
  // Throws std::runtime_error when the root is no directory. Diagnostic
  // lines go to `log` (none when null).
  explicit StaticFileServer(const std::filesystem::path& root, fieldlog::Logger* log = nullptr);

  // The file of this key, or null after logging "Did not find file: <key>".
  const FileChunkCache* Find(const std::string& key) const;
  std::size_t size() const { return readers_.size(); }
  // A line for the user per link below the root that is not served (out of
  // the root, to a folder, to nothing): else it is a silent 404.
  const std::vector<std::string>& links_not_served() const { return links_not_served_; }

 private:
  std::map<std::string, std::unique_ptr<FileChunkCache>> readers_;
  std::vector<std::string> links_not_served_;
  fieldlog::Logger* log_;
};

// The Content-Type by the ending of the requested path (case-sensitive), or
// empty for none ("/" and HTML pages included).
std::string_view ContentTypeFor(std::string_view path);

// A line on the process's standard output, flushed at once: only for what
// the script's user must see.
void PrintServerLine(const std::string& line);

// A diagnostic line of the server, as an info record of `log` (the debug
// log), never on the script's output, which any local client could fill.
void LogServerLine(fieldlog::Logger* log, const std::string& line);

}  // namespace lumora2
