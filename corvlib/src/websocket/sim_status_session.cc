/*
 * Simulates the trading-status service inside the process: sends are handled on a strand instead
 * of over a network. A subscribe message replaces the symbol list and is answered at once with
 * every listed status. A peek is held until a timer tick, at each interval, finds statuses that
 * differ from those last reported; only the changed symbols are then sent. reported_ is shared by
 * the subscribe reply and the peek answers, and statuses come from SimTradingStatus over a market
 * built once at construction.
 */
#include "websocket/sim_status_session.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <map>
#include <string>

#include "base/struct_codec.h"
#include "catalogue/catalogue.h"
#include "corvlib/time.h"
#include "market/market.h"
#include "websocket/sim_trading_status.h"

namespace corvlib::websocket {
namespace {

namespace asio = boost::asio;
using StatusMap = std::map<std::string, std::string>;  // symbol -> status

// The listed symbols of an "ins_list": comma-separated, blanks around them
// ignored.
std::vector<std::string> SplitSymbols(const std::string& list) {
  // Only spaces are trimmed, and empty pieces are skipped: " a, ,b," gives ["a", "b"], and ""
  // gives nothing. Looping while start <= size also visits the piece after a trailing comma.
  std::vector<std::string> symbols;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string symbol = list.substr(start, comma - start);
    const size_t first = symbol.find_first_not_of(' ');
    const size_t last = symbol.find_last_not_of(' ');
    if (first != std::string::npos) symbols.push_back(symbol.substr(first, last - first + 1));
    start = comma + 1;
  }
  return symbols;
}

// Produces
// {"aid":"rtn_data","data":[{"trading_status":{SYM:{"symbol":SYM,"trade_status":STATUS},...}}]},
// with the symbols in the map's sorted order; an empty map gives an empty trading_status object.
std::string RtnData(const StatusMap& statuses) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("aid");
  writer.String("rtn_data");
  writer.Key("data");
  writer.StartArray();
  writer.StartObject();
  writer.Key("trading_status");
  writer.StartObject();
  for (const auto& [symbol, status] : statuses) {
    writer.Key(symbol.c_str(), static_cast<rapidjson::SizeType>(symbol.size()));
    writer.StartObject();
    writer.Key("symbol");
    writer.String(symbol.c_str(), static_cast<rapidjson::SizeType>(symbol.size()));
    writer.Key("trade_status");
    writer.String(status.c_str(), static_cast<rapidjson::SizeType>(status.size()));
    writer.EndObject();
  }
  writer.EndObject();
  writer.EndObject();
  writer.EndArray();
  writer.EndObject();
  return buffer.GetString();
}

class SimStatusSession : public WebsocketSession,
                         public std::enable_shared_from_this<SimStatusSession> {
 public:
  // The market is built once, from the catalogue as of construction time, and is used for every
  // later status check.
  SimStatusSession(asio::io_context& io, std::shared_ptr<const WebsocketClient::Handlers> handlers,
                   std::chrono::milliseconds interval)
      : strand_(asio::make_strand(io)),
        timer_(strand_),
        handlers_(std::move(handlers)),
        interval_(interval),
        market_(Catalogue::Get(NowAsEpochNano()), MarketConfig::Live()) {}

  // on_open runs from the strand, so it never runs inside StartSimStatusSession itself.
  void Start() {
    auto self = shared_from_this();
    asio::post(strand_, [self] {
      if (self->handlers_->on_open) self->handlers_->on_open(self);
      self->ArmTimer();
    });
  }

  void Send(const std::string& text) override { SendThen(text, nullptr); }

  // Each text is handled whole on the strand. written fires after Receive whether the text was
  // understood or ignored, but not once the session is closed.
  void SendThen(const std::string& text, std::function<void()> written) override {
    auto self = shared_from_this();
    asio::post(strand_, [self, text, written = std::move(written)] {
      if (self->closed_) return;
      self->Receive(text);
      if (written) written();
    });
  }

  // Unlike the network session, this reports on_close even before anything else has happened, and
  // it does so only once.
  void Close() override {
    auto self = shared_from_this();
    asio::post(strand_, [self] {
      if (self->closed_) return;
      self->closed_ = true;
      self->timer_.cancel();
      if (self->handlers_->on_close) self->handlers_->on_close(self);
    });
  }

 private:
  void Receive(const std::string& text) {
    if (closed_) return;
    rapidjson::Document doc;
    // Text that is not valid JSON, or has no string aid, or an aid of any other kind, is silently
    // ignored.
    if (!struct_codec::ParseJson(doc, text) || !doc.IsObject()) return;
    auto aid = doc.FindMember("aid");
    if (aid == doc.MemberEnd() || !aid->value.IsString()) return;
    const std::string kind = aid->value.GetString();
    if (kind == "subscribe_trading_status") {
      auto list = doc.FindMember("ins_list");
      if (list == doc.MemberEnd() || !list->value.IsString()) return;
      // Every request carries the whole list.
      symbols_ = SplitSymbols(list->value.GetString());
      StatusMap now = Current();
      // The full answer becomes the baseline, so the next peek reports only later changes; symbols
      // dropped from the list are forgotten.
      reported_ = now;
      Deliver(RtnData(now));
    } else if (kind == "peek_message") {
      peek_pending_ = true;
      // A peek that finds no change waits in peek_pending_ for the timer.
      AnswerPeekOnChange();
    }
  }

  StatusMap Current() const {
    StatusMap statuses;
    const int64_t now = NowAsEpochNano();
    for (const auto& symbol : symbols_) statuses[symbol] = SimTradingStatus(market_, symbol, now);
    return statuses;
  }

  void AnswerPeekOnChange() {
    // With no subscription, a peek stays pending until symbols arrive and one of them changes.
    if (!peek_pending_ || symbols_.empty()) return;
    StatusMap changed;
    for (const auto& [symbol, status] : Current()) {
      // operator[] adds an empty entry for a symbol never reported, which then counts as changed.
      auto& last = reported_[symbol];
      if (last != status) changed[symbol] = last = status;
    }
    if (changed.empty()) return;
    // One answer per peek; the next change waits for the next peek.
    peek_pending_ = false;
    Deliver(RtnData(changed));
  }

  void Deliver(std::string text) {
    if (handlers_->on_message) handlers_->on_message(shared_from_this(), text);
  }

  // Re-arms after every tick. Close's cancel completes the wait with an error, and the closed_
  // check also stops the loop.
  void ArmTimer() {
    if (closed_) return;
    timer_.expires_after(interval_);
    auto self = shared_from_this();
    timer_.async_wait([self](boost::system::error_code ec) {
      if (ec) return;
      self->AnswerPeekOnChange();
      self->ArmTimer();
    });
  }

  asio::strand<asio::io_context::executor_type> strand_;
  asio::steady_timer timer_;
  std::shared_ptr<const WebsocketClient::Handlers> handlers_;
  std::chrono::milliseconds interval_;
  SimMarket market_;
  std::vector<std::string> symbols_;
  // The last status sent for each symbol.
  StatusMap reported_;
  bool peek_pending_ = false;
  bool closed_ = false;
};

}  // namespace

std::shared_ptr<WebsocketSession> StartSimStatusSession(
    asio::io_context& io, std::shared_ptr<const WebsocketClient::Handlers> handlers,
    std::chrono::milliseconds check_interval) {
  auto session = std::make_shared<SimStatusSession>(io, std::move(handlers), check_interval);
  session->Start();
  return session;
}

}  // namespace corvlib::websocket
