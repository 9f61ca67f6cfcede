/*
 * Decides whether a folder, or an entry in one, may be used: it must belong to the effective user,
 * and one that group or others may write is made private through atomic_file::TightenOwnMode, a
 * problem text coming back only when that fails.
 */
#include "base/own_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/atomic_file.h"

namespace lumora2 {
namespace {

// An entry of ours that others may write is made private; the problem when
// it cannot be.
std::string TightenedOrProblem(const std::string& path, mode_t mode, std::string* changed) {
  if ((mode & (S_IWGRP | S_IWOTH)) == 0) return "";
  *changed = atomic_file::TightenOwnMode(path);  // never through a link
  return changed->empty() ? "其他用户可写" : "";
}

}  // namespace

std::string OwnFolderProblem(const std::string& folder, std::string* changed) {
  struct stat link{};
  struct stat seen{};
  // Both the link and what it leads to must be ours, so neither another user's link nor a link of
  // ours to another user's folder passes.
  if (::lstat(folder.c_str(), &link) != 0 || ::stat(folder.c_str(), &seen) != 0) {
    return std::strerror(errno);
  }
  if (!S_ISDIR(seen.st_mode)) return "不是目录";
  if (link.st_uid != ::geteuid() || seen.st_uid != ::geteuid()) return "不属于当前用户";
  return TightenedOrProblem(folder, seen.st_mode, changed);
}

std::string OwnEntryProblem(const std::string& path, std::string* changed) {
  struct stat seen{};
  if (::lstat(path.c_str(), &seen) != 0) return std::strerror(errno);
  if (seen.st_uid != ::geteuid()) return "不属于当前用户";
  if (!(S_ISDIR(seen.st_mode) || S_ISREG(seen.st_mode))) return "";
  if (S_ISREG(seen.st_mode) && (seen.st_mode & S_IWOTH) != 0) return kWritableByAll;
  return TightenedOrProblem(path, seen.st_mode, changed);
}

}  // namespace lumora2
