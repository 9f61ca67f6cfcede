#pragma once

// The built-in instrument catalogue: real products with their contract data,
// every listed monthly contract from 2016 to December of the year after the
// reference time, main continuous and index symbols, options on a few
// underlyings, and a set of stocks and funds. Built in code, deterministic,
// read-only once built and safe to read from any thread.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvlib/record_enums.h"

namespace corvlib {

// Product class, option class and exercise type codes are the records' own.
using md::InsClass;
using md::kAmerican;
using md::kCall;
using md::kEuropean;
using md::kInsCombine;
using md::kInsCont;
using md::kInsFund;
using md::kInsFuture;
using md::kInsIndex;
using md::kInsOption;
using md::kInsStock;
using md::kPut;

// Exchange of the main continuous and index symbols ("LUM.main@SHFE.cu").
inline constexpr std::string_view kOwnExchange = "LUM";

// Trading periods as texts, start first: {{"09:00:00", "10:15:00"}, ...}.
// Night periods that end after midnight are written past 24 ("25:00:00").
using TradingPeriods = std::vector<std::vector<std::string>>;

// One product: a futures product, or one stock or fund.
struct ProductSpec {
  std::string exchange_id;
  std::string product_id;  // "cu"; for stocks and funds the code ("600519")
  std::string name;        // Chinese name
  int32_t ins_class = kInsFuture;
  double volume_multiple = 1;
  double price_tick = 0.01;
  int32_t price_decs = 2;
  TradingPeriods day_periods;
  TradingPeriods night_periods;
  double margin_rate = 0;          // of the contract value; margin per lot is fixed at listing
  double commission = 0;           // per lot; NaN where charged by rate (stocks, funds)
  double limit_ratio = 0.1;        // daily price limit around the pre-settlement
  double base_price = 0;           // level the simulated price moves around
  std::vector<int> listed_months;  // 1..12
  std::vector<int> main_months;    // months that become the main contract
  int32_t max_market_order_volume = 0;
  int32_t max_limit_order_volume = 0;
  int32_t list_date = 0;  // yyyymmdd of a stock's or fund's first trading day (0: always)
};

// One instrument of the catalogue, in the terms of md::Instrument.
struct InstrumentSpec {
  std::string symbol;  // exchange id "." instrument id
  std::string exchange_id;
  std::string instrument_id;
  std::string instrument_name;
  std::string product_id;
  int32_t ins_class = kInsFuture;
  double price_tick = 0;
  int32_t price_decs = 0;
  double volume_multiple = 0;
  int32_t max_market_order_volume = 0;
  int32_t max_limit_order_volume = 0;
  double strike_price = std::numeric_limits<double>::quiet_NaN();
  int32_t delivery_year = 0;
  int32_t delivery_month = 0;
  double margin = std::numeric_limits<double>::quiet_NaN();      // per lot
  double commission = std::numeric_limits<double>::quiet_NaN();  // per lot
  double limit_ratio = 0;
  // First instant with market (0: always listed).
  int64_t list_datetime = 0;
  // Last trading instant; the instrument is expired from then on (0: never).
  int64_t expire_datetime = 0;
  int64_t last_exercise_datetime = 0;  // options only
  int32_t option_class = 0;            // kCall or kPut, options only
  int32_t exercise_type = 0;           // kAmerican or kEuropean, options only
  std::string exercise_date;           // "YYYYMMDD", options only
  std::string option_code;             // "510050C2201M03000"; instrument id for futures options
  std::string underlying_symbol;       // options; main symbols resolve theirs by time
  const InstrumentSpec* underlying = nullptr;  // options
  const ProductSpec* product = nullptr;        // never null; for options the underlying's
  int32_t index = 0;                           // position in Catalogue::instruments()

  const TradingPeriods& day_periods() const { return product->day_periods; }
  const TradingPeriods& night_periods() const { return product->night_periods; }
  bool IsListedAt(int64_t t) const { return t >= list_datetime; }
  bool IsExpiredAt(int64_t t) const { return expire_datetime != 0 && t >= expire_datetime; }
  bool IsContinuous() const { return ins_class == kInsCont || ins_class == kInsIndex; }
};

// Filters of an instrument information request; an empty list does not filter.
struct InstrumentQuery {
  std::vector<int32_t> classes;
  std::vector<std::string> symbols;
  std::vector<std::string> exchange_ids;
  std::vector<std::string> product_ids;  // for main and index symbols, the product they follow
  int32_t expiry = 2;                    // 1: not expired at the time only; 0 and 2: all
  int32_t night = 2;                     // 0: with night periods, 1: without, 2: any
};

class Catalogue {
 public:
  // The catalogue for a reference time (contracts up to December of the next
  // year). Built once per reference year and shared.
  static std::shared_ptr<const Catalogue> Get(int64_t reference_ns);
  // Builds a new one (tests and benchmarks).
  static std::shared_ptr<const Catalogue> Build(int64_t reference_ns);

  const std::vector<ProductSpec>& products() const { return *products_; }
  const std::vector<InstrumentSpec>& instruments() const { return instruments_; }

  // The instrument a symbol names at time `at`, or nullptr when there is none
  // (unknown, or not listed yet). A CZCE code reuses its year digit every ten
  // years: it means the contract of the window [year(at) - 5, year(at) + 4].
  const InstrumentSpec* Find(std::string_view symbol, int64_t at) const;

  // The futures product of a product symbol ("SHFE.cu"), or nullptr.
  const ProductSpec* FindProduct(std::string_view exchange_id, std::string_view product_id) const;

  // The contract a main continuous symbol stands for at `at` (nullptr for
  // other instruments, or when the product has no live contract). The main
  // contract is the first main-month contract of the product that is listed
  // and expires more than 30 days after `at`.
  const InstrumentSpec* MainContract(const InstrumentSpec& cont, int64_t at) const;

  // Every instrument matching the query at `at`, in catalogue order; contracts
  // not listed yet and CZCE contracts outside the window are left out.
  std::vector<const InstrumentSpec*> Select(const InstrumentQuery& query, int64_t at) const;

  // The options written on an underlying symbol (empty text: all options)
  // listed at `at`, expired ones included.
  std::vector<const InstrumentSpec*> OptionsOf(std::string_view underlying_symbol,
                                               int64_t at) const;

  // Main continuous and index symbols of a product ("LUM.main@SHFE.cu").
  static std::string MainSymbol(std::string_view exchange_id, std::string_view product_id);
  static std::string IndexSymbol(std::string_view exchange_id, std::string_view product_id);

  int32_t last_year() const { return last_year_; }

 private:
  friend class CatalogueBuilder;
  Catalogue() = default;
  bool VisibleAt(const InstrumentSpec& spec, int64_t at) const;

  std::shared_ptr<const std::vector<ProductSpec>> products_;
  std::vector<InstrumentSpec> instruments_;
  // symbol -> indexes of instruments with it (CZCE codes have two).
  std::unordered_map<std::string, std::vector<int32_t>> by_symbol_;
  std::unordered_map<std::string, std::vector<int32_t>> options_by_underlying_;
  // "SHFE.cu" -> contracts of the product in expiry order.
  std::unordered_map<std::string, std::vector<int32_t>> contracts_by_product_;
  int32_t last_year_ = 0;
};

}  // namespace corvlib
