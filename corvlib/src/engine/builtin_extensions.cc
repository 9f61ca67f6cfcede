#include "corvlib/engine_extension.h"

namespace corvlib {

// Account-side extensions built into every API object, in registration order.
std::vector<ExtensionFactory> BuiltinExtensions() {
  std::vector<ExtensionFactory> factories;
  return factories;
}

}  // namespace corvlib
