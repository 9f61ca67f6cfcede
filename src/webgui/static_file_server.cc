/*
 * Builds an index of the web root once at start. The constructor walks the resolved root and skips
 * hidden entries along with everything below hidden folders. It keeps only entries that resolve to
 * regular files inside the root, keyed by their path under "/". Each kept file becomes a
 * FileChunkCache, which reads its first chunk at once and keeps the descriptor only when more
 * chunks follow, so ReadChunk later calls pread on that descriptor. Each unserved link yields one
 * line for the user, and diagnostics go only to the debug logger.
 */
#include "webgui/static_file_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "base/escaped_controls.h"

namespace lumora2 {
namespace fs = std::filesystem;

namespace {

// Up to `length` bytes of the open file at `offset`; fewer at its end or
// after a failed read.
std::shared_ptr<const std::string> ReadAt(int fd, std::uintmax_t offset, std::uintmax_t length) {
  // Sized to the full length so pread writes straight into it, then trimmed to what arrived. A
  // read of 0 (end of file) or an error other than EINTR ends the loop with a short chunk.
  auto chunk = std::make_shared<std::string>(length, '\0');
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got =
        ::pread(fd, chunk->data() + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  chunk->resize(done);
  return chunk;
}

bool IsHidden(const fs::path& name) {
  const std::string text = name.filename().string();
  return !text.empty() && text[0] == '.';
}

// Whether `path` (already resolved) lies inside `root` (resolved).
bool IsInside(const fs::path& path, const fs::path& root) {
  // Compares whole components: root /srv/web accepts /srv/web/js/a.js and the root itself, but
  // rejects /srv/webx/a.js, which a text prefix test would accept.
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

void PrintServerLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void LogServerLine(fieldlog::Logger* log, const std::string& line) {
  if (log != nullptr) log->Field("level", "info").Field("msg", line).Commit(fieldlog::kLevelInfo);
}

FileChunkCache::FileChunkCache(const fs::path& path, fieldlog::Logger* log) : log_(log) {
  std::string why;
  file_ = regular_file::Open(path.string(), O_RDONLY, &why);
  struct stat seen{};
  if (!file_ || ::fstat(file_.get(), &seen) != 0) {
    throw std::runtime_error("cannot read " + path.string());
  }
  size_ = static_cast<std::uintmax_t>(seen.st_size);
  first_chunk_ = ReadAt(file_.get(), 0, std::min(size_, kFileChunkSize));
  // All of it is cached: nothing more is ever read.
  if (size_ <= kFileChunkSize) file_ = regular_file::Fd();
}

std::shared_ptr<const std::string> FileChunkCache::ReadChunk(std::uintmax_t offset) const {
  // An offset at or past size_ gives 0; otherwise the rest of the file, up to one chunk. For
  // example, size 25000000 at offset 20971520 gives 4028480.
  const std::uintmax_t n = offset < size_ ? std::min(kFileChunkSize, size_ - offset) : 0;
  if (n == 0) LogServerLine(log_, "Zero size!?");
  if (n != kFileChunkSize) LogServerLine(log_, "LESS THAN A CACHE 1 MB!");
  // A file that fit in one chunk closed its descriptor in the constructor, so here every later
  // offset returns an empty chunk.
  if (n == 0 || !file_) return std::make_shared<const std::string>();
  return ReadAt(file_.get(), offset, n);
}

StaticFileServer::StaticFileServer(const fs::path& root, fieldlog::Logger* log) : log_(log) {
  std::error_code ec;
  // Resolving links and dots first means IsInside later compares against the real directory.
  const fs::path base = fs::canonical(root, ec);
  if (ec || !fs::is_directory(base, ec)) {
    throw std::runtime_error("网页目录 " + EscapedControls(root.string()) + " 不是可读的目录.");
  }
  fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec);
  // With an error_code, a failing step ends the walk instead of throwing, and the files found so
  // far stay served.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    if (IsHidden(path)) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    // Links are followed only to regular files inside the root.
    const fs::path target = fs::canonical(path, ec);
    // A dangling link makes canonical fail and leaves ec set, which picks the first text. Clearing
    // ec below keeps the loop's error test from ending the walk.
    const char* not_served = ec                                 ? "是失效的链接"
                             : !IsInside(target, base)          ? "是指向网页目录之外的链接"
                             : fs::is_directory(target, ec)     ? "是指向文件夹的链接"
                             : !fs::is_regular_file(target, ec) ? "是指向非普通文件的链接"
                                                                : nullptr;
    if (not_served != nullptr) {
      // Only links get a user line; a plain folder or FIFO is skipped silently.
      if (it->is_symlink(ec)) {
        links_not_served_.push_back(" INFO - 网页目录 " + EscapedControls(root.string()) +
                                    " 中的 " +
                                    EscapedControls(path.lexically_relative(base).string()) + " " +
                                    not_served + ", 不提供.");
      }
      ec.clear();
      continue;
    }
    try {
      // For example, base/js/a.js becomes "/js/a.js". The cache opens the resolved target, not the
      // link.
      readers_[("/" / path.lexically_relative(base)).generic_string()] =
          std::make_unique<FileChunkCache>(target, log_);
    } catch (const std::runtime_error&) {
      // An unreadable file is not served.
    }
  }
}

const FileChunkCache* StaticFileServer::Find(const std::string& key) const {
  auto it = readers_.find(key);
  if (it == readers_.end()) {
    LogServerLine(log_, "Did not find file: " + key);
    return nullptr;
  }
  return it->second.get();
}

std::string_view ContentTypeFor(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".svg", "image/svg+xml"},         {".png", "image/png"}, {".json", "application/json"},
      {".js", "application/javascript"}, {".css", "text/css"},
  };
  for (const auto& [ending, type] : kTypes) {
    // Suffix match in table order: "/app.min.js" gives application/javascript, and "/index.html"
    // matches nothing.
    if (path.size() >= ending.size() && path.substr(path.size() - ending.size()) == ending) {
      return type;
    }
  }
  return {};
}

}  // namespace lumora2
