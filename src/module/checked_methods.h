#pragma once

// The one registrar of the classes whose objects use a library API object
// (LumApi, LumSim, TargetPosTask, LumMarketMaker), and the one way to define
// a constructor (DefInit). Every method, property and constructor registered
// through a TurnClass runs in its turn (pyglue/step_lock.h): the class is not
// reachable otherwise, so a method cannot be added without its turn, and the
// module lists what each registered in _methods_in_turn, which a test
// compares with the classes' contents.
//
// The int, float, str, bool and date arguments are taken whatever the object
// given, so that a wrong one raises a TypeError naming the argument and the
// type it takes (Checked, pyglue/argument_types.h) instead of pybind11's list
// of signatures. Arguments are checked left to right. The names come from the
// py::arg entries, or from Positional for arguments without keywords.

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/lum_python_api.h"
#include "module/call_errors.h"
#include "pyglue/argument_types.h"
#include "pyglue/never_constructed.h"
#include "pyglue/step_lock.h"

namespace lumora2 {

// Whose turn a call runs in.
enum class Turn {
  kNone,      // a constructor of an object no other thread can reach yet
  kReceiver,  // a method or property: its object's
  kApi,       // a constructor whose first argument is the LumApi it works for: that one's
};

// Names, for errors only, of arguments passed by position only.
struct Positional {
  std::vector<const char*> names;
};

// The LumApi an extension works for (the first argument of its constructor):
// any other object is refused naming the argument. As py::object, help()
// shows it as an object; as LumPythonApi&, as LumApi.
template <class As>
class ApiArgument {
 public:
  As Get(const char* argument) const {
    if (!pybind11::isinstance<LumPythonApi>(source_)) {
      ThrowArgumentType(argument, "LumApi", source_);
    }
    RequireConstructed(source_);
    if constexpr (std::is_same_v<As, pybind11::object>) {
      return source_;
    } else {
      return CastToLumPythonApi(source_);
    }
  }
  void Set(pybind11::handle source) {
    source_ = pybind11::reinterpret_borrow<pybind11::object>(source);
  }

 private:
  pybind11::object source_;
};

namespace checked_methods_detail {

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;
// The types taken whatever the object given and checked in the body; Python
// objects and the like pass as they are.
template <class T>
inline constexpr bool kChecked =
    std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t> ||
    std::is_same_v<T, double> || std::is_same_v<T, bool> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, KeyText> || std::is_same_v<T, FieldList> ||
    std::is_same_v<T, std::chrono::system_clock::time_point> || std::is_same_v<T, DateOrInstant>;

// What pybind11 loads for parameter I of a body: a checked type whatever the
// object given, a constructor's LumApi as any object, the rest as declared.
template <Turn kTurn, std::size_t I, class T>
using ParamOf = std::conditional_t<kTurn == Turn::kApi && I == 0, ApiArgument<T>,
                                   std::conditional_t<kChecked<Bare<T>>, Checked<Bare<T>>, T>>;
// What the body receives, held from the check until the call.
template <class T>
using HeldOf = std::conditional_t<kChecked<Bare<T>>, Bare<T>, T>;

template <class T>
struct NeedsCheck : std::false_type {};
template <class T>
struct NeedsCheck<Checked<T>> : std::true_type {};
template <class T>
struct NeedsCheck<ApiArgument<T>> : std::true_type {};

template <class Held, class Param>
Held Take(Param& param, const char* name) {
  if constexpr (NeedsCheck<Param>::value) {
    return param.Get(name);
  } else {
    return std::forward<Held>(param);
  }
}

// The lock of a receiver's turn. An object that can be given another lock
// (LumSim, at each login) has only its shared handle: kept for the call.
template <class T>
std::shared_ptr<StepLock> LockOf(T& self) {
  if constexpr (std::is_same_v<Bare<T>, pybind11::object>) {
    return LockOf(CastToLumPythonApi(self));
  } else if constexpr (requires { self.step_lock(); }) {
    return std::shared_ptr<StepLock>(std::shared_ptr<StepLock>(), &self.step_lock());
  } else {
    return self.shared_step_lock();
  }
}

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class L, class... Params>
struct Signature<R (L::*)(Params...) const> {
  static constexpr std::size_t kArity = sizeof...(Params);

