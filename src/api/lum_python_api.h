#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <random>
#include <string>

#include "api/subscribed.h"
#include "corvlib/lum_api.h"
#include "nodes/content_node.h"
#include "nodes/error.h"
#include "nodes/future_records.h"
#include "nodes/node_db.h"
#include "nodes/node_view.h"

namespace lumora2 {

class LumAuth;

// The object behind Python's LumApi: one per strategy script. It logs the
// user in, drives the trading library's API object step by step on the
// script's thread and hands out the library's records as data objects.
// Hidden like the pybind11 objects it holds.
class __attribute__((visibility("hidden"))) LumPythonApi {
 public:
  // Connects and logs in; any failure closes what was opened and is raised
  // again as a plain error with the same text (Ctrl+C stays KeyboardInterrupt).
  LumPythonApi(pybind11::object account, pybind11::object auth, pybind11::object backtest,
               pybind11::object web_gui, pybind11::object debug, bool disable_print,
               std::string md_url, std::int32_t srandom, std::int64_t mock_date_time);
  ~LumPythonApi();
  LumPythonApi(const LumPythonApi&) = delete;
  LumPythonApi& operator=(const LumPythonApi&) = delete;

  // One update step of the whole system. False without a step when the
  // deadline (epoch seconds; within 1e-6 of 0 means none) has passed; ignored
  // in backtest. Throws BacktestFinished after closing once the window is over.
  bool WaitUpdate(double deadline);

  // Stops the login client and the library, detaches the log. Safe to repeat;
  // the views and data objects stay readable.
  void Close();

  // Prints "<China time> - message" unless disable_print; with or without the
  // Python lock held.
  void Notify(const std::string& message);

  // The library's API object; a clear error once the API object is closed.
  std::shared_ptr<corvlib::LumApi> RequireApi() const;
  bool IsClosed() const { return api_ == nullptr; }

  // Runs `body`; on failure closes the API object and raises a plain error
  // with the same text (a Python KeyboardInterrupt passes unchanged).
  template <class Body>
  auto CloseOnFailure(Body&& body) -> decltype(body());

  // Decimal text of the next 32-bit draw of the API object's random engine.
  std::string NextRequestId();

  const std::string& account_key() const { return account_key_; }
  bool backtest() const { return backtest_; }
  bool disable_print() const { return disable_print_; }

 private:
  void InitAuth(pybind11::handle auth);
  void CreateApi();
  void SubscribeInstrumentInfo();
  void ConnectAndLogin();
  void StartWebGui(pybind11::handle web_gui);
  void CreateTradingStatusWorker();
  void WatchOrderChanges();
  void AliasStockMethods();
  bool IsMdSessionReady();
  void OnNotice(const std::shared_ptr<corvlib::ContentNode<corvlib::future::Notice>>& node);
  void OnOrderChanged(const std::shared_ptr<corvlib::ContentNode<corvlib::future::Order>>& node);
  void EndBacktest();
  // Name of the callbacks this object registers on views: its own address.
  std::string CallbackName() const;
  [[noreturn]] void CloseAndRethrow(std::exception_ptr failure);

  // Declaration order is construction order; destruction runs backwards, so
  // the account is released last but one and the login last.
  std::shared_ptr<LumAuth> auth_;
  pybind11::object account_;
  corvlib::LumApiOptions options_;
  std::shared_ptr<corvlib::LumApi> api_;
  std::shared_ptr<corvlib::DataManager> data_manager_;
  std::shared_ptr<corvlib::NodeDb> node_db_;
  std::shared_ptr<corvlib::TradingUnitNodeDb> trading_unit_db_;
  std::shared_ptr<corvlib::NodeDbView<corvlib::future::Order>> order_change_view_;
  std::string account_key_;
  std::shared_ptr<Subscribed> subscribed_;
  bool disable_print_;
  bool backtest_ = false;
  std::int64_t order_counter_ = 0;
  std::string md_url_;
  std::mt19937 random_;
};

// The API object behind a LumApi instance, for bodies that take their receiver
// untyped: pybind11's cast error when the object is no LumApi (Python sees
// RuntimeError), its reference-cast error when it holds no API object.
LumPythonApi& CastToLumPythonApi(pybind11::handle object);

template <class Body>
auto LumPythonApi::CloseOnFailure(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    CloseAndRethrow(std::current_exception());
  }
}

}  // namespace lumora2
