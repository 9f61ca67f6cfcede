#include "backtest/back_test.h"

#include "corvlib/backtest_service.h"

namespace lumora2 {

BackTest::BackTest(std::int64_t start_dt, std::int64_t end_dt)
    : service(corvlib::md::BackTestService::Create(start_dt, end_dt)) {}

std::shared_ptr<corvlib::md::BackTestService> BackTest::NewRun() const {
  // The window as Create settled it: its dates already stand for sessions.
  return std::make_shared<corvlib::md::BackTestService>(service->start_dt, service->end_dt);
}

}  // namespace lumora2
