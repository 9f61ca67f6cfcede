#include "webgui/web_root.h"

#include <string>
#include <system_error>
#include <utility>

#include "base/error.h"
#include "base/module_directory.h"
#include "base/own_folder.h"
#include "corvlib/settings.h"

namespace lumora2 {
namespace {
namespace fs = std::filesystem;

std::string Refusal(const std::string& what, const std::string& problem) {
  return what + " " + problem +
         ", 其他用户可借它替换网页, 请换一个工作目录或设置 LUMORA2_WEB_PATH.";
}

// Checks one entry below the root as OwnEntryProblem does; throws the
// refusal that names it.
void CheckEntry(const fs::path& path, const fs::path& root, const std::string& shown,
                std::vector<std::string>* tightened) {
  std::string changed;
  const std::string problem = OwnEntryProblem(path.string(), &changed);
  const std::string what =
      "网页目录 " + shown + " 中的 " + path.lexically_relative(root).generic_string();
  if (problem == kWritableByAll) {
    throw Error(what + " " + problem + ", 其他用户可借它替换网页, 请确认其内容后执行 chmod o-w " +
                (fs::path(shown) / path.lexically_relative(root)).string() +
                " 再运行, 或设置 LUMORA2_WEB_PATH.");
  }
  if (!problem.empty()) throw Error(Refusal(what, problem));
  if (!changed.empty()) tightened->push_back(std::move(changed));
}

// What a link below the root leads to is served when it lies inside the
// root, hidden or not: every entry on its way there is checked.
void CheckLinkTarget(const fs::path& link, const fs::path& root, const std::string& shown,
                     std::vector<std::string>* tightened) {
  std::error_code ec;
  const fs::path target = fs::canonical(link, ec);
  if (ec) return;  // leads nowhere: not served
  const fs::path inside = target.lexically_relative(root);
  if (inside.empty() || *inside.begin() == "..") return;  // outside the root: not served
  fs::path path = root;
  for (const fs::path& part : inside) {
    path /= part;
    CheckEntry(path, root, shown, tightened);
  }
}

// Every entry below `root` that the page server may serve, folders before
// what they hold, so a folder is private before its entries are looked at.
// Hidden entries are not served and not looked at, unless a link leads there.
void CheckEntriesBelow(const fs::path& root, const std::string& shown,
                       std::vector<std::string>* tightened) {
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
    CheckEntry(path, root, shown, tightened);
    if (it->is_symlink(ec)) CheckLinkTarget(path, root, shown, tightened);
    ec.clear();
  }
}

}  // namespace

fs::path WebRoot(std::vector<std::string>* tightened) {
  const std::string set = corvlib::settings::Get(corvlib::settings::kWebPath);
  if (!set.empty()) return set;
  std::error_code ec;
  if (fs::is_directory("./web", ec)) {
    // The working folder may be shared: a page another user put there would
    // run its scripts at the page's origin, with the account's WebSocket.
    const std::string shown = fs::absolute("web", ec).string();
    std::string changed;
    if (const std::string problem = OwnFolderProblem(shown, &changed); !problem.empty()) {
      throw Error(Refusal("网页目录 " + shown, problem));
    }
    if (!changed.empty()) tightened->push_back(std::move(changed));
    // Served from the folder checked, not from whatever "./web" names later.
    const fs::path checked = fs::canonical("./web", ec);
    const fs::path root = ec ? fs::path("./web") : checked;
    CheckEntriesBelow(root, shown, tightened);
    return root;
  }
  const fs::path dir = ModuleDirectory();
  return dir.empty() ? fs::path("./web") : dir / "lumora2" / "web";
}

}  // namespace lumora2
