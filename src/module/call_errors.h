#pragma once

// A call whose arguments fit no signature (a wrong count, an unknown
// keyword, a type no overload takes) gets a short TypeError naming the
// method, what was given and its signatures, instead of pybind11's dump.

#include <pybind11/pybind11.h>

#include <vector>

namespace lumora2 {

// For every function of the module's classes (methods, constructors,
// property getters): run once, after the classes are registered. A method or
// property of an object whose constructor never ran raises a TypeError
// naming its class.
void ShortenRefusedCalls(pybind11::module_& m);

// The names of the arguments of `record` that have no keyword (after the
// receiver), for the refusals above; help() still calls them argN.
void NamePositionalArguments(const pybind11::detail::function_record* record,
                             const std::vector<const char*>& names);

// Forgets every name given above: a failed import drops the functions they
// name, and new ones may take their addresses.
void ForgetPositionalNames();

// The same for the method `method` of the class `cls`, registered by
// pybind11's own helpers (the standard members of a bound map).
void NameArgumentsOf(pybind11::handle cls, const char* method,
                     const std::vector<const char*>& names);

}  // namespace lumora2
