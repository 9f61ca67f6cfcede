#pragma once

#include <filesystem>

namespace lumora2 {

// The folder of the shared object this code was loaded from (the extension
// module's folder, where its data files are installed); empty when unknown.
std::filesystem::path ModuleDirectory();

}  // namespace lumora2
