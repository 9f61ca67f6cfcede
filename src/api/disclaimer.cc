#include "api/disclaimer.h"

#include <dlfcn.h>

#include <filesystem>

#include "corvlib/settings.h"

namespace lumora2 {

namespace {

// The folder the extension module was loaded from: the disclaimer file is
// installed beside it.
std::filesystem::path ModuleDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ModuleDirectory), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  return std::filesystem::absolute(info.dli_fname).parent_path();
}

}  // namespace

std::string DisclaimerUrl() {
  const std::filesystem::path dir = ModuleDirectory();
  const std::string shipped =
      dir.empty() ? std::string("lumora2_disclaimer.md")
                  : "file://" + (dir / "lumora2_disclaimer.md").string();
  return corvlib::settings::Get("LUMORA2_DISCLAIMER_URL", shipped);
}

}  // namespace lumora2
