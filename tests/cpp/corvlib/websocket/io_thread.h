#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/fieldlog.h"
#include "corvlib/websocket_client.h"

namespace corvlib::testing {

// A worker thread running an io_context, as the trading-status worker has,
// and a client on it that records what its callbacks saw.
class ClientOnWorker {
 public:
  ClientOnWorker() : client(WebsocketClient::Create(&io, fieldlog::DefaultLogger())) {
    client->OnOpen([this](std::shared_ptr<WebsocketSession>) { Note(&opened); })
        ->OnClose([this](std::shared_ptr<WebsocketSession>) { Note(&closed); })
        ->OnMessage([this](std::shared_ptr<WebsocketSession> session, const std::string& text) {
          {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back(text);
            if (std::this_thread::get_id() != worker_id) ++off_worker;
          }
          if (on_message) on_message(session, text);
          changed.notify_all();
        });
  }
  ~ClientOnWorker() {
    io.stop();
    if (worker.joinable()) worker.join();
  }

  void Run() {
    worker = std::thread([this] {
      {
        std::lock_guard<std::mutex> lock(mutex);
        worker_id = std::this_thread::get_id();
      }
      io.run();
    });
  }

  // Waits until pred() holds (under the lock) or the time is up.
  template <class Pred>
  bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, pred);
  }
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
  }

  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work =
      boost::asio::make_work_guard(io);
  std::shared_ptr<WebsocketClient> client;
  std::function<void(std::shared_ptr<WebsocketSession>, const std::string&)> on_message;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> messages;
  int opened = 0;
  int closed = 0;
  int off_worker = 0;  // callbacks seen on another thread than the worker

 private:
  void Note(int* counter) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++*counter;
      if (std::this_thread::get_id() != worker_id) ++off_worker;
    }
    changed.notify_all();
  }

  std::thread::id worker_id;
  std::thread worker;
};

}  // namespace corvlib::testing
