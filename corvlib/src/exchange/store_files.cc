#include "exchange/store_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/regular_file.h"
#include "corvlib/settings.h"

namespace corvlib::exchange {

namespace {

// Whether what is at `path` (the link itself, if one) is another user's.
bool Theirs(const std::string& path) {
  struct stat seen{};
  return ::lstat(path.c_str(), &seen) == 0 && seen.st_uid != ::geteuid();
}

}  // namespace

std::string StoreFileProblem(const std::string& file) {
  if (std::string why = regular_file::CheckRegularOrMissing(file); !why.empty()) return why;
  return Theirs(file) ? "不属于当前用户" : "";
}

std::string StoreFolderProblem(const std::string& store) {
  const std::filesystem::path folder = std::filesystem::path(store).parent_path();
  for (const std::filesystem::path& f : {folder, std::filesystem::path(settings::DataRoot())}) {
    if (Theirs(f.string())) return "文件夹 " + f.string() + " 不属于当前用户";
  }
  // It hides the store: named, not the files below it.
  return regular_file::BlockedFolder(store);
}

}  // namespace corvlib::exchange
