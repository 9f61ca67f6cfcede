#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "webgui/http_routes.h"
#include "webgui/web_gui_address.h"
#include "webgui/web_hand_over.h"

namespace lumora2 {

struct WebServerConfig {
  WebGuiAddress address;
  std::filesystem::path root;
  PageUrls urls;
};

class ServerLoop;

// The HTTP and WebSocket server of the web page, on a thread of its own. The
// thread serves the files of the root, sends each new page the newest
// snapshot, broadcasts the waiting snapshot every 50 ms, and stops on the
// first Ctrl+C or on Stop(). It never calls into Python.
class WebServer {
 public:
  WebServer(WebServerConfig config, std::shared_ptr<WebHandOver> hand_over);
  // Stops the server and waits for its thread.
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Starts the thread and waits until it has tried to listen; true when it
  // listens. A set-up failure (no web root) counts as a failed listen. Once.
  bool Start();
  // After a failed Start: why it did not listen, for the user (may be empty).
  std::string listen_problem() const;
  // After a failed Start: whether the web root failed (listen_problem says why).
  bool root_failed() const;
  // After Start: a line per link below the root that is not served.
  std::vector<std::string> links_not_served() const;
  // Asks the server thread to stop; safe from any thread but a signal handler.
  void Stop();
  // Waits until the server thread has ended.
  void Join();
  // Whether the server thread has ended (stopped by Ctrl+C, say).
  bool ended() const { return ended_; }

 private:
  WebServerConfig config_;
  std::shared_ptr<WebHandOver> hand_over_;
  std::unique_ptr<ServerLoop> loop_;
  std::thread thread_;
  std::atomic<bool> ended_{false};
};

}  // namespace lumora2
