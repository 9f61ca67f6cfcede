/*
 * Describes each exchange state's fields once, as compile-time tuples of entries that pair a store
 * name with a member pointer, so that every consumer walks the same list in the same order.
 * Published entries also point at the record member they feed, while Kept entries name only the
 * state member. VisitFields hands each name and member reference to a caller's functor, Publish
 * copies only Published entries, SameFields compares bit for bit, and CopyFields copies every
 * entry. The Visit wrappers bind one table to its state type, so adding or moving an entry changes
 * what every store, comparer and copier sees at once.
 */
#pragma once

// The field tables of the exchange state: each state's fields once, by the
// name the paper-account stores write them under and its member. The stores
// (writer and reader alike, so that both always agree) and the record
// comparer visit every field; the copier (record_builders.cc) copies the
// published ones to the record member of the same meaning.

#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>

#include "exchange/sim_types.h"

namespace corvlib::exchange {

// A state field published as a member of the record.
template <class State, class Record, class V>
struct Published {
  // The key a visitor receives for this field, the name the stores write it under.
  const char* name;
  // Both pointers share the value type V, so PublishOne assigns without any conversion.
  V State::* state;
  V Record::* record;
};

// A field the store keeps that the copier passes over: what only the
// exchange knows, or a field of a state that is its record already.
template <class State, class V>
struct Kept {
  // With no record member, the Kept overload of PublishOne matches these entries and copies
  // nothing.
  const char* name;
  V State::* state;
};

// Calls f(name, member) for each field of `table`, in order.
template <class Table, class S, class F>
void VisitFields(const Table& table, S& s, F& f) {
  // The comma fold calls f strictly left to right, so visitors see fields in table order. f is
  // taken as an lvalue, so a functor with state keeps it across all the calls. With a const S, the
  // functor gets const references to read; with a non-const S, it can fill the state.
  std::apply([&](const auto&... field) { (f(field.name, s.*field.state), ...); }, table);
}

namespace state_fields_detail {

// Strings compare by content, since their bytes hold pointers. Every other value compares by its
// object bytes, so equal NaNs match, while +0.0 and -0.0, or NaNs with different payloads, count
// as different.
template <class V>
bool SameValue(const V& a, const V& b) {
  if constexpr (std::is_same_v<V, std::string>) {
    return a == b;
  } else {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
}

// Chosen for Published entries: it writes the state's value into the record's member of the same
// meaning.
template <class S, class R, class V>
void PublishOne(const Published<S, R, V>& field, const S& s, R& r) {
  r.*field.record = s.*field.state;
}
// Chosen for Kept entries, so the fold in Publish can pass every entry without filtering the tuple
// first.
template <class S, class R, class V>
void PublishOne(const Kept<S, V>&, const S&, R&) {}

}  // namespace state_fields_detail

// Copies the published fields of a table from the state to its record.
template <class Table, class S, class R>
void Publish(const Table& table, const S& s, R& r) {
  // Record members that no Published entry names are left as they were; the copier fills those.
  std::apply([&](const auto&... field) { (state_fields_detail::PublishOne(field, s, r), ...); },
             table);
}

// Whether two states hold the same values in the fields of `table`, bit for
// bit: NaN equals NaN, which == would call changed every time.
template <class Table, class S>
bool SameFields(const Table& table, const S& a, const S& b) {
  // The && fold stops at the first field that differs. An empty table would give true.
  return std::apply(
      [&](const auto&... field) {
        return (state_fields_detail::SameValue(a.*field.state, b.*field.state) && ...);
      },
      table);
}

// Copies the fields of `table` from one state to another of its type.
template <class Table, class S>
void CopyFields(const Table& table, const S& from, S& to) {
  // Unlike Publish, this copies Kept and Published entries alike.
  std::apply([&](const auto&... field) { ((to.*field.state = from.*field.state), ...); }, table);
}

// Published as the futures order; the stock copier picks its own fields.
inline constexpr std::tuple kOrderFields{
    Published{"order_id", &SimOrder::order_id, &future::Order::order_id},
    Published{"exchange_order_id", &SimOrder::exchange_order_id, &future::Order::exchange_order_id},
    Published{"exchange_id", &SimOrder::exchange_id, &future::Order::exchange_id},
    Published{"instrument_id", &SimOrder::instrument_id, &future::Order::instrument_id},
    Published{"direction", &SimOrder::direction, &future::Order::direction},
    Published{"offset", &SimOrder::offset, &future::Order::offset},
    Published{"price_type", &SimOrder::price_type, &future::Order::price_type},
    Published{"time_condition", &SimOrder::time_condition, &future::Order::time_condition},
    Published{"volume_orign", &SimOrder::volume_orign, &future::Order::volume_orign},
    Published{"volume_left", &SimOrder::volume_left, &future::Order::volume_left},
    Published{"limit_price", &SimOrder::limit_price, &future::Order::limit_price},
    Published{"status", &SimOrder::status, &future::Order::status},
    Published{"insert_date_time", &SimOrder::insert_date_time, &future::Order::insert_date_time},
    Published{"last_msg", &SimOrder::last_msg, &future::Order::last_msg},
    Published{"unit_id", &SimOrder::unit_id, &future::Order::unit_id},
    Kept{"matched_once", &SimOrder::matched_once},
    Kept{"frozen_margin", &SimOrder::frozen_margin},
    Kept{"frozen_commission", &SimOrder::frozen_commission},
    Kept{"frozen_premium", &SimOrder::frozen_premium},
    Kept{"frozen_today", &SimOrder::frozen_today},
    Kept{"frozen_his", &SimOrder::frozen_his},
    Kept{"frozen_balance", &SimOrder::frozen_balance},
    Kept{"frozen_fee", &SimOrder::frozen_fee},
};

// Covers the fifteen published order fields, then eight kept freezes and flags. The stock book
// sets frozen_his, frozen_balance and frozen_fee, so a reloaded order can still be released by
// Unfreeze.
template <class S, class F>
void VisitOrder(S& o, F&& f) {
  VisitFields(kOrderFields, o, f);
}

// Published as the futures trade (the trade id as the exchange's trade id);
// the stock copier picks its own fields.
inline constexpr std::tuple kTradeFields{
    Published{"trade_id", &SimTrade::trade_id, &future::Trade::exchange_trade_id},
    Published{"order_id", &SimTrade::order_id, &future::Trade::order_id},
    Published{"exchange_order_id", &SimTrade::exchange_order_id, &future::Trade::exchange_order_id},
    Published{"exchange_id", &SimTrade::exchange_id, &future::Trade::exchange_id},
    Published{"instrument_id", &SimTrade::instrument_id, &future::Trade::instrument_id},
    Published{"direction", &SimTrade::direction, &future::Trade::direction},
    Published{"offset", &SimTrade::offset, &future::Trade::offset},
    Published{"volume", &SimTrade::volume, &future::Trade::volume},
    Published{"price", &SimTrade::price, &future::Trade::price},
    Published{"trade_date_time", &SimTrade::trade_date_time, &future::Trade::trade_date_time},
    Published{"commission", &SimTrade::commission, &future::Trade::commission},
    Published{"seqno", &SimTrade::seqno, &future::Trade::seqno},
    Published{"unit_id", &SimTrade::unit_id, &future::Trade::unit_id},
};

// Every trade entry is Published, so Publish copies the whole table. Note that SimTrade::trade_id
// lands in the record's exchange_trade_id.
template <class S, class F>
void VisitTrade(S& t, F&& f) {
  VisitFields(kTradeFields, t, f);
}

using future::PositionSide;

// One table serves both long_side and short_side of a futures position, since both are FutureSide.
inline constexpr std::tuple kSideFields{
    Published{"volume_yd", &FutureSide::volume_yd, &PositionSide::volume_yd},
    Published{"volume_today", &FutureSide::volume_today, &PositionSide::volume_today},
    Published{"volume_his", &FutureSide::volume_his, &PositionSide::volume_his},
    Published{"volume_frozen_today", &FutureSide::volume_frozen_today,
              &PositionSide::volume_frozen_today},
    Published{"volume_frozen_his", &FutureSide::volume_frozen_his,
              &PositionSide::volume_frozen_his},
    Published{"open_price", &FutureSide::open_price, &PositionSide::open_price},
    Published{"position_price", &FutureSide::position_price, &PositionSide::position_price},
    Published{"open_cost", &FutureSide::open_cost, &PositionSide::open_cost},
    Published{"position_cost", &FutureSide::position_cost, &PositionSide::position_cost},
    Published{"float_profit", &FutureSide::float_profit, &PositionSide::float_profit},
    Published{"position_profit", &FutureSide::position_profit, &PositionSide::position_profit},
    Published{"close_profit", &FutureSide::close_profit, &PositionSide::close_profit},
    Published{"margin", &FutureSide::margin, &PositionSide::margin},
    Published{"market_value", &FutureSide::market_value, &PositionSide::market_value},
};

// Called once per side; this does not reach the side's lots.
template <class S, class F>
void VisitSide(S& s, F&& f) {
  VisitFields(kSideFields, s, f);
}

// A side's lots, which only the exchange and the paper stores keep.
inline constexpr std::tuple kLotFields{
    Kept{"open_day", &FutureLot::open_day},
    Kept{"volume", &FutureLot::volume},
    Kept{"open_price", &FutureLot::open_price},
    Kept{"position_price", &FutureLot::position_price},
};

// Every lot entry is Kept, so Publish on this table writes nothing to a record.
template <class S, class F>
void VisitLot(S& l, F&& f) {
  VisitFields(kLotFields, l, f);
}

// The sides have tables of their own (kSideFields).
inline constexpr std::tuple kFuturePositionFields{
    Published{"exchange_id", &FuturePositionState::exchange_id, &future::Position::exchange_id},
    Published{"instrument_id", &FuturePositionState::instrument_id,
              &future::Position::instrument_id},
    Published{"unit_id", &FuturePositionState::unit_id, &future::Position::unit_id},
    Published{"last_price", &FuturePositionState::last_price, &future::Position::last_price},
    Kept{"commission", &FuturePositionState::commission},
    Kept{"premium", &FuturePositionState::premium},
};

// Visits only the position's own fields; callers visit long_side and short_side separately with
// VisitSide.
template <class S, class F>
void VisitFuturePosition(S& p, F&& f) {
  VisitFields(kFuturePositionFields, p, f);
}

// A position's figures: its fields and its sides', not its lots.
inline bool SamePositionFigures(const FuturePositionState& a, const FuturePositionState& b) {
  // Position fields are compared first, then the long side, then the short side. A change confined
  // to the lots still compares equal.
  return SameFields(kFuturePositionFields, a, b) &&
         SameFields(kSideFields, a.long_side, b.long_side) &&
         SameFields(kSideFields, a.short_side, b.short_side);
}

// The copying counterpart of SamePositionFigures: the lots of `to` stay as they were.
inline void CopyPositionFigures(const FuturePositionState& from, FuturePositionState& to) {
  CopyFields(kFuturePositionFields, from, to);
  CopyFields(kSideFields, from.long_side, to.long_side);
  CopyFields(kSideFields, from.short_side, to.short_side);
}

// The funds the exchange computes; the record's keys, currency, unit and
// client equity are the copier's.
inline constexpr std::tuple kFutureAccountFields{
    Kept{"pre_balance", &FutureAccountState::pre_balance},
    Kept{"deposit", &FutureAccountState::deposit},
    Kept{"withdraw", &FutureAccountState::withdraw},
    Kept{"close_profit", &FutureAccountState::close_profit},
    Kept{"commission", &FutureAccountState::commission},
    Kept{"premium", &FutureAccountState::premium},
    Kept{"position_profit", &FutureAccountState::position_profit},
    Kept{"float_profit", &FutureAccountState::float_profit},
    Kept{"balance", &FutureAccountState::balance},
    Kept{"margin", &FutureAccountState::margin},
    Kept{"frozen_margin", &FutureAccountState::frozen_margin},
    Kept{"frozen_commission", &FutureAccountState::frozen_commission},
    Kept{"frozen_premium", &FutureAccountState::frozen_premium},
    Kept{"available", &FutureAccountState::available},
    Kept{"risk_ratio", &FutureAccountState::risk_ratio},
    Kept{"market_value", &FutureAccountState::market_value},
};

// All entries are Kept, so Publish copies none of them; the copier fills the record's account
// itself.
template <class S, class F>
void VisitFutureAccount(S& a, F&& f) {
  VisitFields(kFutureAccountFields, a, f);
}

// frozen_sell is Kept but sits between volume and last_price, so visitors meet it at that position
// while Publish skips it.
inline constexpr std::tuple kStockPositionFields{
    Published{"exchange_id", &StockPositionState::exchange_id, &security::Position::exchange_id},
    Published{"instrument_id", &StockPositionState::instrument_id,
              &security::Position::instrument_id},
    Published{"create_date", &StockPositionState::create_date, &security::Position::create_date},
    Published{"volume_his", &StockPositionState::volume_his, &security::Position::volume_his},
    Published{"volume", &StockPositionState::volume, &security::Position::volume},
    Kept{"frozen_sell", &StockPositionState::frozen_sell},
    Published{"last_price", &StockPositionState::last_price, &security::Position::last_price},
    Published{"buy_volume_today", &StockPositionState::buy_volume_today,
              &security::Position::buy_volume_today},
    Published{"buy_balance_today", &StockPositionState::buy_balance_today,
              &security::Position::buy_balance_today},
    Published{"buy_fee_today", &StockPositionState::buy_fee_today,
              &security::Position::buy_fee_today},
    Published{"sell_volume_today", &StockPositionState::sell_volume_today,
              &security::Position::sell_volume_today},
    Published{"sell_balance_today", &StockPositionState::sell_balance_today,
              &security::Position::sell_balance_today},
    Published{"sell_fee_today", &StockPositionState::sell_fee_today,
              &security::Position::sell_fee_today},
    Published{"cost", &StockPositionState::cost, &security::Position::cost},
    Published{"market_value", &StockPositionState::market_value, &security::Position::market_value},
    Published{"market_value_his", &StockPositionState::market_value_his,
              &security::Position::market_value_his},
    Published{"float_profit_today", &StockPositionState::float_profit_today,
              &security::Position::float_profit_today},
    Published{"real_profit_today", &StockPositionState::real_profit_today,
              &security::Position::real_profit_today},
    Published{"profit_today", &StockPositionState::profit_today, &security::Position::profit_today},
    Published{"profit_rate_today", &StockPositionState::profit_rate_today,
              &security::Position::profit_rate_today},
    Published{"hold_profit", &StockPositionState::hold_profit, &security::Position::hold_profit},
    Published{"real_profit_total", &StockPositionState::real_profit_total,
              &security::Position::real_profit_total},
    Published{"profit_total", &StockPositionState::profit_total, &security::Position::profit_total},
    Published{"profit_rate_total", &StockPositionState::profit_rate_total,
              &security::Position::profit_rate_total},
};

// Publishes every stock position field except frozen_sell.
template <class S, class F>
void VisitStockPosition(S& p, F&& f) {
  VisitFields(kStockPositionFields, p, f);
}

// The funds the exchange computes; keys and currency are the copier's.
inline constexpr std::tuple kStockAccountFields{
    Kept{"available", &StockAccountState::available},
    Kept{"available_his", &StockAccountState::available_his},
    Kept{"buy_frozen_balance", &StockAccountState::buy_frozen_balance},
    Kept{"buy_frozen_fee", &StockAccountState::buy_frozen_fee},
    Kept{"buy_balance_today", &StockAccountState::buy_balance_today},
    Kept{"buy_fee_today", &StockAccountState::buy_fee_today},
    Kept{"sell_balance_today", &StockAccountState::sell_balance_today},
    Kept{"sell_fee_today", &StockAccountState::sell_fee_today},
    Kept{"deposit", &StockAccountState::deposit},
    Kept{"withdraw", &StockAccountState::withdraw},
    Kept{"drawable", &StockAccountState::drawable},
    Kept{"market_value", &StockAccountState::market_value},
    Kept{"asset", &StockAccountState::asset},
    Kept{"asset_his", &StockAccountState::asset_his},
    Kept{"dividend_balance_today", &StockAccountState::dividend_balance_today},
    Kept{"cost", &StockAccountState::cost},
    Kept{"hold_profit", &StockAccountState::hold_profit},
    Kept{"float_profit_today", &StockAccountState::float_profit_today},
    Kept{"real_profit_today", &StockAccountState::real_profit_today},
    Kept{"profit_today", &StockAccountState::profit_today},
    Kept{"profit_rate_today", &StockAccountState::profit_rate_today},
};

// Like the futures account, every entry is Kept and none is published through this table.
template <class S, class F>
void VisitStockAccount(S& a, F&& f) {
  VisitFields(kStockAccountFields, a, f);
}

}  // namespace corvlib::exchange
