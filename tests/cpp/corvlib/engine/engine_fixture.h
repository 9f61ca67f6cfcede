/*
 * Builds a backtest API object over a given window and drives it the way the engine tests need.
 * MakeBacktestApi can hand back the BackTestService through an out pointer, so tests can read the
 * clock and its status. StepClock drains pending work and then advances that clock. Answered wraps
 * SyncRequest so that the answered command comes back for inline checks, and Chart, Quotes and
 * ObjectInfo fill the command records the tests send. The usual order is create, send a request,
 * then call StepClock until the service reports finished.
 */
#pragma once

// Helpers for tests of the API object: a backtest window of China time and
// a few ways to send commands and step.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "corvlib/backtest_service.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/node_db.h"
#include "corvlib/serial_store.h"
#include "corvlib/time.h"
#include "engine/engine_extension.h"
#include "market/market.h"
#include "support/china_time.h"

namespace corvlib::testing {

// Extra extension factories go straight to CreateLumApi. The out pointer receives the same service
// object the API uses.
inline std::shared_ptr<LumApi> MakeBacktestApi(
    int64_t start, int64_t end, std::vector<ExtensionFactory> extra = {},
    std::shared_ptr<md::BackTestService>* service = nullptr) {
  LumApiOptions options;
  options.enabled = true;
  options.backtest = md::BackTestService::Create(start, end);
  if (service) *service = options.backtest;
  return CreateLumApi(options, nullptr, std::move(extra));
}

// Runs steps as the module's wait does: the clock moves after an idle step.
inline int64_t StepClock(LumApi& api, md::BackTestService& service) {
  // RunOnce is repeated until it reports no work, capped at 100 calls so that a step which always
  // reports work cannot loop forever. The clock advances only after that, and only while the
  // status is running.
  for (int guard = 0; api.RunOnce() != 0 && guard < 100; ++guard) {
  }
  if (service.GetStatus() == md::BackTestService::kRunning) service.UpdateDateTime();
  return service.GetCurrentDateTime();
}

// Returns the same command so that callers can read its result fields in one expression.
template <class Command>
std::shared_ptr<Command> Answered(const std::shared_ptr<LumApi>& api,
                                  std::shared_ptr<Command> command) {
  SyncRequest(api, command);
  return command;
}

inline std::shared_ptr<md::SubscribeChartLatest> Chart(const std::string& symbol,
                                                       int64_t duration_ns, int32_t length) {
  auto command = std::make_shared<md::SubscribeChartLatest>();
  command->symbols = {symbol};
  command->duration_ns = duration_ns;
  command->data_length = length;
  // Two requests for one symbol carry the same chart_id.
  command->chart_id = "test_" + symbol;
  return command;
}

inline std::shared_ptr<md::SubscribeQuote> Quotes(std::set<std::string> symbols) {
  auto command = std::make_shared<md::SubscribeQuote>();
  command->symbols = std::move(symbols);
  return command;
}

inline std::shared_ptr<md::SubscribeObjectInfo> ObjectInfo(std::vector<std::string> symbols) {
  auto command = std::make_shared<md::SubscribeObjectInfo>();
  command->symbols = std::move(symbols);
  command->expiry_selector = 2;
  return command;
}

}  // namespace corvlib::testing
