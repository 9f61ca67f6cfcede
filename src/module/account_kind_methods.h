#pragma once

// The six LumApi names whose method depends on the object's account kind
// (get_account, get_order, get_trade, get_position, insert_order,
// cancel_order): each object answers with the stock method on a stock
// account and the futures one otherwise, whatever other LumApi objects the
// process holds. The class itself shows the futures method.

#include <pybind11/pybind11.h>

namespace lumora2 {

// Replaces each of the six names of the LumApi class by a descriptor that
// picks the registered futures or stock (_get_stock_order, ...) method for
// the object it is read from.
void AnswerByAccountKind(pybind11::handle lum_api_class);

}  // namespace lumora2
