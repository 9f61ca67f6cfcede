#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/https_test_server.h"

namespace lumora2::testing {

// A websocket server on 127.0.0.1 (a free port), plain or, given a test CA,
// TLS with the CA's certificate for 127.0.0.1. Each connection gets the
// greetings first; every text received is recorded, and one starting with
// "echo " is answered with the rest of it. Runs on a thread of its own.
// Given raw bytes, it writes them on the transport after the greetings instead
// (a close frame, say) and then only reads, never closing, until the client
// goes away.
class WebsocketTestServer {
 public:
  explicit WebsocketTestServer(std::vector<std::string> greetings, const TestCa* ca = nullptr,
                               std::string raw_after_greetings = {});
  ~WebsocketTestServer();

  int port() const;
  std::string Url(const std::string& path = "/status") const;
  // The request headers of the last handshake, by lower-case name.
  std::map<std::string, std::string> headers() const;
  // Waits until `count` texts were received (or the time is up); all texts so far.
  std::vector<std::string> WaitForTexts(size_t count,
                                        std::chrono::milliseconds limit = std::chrono::seconds(10));
  int handshakes() const;

  // Set before a client connects. Each connection's handshake is answered
  // only after `delay` (the client's request waits unread meanwhile).
  void DelayHandshakes(std::chrono::milliseconds delay);
  // Each connection is answered with these bytes at once, whatever the
  // client sends (a redirect, a page, a wrong accept key, bytes that are no
  // TLS), and then only read until the client goes away.
  void AnswerConnectionsWith(std::string raw);

 private:
  struct Impl;
  friend struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumora2::testing
