#pragma once

#include <string>

namespace lumora2 {

// Address printed right after the disclaimer sentence: LUMORA2_DISCLAIMER_URL
// (without its user information), else the disclaimer text shipped with the
// module.
std::string DisclaimerUrl();

}  // namespace lumora2
