/*
 * Holds the process-wide SIGINT hook. Install records the wake descriptor and swaps our handler
 * in, keeping the old one in previous_action. The handler puts that old one back and writes one
 * byte to the descriptor. Rearm reinstalls ours, and Remove restores the previous handler only
 * while ours is current. All three hold install_mutex.
 */
#include "webgui/sigint_stop.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace lumora2 {
namespace {

std::mutex install_mutex;
struct sigaction previous_action;
// Atomic because the handler reads it while Remove may clear it on another thread.
std::atomic<int> wake_fd{-1};
std::atomic<bool> installed{false};

void OnSigint(int) {
  // Only async-signal-safe calls here.
  sigaction(SIGINT, &previous_action, nullptr);
  const int fd = wake_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
  }
}

// Ours in place of the current handler, which is kept as the previous one.
bool SetOurs() {
  struct sigaction action{};
  action.sa_handler = OnSigint;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, &previous_action) == 0;
}

}  // namespace

bool InstallSigintStop(int fd) {
  std::lock_guard<std::mutex> lock(install_mutex);
  if (installed) return false;
  wake_fd = fd;
  if (!SetOurs()) {
    wake_fd = -1;
    return false;
  }
  installed = true;
  return true;
}

void RearmSigintStop() {
  std::lock_guard<std::mutex> lock(install_mutex);
  if (!installed) return;
  struct sigaction current{};
  // With ours still in place, SetOurs would store ours as previous_action, and the handler could
  // never hand SIGINT back.
  if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == OnSigint) return;
  SetOurs();
}

void RemoveSigintStop() {
  std::lock_guard<std::mutex> lock(install_mutex);
  if (!installed) return;
  struct sigaction current{};
  if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == OnSigint) {
    sigaction(SIGINT, &previous_action, nullptr);
  }
  wake_fd = -1;
  installed = false;
}

}  // namespace lumora2
