#include "webgui/web_server.h"

#include <cxxabi.h>

#include <exception>
#include <future>
#include <utility>

#include "webgui/server_loop.h"

namespace lumora2 {

WebServer::WebServer(WebServerConfig config, std::shared_ptr<WebHandOver> hand_over)
    : config_(std::move(config)), hand_over_(std::move(hand_over)) {}

WebServer::~WebServer() {
  Stop();
  Join();
}

bool WebServer::Start() {
  loop_ = std::make_unique<ServerLoop>(config_, hand_over_);
  std::promise<bool> promise;
  std::future<bool> result = promise.get_future();
  thread_ = std::thread([this, promise = std::move(promise)]() mutable {
    bool delivered = false;
    try {
      loop_->Run([&](bool listening) {
        promise.set_value(listening);
        delivered = true;
      });
    } catch (const abi::__forced_unwind&) {
      throw;  // the thread is being ended (Python finalizing): let it end
    } catch (...) {
      if (!delivered) promise.set_exception(std::current_exception());
    }
    ended_ = true;
  });
  return result.get();
}

std::string WebServer::listen_problem() const {
  // Written before the listen result was delivered, never after.
  return loop_ != nullptr ? loop_->listen_problem() : std::string();
}

bool WebServer::root_failed() const {
  // Set before the listen result was delivered, never after.
  return loop_ != nullptr && loop_->root_failed();
}

std::vector<std::string> WebServer::links_not_served() const {
  // Made before the listen result was delivered, never after.
  return loop_ != nullptr ? loop_->links_not_served() : std::vector<std::string>();
}

void WebServer::Stop() {
  if (loop_ != nullptr) loop_->PostStop();
}

void WebServer::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace lumora2
