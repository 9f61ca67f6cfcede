#pragma once

// The object behind Python's TargetPosTask: a handle on the API object's
// target-position agent for one symbol, price rule, offset priority and unit.
// Tasks of the same key share the agent; it acts only in update steps.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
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

  void SetTargetVolume(std::int32_t volume) { agent_->SetTargetVolume(volume); }
  // The API object's turn (pyglue/step_lock.h).
  StepLock& step_lock() const { return *step_lock_; }

 private:
  std::shared_ptr<corvlib::extension::TargetPosAgent> agent_;
  std::shared_ptr<StepLock> step_lock_;
};

// The agent's price function over a Python callable: calls it with "BUY"
// (direction 0) or "SELL" and takes a float, or a number through float();
// anything else raises pybind11's cast error, the callable's own errors pass.
// Takes the Python lock itself, also to release the callable.
corvlib::extension::TargetPosAgent::PriceFunction TargetPriceOf(pybind11::object callable);

}  // namespace lumora2
