/*
 * dladdr on this function's own address names the loaded file holding it; the result is that
 * file's absolute parent folder.
 */
#include "base/module_directory.h"

#include <dlfcn.h>

namespace lumora2 {

std::filesystem::path ModuleDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ModuleDirectory), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  return std::filesystem::absolute(info.dli_fname).parent_path();
}

}  // namespace lumora2
