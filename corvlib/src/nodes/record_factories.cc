#include "corvlib/record_factories.h"

namespace corvlib {

// make_shared value-initialises, which runs each type's default constructor
// and with it every default member value.
std::shared_ptr<future::Order> MakeFutureOrder() { return std::make_shared<future::Order>(); }

std::shared_ptr<security::Order> MakeSecurityOrder() { return std::make_shared<security::Order>(); }

std::shared_ptr<future::Position> MakeFuturePosition() {
  return std::make_shared<future::Position>();
}

std::shared_ptr<security::Position> MakeSecurityPosition() {
  return std::make_shared<security::Position>();
}

}  // namespace corvlib
