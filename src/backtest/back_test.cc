#include "backtest/back_test.h"

#include "corvlib/backtest_service.h"

namespace lumora2 {

BackTest::BackTest(corvlib::md::WindowBound start_dt, corvlib::md::WindowBound end_dt)
    : service(corvlib::md::BackTestService::Create(start_dt, end_dt)) {}

std::shared_ptr<corvlib::md::BackTestService> BackTest::NewRun() const {
  // The window as Create settled it: its dates already stand for sessions.
  return std::make_shared<corvlib::md::BackTestService>(service->start_dt, service->end_dt);
}

}  // namespace lumora2
