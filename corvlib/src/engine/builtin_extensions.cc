#include "agents/agent_desk.h"
#include "engine/engine_extension.h"
#include "exchange/sim_exchange.h"

namespace corvlib {

// Account-side extensions built into every API object, in registration order.
std::vector<ExtensionFactory> BuiltinExtensions() {
  std::vector<ExtensionFactory> factories;
  factories.push_back(exchange::MakeSimExchange);
  factories.push_back(extension::MakeAgentDesk);
  return factories;
}

}  // namespace corvlib