  // The one wrapper: the arguments checked in order, then the body in the
  // turn of its first argument (the receiver, or the LumApi of a constructor).
  template <Turn kTurn, class F, std::size_t... I>
  static auto Wrap(F body, std::vector<const char*> names, std::index_sequence<I...>) {
    return [body, names](ParamOf<kTurn, I, Params>... params) -> R {
      // A braced list runs its parts in order, so the first wrong argument is named.
      std::tuple<HeldOf<Params>...> values{Take<HeldOf<Params>>(params, names[I])...};
      const auto call = [&]() -> R {
        return body(std::forward<HeldOf<Params>>(std::get<I>(values))...);
      };
      if constexpr (kTurn == Turn::kNone) {
        return call();
      } else {
        const std::shared_ptr<StepLock> lock = LockOf(std::get<0>(values));
        StepTurn turn(*lock);
        return call();
      }
    };
  }
};

// A member or free function as a callable whose first argument is the receiver.
template <class R, class C, class... Args>
auto AsCallable(R (C::*method)(Args...)) {
  return
      [method](C& self, Args... args) -> R { return (self.*method)(std::forward<Args>(args)...); };
}
template <class R, class C, class... Args>
auto AsCallable(R (C::*method)(Args...) const) {
  return [method](const C& self, Args... args) -> R {
    return (self.*method)(std::forward<Args>(args)...);
  };
}
template <class R, class Self, class... Args>
auto AsCallable(R (*function)(Self, Args...)) {
  return [function](Self self, Args... args) -> R {
    return function(std::forward<Self>(self), std::forward<Args>(args)...);
  };
}
template <class F>
auto AsCallable(F callable) {
  return callable;
}

// The argument names of `function` from its py::arg and Positional extras,
// "self" first for a method.
template <class... Extra>
std::vector<const char*> ArgumentNames(const char* function, Turn turn, std::size_t arity,
                                       const Extra&... extra) {
  std::vector<const char*> names;
  if (turn == Turn::kReceiver) names.push_back("self");
  const auto add = [&names](const auto& entry) {
    using Entry = std::decay_t<decltype(entry)>;
    if constexpr (std::is_base_of_v<pybind11::arg, Entry>) names.push_back(entry.name);
    if constexpr (std::is_same_v<Entry, Positional>) {
      names.insert(names.end(), entry.names.begin(), entry.names.end());
    }
  };
  (add(extra), ...);
  if (names.size() != arity) pybind11::pybind11_fail(std::string("argument names of ") + function);
  return names;
}

template <Turn kTurn, class Function, class... Extra>
auto Wrapped(const char* name, Function function, const Extra&... extra) {
  auto body = AsCallable(function);
  using Shape = Signature<decltype(body)>;
  return Shape::template Wrap<kTurn>(body, ArgumentNames(name, kTurn, Shape::kArity, extra...),
                                     std::make_index_sequence<Shape::kArity>{});
}

}  // namespace checked_methods_detail

// The constructor of `cls`: `factory` (a callable returning the new object)
// takes the arguments, checked in order and named from the py::arg entries in
// `extra`. With Turn::kApi its first argument is the LumApi the new object
// works for (LumPythonApi& or py::object), and it runs in that one's turn.
template <Turn kTurn = Turn::kNone, class Class, class Factory, class... Extra>
void DefInit(Class& cls, Factory factory, const Extra&... extra) {
  static_assert(kTurn != Turn::kReceiver, "a new object has no turn of its own yet");
  cls.def(pybind11::init(checked_methods_detail::Wrapped<kTurn>("__init__", factory, extra...)),
          extra...);
}

template <class T, class... Options>
class TurnClass {
 public:
  TurnClass(pybind11::module_& m, const char* name) : cls_(m, name), module_(m) {
    if (!pybind11::hasattr(m, kListName)) m.attr(kListName) = pybind11::dict();
    Record("");
  }

  // A method (member function, or callable whose first argument is the
  // receiver) with its py::arg entries, docstring and other extras.
  template <class Function, class... Extra>
  TurnClass& Def(const char* name, Function function, const Extra&... extra) {
    cls_.def(name, checked_methods_detail::Wrapped<Turn::kReceiver>(name, function, extra...),
             extra...);
    Record(name);
    return *this;
  }

  // A method without arguments whose `before` runs first, outside the turn:
  // it may do only what is safe from any thread, such as telling a wait in
  // another thread's turn to end so that the turn comes at once.
  template <class Before, class Function, class... Extra>
  TurnClass& DefAfter(const char* name, Before before, Function function, const Extra&... extra) {
    auto in_turn = checked_methods_detail::Wrapped<Turn::kReceiver>(name, function, extra...);
    cls_.def(
        name,
        [before, in_turn](T& self) {
          std::invoke(before, self);
          return in_turn(self);
        },
        extra...);
    Record(name);
    return *this;
  }

  template <class Function, class... Extra>
  TurnClass& DefReadonly(const char* name, Function function, const Extra&... extra) {
    cls_.def_property_readonly(
        name, checked_methods_detail::Wrapped<Turn::kReceiver>(name, function), extra...);
    Record(name);
    return *this;
  }

  // The constructor (DefInit above); only one in a turn is listed.
  template <Turn kTurn, class Factory, class... Extra>
  TurnClass& DefInit(Factory factory, const Extra&... extra) {
    lumora2::DefInit<kTurn>(cls_, factory, extra...);
    if (kTurn != Turn::kNone) Record("__init__");
    return *this;
  }

  // For class attributes that are no functions (and aliases of registered
  // ones): never for registering a method.
  pybind11::handle type() const { return cls_; }

 private:
  static constexpr const char* kListName = "_methods_in_turn";

  void Record(const char* name) {
    pybind11::dict lists = module_.attr(kListName);
    pybind11::str key = cls_.attr("__name__");
    if (!lists.contains(key)) lists[key] = pybind11::list();
    if (*name != '\0') pybind11::list(lists[key]).append(name);
  }

  pybind11::class_<T, Options...> cls_;
  pybind11::module_ module_;
};

}  // namespace lumora2

namespace pybind11::detail {

// Positional only names arguments for the checks and the refusals: nothing
// for pybind11.
template <>
struct process_attribute<lumora2::Positional> : process_attribute_default<lumora2::Positional> {
  static void init(const lumora2::Positional& positional, function_record* record) {
    lumora2::NamePositionalArguments(record, positional.names);
  }
};

template <class As>
constexpr auto ApiArgumentName() {
  // The class is registered after those that take it, so pybind11 could
  // name it only by its C++ type.
  if constexpr (std::is_same_v<As, object>) {
    return make_caster<object>::name;
  } else {
    return const_name("lumora2.LumApi");
  }
}

template <class As>
struct type_caster<lumora2::ApiArgument<As>> {
  PYBIND11_TYPE_CASTER(lumora2::ApiArgument<As>, ApiArgumentName<As>());
  bool load(handle src, bool) {
    value.Set(src);
    return true;
  }
  static handle cast(const lumora2::ApiArgument<As>&, return_value_policy, handle) {
    return none().release();  // never returned to Python
  }
};

}  // namespace pybind11::detail
