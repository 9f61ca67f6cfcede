// pybind11 builds one PyMethodDef per Python function, whose entry is its
// dispatcher; the entry is swapped for one that calls the dispatcher and
// rewrites only its "incompatible arguments" refusal. Successful calls pay
// one indirect call and a look at the receiver.
#include "module/call_errors.h"

#include <Python.h>
#include <pybind11/pybind11.h>

// The function records of pybind11 3 as Python objects: the swap reads them.
#if PYBIND11_VERSION_MAJOR < 3
#error "lumora2 needs pybind11 3.0 or later (pip install 'pybind11>=3.0')"
#endif

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/symbol_texts.h"
#include "pyglue/argument_types.h"
#include "pyglue/exit_gate.h"
#include "pyglue/never_constructed.h"
#include "pyglue/shown_value.h"
#include "pyglue/stop_request.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

using Dispatcher = PyObject* (*)(PyObject*, PyObject* const*, std::size_t, PyObject*);
Dispatcher g_pybind11_dispatcher = nullptr;

// The signature as help() shows it.
std::string SignatureOf(const py::detail::function_record& record) {
  const std::string signature = record.signature;
  if (!record.is_constructor) return record.name + signature;
  // "(self: lumora2.LumSim, a: float) -> None" -> "LumSim(a: float)"
  const std::string owner = py::str(record.scope.attr("__name__"));
  std::size_t begin = signature.find(", ");
  begin = begin == std::string::npos ? signature.find(')') : begin + 2;
  const std::size_t end = signature.rfind(')');
  return owner + "(" + signature.substr(begin, end - begin) + ")";
}

// What a method is called on: an object of its class, one of another class
// (LumApi.get_quote(5, s)), or one of its class whose constructor never ran.
// The receiver of the serial methods is untyped: their body refuses it.
enum class Receiver { kFine, kWrong, kUnbuilt };

Receiver ReceiverOf(const py::detail::function_record& first, PyObject* const* args,
                    std::size_t count) {
  if (!first.is_method || first.is_constructor || count == 0) return Receiver::kFine;
  if (!PyType_Check(first.scope.ptr())) return Receiver::kFine;
  if (PyObject_TypeCheck(args[0], reinterpret_cast<PyTypeObject*>(first.scope.ptr()))) {
    // An object of a pybind11 class.
    return NeverConstructed(reinterpret_cast<py::detail::instance*>(args[0])) ? Receiver::kUnbuilt
                                                                              : Receiver::kFine;
  }
  static constexpr char kUntyped[] = "(self: object";
  return std::strncmp(first.signature, kUntyped, sizeof kUntyped - 1) != 0 ? Receiver::kWrong
                                                                           : Receiver::kFine;
}

// The type an overload's signature gives the argument `name` ("str",
// "object", ...), or nothing when it has no argument of that name.
std::optional<std::string> TypeIn(const std::string& signature, const std::string& name) {
  const std::string named = name + ": ";
  for (std::size_t at = signature.find(named); at != std::string::npos;
       at = signature.find(named, at + 1)) {
    const char before = at == 0 ? '(' : signature[at - 1];
    if (before != '(' && before != ' ') continue;
    // Up to the next "," or ")" or " =" outside brackets.
    const std::size_t begin = at + named.size();
    int depth = 0;
    std::size_t end = begin;
    for (; end < signature.size(); ++end) {
      const char c = signature[end];
      if (c == '[' || c == '(') ++depth;
      if (depth == 0 && (c == ',' || c == ')' || c == ' ')) break;
      if (c == ']' || c == ')') --depth;
    }
    return signature.substr(begin, end - begin);
  }
  return std::nullopt;
}

// Whether an overload takes the argument `name` as a str.
bool TakesText(const py::detail::function_record& first, const std::string& name) {
  for (const py::detail::function_record* record = &first; record != nullptr;
       record = record->next) {
    if (TypeIn(record->signature, name) == "str") return true;
  }
  return false;
}

