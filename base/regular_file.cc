/*
 * Opens and reads only what is a regular file at the path itself: CheckRegularOrMissing looks at
 * the entry without opening it, Open adds O_NOFOLLOW and O_NONBLOCK and rechecks the descriptor
 * with fstat, and Fd closes it on every early return. ReadWhole and ReadHead share OpenForReading;
 * only ReadWhole checks the owner and a size cap.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace regular_file {
namespace {

// What the system says for a link (O_NOFOLLOW), a folder opened for writing,
// a pipe without a reader or a device without its hardware.
bool NotRegularError(int error) { return error == ELOOP || error == EISDIR || error == ENXIO; }

std::string CapText(size_t cap) {
  // A cap of whole mebibytes is named in MB: kReadCap gives 64; a cap of 1000 stays in bytes.
  if (cap % (size_t{1} << 20) == 0) return "大于 " + std::to_string(cap >> 20) + " MB 的上限";
  return "大于 " + std::to_string(cap) + " 字节的上限";
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SystemText(int error) {
  switch (error) {
    case EACCES:
      return "没有权限";
    case EPERM:
      return "不允许的操作";
    default:
      return std::strerror(error);
  }
}

std::string BlockedFolder(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) return "";
  std::filesystem::path folder;
  // From the root down: the first folder refused is the one that blocks.
  for (const std::filesystem::path& part : full.parent_path()) {
    // Each pass adds one part: for /home/u/f.txt it tests /, /home and /home/u, never the file.
    folder /= part;
    // AT_EACCESS tests with the effective ids the open uses; X_OK on a folder is the right to
    // enter it.
    if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0) continue;
    // Any other failure, a missing folder for one, ends the walk naming no folder.
    if (errno != EACCES) return "";
    struct stat seen{};
    if (::stat(folder.c_str(), &seen) == 0 && seen.st_uid != ::geteuid()) {
      return "文件夹 " + folder.string() + " 不属于当前用户, 无法进入";
    }
    return "文件夹 " + folder.string() + " 无法进入, 请执行 chmod u+rwx " + folder.string() +
           " 后再试";
  }
  return "";
}

std::string SystemText(int error, const std::string& path) {
  if (error == EACCES) {
    if (std::string blocked = BlockedFolder(path); !blocked.empty()) return blocked;
  }
  return SystemText(error);
}

std::string OwnerProblem(int fd, Owner owner) {
  if (owner == Owner::kAnyone) return "";
  struct stat st{};
  if (::fstat(fd, &st) != 0) return SystemText(errno);
  const bool root_may = owner == Owner::kUsOrRoot || owner == Owner::kUsOrRootAlone;
  // Both root-accepting kinds also take uid 0; the effective uid is compared, not the real one.
  if (st.st_uid != ::geteuid() && !(root_may && st.st_uid == 0)) {
    return std::string(kNotOurs) + " (uid " + std::to_string(st.st_uid) + ")";
  }
  if (owner == Owner::kUsOrRootAlone && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[16];
    // Only the permission bits, as four octal digits: st_mode 0100664 shows as 0664.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string(kWritableByOthers) + " (权限 " + mode + ")";
  }
  return "";
}

std::string CheckRegularOrMissing(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : SystemText(errno, path);
  return S_ISREG(st.st_mode) ? "" : kNotRegular;
}

Fd Open(const std::string& path, int flags, std::string* why, bool* missing, mode_t mode) {
  if (missing) *missing = false;
  // A device is not even opened: opening some has effects of its own.
  if (std::string refused = CheckRegularOrMissing(path); !refused.empty()) {
    *why = refused;
    return Fd();
  }
  // O_NOFOLLOW refuses a link as the last part (ELOOP); O_NONBLOCK keeps a pipe without a writer
  // from blocking the open and is cleared once fstat shows a regular file.
  const int base = (flags & ~O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  bool created = false;
  int fd = -1;
  if (flags & O_CREAT) {
    // Made here when missing (its mode set exactly, whatever the umask), else
    // opened as it is; O_EXCL never follows a link either.
    fd = ::open(path.c_str(), base | O_CREAT | O_EXCL, mode);
    // Only a file this call made gets its mode forced below.
    created = fd >= 0;
    // Something already there is opened without creating, so a link there still meets O_NOFOLLOW.
    if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), base);
  } else {
    fd = ::open(path.c_str(), base);
  }
  if (fd < 0) {
    const int error = errno;
    // Only ENOENT counts as missing, so an absent file is told from a refused one.
    if (missing) *missing = error == ENOENT;
    *why = NotRegularError(error) || error == EEXIST ? kNotRegular : SystemText(error, path);
    return Fd();
  }
  Fd file(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    *why = SystemText(errno);
    return Fd();
  }
  if (!S_ISREG(st.st_mode)) {
    *why = kNotRegular;
    return Fd();
  }
  // The mode given to open passes through the umask: 0644 under umask 0077 would give 0600 without
  // this.
  if (created && ::fchmod(fd, mode) != 0) {
    *why = SystemText(errno);
    return Fd();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return file;
}

namespace {

// Up to `limit` bytes from the descriptor; false at a read error.
bool ReadUpTo(int fd, size_t limit, std::string* out) {
  out->clear();
  char buffer[1 << 16];
  while (out->size() < limit) {
    // Never asks past limit, so out stops at exactly limit bytes.
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - out->size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

Read OpenForReading(const std::string& path, Fd* file, struct stat* st, std::string* why) {
  bool missing = false;
  *file = Open(path, O_RDONLY, why, &missing);
  if (!*file) return missing ? Read::kMissing : Read::kFailed;
  if (::fstat(file->get(), st) != 0) {
    *why = SystemText(errno);
    return Read::kFailed;
  }
  return Read::kDone;
}

}  // namespace

Read ReadWhole(const std::string& path, std::string* content, std::string* why, size_t cap,
               Owner owner) {
  Fd file;
  struct stat st{};
  if (Read r = OpenForReading(path, &file, &st, why); r != Read::kDone) return r;
  if (std::string problem = OwnerProblem(file.get(), owner); !problem.empty()) {
    *why = problem;
    return Read::kFailed;
  }
  // The size at open is checked first, so an oversized file is never read.
  if (static_cast<uintmax_t>(st.st_size) > cap) {
    *why = CapText(cap);
    return Read::kFailed;
  }
  // One byte more than the cap tells a file that grew meanwhile.
  if (!ReadUpTo(file.get(), cap + 1, content)) {
    *why = SystemText(errno);
    return Read::kFailed;
  }
  // With a cap of 10, an 11th byte means the file grew after fstat; the partial content is
  // cleared.
  if (content->size() > cap) {
    content->clear();
    *why = CapText(cap);
    return Read::kFailed;
  }
  return Read::kDone;
}

Read ReadHead(const std::string& path, size_t size, std::string* head, off_t* file_size,
              std::string* why) {
  Fd file;
  struct stat st{};
  if (Read r = OpenForReading(path, &file, &st, why); r != Read::kDone) return r;
  *file_size = st.st_size;
  if (!ReadUpTo(file.get(), size, head)) {
    *why = SystemText(errno);
    return Read::kFailed;
  }
  return Read::kDone;
}

}  // namespace regular_file
