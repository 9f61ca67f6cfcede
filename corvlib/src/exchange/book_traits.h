#pragma once

// What differs between the two kinds of account the exchange keeps, by the
// type of their book: the commands that reach them, the record a login puts,
// how an insert becomes an order request, and the few calls whose arguments
// differ. Logins, inserts, cancels and matching are one code path over these.

#include <cstdint>
#include <string>

#include "corvlib/future_commands.h"
#include "corvlib/future_records.h"
#include "corvlib/security_commands.h"
#include "corvlib/security_records.h"
#include "exchange/futures_book.h"
#include "exchange/settlement_clock.h"
#include "exchange/sim_exchange.h"
#include "exchange/stock_book.h"

namespace corvlib::exchange {

template <class Book>
struct BookTraits;

template <>
struct BookTraits<FuturesBook> {
  using LoginCommand = future::ReqLogin;
  using LoginRecord = future::Login;
  using InsertCommand = future::InsertOrder;
  using CancelCommand = future::CancelOrder;
  static constexpr int kBookId = kFuturesBook;
  static constexpr const char* kNamePrefix = "F|";
  // Names the account in the login notice.
  static constexpr const char* kAccountName = "账户 ";

  static constexpr double kLocalFunds = 10000000;
  static constexpr double kPaperFunds = 10000000;
  static FuturesBook NewBook(SimAccount::Kind kind) {
    return FuturesBook(kind == SimAccount::kLocal ? kLocalFunds : kPaperFunds);
  }
  static const char* FilePrefix(SimAccount::Kind kind) {
    return kind == SimAccount::kCounter ? "counter-" : "futures-";
  }

  // Refusal when the instrument is not one this account trades, else empty.
  static std::string WrongInstrument(const InstrumentTerms& terms, const std::string& symbol) {
    if (terms.stock) return "合约 " + symbol + " 是股票或基金, 请使用证券账户下单";
    return {};
  }
  // The request of an insert; refusal text when the command cannot make one.
  static std::string Request(const InsertCommand& c, OrderRequest* req) {
    if (c.trading_unit < 0 || c.trading_unit > 99) {
      return "交易单元指定错误, 交易单元仅支持 1 - 99 中的数字类型.";
    }
    req->exchange_id = c.exchange_id;
    req->instrument_id = c.instrument_id;
    req->direction = c.direction;
    req->offset = c.offset;
    req->price_type = c.price_type;
    req->time_condition = c.time_condition;
    req->volume = c.volume;
    req->limit_price = c.limit_price;
    req->unit_id = c.trading_unit;
    return {};
  }
  static SimOrder& Accept(FuturesBook& book, const OrderRequest& req, const InstrumentTerms& terms,
                          const QuoteView& quote, int64_t now) {
    return book.Accept(req, terms, now, quote);
  }

  // What matching needs beside the order: nothing for futures.
  static std::string MatchDay(int64_t) { return {}; }
  static MatchResult Match(FuturesBook& book, const std::string& id, const MarketAccess& market,
                           int64_t now, const std::string&) {
    return book.Match(id, market, now);
  }
};

template <>
struct BookTraits<StockBook> {
  using LoginCommand = security::ReqLogin;
  using LoginRecord = security::Login;
  using InsertCommand = security::InsertOrder;
  using CancelCommand = security::CancelOrder;
  static constexpr int kBookId = kStockBook;
  static constexpr const char* kNamePrefix = "S|";
  static constexpr const char* kAccountName = "证券账户 ";

  static constexpr double kPaperFunds = 1000000;
  static StockBook NewBook(SimAccount::Kind) { return StockBook(kPaperFunds); }
  static const char* FilePrefix(SimAccount::Kind) { return "stock-"; }

  static std::string WrongInstrument(const InstrumentTerms& terms, const std::string& symbol) {
    if (!terms.stock) return "合约 " + symbol + " 不是股票或基金, 证券账户不能交易";
    return {};
  }
  // A buy opens, a sell closes; an any-price order lives for the instant.
  static std::string Request(const InsertCommand& c, OrderRequest* req) {
    req->exchange_id = c.exchange_id;
    req->instrument_id = c.instrument_id;
    req->direction = c.direction;
    req->offset = c.direction == security::kBuy ? kOpen : kClose;
    req->price_type = c.price_type;
    req->time_condition = c.price_type == security::kMarket ? kIoc : kGfd;
    req->volume = c.volume;
    req->limit_price = c.limit_price;
    return {};
  }
  static SimOrder& Accept(StockBook& book, const OrderRequest& req, const InstrumentTerms&,
                          const QuoteView& quote, int64_t now) {
    return book.Accept(req, quote, now);
  }

  // Shares bought on a trading day are sellable from the next.
  static std::string MatchDay(int64_t now) { return TradingDayText(now); }
  static MatchResult Match(StockBook& book, const std::string& id, const MarketAccess& market,
                           int64_t now, const std::string& day) {
    return book.Match(id, market, now, day);
  }
};

}  // namespace corvlib::exchange