// Whether an overload may read bytes given as `name` as a text: one taking a
// str (pybind11 takes bytes there), or any object, whose body reads it; or
// none naming it, so the refusal of the call would not say why. An argument
// every overload takes as a number or a class refuses bytes by its type.
bool MayReadBytes(const py::detail::function_record& first, const std::string& name) {
  bool named = false;
  for (const py::detail::function_record* record = &first; record != nullptr;
       record = record->next) {
    const std::optional<std::string> type = TypeIn(record->signature, name);
    if (!type) continue;
    if (*type == "str" || *type == "object") return true;
    named = true;
  }
  return !named;
}

// Never freed: the function records live as long.
std::unordered_map<const py::detail::function_record*, std::vector<const char*>>&
PositionalNames() {
  static auto* names =
      new std::unordered_map<const py::detail::function_record*, std::vector<const char*>>;
  return *names;
}

// The name of argument `i` of a call in the signature: its keyword, or argN
// for one without a name.
std::string SignatureName(const py::detail::function_record& first, std::size_t i) {
  const std::size_t self = first.is_method ? 1 : 0;
  if (i < first.args.size() && first.args[i].name != nullptr) return first.args[i].name;
  return "arg" + std::to_string(i - self);
}

// The name of argument `i` of a call as a refusal shows it: its keyword, the
// name its method gave it, or what help() calls it.
std::string ArgumentName(const py::detail::function_record& first, std::size_t i) {
  const std::size_t self = first.is_method ? 1 : 0;
  if (i < first.args.size() && first.args[i].name != nullptr) return first.args[i].name;
  if (const auto named = PositionalNames().find(&first); named != PositionalNames().end()) {
    if (i >= self && i - self < named->second.size()) return named->second[i - self];
  }
  return SignatureName(first, i);
}

// Refused before pybind11 sees them: a keyword name UTF-8 cannot encode
// (pybind11 would abort on it), an object of the module never constructed
// (pybind11 would fail to load it with its own text), and a text UTF-8
// cannot hold (TextRefusal): a str where an overload takes a str, and bytes
// or a bytearray where one may read them as text (MayReadBytes), which
// pybind11 does without a look. The values pass a cheap test first; an
// argument is named only when refused.
std::optional<std::string> EarlyRefusal(const py::detail::function_record& first,
                                        PyObject* const* args, std::size_t count,
                                        PyObject* keywords) {
  const Py_ssize_t named = keywords == nullptr ? 0 : PyTuple_GET_SIZE(keywords);
  // A body that takes **kwargs reads the names itself.
  for (Py_ssize_t i = 0; i < named && !first.has_kwargs; ++i) {
    PyObject* name = PyTuple_GET_ITEM(keywords, i);
    if (PyUnicode_AsUTF8AndSize(name, nullptr) != nullptr) continue;
    PyErr_Clear();
    return InvalidTextMessage("参数名", name);
  }
  // name_of() gives the argument's name in the signatures, then as shown.
  const auto check = [&](PyObject* value, const auto& name_of) -> std::optional<std::string> {
    // The values most calls pass, at the cost of a comparison.
    const PyTypeObject* type = Py_TYPE(value);
    if (type == &PyFloat_Type || type == &PyLong_Type || type == &PyBool_Type || value == Py_None) {
      return std::nullopt;
    }
    if (NeverConstructed(value)) return NeverConstructedText(value);
    const bool text = PyUnicode_Check(value);
    if (!text && !PyBytes_Check(value) && !PyByteArray_Check(value)) return std::nullopt;
    if (!TextRefusal("", value)) return std::nullopt;
    const auto [signature_name, shown_name] = name_of();
    // Else the body, or pybind11 by the type, decides.
    if (text ? !TakesText(first, signature_name) : !MayReadBytes(first, signature_name)) {
      return std::nullopt;
    }
    return TextRefusal("参数 " + shown_name, value);
  };
  for (std::size_t i = first.is_method ? 1 : 0; i < count; ++i) {
    const auto name_of = [&] { return std::pair(SignatureName(first, i), ArgumentName(first, i)); };
    if (auto text = check(args[i], name_of)) return text;
  }
  for (Py_ssize_t i = 0; i < named; ++i) {
    const auto name_of = [&] {
      const std::string name = py::str(PyTuple_GET_ITEM(keywords, i));
      return std::pair(name, name);
    };
    if (auto text = check(args[count + static_cast<std::size_t>(i)], name_of)) return text;
  }
  return std::nullopt;
}

