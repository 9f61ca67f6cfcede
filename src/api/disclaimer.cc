#include "api/disclaimer.h"

#include <filesystem>

#include "base/masked_url.h"
#include "base/module_directory.h"
#include "corvlib/settings.h"

namespace lumora2 {

std::string DisclaimerUrl() {
  // A set address may carry user information, which is never shown.
  const std::string set = corvlib::settings::Get(corvlib::settings::kDisclaimerUrl);
  if (!set.empty()) return MaskedUrl(set);
  const std::filesystem::path dir = ModuleDirectory();
  const std::string shipped = dir.empty() ? std::string("lumora2_disclaimer.md")
                                          : "file://" + (dir / "lumora2_disclaimer.md").string();
  return shipped;
}

}  // namespace lumora2
