#include "webgui/web_root.h"

#include <string>
#include <system_error>
#include <utility>

#include "base/error.h"
#include "base/escaped_controls.h"
#include "base/module_directory.h"
#include "base/own_folder.h"
#include "corvlib/settings.h"

namespace lumora2 {
namespace {
namespace fs = std::filesystem;

// The setting is a mend only when it names another folder: naming this one
// changes nothing, it is checked all the same.
constexpr const char* kOtherFolder = "或把 LUMORA2_WEB_PATH 设为您自己的另一个文件夹.";

std::string Refusal(const std::string& what, const std::string& problem) {
  return what + " " + problem + ", 其他用户可借它替换网页, 请换一个工作目录" + kOtherFolder;
}

// The path without its "." parts, which name nothing ("a/./b" is "a/b");
// ".." is kept: after a link it is not the folder before it.
fs::path WithoutDots(const fs::path& path) {
  fs::path kept;
  for (const fs::path& part : path) {
    if (part != ".") kept /= part;
  }
  return kept;
}

// Checks one entry below the root as OwnEntryProblem does; throws the
// refusal that names it.
void CheckEntry(const fs::path& path, const fs::path& root, const std::string& shown,
                std::vector<std::string>* tightened) {
  std::string changed;
  const std::string problem = OwnEntryProblem(path.string(), &changed);
  const std::string what = "网页目录 " + EscapedControls(shown) + " 中的 " +
                           EscapedControls(path.lexically_relative(root).generic_string());
  if (problem == kWritableByAll) {
    throw Error(what + " " + problem + ", 其他用户可借它替换网页, 请确认其内容后执行 chmod o-w " +
                EscapedControls((fs::path(shown) / path.lexically_relative(root)).string()) +
                " 再运行, " + kOtherFolder);
  }
  if (!problem.empty()) throw Error(Refusal(what, problem));
  if (!changed.empty()) tightened->push_back(EscapedControls(changed));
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

// The folder the page is served from, when it is one.
fs::path Folder(const fs::path& root) {
  std::error_code ec;
  if (fs::is_directory(root, ec)) return root;
  const bool there = fs::exists(root, ec);
  throw Error("网页目录 " + EscapedControls(WithoutDots(fs::absolute(root, ec)).string()) +
              (there ? " 不是目录" : " 不存在") + ", 请把 LUMORA2_WEB_PATH 设为存放网页的文件夹.");
}

}  // namespace

fs::path WebRoot(std::vector<std::string>* tightened) {
  const std::string set = corvlib::settings::Get(corvlib::settings::kWebPath);
  std::error_code ec;
  const bool web = fs::is_directory("./web", ec);
  // The working folder's ./web is checked however it is named: the setting
  // may name it too (then the folder as the setting names it is checked).
  if (!set.empty() && !(web && fs::equivalent(set, "./web", ec))) return Folder(set);
  if (!web) {
    const fs::path dir = ModuleDirectory();
    return Folder(dir.empty() ? fs::path("./web") : dir / "lumora2" / "web");
  }
  const std::string named = set.empty() ? "web" : set;
  // The working folder may be shared: a page another user put there would
  // run its scripts at the page's origin, with the account's WebSocket.
  const std::string shown = WithoutDots(fs::absolute(named, ec)).string();
  std::string changed;
  if (const std::string problem = OwnFolderProblem(shown, &changed); !problem.empty()) {
    throw Error(Refusal("网页目录 " + EscapedControls(shown), problem));
  }
  if (!changed.empty()) tightened->push_back(EscapedControls(changed));
  // Served from the folder checked, not from whatever the name leads to later.
  const fs::path checked = fs::canonical(named, ec);
  const fs::path root = ec ? fs::path(named) : checked;
  CheckEntriesBelow(root, shown, tightened);
  return root;
}

}  // namespace lumora2