std::string RefusalText(const py::detail::function_record& first, PyObject* const* args,
                        std::size_t count, PyObject* keywords) {
  std::string owner;
  if (py::isinstance<py::type>(first.scope)) owner = py::str(first.scope.attr("__name__"));
  // A property's getter has no name of its own.
  const std::string name = *first.name != '\0' ? first.name : "<property>";
  const std::string called =
      first.is_constructor ? owner : (owner.empty() ? "" : owner + ".") + name;
  // The receiver is shown only when it is the wrong object: for a
  // constructor it is the new object, for a method what it was called on.
  const std::size_t skip = (first.is_constructor || first.is_method) && count > 0 &&
                                   ReceiverOf(first, args, count) != Receiver::kWrong
                               ? 1
                               : 0;
  std::string given;
  for (std::size_t i = skip; i < count; ++i) {
    if (!given.empty()) given += ", ";
    given += ShownValue(args[i]);
  }
  const Py_ssize_t named = keywords == nullptr ? 0 : PyTuple_GET_SIZE(keywords);
  for (Py_ssize_t i = 0; i < named; ++i) {
    if (!given.empty()) given += ", ";
    given += ShownText(py::reinterpret_borrow<py::str>(PyTuple_GET_ITEM(keywords, i))) + "=" +
             ShownValue(args[count + static_cast<std::size_t>(i)]);
  }
  std::string signatures;
  for (const py::detail::function_record* record = &first; record != nullptr;
       record = record->next) {
    if (!signatures.empty()) signatures += " 或 ";
    signatures += SignatureOf(*record);
  }
  return called + "() 的参数不符: 传入 (" + given + "), 应为 " + signatures + ".";
}

PyObject* ShortRefusalDispatcher(PyObject* self, PyObject* const* args, std::size_t nargsf,
                                 PyObject* keywords) {
  // Every call from Python passes here: at exit none is left half done.
  const ModuleCall call;
  if (const py::detail::function_record* record =
          py::detail::function_record_ptr_from_PyObject(self)) {
    const std::size_t count = PyVectorcall_NARGS(nargsf);
    try {
      if (auto refusal = EarlyRefusal(*record, args, count, keywords)) {
        PyErr_SetString(PyExc_TypeError, refusal->c_str());
        return nullptr;
      }
    } catch (const py::error_already_set& e) {
      py::error_already_set(e).restore();
      return nullptr;
    }
    // pybind11 would go on to the keep-alive of a map's iterator with a
    // receiver it could not load, and crash: refused here first.
    if (const Receiver receiver = ReceiverOf(*record, args, count); receiver != Receiver::kFine) {
      try {
        const std::string text = receiver == Receiver::kWrong
                                     ? RefusalText(*record, args, count, keywords)
                                     : NeverConstructedText(args[0]);
        PyErr_SetString(PyExc_TypeError, text.c_str());
      } catch (const py::error_already_set& e) {
        py::error_already_set(e).restore();
      }
      return nullptr;
    }
  }
  PyObject* result = g_pybind11_dispatcher(self, args, nargsf, keywords);
  if (result != nullptr || !PyErr_ExceptionMatches(PyExc_TypeError)) return result;
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  const py::detail::function_record* record = py::detail::function_record_ptr_from_PyObject(self);
  bool refused = false;
  if (record != nullptr && value != nullptr) {
    // Only pybind11's own refusal, never a TypeError raised by a body.
    if (PyObject* message = PyObject_Str(value)) {
      const char* utf8 = PyUnicode_AsUTF8(message);
      refused = utf8 != nullptr && std::string(utf8).find("(): incompatible ") != std::string::npos;
      Py_DECREF(message);
    }
    PyErr_Clear();
  }
  if (!refused) {
    PyErr_Restore(type, value, trace);
    return nullptr;
  }
  std::string text;
  try {
    const std::size_t count = PyVectorcall_NARGS(nargsf);
    text = RefusalText(*record, args, count, keywords);
  } catch (py::error_already_set& e) {
    // A stop met as a value was shown (repr looks for signals) is the one raised.
    if (IsStopRequest(e)) {
      Py_XDECREF(type);
      Py_XDECREF(value);
      Py_XDECREF(trace);
      e.restore();
    } else {
      PyErr_Restore(type, value, trace);
    }
    return nullptr;
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return nullptr;
}

// The pybind11 function behind a class member (a method, a constructor, a
// property's getter or setter), or null.
void Shorten(PyObject* function) {
  if (function == nullptr || !PyCFunction_Check(function)) return;
  PyObject* self = PyCFunction_GET_SELF(function);
  if (self == nullptr || !py::detail::is_function_record_PyObject(self)) return;
  PyMethodDef* def = reinterpret_cast<PyCFunctionObject*>(function)->m_ml;
  auto entry = reinterpret_cast<Dispatcher>(reinterpret_cast<void (*)()>(def->ml_meth));
  if (entry == &ShortRefusalDispatcher) return;
  if (g_pybind11_dispatcher == nullptr) g_pybind11_dispatcher = entry;
  if (entry != g_pybind11_dispatcher) return;  // not one of ours
  def->ml_meth =
      reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&ShortRefusalDispatcher));
}

