#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "api/order_desk.h"
#include "api/target_pos_task.h"
#include "base/error.h"
#include "corvlib/content_node.h"
#include "corvlib/future_records.h"
#include "corvlib/lum_api.h"
#include "corvlib/node_db.h"
#include "corvlib/node_view.h"
#include "corvlib/security_records.h"
#include "objects/future/node_maps.h"
#include "pyglue/step_lock.h"
#include "pyglue/stop_request.h"
#include "webgui/subscribed.h"

// Records and commands of the quote, order and trading-data operations.
namespace corvlib {
class UserCommand;
class TradingUnitService;
namespace md {
struct Instrument;
}  // namespace md
namespace future {
struct Trade;
struct Position;
struct Account;
class InsertOrder;
}  // namespace future
namespace security {
class InsertOrder;
}  // namespace security
}  // namespace corvlib

namespace corvlib::extension {
class MarketMakerStrategy;
class TargetPosAgent;
}  // namespace corvlib::extension

namespace lumora2 {

class LumAuth;
struct ProfitReport;
class KlineWrapper;
class TickWrapper;
struct TradingStatus;
class TradingStatusWorker;
class CWebHelper;
class KlineChartFeed;

// The object behind Python's LumApi: one per strategy script. It logs the
// user in, drives the trading library's API object step by step on the
// script's thread and hands out the library's records as data objects.
class LumPythonApi {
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
  // From any thread, before close() takes its turn: a wait for the trading
  // status in another thread's turn ends at once instead of holding it.
  void EndWaitsForClose();

  // Prints "<China time> - message" unless disable_print; with or without the
  // Python lock held.
  void Notify(const std::string& message);

  // Whose turn it is to use the library: every method called from Python
  // runs in the turn (pyglue/step_lock.h).
  StepLock& step_lock() const { return *step_lock_; }
  const std::shared_ptr<StepLock>& shared_step_lock() const { return step_lock_; }

  // The library's API object; a clear error once the API object is closed.
  std::shared_ptr<corvlib::LumApi> RequireApi() const;
  bool IsClosed() const { return api_ == nullptr; }
  // The library's trading-unit service; a clear error when it has none.
  corvlib::TradingUnitService& RequireTradingUnitService() const;

  // Runs `body`; on failure closes the API object and raises a plain error
  // with the same text. A refused argument (ArgumentError, pybind11's
  // type_error) and a stop request (Ctrl+C, a SIGTERM handler's sys.exit:
  // pyglue/stop_request.h, unchanged) leave it open.
  template <class Body>
  auto CloseOnFailure(Body&& body) -> decltype(body());

  // Decimal text of the next 32-bit draw of the API object's random engine.
  std::string NextRequestId();

  const std::string& account_key() const { return account_key_; }
  // Its number among the API objects of the process (api/live_apis.h).
  std::int64_t number() const { return number_; }
  bool backtest() const { return backtest_; }
  bool disable_print() const { return disable_print_; }
  // A stock account (LumPaperStock): this object answers get_order,
  // insert_order, ... with the stock methods.
  bool stock_account() const { return stock_account_; }
  // The report of the finished backtest (for the web page); empty before.
  const std::shared_ptr<ProfitReport>& profit_report() const { return profit_report_; }

  // ---- Quotes, instruments, orders, trading data and trading units ----
  template <class T>
  using NodePtr = std::shared_ptr<corvlib::ContentNode<T>>;

  // The instrument node of symbol, loading its information first when the
  // database lacks it; never empty. Closes nothing.
  NodePtr<corvlib::md::Instrument> FindQuote(const std::string& symbol);
  // FindQuote, then subscribes the quote and waits until it has arrived.
  NodePtr<corvlib::md::Instrument> GetQuote(const std::string& symbol);
  bool IsQuoteReady(const std::string& symbol);

  std::vector<std::string> QueryQuotes(const std::string& ins_class, const std::string& exchange_id,
                                       const std::string& product_id, pybind11::object expired,
                                       pybind11::object has_night);
  std::vector<std::string> QueryContQuotes(const std::string& exchange_id,
                                           const std::string& product_id,
                                           pybind11::object has_night);
  std::vector<std::string> QueryOptions(const std::string& underlying_symbol,
                                        const std::string& option_class, std::int32_t exercise_year,
                                        std::int32_t exercise_month, double strike_price,
                                        pybind11::object expired, pybind11::object has_A);
  // Loading requests; false (and an error record) when the library refused.
  bool RequestInstrumentInfo(const std::string& symbol, const std::string& product_id,
                             const std::string& exchange_id,
                             const std::vector<std::int32_t>& classes, pybind11::handle expired,
                             pybind11::handle has_night);
  bool RequestOptionsOfUnderlying(const std::string& underlying_symbol);

