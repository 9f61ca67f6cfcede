/*
 * Turns a failed SQLite call into a reason a user can read, by looking at the database file and
 * its -wal and -shm companions directly with system calls. WriteFailureCause first drops result
 * codes that do not come from file I/O. It then checks the file-size limit, then a read-only file
 * or folder, then a full disk, and returns the first that holds. A file that does not exist is
 * never reported, since SQLite may still make it.
 */
#include "exchange/store_write_failure.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace corvlib::exchange {

// access() answers for the mode bits, a read-only mount and the immutable flag
// alike (root included).
std::string ReadOnlyFile(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    // ENOENT is skipped: a -wal or -shm not made yet is no obstacle.
    if (::access(file.c_str(), W_OK) != 0 && errno != ENOENT) return "文件 " + file + " 只读";
  }
  return {};
}

std::string UnreadableFile(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    struct stat seen{};
    // AT_EACCESS checks with the effective ids, as open() would; a file whose stat fails is passed
    // over rather than reported without a mode.
    if (::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) == 0 || errno == ENOENT ||
        ::stat(file.c_str(), &seen) != 0) {
      continue;
    }
    char mode[8];
    // Permission bits plus setuid, setgid and sticky, as four octal digits, e.g. "0200" for a
    // write-only file; eight bytes hold them and the NUL.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(seen.st_mode & 07777));
    return "文件 " + file + " 没有读取权限 (权限 " + mode + "), 请执行 chmod 600 " + file +
           " 后再试";
  }
  return {};
}

std::string ReadOnlyPlace(const std::vector<std::string>& files) {
  if (std::string file = ReadOnlyFile(files); !file.empty()) return file;
  if (files.empty()) return {};
  // The companions lie beside the database, so the first file's folder stands for all; W_OK|X_OK
  // is what making a file in it needs.
  std::string folder = std::filesystem::path(files.front()).parent_path().string();
  // A bare file name has an empty parent, meaning the current folder.
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK | X_OK) != 0 && errno != ENOENT) {
    return "文件夹 " + folder + " 只读";
  }
  return {};
}

std::vector<std::string> DatabaseFiles(const std::string& path) {
  return {path, path + "-wal", path + "-shm"};
}

namespace {

// A write the process's file-size limit stopped: SQLite's errno of it may be
// lost to a later call, so a file within a write of the limit tells it too.
bool AtSizeLimit(int system_errno, const std::vector<std::string>& files) {
  if (system_errno == EFBIG) return true;
  struct rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  constexpr off_t kLargestWrite = 1 << 17;  // a log frame of SQLite's largest page
  for (const std::string& file : files) {
    struct stat st{};
    if (::stat(file.c_str(), &st) == 0 &&
        static_cast<uintmax_t>(st.st_size) + kLargestWrite > limit.rlim_cur) {
      return true;
    }
  }
  return false;
}

bool DiskFull(int code, int system_errno, const std::string& folder) {
  if (code == SQLITE_FULL || system_errno == ENOSPC || system_errno == EDQUOT) return true;
  struct statvfs fs{};
  // f_bavail counts blocks free to unprivileged users, so zero means full for this process even if
  // a root reserve remains.
  return ::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

}  // namespace

std::string WriteFailureCause(int code, int system_errno, const std::string& path) {
  const bool io = code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN ||
                  code == SQLITE_READONLY || code == SQLITE_PERM;
  if (!io) return {};
  const std::vector<std::string> files = DatabaseFiles(path);
  // Checked before the read-only test, since a file stopped by the size limit may still pass
  // access().
  if (AtSizeLimit(system_errno, files)) return "已达到文件大小上限";
  if (std::string place = ReadOnlyPlace(files); !place.empty()) return place;
  if (DiskFull(code, system_errno, std::filesystem::path(path).parent_path().string())) {
    return "磁盘已满";
  }
  return {};
}

}  // namespace corvlib::exchange
