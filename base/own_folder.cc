#include "base/own_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/atomic_file.h"

namespace lumora2 {

std::string OwnFolderProblem(const std::string& folder, std::string* changed) {
  struct stat link{};
  struct stat seen{};
  if (::lstat(folder.c_str(), &link) != 0 || ::stat(folder.c_str(), &seen) != 0) {
    return std::strerror(errno);
  }
  if (!S_ISDIR(seen.st_mode)) return "不是目录";
  if (link.st_uid != ::geteuid() || seen.st_uid != ::geteuid()) return "不属于当前用户";
  if ((seen.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *changed = atomic_file::TightenOwnMode(folder);  // never through a link
    if (changed->empty()) return "其他用户可写";
  }
  return "";
}

std::string OwnEntryProblem(const std::string& path, std::string* changed) {
  struct stat seen{};
  if (::lstat(path.c_str(), &seen) != 0) return std::strerror(errno);
  if (seen.st_uid != ::geteuid()) return "不属于当前用户";
  if (!(S_ISDIR(seen.st_mode) || S_ISREG(seen.st_mode))) return "";
  if ((seen.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *changed = atomic_file::TightenOwnMode(path);  // never through a link
    if (changed->empty()) return "其他用户可写";
  }
  return "";
}

}  // namespace lumora2
