#pragma once

#include <exception>
#include <string>

namespace lumora2 {

// Thrown by wait_update once the backtest window is over and the API object
// is closed; Python sees lumora2.BacktestFinished("回测结束!").
class BacktestFinished : public std::exception {
 public:
  BacktestFinished() = default;
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_ = "回测结束!";
};

}  // namespace lumora2
