// Trading status, target-position agents and market-making extensions of the
// API object, and their part of the update step.
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "api/futures_contracts.h"
#include "api/lum_python_api.h"
#include "api/target_pos_task.h"
#include "api/text_helpers.h"
#include "api/trading_status_worker.h"
#include "base/error.h"
#include "corvlib/market_maker_strategy.h"
#include "corvlib/target_pos_agent.h"
#include "pyglue/wait.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// Adds `note` to a Python error, once: an exception object that a price
// function raises again keeps the notes it had.
void AddNoteOnce(py::error_already_set& error, const std::string& note) {
  try {
    const py::object notes = py::getattr(error.value(), "__notes__", py::none());
    if (py::isinstance<py::list>(notes) && notes.contains(note)) return;
    error.value().attr("add_note")(note);
  } catch (py::error_already_set&) {
    // __notes__ made unusable by the script: the error goes without the note.
  }
}

}  // namespace

std::shared_ptr<TradingStatus> LumPythonApi::GetTradingStatus(const std::string& symbol) {
  // One limit from the call on covers connecting, TLS, the handshake and the
  // first status.
  const auto deadline = std::chrono::steady_clock::now() + RunUntilLimit();
  RequireApi();  // a closed API raises here
  // Either would be subscribed as a list of symbols and never be answered.
  if (symbol.empty()) throw Error("合约代码不能为空, 请检查合约代码是否填写正确.");
  if (symbol.find(',') != std::string::npos) {
    throw Error("合约代码 " + ShownText(symbol) +
                " 错误, 每次只能查询一个合约的交易状态, 请分别查询每个合约.");
  }
  // No service reports a symbol the market does not know: it would be waited
  // for in vain. Refused as get_quote refuses it.
  try {
    FindQuote(symbol);
  } catch (const ArgumentError& e) {
    throw Error(e.what());
  }
  return trading_status_worker_->AwaitStatus(symbol, deadline);
}

void LumPythonApi::EndWaitsForClose() {
  if (trading_status_worker_ != nullptr) trading_status_worker_->EndWaits();
}

std::shared_ptr<corvlib::extension::TargetPosAgent> LumPythonApi::GetTargetPosAgent(
    const std::string& symbol, const std::string& price_text, const std::string& offset_priority,
    std::int32_t trading_unit, py::object callable) {
  RequireApi();  // also for a symbol that already has its task
  // Its agent keeps a futures position: a stock account has none.
  if (stock_account_) {
    throw ArgumentError("证券账户 LumPaperStock 不支持目标持仓 task, 请使用期货账户.");
  }
  const std::int32_t unit = ResolveTradingUnit(trading_unit);
  const bool has_price_fn = callable && !callable.is_none();
  // Checked here, before any agent exists: an agent made with them would
  // fail every later update step.
  using corvlib::extension::TargetPosAgent;
  if (!TargetPosAgent::SettingsError(price_text, offset_priority, has_price_fn).empty()) {
    // Told again with the texts as a message shows them: a shown text is as
    // unusable as the text it stands for.
    throw ArgumentError(TargetPosAgent::SettingsError(ShownText(price_text),
                                                      ShownText(offset_priority), has_price_fn));
  }
  const TargetPosSettings wanted{price_text, offset_priority,
                                 has_price_fn ? callable.ptr() : nullptr, /*agent_key=*/{}};
  // Two agents on one position would trade against each other: one task per
  // symbol and unit, and a second one only with the same settings.
  const std::string position_key = symbol + "-" + std::to_string(unit);
  auto made = target_pos_settings_.find(position_key);
  if (made != target_pos_settings_.end()) {
    CheckSameTaskSettings(symbol, unit, made->second, wanted);
    return target_pos_agents_.at(made->second.agent_key);
  }
  // An unknown symbol raises here, before any agent exists; one that no
  // futures account trades too, rather than at every step of its agent.
  const auto instrument = FindQuote(symbol)->latest.load();
  if (instrument != nullptr) {
    const std::string untradable =
        UntradableOnFutures(*instrument, "目标持仓 task 的合约 " + instrument->symbol);
    if (!untradable.empty()) throw ArgumentError(untradable);
  }
  corvlib::extension::TargetPosAgent::PriceFunction price_fn;
  if (has_price_fn) price_fn = TargetPriceOf(std::move(callable));
  const std::string key =
      symbol + "-" + price_text + "-" + offset_priority + "-" + std::to_string(unit);
  auto agent = corvlib::extension::TargetPosAgent::Create(
      RequireApi(), account_key_, symbol, unit, price_text, offset_priority, std::move(price_fn));
  target_pos_agents_.emplace(key, agent);
  TargetPosSettings& stored = target_pos_settings_[position_key];
  stored = wanted;
  stored.agent_key = key;
  return agent;
}

void LumPythonApi::AddExtension(std::shared_ptr<corvlib::extension::MarketMakerStrategy> strategy) {
  for (const auto& extension : extensions_) {
    if (extension == strategy) return;
  }
  extensions_.push_back(std::move(strategy));
}

void LumPythonApi::StepExtensions(std::chrono::steady_clock::time_point deadline) {
  // With the Python lock held: a price function calls into Python.
  for (const auto& extension : extensions_) extension->RunOnce();
  // Every agent steps: one task's failure (a refused order, a faulty price
  // function) keeps none of the others from trading. Its error is raised at
  // the end of the step.
  for (const auto& [key, agent] : target_pos_agents_) {
    try {
      if (agent->RunOnce() < 0) throw std::logic_error(agent->error_msg);
    } catch (const NoTargetPrice& e) {
      NoteTaskFault(*agent,
                    std::make_exception_ptr(py::type_error(agent->Name() + ": " + e.what())));
    } catch (py::error_already_set& e) {
      // Ctrl+C (or SystemExit) inside a price function stops the step at once.
      if (IsStopRequest(e)) throw;
      // The script's own error keeps its type; its traceback names the task.
      AddNoteOnce(e, agent->Name() + ": 价格函数出错");
      NoteTaskFault(*agent, std::current_exception());
    } catch (...) {
      NoteTaskFault(*agent, std::current_exception());
    }
  }
  if (trading_status_worker_ != nullptr) trading_status_worker_->ProcessMessages(deadline);
}

void LumPythonApi::NoteTaskFault(const corvlib::extension::TargetPosAgent& agent,
                                 std::exception_ptr fault) {
  // A task failing at every step keeps one place in the line: the others'
  // failures still come out in turn.
  for (auto& [failed, noted] : task_faults_) {
    if (failed == &agent) {
      noted = std::move(fault);
      return;
    }
  }
  task_faults_.emplace_back(&agent, std::move(fault));
}

void LumPythonApi::RaiseTaskFault() {
  if (task_faults_.empty()) return;
  const std::exception_ptr fault = std::move(task_faults_.front().second);
  task_faults_.erase(task_faults_.begin());
  std::rethrow_exception(fault);
}

void LumPythonApi::HaltExtensions(const std::string& reason) {
  for (const auto& extension : extensions_) extension->Halt(reason);
}

}  // namespace lumora2
