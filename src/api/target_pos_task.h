#pragma once

// The object behind Python's TargetPosTask: a handle on the API object's
// target-position agent for one symbol, price rule, offset priority and unit.
// Tasks of the same key share the agent; it acts only in update steps.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "corvlib/target_pos_agent.h"
#include "pyglue/step_lock.h"

namespace lumora2 {

class LumPythonApi;

class TargetPosTask {
 public:
  // A str price (or a subclass) is the price text; anything else is a price
  // function of "BUY"/"SELL" and the text is "ACTIVE".
  TargetPosTask(LumPythonApi& api, const std::string& symbol, pybind11::handle price,
                const std::string& offset_priority, std::int32_t trading_unit);

  // Raises the closed-API text once its LumApi is closed.
  void SetTargetVolume(std::int32_t volume);
  // The API object's turn (pyglue/step_lock.h).
  StepLock& step_lock() const { return *step_lock_; }

 private:
  std::shared_ptr<corvlib::extension::TargetPosAgent> agent_;
  std::shared_ptr<StepLock> step_lock_;
  pybind11::object api_object_;  // its LumApi, asked whether it is closed
};

// What a target-position task was made with. The price function is compared
// by identity; the agent holds it, so it stays alive as long as this record.
struct TargetPosSettings {
  std::string price_text;
  std::string offset_priority;
  PyObject* price_fn = nullptr;  // none for a price text
  std::string agent_key;         // the agent's key in the API object's map
};

// A second task on symbol and unit must ask for the settings of the first:
// std::invalid_argument naming the first setting that differs otherwise.
void CheckSameTaskSettings(const std::string& symbol, std::int32_t unit,
                           const TargetPosSettings& made, const TargetPosSettings& wanted);

// The agent's price function over a Python callable: calls it with "BUY"
// (direction 0) or "SELL" and takes a float, or a number through float();
// anything else (a truth value or a complex number too, as insert_order
// refuses them, or a number float() fails on) throws NoTargetPrice, the
// callable's own errors pass. Takes the Python lock itself, also to release
// the callable.
corvlib::extension::TargetPosAgent::PriceFunction TargetPriceOf(pybind11::object callable);

// What a price function returned is no number: the step raises it as a
// TypeError after the name of the task.
class NoTargetPrice : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumora2
