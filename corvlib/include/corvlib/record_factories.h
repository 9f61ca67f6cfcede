#pragma once

#include <memory>

#include "corvlib/future_records.h"
#include "corvlib/security_records.h"

// Fresh records in one shared allocation each, holding the types' defaults.
namespace corvlib {

std::shared_ptr<future::Order> MakeFutureOrder();
std::shared_ptr<security::Order> MakeSecurityOrder();
std::shared_ptr<future::Position> MakeFuturePosition();
std::shared_ptr<security::Position> MakeSecurityPosition();

// Shared handles on copies: every field copied, texts by value, handles shared.
template <class R>
std::shared_ptr<R> MakeCopy(const R& r) {
  return std::make_shared<R>(r);
}

}  // namespace corvlib
