/*
 * Keeps a websocket connection to the trading-status service and answers get_trading_status from
 * it. Start connects, or connects again once the service closed, runs the connection's io_context
 * on its own thread, and waits for the open in slices without the Python lock. Callbacks on that
 * thread push received texts into ring_ and keep at most one peek_message queued. AwaitStatus
 * subscribes the symbol by resending the whole symbol list, then parses the texts waiting in ring_
 * into statuses_ until the symbol has a status, the deadline passes or the service has closed.
 * Each attempt gets a number, and callbacks of an older attempt return without acting.
 */
#include "api/trading_status_worker.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <utility>

#include "base/error.h"
#include "base/masked_url.h"
#include "base/struct_codec.h"
#include "base/symbol_texts.h"
#include "corvlib/node_db.h"
#include "corvlib/records.h"
#include "corvlib/settings.h"
#include "pyglue/global_log.h"
#include "pyglue/wait.h"

namespace lumora2 {
namespace {

// SendList completes it with the escaped, comma-joined symbols and a closing quote and brace.
constexpr const char* kSubscribePrefix = R"({"aid":"subscribe_trading_status", "ins_list":")";
constexpr const char* kPeekMessage = R"({"aid":"peek_message"})";
// A malformed text is logged only up to this many bytes.
constexpr std::size_t kLoggedTextBytes = 200;
constexpr const char* kConnectTimedOut = "连接超时";
constexpr const char* kWaitsEndedText = "LumApi 实例已在另一线程中关闭, 不再等待交易状态.";

// The symbol list as the inside of a JSON string.
std::string JsonStringBody(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A quote or backslash gets a backslash first, so a symbol cannot end the JSON string early.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xf];
      out += kHex[c & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

void LogMalformed(const std::string& text) {
  LogError("交易状态消息格式错误, 已忽略: " + text.substr(0, kLoggedTextBytes));
}

// The service as texts name it: its address without credentials, or the
// library's own simulated service.
std::string ServiceName(const std::string& url) {
  // An empty URL setting means the simulated service.
  return url.empty() ? std::string("(本地模拟服务)") : MaskedUrl(url);
}

}  // namespace

TradingStatusWorker::TradingStatusWorker(std::shared_ptr<corvlib::LumApi> api,
                                         const fieldlog::Logger& logger, std::string access_token)
    : api_(std::move(api)), logger_(logger), access_token_(std::move(access_token)) {}

// Stops and joins the thread first, since its lambda and the callbacks use this object.
TradingStatusWorker::~TradingStatusWorker() { StopThread(); }

void TradingStatusWorker::StopThread() {
  // stop() makes run() return so the join can finish.
  if (io_ != nullptr) io_->stop();
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<TradingStatusWorker> TradingStatusWorker::Start(
    std::chrono::steady_clock::time_point deadline) {
  if (connected_ && !closed_) return shared_from_this();
  // Connected and closed means the service ended an open connection.
  if (connected_) {
    // The service closed the connection: this call connects again, once.
    StopThread();
    client_.reset();
    connected_ = false;
  }
  // The URL is read again at each attempt.
  const std::string url = corvlib::settings::Get(corvlib::settings::kTradingStatusUrl);
  service_ = ServiceName(url);
  closed_ = false;
  // Handlers of an earlier, failed attempt may still run: they must not
  // decide this one.
  const int attempt = ++attempt_;
  client_.reset();  // its session's sockets belong to the old io_context
  io_ = std::make_unique<boost::asio::io_context>();
  // Cleared so that the first text of the new session sends a peek.
  peek_queued_ = false;
  text_since_peek_ = false;
  client_ = corvlib::WebsocketClient::Create(io_.get(), logger_);
  client_->AddHeader("Authorization", "Bearer " + access_token_)
      ->AddHeader("Agent", "lumora2")
      ->OnOpen([this, attempt](const auto&) {
        // Only the current attempt may mark the worker connected.
        if (attempt == attempt_) connected_ = true;
      })
      ->OnClose([this, attempt](const auto& session) {
        if (attempt != attempt_) return;
        // The cause is kept even for a connection that never opened, so Start can name why it was
        // refused.
        cause_ = session->CloseCause();
        if (connected_) {
          // Statuses stop changing until the next get_trading_status connects again.
          logger_.Field("level", "error")
              .Field("msg", "交易状态服务连接已关闭")
              .Field("service", service_)
              .Field("cause", cause_)
              .Commit(fieldlog::kLevelError);
        }
        // Set both for a refused and for a dropped connection; AwaitOpen, Start and StatusReady
        // read it.
        closed_ = true;
      })
      ->OnMessage([this, attempt](const auto& session, const std::string& text) {
        OnMessage(session, text, attempt);
      });
  try {
    client_->Connect(url);
  } catch (...) {
    // The client goes before any thread is started, and connected_ stays false.
    client_.reset();
    throw;
  }
  // The thread runs exactly this attempt's context.
  thread_ = std::thread([this, io = io_.get()] {
    try {
      io->run();
    } catch (const std::exception& e) {
      // Statuses stop changing, as after a closed connection.
      logger_.Field("level", "error").Field("msg", e.what()).Commit(fieldlog::kLevelError);
    }
  });
  try {
    AwaitOpen(deadline);
  } catch (...) {
    // Ctrl+C or close(): the attempt is abandoned, and a later call starts afresh,
    // also when the connection opened as the wait ended.
    StopThread();
    client_.reset();
    connected_ = false;
    throw;
  }
  // This also holds when the connection opened and closed during the wait; StatusReady then
  // reports the close.
  if (connected_) {
    // A new connection knows nothing of the symbols asked for before.
    if (!statuses_.empty()) SendList();
    return shared_from_this();
  }
  // Closed without opening means refused, with the service's cause; otherwise the deadline passed
  // and the text says the connection timed out.
  const bool refused = closed_;
  StopThread();
  client_.reset();
  throw Error(ConnectFailedText(url, refused ? cause_ : std::string(kConnectTimedOut)));
}

// Each slice sleeps in 1 ms steps without the Python lock, then takes it back for
// CheckPythonSignals, so Ctrl+C is seen between slices; a 2 s deadline makes about 40 slices.
void TradingStatusWorker::AwaitOpen(std::chrono::steady_clock::time_point deadline) {
  // A refused connection reaches the close callback; a silent one the deadline.
  constexpr auto kSlice = std::chrono::milliseconds(50);
  for (;;) {
    ThrowIfWaitsEnded();
    if (connected_ || closed_ || std::chrono::steady_clock::now() > deadline) return;
    WithoutPythonLock([&] {
      // The slice never runs past the deadline.
      const auto slice_end = std::min(deadline, std::chrono::steady_clock::now() + kSlice);
      while (!connected_ && !closed_ && !waits_ended_ &&
             std::chrono::steady_clock::now() <= slice_end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    CheckPythonSignals();
  }
}

void TradingStatusWorker::ThrowIfWaitsEnded() const {
  if (waits_ended_) throw Error(kWaitsEndedText);
}

std::shared_ptr<TradingStatus> TradingStatusWorker::AwaitStatus(
    const std::string& symbol, std::chrono::steady_clock::time_point deadline) {
  // Holding the result keeps the worker alive through the wait.
  std::shared_ptr<TradingStatusWorker> self = Start(deadline);
  Subscribe(symbol);
  // Subscribe has filed the record, and ParseTradeStatus fills that same object, so the pointer
  // taken before the wait shows the status after it.
  std::shared_ptr<TradingStatus> status = Find(symbol);
  RunUntilDeadline(api_, [&] { return StatusReady(symbol, deadline); }, deadline);
  return status;
}

std::string TradingStatusWorker::ConnectFailedText(const std::string& url,
                                                   const std::string& cause) {
  // An empty cause adds no parentheses.
  return "交易状态服务 " + ServiceName(url) + " 连接失败" +
         (cause.empty() ? std::string() : " (" + cause + ")") +
         ", 请检查网络是否正常或 LUMORA2_TRADING_STATUS_URL 设置是否正确.";
}

void TradingStatusWorker::OnMessage(const std::shared_ptr<corvlib::WebsocketSession>& session,
                                    const std::string& text, int attempt) {
  // Texts from an older attempt are dropped.
  if (attempt != attempt_) return;
  ring_.Push(text);  // the oldest go when it is full
  text_since_peek_ = true;
  Peek(session, attempt);
}

void TradingStatusWorker::Peek(const std::shared_ptr<corvlib::WebsocketSession>& session,
                               int attempt) {
  // At most one peek is in flight, and a new one goes only after the last send finished and text
  // has arrived since: three texts during a queued peek lead to one more peek.
  if (peek_queued_ || !text_since_peek_) return;
  peek_queued_ = true;
  text_since_peek_ = false;
  // The completion holds a weak pointer, so it does not keep a closed session alive.
  std::weak_ptr<corvlib::WebsocketSession> weak = session;
  session->SendThen(kPeekMessage, [this, weak, attempt] {
    if (attempt != attempt_) return;
    peek_queued_ = false;
    if (auto session = weak.lock()) Peek(session, attempt);
  });
}

void TradingStatusWorker::Subscribe(const std::string& symbol) {
  // A known symbol sends nothing; a new one resends the list with every symbol asked for so far.
  if (statuses_.count(symbol) != 0) return;
  auto status = std::make_shared<TradingStatus>();
  status->symbol = symbol;
  statuses_.emplace(symbol, std::move(status));
  SendList();
}

void TradingStatusWorker::SendList() {
  std::string list;
  // Keys are joined in the map's order with commas, so symbols a and b give "a,b".
  for (const auto& [key, unused] : statuses_) {
    if (!list.empty()) list += ',';
    list += key;
  }
  // Without a session nothing is sent; Start resends the list after the next connect.
  if (auto session = client_ ? client_->GetSession() : nullptr) {
    session->Send(kSubscribePrefix + JsonStringBody(list) + "\"}");
  }
}

bool TradingStatusWorker::StatusReady(const std::string& symbol,
                                      std::chrono::steady_clock::time_point deadline) {
  ThrowIfWaitsEnded();
  // Read before the texts: all that arrived before the end is applied.
  const bool ended = connected_ && closed_;
  // A false result means the deadline stopped processing with texts left, which might still hold
  // the status, so no error is raised then.
  const bool all_applied = ProcessMessages(deadline);
  auto status = Find(symbol);
  // A status counts as ready once its trade status is not empty.
  if (status != nullptr && !status->trade_status.empty()) return true;
  if (!ended || !all_applied) return false;
  throw Error("交易状态服务 " + service_ + " 在发来 " + ShownText(symbol) +
              " 的交易状态之前断开了连接: " + (cause_.empty() ? std::string("原因未知") : cause_) +
              ". 再次调用 get_trading_status 会重新连接.");
}

std::shared_ptr<TradingStatus> TradingStatusWorker::Find(const std::string& symbol) const {
  auto it = statuses_.find(symbol);
  return it == statuses_.end() ? nullptr : it->second;
}

bool TradingStatusWorker::ProcessMessages(std::chrono::steady_clock::time_point deadline) {
  // Only texts pushed before this mark are taken, so texts arriving while parsing wait for the
  // next call and the loop ends.
  const std::uint64_t mark = ring_.pushed();
  while (auto text = ring_.PopBefore(mark)) {
    ParseMessage(*text);
    // The deadline is checked after each text.
    if (std::chrono::steady_clock::now() > deadline) return false;  // maybe more left
  }
  return true;
}

void TradingStatusWorker::ParseMessage(const std::string& text) {
  rapidjson::Document doc;
  // The peer is outside: a text nested too deep is refused before parsing.
  if (!struct_codec::ParseJson(doc, text) || !doc.IsObject()) return LogMalformed(text);
  auto data = doc.FindMember("data");
  // A text without "data" is another kind of message and is ignored without logging.
  if (data == doc.MemberEnd()) return;  // another kind of message
  if (!data->value.IsArray()) return LogMalformed(text);
  // A bad element is skipped while the good ones of the same message are still applied, and the
  // message is logged once.
  bool malformed = false;
  for (const auto& element : data->value.GetArray()) {
    if (!element.IsObject()) {
      malformed = true;
      continue;
    }
    auto statuses = element.FindMember("trading_status");
    if (statuses == element.MemberEnd()) continue;
    if (!statuses->value.IsObject()) {
      malformed = true;
      continue;
    }
    for (const auto& entry : statuses->value.GetObject()) {
      // FindMember is only called when the value is an object.
      const auto status =
          entry.value.IsObject() ? entry.value.FindMember("trade_status") : entry.value.MemberEnd();
      if (!entry.value.IsObject() || status == entry.value.MemberEnd() ||
          !status->value.IsString()) {
        malformed = true;
        continue;
      }
      // Both strings are built with their lengths, so embedded NUL bytes are kept.
      ParseTradeStatus(std::string(entry.name.GetString(), entry.name.GetStringLength()),
                       std::string(status->value.GetString(), status->value.GetStringLength()));
    }
  }
  if (malformed) LogMalformed(text);
}

void TradingStatusWorker::ParseTradeStatus(const std::string& symbol, const std::string& received) {
  auto it = statuses_.find(symbol);
  if (it == statuses_.end()) return;  // not asked for: nothing to keep
  std::string& stored = it->second->trade_status;
  // These two received values are stored as received.
  if (received == "AUCTIONORDERING" || received == "CONTINOUS") {
    stored = received;
  } else if (received == "BEFORETRADING") {
    // The pre-open state counts as auction ordering only for an instrument
    // whose quote has been through two update steps.
    auto node = api_->GetNodeDb()->FindNode<corvlib::md::Instrument>(symbol);
    // A pre-open status for an instrument that is not found, or has no previous quote, becomes
    // NOTRADING.
    stored = node != nullptr && node->previous ? "AUCTIONORDERING" : "NOTRADING";
  } else {
    // Any other value, including an empty one, becomes NOTRADING.
    stored = "NOTRADING";
  }
}

}  // namespace lumora2
