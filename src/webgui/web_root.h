#pragma once

#include <filesystem>

namespace lumora2 {

// The folder the page is served from: LUMORA2_WEB_PATH, else "./web", else
// (when "./web" does not exist) the page installed with the module. "./web"
// and every folder and file below it that is served must be the user's own
// (base/own_folder.h): else throws Error with the text for the user.
std::filesystem::path WebRoot();

}  // namespace lumora2
