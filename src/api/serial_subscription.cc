// K-line and tick serials: subscription at the library, the wait for their
// first data, and bringing every window up to date after a library step.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "api/kline_chart_feed.h"
#include "api/lum_python_api.h"
#include "api/serial_wrappers.h"
#include "api/text_helpers.h"
#include "corvlib/backtest_service.h"
#include "corvlib/md_commands.h"
#include "corvlib/serial_store.h"
#include "pyglue/global_log.h"
#include "pyglue/stop_request.h"
#include "pyglue/wait.h"

namespace lumora2 {
namespace {

constexpr std::int32_t kSecondsPerDay = 86400;
// The longest window a serial request may ask for.
constexpr std::int32_t kMaxDataLength = 8964;
constexpr std::int64_t kNanosPerSecond = 1000000000;

// Runs wait(); a stop request in it (Ctrl+C, sys.exit) runs unfile() first: a
// window that never got its first data is attached by nothing later, so the
// next call asks anew.
template <class Wait, class Unfile>
void UnfiledOnInterrupt(Wait wait, Unfile unfile) {
  try {
    wait();
  } catch (const pybind11::error_already_set& e) {
    if (IsStopRequest(e)) unfile();
    throw;
  }
}

}  // namespace

bool LumPythonApi::RequestChart(const std::string& prefix, const std::string& key,
                                const std::string& symbol, std::int64_t duration_ns,
                                std::int32_t data_length) {
  auto command = std::make_shared<corvlib::md::SubscribeChartLatest>();
  command->chart_id =
      prefix + EscapeSymbolKey(key) + std::to_string(reinterpret_cast<std::int64_t>(this));
  command->duration_ns = duration_ns;
  command->symbols = {symbol};
  command->data_length = data_length;
  corvlib::SyncRequest(RequireApi(), command);
  return command->result_code == 0;
}

template <class Wrapper, class Attach>
void LumPythonApi::WaitForFirstData(Wrapper& wrapper, const std::string& timeout_text,
                                    Attach attach) {
  const auto start = std::chrono::steady_clock::now();
  const auto limit = RunUntilLimit();
  // The Python lock stays held: nothing else runs during a subscription, but
  // Ctrl+C still ends the wait.
  for (;;) {
    if (wrapper.last_id() != -1) return;
    if (std::chrono::steady_clock::now() - start > limit) throw Error(timeout_text);
    const std::shared_ptr<corvlib::LumApi> api = RequireApi();
    api->RunOnce();
    CheckPythonSignals();
    if (backtest_ &&
        options_.backtest->GetStatus() == corvlib::md::BackTestService::kDataNotReady) {
      continue;
    }
    attach(*data_manager_->md);
    wrapper.Update();
  }
}

std::shared_ptr<KlineWrapper> LumPythonApi::SubscribeKline(const std::string& symbol,
                                                           std::int32_t duration_seconds,
                                                           std::int32_t data_length) {
  return CloseOnFailure([&] {
    FindQuote(symbol);
    if (data_length <= 0) {
      throw ArgumentError("K 线数据序列长度错误, 请检查参数是否填写正确.");
    }
    if (data_length > kMaxDataLength) {
      throw ArgumentError("K 线数据序列长度 data_length=" + std::to_string(data_length) +
                          " 超过每个序列最大支持的 " + std::to_string(kMaxDataLength) +
                          " 个数据, 请检查参数是否填写正确.");
    }
    if (duration_seconds <= 0 ||
        (duration_seconds > kSecondsPerDay && duration_seconds % kSecondsPerDay != 0)) {
      throw ArgumentError("K 线数据周期 " + std::to_string(duration_seconds) +
                          " 错误, 请检查参数是否填写正确.");
    }
    const std::string key = symbol + std::to_string(duration_seconds);
    // The first window of a key is the one the change test reads; another
    // length gets a window of its own over the same serial.
    std::shared_ptr<KlineWrapper>* slot = nullptr;
    const auto it = kline_serials_.find(key);
    const bool first_of_key = it == kline_serials_.end();
    if (first_of_key) {
      slot = &kline_serials_[key];
    } else if (it->second->data_length() == data_length) {
      return it->second;
    } else {
      slot = &other_length_klines_[{key, data_length}];
      if (*slot) return *slot;
    }
    // Filed before anything is sent: it stays whatever follows, but for a
    // Ctrl+C in the wait for its first data.
    auto wrapper = std::make_shared<KlineWrapper>(
        duration_seconds, data_length, MakeColumnList(kKlineColumns, KlineLayout::kColumns));
    *slot = wrapper;
    // One chart per serial, whatever lengths the script asks for.
    if (first_of_key && chart_feed_ != nullptr) chart_feed_->Add(symbol, wrapper);
    const std::int64_t duration_ns = std::int64_t{duration_seconds} * kNanosPerSecond;
    // Sent for every length: the library keeps the longest window asked for.
    if (!RequestChart("lumora2_sub_kline_", key, symbol, duration_ns, data_length)) {
      LogInfo("req_subscribe_kline failed");
      return wrapper;
    }
    UnfiledOnInterrupt(
        [&] {
          WaitForFirstData(*wrapper,
                           "获取 " + symbol + " (" + std::to_string(duration_seconds) +
                               ") 的K线超时，请检查客户端及网络是否正常.",
                           [&](const corvlib::md::MdStore& store) {
                             // Without the symbol's holder the attachment stays as it is.
                             if (auto holder = store.FindKlines(symbol)) {
                               wrapper->window().Attach(holder->Find(duration_ns));
                             }
                           });
        },
        [&] {
          if (first_of_key) {
            kline_serials_.erase(key);
          } else {
            other_length_klines_.erase({key, data_length});
          }
        });
    return wrapper;
  });
}

std::shared_ptr<TickWrapper> LumPythonApi::SubscribeTick(const std::string& symbol,
                                                         std::int32_t data_length) {
  return CloseOnFailure([&] {
    FindQuote(symbol);
    if (data_length <= 0) {
      throw ArgumentError("Tick 数据序列长度 " + std::to_string(data_length) +
                          " 错误, 请检查序列长度是否填写正确.");
    }
    if (data_length > kMaxDataLength) {
      throw ArgumentError("Tick 数据序列长度 data_length=" + std::to_string(data_length) +
                          " 超过每个序列最大支持的 " + std::to_string(kMaxDataLength) +
                          " 个数据, 请检查序列长度是否填写正确.");
    }
    std::shared_ptr<TickWrapper>* slot = nullptr;
    const auto it = tick_serials_.find(symbol);
    const bool first_of_key = it == tick_serials_.end();
    if (first_of_key) {
      slot = &tick_serials_[symbol];
    } else if (it->second->data_length() == data_length) {
      return it->second;
    } else {
      slot = &other_length_ticks_[{symbol, data_length}];
      if (*slot) return *slot;
    }
    auto wrapper = std::make_shared<TickWrapper>(
        data_length, MakeColumnList(kTickColumns, TickLayout::kColumns));
    *slot = wrapper;
    if (!RequestChart("lumora2_sub_tick_", symbol, symbol, 0, data_length)) {
      LogInfo("req_subscribe_tick failed");
      return wrapper;
    }
    UnfiledOnInterrupt(
        [&] {
          WaitForFirstData(*wrapper,
                           "获取 " + symbol + " 的 Tick 超时, 请检查客户端及网络是否正常.",
                           [&](const corvlib::md::MdStore& store) {
                             wrapper->window().Attach(store.FindTick(symbol));
                           });
        },
        [&] {
          if (first_of_key) {
            tick_serials_.erase(symbol);
          } else {
            other_length_ticks_.erase({symbol, data_length});
          }
        });
    return wrapper;
  });
}

void LumPythonApi::UpdateSerials() {
  for (auto& [key, wrapper] : tick_serials_) wrapper->Update();
  for (auto& [key, wrapper] : other_length_ticks_) wrapper->Update();
  for (auto& [key, wrapper] : kline_serials_) wrapper->Update();
  for (auto& [key, wrapper] : other_length_klines_) wrapper->Update();
}

}  // namespace lumora2
