#pragma once

// The one registrar of the classes whose objects use a library API object
// (LumApi, LumSim, TargetPosTask, LumMarketMaker). Every method, property and
// constructor registered through a TurnClass runs in its object's turn
// (pyglue/step_lock.h): the class is not reachable otherwise, so a method
// cannot be added without its turn, and the module lists what each registered
// in _methods_in_turn, which a test compares with the classes' contents.
//
// The int, float, str and bool arguments are taken whatever the object given,
// so that a wrong type raises a TypeError naming the argument and the type it
// takes (Checked, pyglue/argument_types.h) instead of pybind11's list of
// signatures. Arguments are checked left to right. The names come from the
// py::arg entries, or from Positional for arguments without keywords.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/lum_python_api.h"
#include "pyglue/argument_types.h"
#include "pyglue/step_lock.h"

namespace lumora2 {

// Names, for errors only, of arguments passed by position only.
struct Positional {
  std::vector<const char*> names;
};

// The LumApi an extension works for (the first argument of its constructor):
// any other object is refused naming the argument. As py::object, help()
// shows it as an object; as LumPythonApi&, by the class.
template <class As>
class ApiArgument {
 public:
  As Get(const char* argument) const {
    if (!pybind11::isinstance<LumPythonApi>(source_)) {
      ThrowArgumentType(argument, "LumApi", source_);
    }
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
    std::is_same_v<T, KeyText> || std::is_same_v<T, FieldList>;
template <class T>
using ParamOf = std::conditional_t<kChecked<Bare<T>>, Checked<Bare<T>>, Bare<T>>;
// What the body receives, held from the check until the call.
template <class T>
using HeldOf = Bare<T>;

template <class T>
struct IsChecked : std::false_type {};
template <class T>
struct IsChecked<Checked<T>> : std::true_type {};

template <class T>
decltype(auto) Unwrap(T& value, const char* name) {
  if constexpr (IsChecked<T>::value) {
    return value.Get(name);
  } else {
    return std::move(value);
  }
}

template <class Extra>
void AddNames(std::vector<const char*>& names, const Extra& extra) {
  if constexpr (std::is_base_of_v<pybind11::arg, Extra>) names.push_back(extra.name);
  if constexpr (std::is_same_v<Extra, Positional>) {
    names.insert(names.end(), extra.names.begin(), extra.names.end());
  }
}

// pybind11 gets every extra but Positional.
inline auto Forwardable() { return std::tuple<>(); }
template <class First, class... Rest>
auto Forwardable(const First& first, const Rest&... rest) {
  if constexpr (std::is_same_v<First, Positional>) {
    return Forwardable(rest...);
  } else {
    return std::tuple_cat(std::tuple<const First&>(first), Forwardable(rest...));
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
struct Callable : Callable<decltype(&F::operator())> {};
template <class R, class L, class Self, class... Args>
struct Callable<R (L::*)(Self, Args...) const> {
  static constexpr std::size_t kArity = sizeof...(Args);
  template <class F, std::size_t... I>
  static auto Wrap(F body, std::vector<const char*> names, std::index_sequence<I...>) {
    return [body, names](Self self, ParamOf<Args>... args) -> R {
      // A braced list runs its parts in order, so the first wrong argument is named.
      std::tuple<HeldOf<Args>...> values{Unwrap(args, names[I])...};
      const std::shared_ptr<StepLock> lock = LockOf(self);
      StepTurn turn(*lock);
      return body(self, std::forward<HeldOf<Args>>(std::get<I>(values))...);
    };
  }
  // A constructor: the first argument is the API object, checked as the
  // others, and the turn is that API object's.
  template <class F, std::size_t... I>
  static auto WrapInit(F factory, std::vector<const char*> names, std::index_sequence<I...>) {
    return [factory, names](ApiArgument<Self> api, ParamOf<Args>... args) -> R {
      std::tuple<Self, HeldOf<Args>...> values{api.Get(names[0]), Unwrap(args, names[I + 1])...};
      const std::shared_ptr<StepLock> lock = LockOf(std::get<0>(values));
      StepTurn turn(*lock);
      return factory(std::get<0>(values), std::forward<HeldOf<Args>>(std::get<I + 1>(values))...);
    };
  }
};

// A member function as a callable whose first argument is the receiver.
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

inline std::vector<const char*> NamesOf(const char* function, std::size_t arity,
                                        const std::vector<const char*>& names) {
  if (names.size() != arity) pybind11::pybind11_fail(std::string("argument names of ") + function);
  return names;
}

// A constructor that needs no turn (its object is new, and uses no API
// object): the factory's arguments checked in order.
template <class F>
struct Factory : Factory<decltype(&F::operator())> {};
template <class R, class L, class... Args>
struct Factory<R (L::*)(Args...) const> {
  static constexpr std::size_t kArity = sizeof...(Args);
  template <class F, std::size_t... I>
  static auto Wrap(F factory, std::vector<const char*> names, std::index_sequence<I...>) {
    return [factory, names](ParamOf<Args>... args) -> R {
      std::tuple<HeldOf<Args>...> values{Unwrap(args, names[I])...};
      return factory(std::forward<HeldOf<Args>>(std::get<I>(values))...);
    };
  }
};

template <class Function, class... Extra>
auto Wrapped(const char* name, Function function, const Extra&... extra) {
  auto body = AsCallable(function);
  using Shape = Callable<decltype(body)>;
  std::vector<const char*> names;
  (AddNames(names, extra), ...);
  return Shape::Wrap(body, NamesOf(name, Shape::kArity, names),
                     std::make_index_sequence<Shape::kArity>{});
}

template <class F, class... Extra>
auto WrappedInit(F factory, const Extra&... extra) {
  auto body = AsCallable(factory);
  using Shape = Callable<decltype(body)>;
  std::vector<const char*> names;
  (AddNames(names, extra), ...);
  return Shape::WrapInit(body, NamesOf("__init__", Shape::kArity + 1, names),
                         std::make_index_sequence<Shape::kArity>{});
}

}  // namespace checked_methods_detail

// py::init of `factory` (a callable returning the new object), whose
// arguments are checked in order and named from the py::arg entries in `extra`.
template <class F, class... Extra>
auto CheckedInit(F factory, const Extra&... extra) {
  namespace detail = checked_methods_detail;
  using Shape = detail::Factory<F>;
  std::vector<const char*> names;
  (detail::AddNames(names, extra), ...);
  return pybind11::init(Shape::Wrap(factory, detail::NamesOf("__init__", Shape::kArity, names),
                                    std::make_index_sequence<Shape::kArity>{}));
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
    auto wrapped = checked_methods_detail::Wrapped(name, function, extra...);
    std::apply([&](const auto&... forwarded) { cls_.def(name, std::move(wrapped), forwarded...); },
               checked_methods_detail::Forwardable(extra...));
    Record(name);
    return *this;
  }

  template <class Function, class... Extra>
  TurnClass& DefReadonly(const char* name, Function function, const Extra&... extra) {
    auto wrapped = checked_methods_detail::Wrapped(name, function);
    cls_.def_property_readonly(name, std::move(wrapped), extra...);
    Record(name);
    return *this;
  }

  // A constructor whose first argument is the LumApi the new object works for
  // (LumPythonApi& or py::object): it runs in that API object's turn.
  template <class Factory, class... Extra>
  TurnClass& DefInit(Factory factory, const Extra&... extra) {
    auto wrapped = checked_methods_detail::WrappedInit(factory, extra...);
    std::apply(
        [&](const auto&... forwarded) {
          cls_.def(pybind11::init(std::move(wrapped)), forwarded...);
        },
        checked_methods_detail::Forwardable(extra...));
    Record("__init__");
    return *this;
  }

  // The constructor of a new object no other thread can reach yet: no turn.
  template <class Init, class... Extra>
  TurnClass& DefNew(Init init, const Extra&... extra) {
    cls_.def(std::move(init), extra...);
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

template <class As>
struct type_caster<lumora2::ApiArgument<As>> {
  using Shown = std::conditional_t<std::is_same_v<As, object>, make_caster<object>,
                                   make_caster<lumora2::LumPythonApi>>;
  PYBIND11_TYPE_CASTER(lumora2::ApiArgument<As>, Shown::name);
  bool load(handle src, bool) {
    value.Set(src);
    return true;
  }
  static handle cast(const lumora2::ApiArgument<As>&, return_value_policy, handle) {
    return none().release();  // never returned to Python
  }
};

}  // namespace pybind11::detail
