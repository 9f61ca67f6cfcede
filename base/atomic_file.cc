#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/regular_file.h"

namespace atomic_file {
namespace {

constexpr char kTempMarker[] = ".lumora2-tmp.";
constexpr size_t kTempRandom = 6;  // mkstemp's X's

std::string Failed(const std::string& step, const std::string& file, int error) {
  return step + " " + file + " 失败: " + regular_file::SystemText(error, file);
}

// Every byte, across short writes and interruptions.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Makes a finished rename in `folder` last across a crash. A file system that
// cannot flush a folder (EINVAL) has nothing more to do.
std::string FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed("打开目录", folder, errno);
  const int flushed = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (flushed != 0 && error != EINVAL) return Failed("同步目录", folder, error);
  return "";
}

}  // namespace

std::string MakePrivateFolders(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::path path(folder);
  std::error_code ec;
  if (path.empty() || fs::is_directory(path, ec)) return "";
  if (path.has_parent_path() && path.parent_path() != path) {
    if (std::string failure = MakePrivateFolders(path.parent_path().string()); !failure.empty()) {
      return failure;
    }
  }
  if (::mkdir(folder.c_str(), 0700) != 0) {
    if (errno == EEXIST && fs::is_directory(path, ec)) return "";
    return Failed("创建目录", folder, errno);
  }
  // The umask may have taken bits that mkdir was given; set them exactly.
  if (::chmod(folder.c_str(), 0700) != 0) return Failed("设置权限", folder, errno);
  return "";
}

std::string TightenOwnMode(const std::string& path) {
  // Only a folder or a regular file, never through a link: a link's target
  // may be anyone's file (and chmod ignores a link's own mode).
  struct stat seen{};
  if (::lstat(path.c_str(), &seen) != 0 || seen.st_uid != ::geteuid() ||
      !(S_ISREG(seen.st_mode) || S_ISDIR(seen.st_mode))) {
    return "";
  }
  const mode_t old_mode = seen.st_mode & 07777;
  const mode_t new_mode = old_mode & ~mode_t{077};
  if (new_mode == old_mode) return "";
  // Changed on what was opened, and only when it is what lstat saw.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat opened{};
  const bool same =
      ::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino;
  const bool changed = same && ::fchmod(fd, new_mode) == 0;
  ::close(fd);
  if (!changed) return "";
  char text[64];
  std::snprintf(text, sizeof text, " 的权限已由 %04o 改为 %04o", static_cast<unsigned>(old_mode),
                static_cast<unsigned>(new_mode));
  return path + text;
}

std::vector<std::string> TightenOwnModes(const std::vector<std::string>& paths) {
  std::vector<std::string> changes;
  for (const std::string& path : paths) {
    if (std::string change = TightenOwnMode(path); !change.empty()) {
      changes.push_back(std::move(change));
    }
  }
  return changes;
}

std::string TempPattern(const std::string& path) {
  const std::filesystem::path target(path);
  return (target.parent_path() / ("." + target.filename().string() + kTempMarker)).string() +
         std::string(kTempRandom, 'X');
}

void RemoveLeftoverTemps(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string prefix = "." + target.filename().string() + kTempMarker;
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + kTempRandom || name.compare(0, prefix.size(), prefix) != 0 ||
        !std::all_of(name.begin() + prefix.size(), name.end(),
                     [](unsigned char c) { return std::isalnum(c); })) {
      continue;
    }
    struct stat seen{};
    if (::lstat(entry.path().c_str(), &seen) == 0 && S_ISREG(seen.st_mode) &&
        seen.st_uid == ::geteuid()) {
      ::unlink(entry.path().c_str());
    }
  }
}

std::string Write(const std::string& path, std::string_view content, mode_t mode) {
  const std::filesystem::path target(path);
  const std::string folder =
      target.has_parent_path() ? target.parent_path().string() : std::string(".");
  if (target.has_parent_path()) {
    if (std::string failure = MakePrivateFolders(folder); !failure.empty()) return failure;
  }

  // A new file of our own (O_EXCL), so that two writers never share one.
  std::string temp = TempPattern(path);
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Failed("创建临时文件", temp, errno);
  auto give_up = [&](const std::string& step, const std::string& file, int error, bool open) {
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    return Failed(step, file, error);
  };
  // The mode is set before the rename: the target never shows another one.
  if (::fchmod(fd, mode) != 0) return give_up("设置权限", temp, errno, true);
  if (!WriteAll(fd, content)) return give_up("写入", temp, errno, true);
  if (::fsync(fd) != 0) return give_up("同步", temp, errno, true);
  if (::close(fd) != 0) return give_up("关闭", temp, errno, false);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    return give_up("把 " + temp + " 改名为", path, errno, false);
  }
  return FlushFolder(folder);
}

}  // namespace atomic_file