  // An accepted order's node (empty when its record has not arrived yet), or
  // a finished local order carrying the library's refusal.
  // The futures desk does the work (api/order_desk.h).
  NodePtr<corvlib::future::Order> InsertOrder(const std::string& symbol,
                                              const std::string& direction,
                                              const std::string& offset, std::int32_t volume,
                                              pybind11::object limit_price,
                                              std::int32_t trading_unit) {
    return futures_.Insert(symbol, direction, offset, volume, std::move(limit_price), trading_unit);
  }
  // Sends at once; the outcome is printed as a notice during a later step.
  void CancelOrder(pybind11::object order_or_order_id) {
    futures_.Cancel(std::move(order_or_order_id));
  }

  NodePtr<corvlib::future::Account> GetAccount(std::int32_t trading_unit) {
    return futures_.GetAccount(trading_unit);
  }
  NodePtr<corvlib::future::Order> GetOrder(const std::string& order_id) {
    return futures_.GetOrder(order_id);
  }
  OrderMap& GetOrders(std::int32_t trading_unit) { return futures_.GetOrders(trading_unit); }
  NodePtr<corvlib::future::Trade> GetTrade(const std::string& trade_id) {
    return futures_.GetTrade(trade_id);
  }
  TradeMap& GetTrades(std::int32_t trading_unit) { return futures_.GetTrades(trading_unit); }
  NodePtr<corvlib::future::Position> GetPosition(const std::string& symbol,
                                                 std::int32_t trading_unit) {
    return futures_.GetPosition(symbol, trading_unit);
  }
  PositionMap& GetPositions(std::int32_t trading_unit) {
    return futures_.GetPositions(trading_unit);
  }

  // The unit a call acts for: trading_unit, or the account's default for 0.
  std::int32_t ResolveTradingUnit(std::int32_t trading_unit);
  std::vector<std::int32_t> GetTradingUnit();
  // "ALL" or 0 (the default) deletes every unit of the account.
  void DeleteTradingUnit(pybind11::object trading_unit);
  // ---- end of quotes, instruments, orders, trading data and trading units ----

  // ---- Stock orders and trading data (the futures names on LumPaperStock) ----
  // Key-less forms give the view's map, which Python receives as a new dict.
  // The stock desk does the work. As InsertOrder; the direction is exactly
  // "BUY" or "SELL".
  NodePtr<corvlib::security::Order> InsertStockOrder(const std::string& symbol,
                                                     const std::string& direction,
                                                     std::int32_t volume,
                                                     pybind11::object limit_price) {
    return stocks_.Insert(symbol, direction, volume, std::move(limit_price));
  }
  void CancelStockOrder(pybind11::object order_or_order_id) {
    stocks_.Cancel(std::move(order_or_order_id));
  }
  NodePtr<corvlib::security::Account> GetStockAccount() { return stocks_.GetAccount(); }
  NodePtr<corvlib::security::Order> GetStockOrder(const std::string& order_id) {
    return stocks_.GetOrder(order_id);
  }
  const corvlib::NodeMap<corvlib::security::Order>& GetStockOrders() { return stocks_.GetOrders(); }
  NodePtr<corvlib::security::Trade> GetStockTrade(const std::string& trade_id) {
    return stocks_.GetTrade(trade_id);
  }
  const corvlib::NodeMap<corvlib::security::Trade>& GetStockTrades() { return stocks_.GetTrades(); }
  // A symbol the account does not hold gets an empty position put for it.
  NodePtr<corvlib::security::Position> GetStockPosition(const std::string& symbol) {
    return stocks_.GetPosition(symbol);
  }
  const corvlib::NodeMap<corvlib::security::Position>& GetStockPositions() {
    return stocks_.GetPositions();
  }
  // ---- end of stock orders and trading data ----

