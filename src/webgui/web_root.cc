#include "webgui/web_root.h"

#include <string>
#include <system_error>

#include "base/error.h"
#include "base/module_directory.h"
#include "base/own_folder.h"
#include "corvlib/settings.h"
#include "pyglue/global_log.h"

namespace lumora2 {
namespace {
namespace fs = std::filesystem;

std::string Refusal(const std::string& what, const std::string& problem) {
  return what + " " + problem +
         ", 其他用户可借它替换网页, 请换一个工作目录或设置 LUMORA2_WEB_PATH.";
}

// Every entry below `root` that the page server may serve, folders before
// what they hold, so a folder is private before its entries are looked at.
// Hidden entries are never served and not looked at.
void CheckEntriesBelow(const fs::path& root, const std::string& shown) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (!name.empty() && name[0] == '.') {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      ec.clear();
      continue;
    }
    std::string changed;
    if (const std::string problem = OwnEntryProblem(path.string(), &changed); !problem.empty()) {
      throw Error(
          Refusal("网页目录 " + shown + " 中的 " + path.lexically_relative(root).generic_string(),
                  problem));
    }
    if (!changed.empty()) LogInfo("收紧权限: " + changed);
  }
}

}  // namespace

fs::path WebRoot() {
  const std::string set = corvlib::settings::Get(corvlib::settings::kWebPath);
  if (!set.empty()) return set;
  std::error_code ec;
  if (fs::is_directory("./web", ec)) {
    // The working folder may be shared: a page another user put there would
    // run its scripts at the page's origin, with the account's WebSocket.
    const std::string shown = fs::absolute("web", ec).string();
    std::string changed;
    if (const std::string problem = OwnFolderProblem("./web", &changed); !problem.empty()) {
      throw Error(Refusal("网页目录 " + shown, problem));
    }
    if (!changed.empty()) LogInfo("收紧权限: " + changed);
    // Served from the folder checked, not from whatever "./web" names later.
    const fs::path checked = fs::canonical("./web", ec);
    const fs::path root = ec ? fs::path("./web") : checked;
    CheckEntriesBelow(root, shown);
    return root;
  }
  const fs::path dir = ModuleDirectory();
  return dir.empty() ? fs::path("./web") : dir / "lumora2" / "web";
}

}  // namespace lumora2
