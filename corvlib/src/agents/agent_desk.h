#pragma once

#include <memory>

#include "engine/engine_extension.h"

namespace corvlib::extension {

// Answers the agents' own commands inside the update step.
std::unique_ptr<Extension> MakeAgentDesk(EngineContext& context);

}  // namespace corvlib::extension
