#include "api/disclaimer.h"

#include <filesystem>

#include "base/module_directory.h"
#include "corvlib/settings.h"

namespace lumora2 {

std::string DisclaimerUrl() {
  const std::filesystem::path dir = ModuleDirectory();
  const std::string shipped = dir.empty() ? std::string("lumora2_disclaimer.md")
                                          : "file://" + (dir / "lumora2_disclaimer.md").string();
  return corvlib::settings::Get(corvlib::settings::kDisclaimerUrl, shipped);
}

}  // namespace lumora2