void ShortenMember(py::handle member) {
  PyObject* object = member.ptr();
  if (PyInstanceMethod_Check(object)) {
    Shorten(PyInstanceMethod_GET_FUNCTION(object));
  } else if (PyObject_TypeCheck(object, &PyProperty_Type)) {
    for (const char* part : {"fget", "fset"}) {
      py::object accessor = py::getattr(member, part, py::none());
      if (PyInstanceMethod_Check(accessor.ptr())) {
        Shorten(PyInstanceMethod_GET_FUNCTION(accessor.ptr()));
      } else {
        Shorten(accessor.ptr());
      }
    }
  } else if (py::hasattr(member, "__func__")) {
    Shorten(py::getattr(member, "__func__").ptr());  // static and class methods
  } else {
    Shorten(object);
  }
}

// Every function of a class; with `descriptors`, also those of the classes of
// its pybind11 attributes that are no functions (LumApi's account-kind methods).
void ShortenClass(py::handle cls, bool descriptors) {
  for (const auto& member : py::dict(cls.attr("__dict__"))) {
    ShortenMember(member.second);
    // What the class gives for the name: a descriptor's own function too.
    if (py::hasattr(cls, member.first)) ShortenMember(py::getattr(cls, member.first));
    if (descriptors && !PyType_Check(member.second.ptr()) &&
        py::detail::get_type_info(Py_TYPE(member.second.ptr())) != nullptr) {
      ShortenClass(py::type::handle_of(member.second), false);
    }
  }
}

}  // namespace

void NamePositionalArguments(const py::detail::function_record* record,
                             const std::vector<const char*>& names) {
  PositionalNames()[record] = names;
}

void ForgetPositionalNames() { PositionalNames().clear(); }

void NameArgumentsOf(py::handle cls, const char* method, const std::vector<const char*>& names) {
  PyObject* function = py::getattr(cls, method).ptr();
  if (PyInstanceMethod_Check(function)) function = PyInstanceMethod_GET_FUNCTION(function);
  if (!PyCFunction_Check(function)) return;
  PyObject* self = PyCFunction_GET_SELF(function);
  if (self == nullptr || !py::detail::is_function_record_PyObject(self)) return;
  NamePositionalArguments(py::detail::function_record_ptr_from_PyObject(self), names);
}

void ShortenRefusedCalls(py::module_& m) {
  for (const auto& item : py::dict(m.attr("__dict__"))) {
    if (py::isinstance<py::type>(item.second)) {
      ShortenClass(item.second, true);
    } else {
      ShortenMember(item.second);
    }
  }
}

}  // namespace lumora2
