#pragma once

// Keeps the trading status of every symbol the script asked about, as the
// trading-status service publishes it over a websocket. The worker's thread
// only receives texts into a lock-free ring; the script's thread applies them
// (ProcessMessages) inside get_trading_status and every update step, and is
// the only thread that touches the statuses.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "base/fieldlog.h"
#include "base/spsc_text_ring.h"
#include "corvlib/lum_api.h"
#include "corvlib/websocket_client.h"
#include "objects/trading_status.h"

namespace lumora2 {

class TradingStatusWorker : public std::enable_shared_from_this<TradingStatusWorker> {
 public:
  // 10001 slots: at most 10000 texts wait, of at most 64 MB together; beyond
  // that the oldest go (only a symbol's newest status counts).
  static constexpr std::size_t kRingSlots = 10001;
  static constexpr std::size_t kRingBytes = 64u << 20;

  TradingStatusWorker(std::shared_ptr<corvlib::LumApi> api, const fieldlog::Logger& logger,
                      std::string access_token);
  ~TradingStatusWorker();
  TradingStatusWorker(const TradingStatusWorker&) = delete;
  TradingStatusWorker& operator=(const TradingStatusWorker&) = delete;

  // Connects to $LUMORA2_TRADING_STATUS_URL, or to the library's simulated
  // service when unset, and waits with the Python lock released until the
  // connection is open; nothing to do while it stays open. A service that
  // cannot be reached by `deadline`, or that refuses, raises
  // ConnectFailedText with the cause and leaves the worker idle, so a later
  // call tries again; so does a connection the service closed (logged when it
  // closes), and a new connection is sent every symbol subscribed so far.
  // Ctrl+C ends the wait (KeyboardInterrupt), and so does EndWaits.
  std::shared_ptr<TradingStatusWorker> Start(std::chrono::steady_clock::time_point deadline);
  // Start, Subscribe, then update steps until the symbol has its status (or
  // the connection ended: StatusReady); throws the time-out once `deadline`
  // passes, whichever of these it was in.
  std::shared_ptr<TradingStatus> AwaitStatus(const std::string& symbol,
                                             std::chrono::steady_clock::time_point deadline);
  // Adds the symbol and sends the whole list when it is new.
  void Subscribe(const std::string& symbol);
  // Applies the texts received before the call, in arrival order; stops
  // early once `deadline` has passed (after one text at least), and the next
  // call takes the rest. A service that sends faster than they are applied
  // never holds a step up.
  // Returns whether it applied them all.
  bool ProcessMessages(std::chrono::steady_clock::time_point deadline =
                           std::chrono::steady_clock::time_point::max());
  // Applies one received text; a malformed one is logged and changes nothing.
  void ParseMessage(const std::string& text);
  // The record of a subscribed symbol (empty for any other).
  std::shared_ptr<TradingStatus> Find(const std::string& symbol) const;
  // Applies the texts received so far; whether the subscribed symbol has its
  // status now. Once the connection has ended (the service closed or broke
  // it) none can come: raises naming the service (without user information)
  // and the cause, instead of waiting out the limit.
  bool StatusReady(const std::string& symbol, std::chrono::steady_clock::time_point deadline =
                                                  std::chrono::steady_clock::time_point::max());

  // What the worker thread has done so far, whatever was applied: the texts
  // received (dropped ones too), and whether the connection it opened ended.
  std::uint64_t TextsReceived() const { return ring_.pushed(); }
  bool ConnectionEnded() const { return connected_ && closed_; }

  // From any thread (close() on another one): a wait in Start or AwaitStatus
  // ends at once with an error, and so does every later one.
  void EndWaits() { waits_ended_ = true; }

  // The failure names the service (its URL masked, or the simulated one for
  // an empty URL) and the cause, when known.
  static std::string ConnectFailedText(const std::string& url, const std::string& cause);

 private:
  void ParseTradeStatus(const std::string& symbol, const std::string& received);
  // Sends the whole list of subscribed symbols.
  void SendList();
  // Worker thread: queue the text, and ask for the next one (Peek).
  void OnMessage(const std::shared_ptr<corvlib::WebsocketSession>& session, const std::string& text,
                 int attempt);
  // Worker thread: one peek request queued at a time, and another only after
  // a text came since: a service that sends without being asked gets no more
  // requests than the connection can carry.
  void Peek(const std::shared_ptr<corvlib::WebsocketSession>& session, int attempt);
  // Waits with the Python lock released until the connection opened or ended,
  // checking for Ctrl+C and EndWaits between short slices.
  void AwaitOpen(std::chrono::steady_clock::time_point deadline);
  void ThrowIfWaitsEnded() const;
  // Stops the io_context and joins the worker thread when it runs.
  void StopThread();

  std::shared_ptr<corvlib::LumApi> api_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> closed_{false};  // a failed connect, or the service closed it
  std::atomic<int> attempt_{0};      // connection attempts so far
  std::atomic<bool> waits_ended_{false};
  // Worker thread only: of the current attempt.
  bool peek_queued_ = false;
  bool text_since_peek_ = false;
  fieldlog::Logger logger_;
  std::string access_token_;
  std::string service_;  // the connected service as messages show it
  std::string cause_;    // why the connection ended; written before closed_
  std::thread thread_;
  SpscTextRing ring_{kRingSlots, kRingBytes};
  // A fresh one per connection attempt: what an abandoned attempt left
  // queued goes with its io_context, and never runs again.
  std::unique_ptr<boost::asio::io_context> io_;
  std::shared_ptr<corvlib::WebsocketClient> client_;
  std::map<std::string, std::shared_ptr<TradingStatus>> statuses_;
};

}  // namespace lumora2