  // ---- K-line and tick serials, their DataFrames and the change test ----
  // The window of symbol + period (of symbol for ticks) and length: made,
  // subscribed and awaited by the first request of that length; later ones
  // return it as it is. Failures close the API object and are raised again as
  // plain errors.
  std::shared_ptr<KlineWrapper> SubscribeKline(const std::string& symbol,
                                               std::int32_t duration_seconds,
                                               std::int32_t data_length);
  std::shared_ptr<TickWrapper> SubscribeTick(const std::string& symbol, std::int32_t data_length);
  // Bodies of get_kline_serial and get_tick_serial: a new DataFrame over the
  // serial's buffer; the untyped receiver becomes the buffer's owner in Python.
  static pybind11::object GetKlineSerial(pybind11::object self, const std::string& symbol,
                                         std::int32_t duration_seconds, std::int32_t data_length);
  static pybind11::object GetTickSerial(pybind11::object self, const std::string& symbol,
                                        std::int32_t data_length);
  // Right after a library step: tick windows, then K-line windows, in key order.
  void UpdateSerials();
  // Whether the last step changed obj (one of its fields, any of the fields).
  bool IsChanging(pybind11::handle obj);
  bool IsChangingField(pybind11::handle obj, const std::string& key);
  bool IsChangingAnyField(pybind11::handle obj, const pybind11::list& keys);
  // ---- end of serials ----

  // ---- Trading status, target-position agents and extensions ----
  // Starts the worker on first use, subscribes and waits for the first status;
  // the same record for the same symbol, changed in place by later steps.
  std::shared_ptr<TradingStatus> GetTradingStatus(const std::string& symbol);
  // The agent of symbol-price-offset priority-resolved unit, made on first
  // use; a later callable for the same key is not used.
  std::shared_ptr<corvlib::extension::TargetPosAgent> GetTargetPosAgent(
      const std::string& symbol, const std::string& price_text, const std::string& offset_priority,
      std::int32_t trading_unit, pybind11::object callable);
  // Stepped by every update step from now on; adding one twice does nothing.
  void AddExtension(std::shared_ptr<corvlib::extension::MarketMakerStrategy> strategy);
  // ---- end of trading status, agents and extensions ----

 private:
  // The desks reach the databases, the library and the notices through the
  // helpers below.
  template <class Kind>
  friend class OrderDesk;
  friend class FuturesDesk;
  friend class StockDesk;

  void InitAuth(pybind11::handle auth);
  void CreateApi();
  void SubscribeInstrumentInfo();
  void ConnectAndLogin();
  void StartWebGui(pybind11::handle web_gui);
  void CreateTradingStatusWorker();
  void WatchOrderChanges();
  bool IsMdSessionReady();
  void OnNotice(const std::shared_ptr<corvlib::ContentNode<corvlib::future::Notice>>& node);
  void OnOrderChanged(const std::shared_ptr<corvlib::ContentNode<corvlib::future::Order>>& node);
  void EndBacktest();
  // Name of the callbacks this object registers on views: its own address.
  std::string CallbackName() const;
  [[noreturn]] void CloseAndRethrow(std::exception_ptr failure);
  // This object's clock outside backtest: its mock, else the real clock (a
  // mock of another API object leaves it running).
  std::int64_t LiveNow() const;

  // Declaration order is construction order; destruction runs backwards, so
  // the account is released last but one and the login last.
  std::shared_ptr<StepLock> step_lock_ = std::make_shared<StepLock>();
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
  // The web page, when web_gui asks for one; released before the records.
  std::shared_ptr<CWebHelper> web_helper_;
  // The page's candles: the K-line serials subscribed (with the web page only).
  std::shared_ptr<KlineChartFeed> chart_feed_;
  bool disable_print_;
  bool stock_account_ = false;
  bool backtest_ = false;
  bool notice_print_warned_ = false;  // one warning for notices print could not write
  bool stepping_ = false;             // inside WaitUpdate: another call is refused
  std::shared_ptr<ProfitReport> profit_report_;
  std::int64_t order_counter_ = 0;
  std::string md_url_;
  std::mt19937 random_;
  // The instant _mock_date_time fixed this object's clock at (0: the real
  // clock), and the number of its process-wide mock, ended by Close.
  std::int64_t mocked_now_ = 0;
  std::uint64_t clock_mock_ = 0;
  // Given once construction has succeeded; 0 before.
  std::int64_t number_ = 0;

