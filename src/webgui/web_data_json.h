#pragma once

#include <string>

#include "webgui/web_data.h"

namespace lumora2 {

// The page's message for one snapshot: {"aid":"rtn_data","data":[snapshot]},
// compact. Each call has its own document, so the server thread needs no lock.
std::string WebDataToJson(const WebData& data);

}  // namespace lumora2
