/*
 * Keeps a process-wide registry of live OwnOrders under one mutex, so agents of one account, unit
 * and symbol on the same record database can see each other's orders. They use it to count closes
 * the position does not show frozen yet and to keep clear of self-trades. Each instance sends
 * insert and cancel commands through its API and keeps the orders in a list. Refresh, called each
 * step, reads the commands' answers and the order records to report fills and refusals and to drop
 * finished orders. A cancel of an unanswered order is held until Refresh sees its id.
 */
#include "agents/own_orders.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "corvlib/md_records.h"
#include "corvlib/node_db.h"
#include "corvlib/record_keys.h"

namespace corvlib::extension {
namespace {

// Every OwnOrders alive: agents of one account count each other's closes.
std::mutex registry_mutex;
// A function-local static, so the vector exists on first use whatever the static initialisation
// order; every caller holds registry_mutex around it.
std::vector<OwnOrders*>& Registry() {
  static std::vector<OwnOrders*> registry;
  return registry;
}

}  // namespace

OwnOrders::OwnOrders(std::shared_ptr<LumApi> api, std::string account_key, int32_t unit,
                     std::string symbol)
    : api_(std::move(api)),
      db_(api_->GetNodeDb().get()),
      account_key_(std::move(account_key)),
      unit_(unit),
      symbol_(std::move(symbol)) {
  // For "X.ab1" this gives exchange "X" and instrument "ab1"; with no dot, substr(0, npos) makes
  // the whole symbol the exchange and the instrument is left empty.
  const size_t dot = symbol_.find('.');
  exchange_id_ = symbol_.substr(0, dot);
  instrument_id_ = dot == std::string::npos ? std::string() : symbol_.substr(dot + 1);
  // Registered here and removed in the destructor, so the registry holds only live objects;
  // deleted copying keeps each pointer in it once.
  std::lock_guard lock(registry_mutex);
  Registry().push_back(this);
}

OwnOrders::~OwnOrders() {
  std::lock_guard lock(registry_mutex);
  auto& registry = Registry();
  // The constructor added `this` exactly once, so find returns a valid position.
  registry.erase(std::find(registry.begin(), registry.end(), this));
}

void OwnOrders::ForEachUnfrozenClose(LumApi& api, const std::string& account_key, int32_t unit,
                                     const std::string& symbol, int32_t direction,
                                     const std::function<void(int32_t, int32_t)>& take) {
  // Matched by database pointer, the same way db_ was taken from GetNodeDb().get().
  auto db = api.GetNodeDb();
  std::lock_guard lock(registry_mutex);
  for (const OwnOrders* orders : Registry()) {
    if (orders->db_ != db.get() || orders->unit_ != unit || orders->symbol_ != symbol ||
        orders->account_key_ != account_key) {
      continue;
    }
    for (const OwnOrder& order : orders->orders_) {
      const auto& insert = *order.insert;
      if (insert.direction != direction || insert.offset == future::kOpen) continue;
      // An unanswered insert always counts. A refused one never does. An accepted one counts only
      // until its order record appears.
      if (insert.IsAnswered()) {
        if (!insert.Succeeded()) continue;
        // Filed with the position that freezes its lots.
        auto node = db->FindNode<future::Order>(FutureOrderKey(account_key, insert.order_id));
        if (node && node->current.load()) continue;
      }
      take(insert.offset, insert.volume);
    }
  }
}

// Cancels every crossing order of the sharing agents while holding the lock. It counts only orders
// not cancelled before. It returns false whenever any crossed, even after sending cancels, because
// those orders still rest until they finish.
bool OwnOrders::ClearOthersCrossing(int32_t direction, double price, int* cancels) {
  bool crossing = false;
  {
    std::lock_guard lock(registry_mutex);
    for (OwnOrders* other : Registry()) {
      if (!SharesPosition(*other)) continue;
      for (OwnOrder& order : other->orders_) {
        if (!Crosses(direction, price, order.direction(), order.price())) continue;
        crossing = true;
        if (!order.cancel) ++*cancels;
        // Already-cancelled orders are passed too; Cancel returns at once for them.
        other->Cancel(order);
      }
    }
  }
  // The wish is recorded so that the others' ForEachOthersOrder and CrossesOthers see this pending
  // order.
  if (crossing) {
    wish_.emplace(direction, price);
  } else {
    wish_.reset();
  }
  return !crossing;
}

// Covers the other agents' orders and wishes, never this object's own.
void OwnOrders::ForEachOthersOrder(const std::function<void(int32_t, double)>& visit) const {
  std::lock_guard lock(registry_mutex);
  for (const OwnOrders* other : Registry()) {
    if (!SharesPosition(*other)) continue;
    for (const OwnOrder& order : other->orders_) visit(order.direction(), order.price());
    if (other->wish_) visit(other->wish_->first, other->wish_->second);
  }
}

bool OwnOrders::CrossesOthers(int32_t direction, double price) const {
  bool crossing = false;
  ForEachOthersOrder([&](int32_t other_direction, double other_price) {
    crossing = crossing || Crosses(direction, price, other_direction, other_price);
  });
  return crossing;
}

// The address check keeps an object from sharing with itself.
bool OwnOrders::SharesPosition(const OwnOrders& other) const {
  return &other != this && other.db_ == db_ && other.unit_ == unit_ && other.symbol_ == symbol_ &&
         other.account_key_ == account_key_;
}

OwnOrder& OwnOrders::Insert(int32_t direction, int32_t offset, int32_t volume, double price,
                            int32_t level) {
  auto insert = std::make_shared<future::InsertOrder>();
  insert->user_key = account_key_;
  insert->exchange_id = exchange_id_;
  insert->instrument_id = instrument_id_;
  insert->direction = direction;
  insert->offset = offset;
  insert->volume = volume;
  insert->price_type = future::kLimit;
  insert->limit_price = price;
  insert->volume_condition = future::kVolumeAny;
  insert->time_condition = future::kGfd;
  insert->trading_unit = unit_;
  api_->SendCommand(insert);
  // orders_ is a list, so the returned reference stays valid while other orders are added or
  // erased.
  OwnOrder& order = orders_.emplace_back();
  order.insert = std::move(insert);
  order.level = level;
  return order;
}

int OwnOrders::InsertInParts(int32_t direction, int32_t offset, int32_t volume, double price,
                             int32_t level, double reference) {
  // With a largest order of 300 and 700 lots, this sends 300, 300 and 100 and returns 3; with 0 it
  // sends all 700 at once.
  const int32_t largest = LargestOrder();
  int sent = 0;
  for (int32_t left = volume; left > 0; ++sent) {
    const int32_t part = largest > 0 ? std::min(left, largest) : left;
    Insert(direction, offset, part, price, level).reference = reference;
    left -= part;
  }
  return sent;
}

int32_t OwnOrders::LargestOrder() const {
  auto node = api_->GetNodeDb()->FindNode<md::Instrument>(symbol_);
  auto instrument = node ? node->latest.load() : nullptr;
  return instrument ? instrument->max_limit_order_volume : 0;
}

void OwnOrders::Cancel(OwnOrder& order) {
  // A second call does nothing. An unanswered order keeps an empty order_id, which Refresh later
  // fills in before sending.
  if (order.cancel) return;
  order.cancel = std::make_shared<future::CancelOrder>();
  order.cancel->user_key = account_key_;
  // Sent once the insert is answered and the order has its id.
  if (order.insert->IsAnswered()) {
    order.cancel->order_id = order.insert->order_id;
    api_->SendCommand(order.cancel);
  }
}

void OwnOrders::CancelAll() {
  for (auto& order : orders_) Cancel(order);
}

std::vector<std::string> OwnOrders::Refresh(std::vector<OwnFill>* fills,
                                            std::vector<OwnOrder>* unfilled) {
  std::vector<std::string> refusals;
  auto db = api_->GetNodeDb();
  for (auto it = orders_.begin(); it != orders_.end();) {
    OwnOrder& order = *it;
    if (!order.insert->IsAnswered()) {
      ++it;
      continue;
    }
    if (!order.insert->Succeeded()) {
      // A not-trading refusal is not returned as text. It raises refused_for_hours_, and so does
      // every refusal once WaitAfterEveryRefusal was called, by setting market_closed_.
      const bool hours = order.insert->result_code == kCodeNotTrading;
      if (!hours) refusals.push_back(order.insert->result_message);
      if (hours) refused_for_hours_ = true;
      if (hours || every_refusal_waits_) market_closed_ = true;
      if (unfilled) unfilled->push_back(order);
      it = orders_.erase(it);
      continue;
    }
    // The chained assignment marks the order and the agent's flag together.
    if (!order.accepted) order.accepted = newly_accepted_ = true;
    // The cancel held back by Cancel is sent now that the id is known.
    if (order.cancel && order.cancel->order_id.empty()) {
      order.cancel->order_id = order.insert->order_id;
      api_->SendCommand(order.cancel);
    }
    auto node = db->FindNode<future::Order>(FutureOrderKey(account_key_, order.insert->order_id));
    auto record = node ? node->current.load() : nullptr;
    if (!record) {  // filed in a later step
      ++it;
      continue;
    }
    // With 10 lots ordered, 4 left and 2 seen before, traded is 6 and a fill of 4 is reported at
    // the record's limit price.
    const int32_t traded = record->volume_orign - record->volume_left;
    if (traded > order.traded) {
      if (fills) {
        fills->push_back(
            {record->direction, record->offset, traded - order.traded, record->limit_price});
      }
      order.traded = traded;
    }
    if (record->status == future::kAlive) {
      ++it;
      continue;
    }
    // Any status other than alive ends the order; it goes to `unfilled` only with lots left.
    if (unfilled && order.traded < order.insert->volume) unfilled->push_back(order);
    it = orders_.erase(it);
  }
  return refusals;
}

bool OwnOrders::WaitsForTheMarket() {
  // With no pending refusal and no stamped quote time, there is nothing to wait for.
  if (!market_closed_ && closed_at_quote_ < 0) return false;
  auto node = api_->GetNodeDb()->FindNode<md::Instrument>(symbol_);
  auto quote = node ? node->current.load() : nullptr;
  const int64_t quote_time = quote ? quote->datetime : 0;
  // Consumes the refusal and stamps the current quote time, or 0 if no quote is filed.
  if (std::exchange(market_closed_, false)) closed_at_quote_ = quote_time;
  // Keeps waiting while the quote time is unchanged; the first change clears the stamp and ends
  // the wait.
  if (quote_time == closed_at_quote_) return true;
  closed_at_quote_ = -1;
  return false;
}

std::vector<std::string> OwnOrders::AliveOrderIds() const {
  std::vector<std::string> ids;
  for (const auto& order : orders_) {
    // Finished orders were already erased by Refresh, so answered successful ones are the alive
    // ones.
    if (order.insert->IsAnswered() && order.insert->Succeeded()) {
      ids.push_back(order.insert->order_id);
    }
  }
  return ids;
}

bool SamePrice(double a, double b) {
  // The tolerance scales with |a|: at 5000 it is 5e-6, and below 1 it is a flat 1e-9.
  return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a));
}

bool Crosses(int32_t direction, double price, int32_t other_direction, double other_price) {
  if (direction == other_direction) return false;
  // Any direction other than kBuy is taken as a sell.
  const double buy = direction == future::kBuy ? price : other_price;
  const double sell = direction == future::kBuy ? other_price : price;
  // Equal prices count as crossing, so a buy at a resting sell's price trades.
  return buy > sell || SamePrice(buy, sell);
}

}  // namespace corvlib::extension