  // ---- Views and helpers of the quote, order and trading-data operations ----
  bool IsLocalSimAccount() const;
  std::int32_t DefaultTradingUnit() const;
  std::shared_ptr<corvlib::NodeDb> RequireNodeDb() const;
  // The record databases outlive the library: the trading data stays readable
  // after close and after the end of a backtest.
  std::shared_ptr<corvlib::NodeDb> RecordDb() const;
  std::shared_ptr<corvlib::TradingUnitNodeDb> RequireTradingUnitDb() const;
  // "lumora2|<this object's address>|<n>": the id of a refused order that the
  // library has no record of; n counts futures and stock orders alike.
  std::string NextLocalOrderId();

  // Kept for the API object's lifetime; keys as the operations describe.
  std::map<std::string, std::shared_ptr<corvlib::NodeDbView<corvlib::md::Instrument>>> quote_views_;
  // One desk per kind of account, each with its views.
  FuturesDesk futures_{*this};
  StockDesk stocks_{*this};
  // ---- end of views and helpers ----

  // ---- Serial buffers (kept for the API object's lifetime) ----
  bool RequestChart(const std::string& prefix, const std::string& key, const std::string& symbol,
                    std::int64_t duration_ns, std::int32_t data_length);
  template <class Wrapper, class Attach>
  void WaitForFirstData(Wrapper& wrapper, const std::string& timeout_text, Attach attach);
  bool SerialChanging(pybind11::handle frame, const std::string* key);
  // Found by the frame's key text without a copy.
  std::map<std::string, std::shared_ptr<TickWrapper>, std::less<>> tick_serials_;
  std::map<std::string, std::shared_ptr<KlineWrapper>, std::less<>> kline_serials_;
  // Windows of another length than a key's first, by key and length: each
  // request gets the length it asked for.
  std::map<std::pair<std::string, std::int32_t>, std::shared_ptr<TickWrapper>> other_length_ticks_;
  std::map<std::pair<std::string, std::int32_t>, std::shared_ptr<KlineWrapper>>
      other_length_klines_;
  // ---- end of serial buffers ----

  // ---- Trading status, agents and extensions ----
  // Part of the update step: extensions in the order added, then every agent
  // in key order (a failing one is noted in task_faults_, the others still
  // step), then received statuses. Trading-status texts are applied until
  // `deadline` (those of this step that are left wait for the next).
  void StepExtensions(std::chrono::steady_clock::time_point deadline);
  // A task's failure, raised later: in place of an earlier one of the same
  // agent, else after those noted before.
  void NoteTaskFault(const corvlib::extension::TargetPosAgent& agent, std::exception_ptr fault);
  // The end of the update step: raises the oldest failure of a task noted,
  // if any; one per step, so that none is lost.
  void RaiseTaskFault();
  // The extensions still running will never step again: their status says why.
  void HaltExtensions(const std::string& reason);
  std::vector<std::shared_ptr<corvlib::extension::MarketMakerStrategy>> extensions_;
  std::map<std::string, std::shared_ptr<corvlib::extension::TargetPosAgent>> target_pos_agents_;
  // The settings of the one task per "symbol-unit".
  std::map<std::string, TargetPosSettings> target_pos_settings_;
  // Failures of tasks not raised yet, oldest first, at most one per agent
  // (a newer one of that agent takes its place).
  std::vector<std::pair<const corvlib::extension::TargetPosAgent*, std::exception_ptr>>
      task_faults_;
  // Declared last: its thread is joined before anything it reads goes away.
  std::shared_ptr<TradingStatusWorker> trading_status_worker_;
  // ---- end of trading status, agents and extensions ----
};

// The API object behind a LumApi instance, for bodies that take their receiver
// untyped: pybind11's cast error when the object is no LumApi (Python sees
// RuntimeError), its reference-cast error when it holds no API object.
LumPythonApi& CastToLumPythonApi(pybind11::handle object);

template <class Body>
auto LumPythonApi::CloseOnFailure(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const TradingUnitError&) {
    throw;  // a ValueError from every call that takes a unit
  } catch (const ArgumentError& e) {
    // Refused before anything was sent: one typo must not end the session.
    throw Error(e.what());
  } catch (const pybind11::type_error&) {
    throw;  // an argument of the wrong type, named by its check
  } catch (const pybind11::error_already_set& e) {
    // A stop in a wait: the waits leave nothing half sent, the session goes on.
    if (IsStopRequest(e)) throw;
    CloseAndRethrow(std::current_exception());
  } catch (...) {
    CloseAndRethrow(std::current_exception());
  }
}

}  // namespace lumora2
