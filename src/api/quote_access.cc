// Quote lookup and subscription.
#include <memory>
#include <stdexcept>
#include <string>

#include "api/lum_python_api.h"
#include "api/text_helpers.h"
#include "corvlib/md_commands.h"
#include "corvlib/node_db.h"
#include "pyglue/wait.h"

namespace lumora2 {

// RequireApi runs first, so a missing API is caught before the database check in RecordDb.
std::shared_ptr<corvlib::NodeDb> LumPythonApi::RequireNodeDb() const {
  RequireApi();
  return RecordDb();
}

std::shared_ptr<corvlib::NodeDb> LumPythonApi::RecordDb() const {
  // Without a database every lookup through here fails with this error instead of returning an
  // empty node.
  if (!node_db_) throw Error("LumApi 实例尚未连接到交易服务.");
  return node_db_;
}

// Looks the instrument up by symbol. On a miss it asks the library once for the instrument's info
// and looks again; a refused request or a second miss throws ArgumentError.
LumPythonApi::NodePtr<corvlib::md::Instrument> LumPythonApi::FindQuote(const std::string& symbol) {
  auto db = RequireNodeDb();
  auto node = db->FindNode<corvlib::md::Instrument>(symbol);
  if (node) return node;
  if (!RequestInstrumentInfo(symbol, "", "", {}, pybind11::none(), pybind11::none())) {
    throw ArgumentError(UnknownSymbolText(symbol));
  }
  node = db->FindNode<corvlib::md::Instrument>(symbol);
  if (!node) throw ArgumentError(UnknownSymbolText(symbol));
  return node;
}

// Never throws: no database, no node or no current record each count as not ready, and only a
// nonzero quote_ready counts as ready.
bool LumPythonApi::IsQuoteReady(const std::string& symbol) {
  if (!node_db_) return false;
  auto node = node_db_->FindNode<corvlib::md::Instrument>(symbol);
  if (!node) return false;
  auto current = node->current.load();
  return current && current->quote_ready != 0;
}

LumPythonApi::NodePtr<corvlib::md::Instrument> LumPythonApi::GetQuote(const std::string& symbol) {
  return CloseOnFailure([&] {
    auto node = FindQuote(symbol);
    // Subscribed and arrived: the node answers, without a library step.
    if (subscribed_->symbols.count(symbol) != 0 && quote_views_.count(symbol) != 0 &&
        IsQuoteReady(symbol)) {
      return node;
    }
    auto command = std::make_shared<corvlib::md::SubscribeQuote>();
    command->request_id = NextRequestId();
    // Every subscription asks for all symbols subscribed so far.
    subscribed_->symbols.insert(symbol);
    command->symbols = subscribed_->symbols;
    // This waits for the library's answer to the subscription, not for the quote itself, which may
    // arrive later.
    SendCommandAndWait(RequireApi(), command);
    // The view serves the change test; a repeated call replaces it.
    quote_views_[symbol] = RequireNodeDb()->CreateKeyedView<corvlib::md::Instrument>(
        symbol,
        [symbol](const std::shared_ptr<corvlib::md::Instrument>& record) {
          return record->symbol == symbol;
        },
        nullptr);
    // Runs library steps until this symbol's quote_ready is set; the node found at the start is
    // then returned.
    RunUntil(RequireApi(), [this, &symbol] { return IsQuoteReady(symbol); });
    return node;
  });
}

}  // namespace lumora2
