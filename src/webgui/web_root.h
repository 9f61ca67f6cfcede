#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumora2 {

// The folder the page is served from: LUMORA2_WEB_PATH, else "./web", else
// (when "./web" does not exist) the page installed with the module. "./web"
// (also when LUMORA2_WEB_PATH names it), every folder and file below it that
// is served and everything a served link leads to there must be the user's
// own (base/own_folder.h), and the folder chosen must be one: else throws
// Error with the text for the user (names escaped as notices are). What
// was made private on the way, also before a refusal, is added to
// `tightened` ("<path> 的权限已由 0777 改为 0700").
std::filesystem::path WebRoot(std::vector<std::string>* tightened);

}  // namespace lumora2
