/*
 * Builds an in-memory instrument catalogue from the built-in product and option-series tables. For
 * each futures product it adds a main-continuous entry, an index entry and one contract per listed
 * month for every year from kFirstYear to the year after the reference time; other products add
 * one security each; option strikes around each underlying's base price come last. Index then
 * links options to their underlyings and fills the symbol, option and product lookup maps, with
 * each product's contracts sorted by expiry. Get keeps one catalogue per reference year, and
 * lookups pass each entry through VisibleAt, which for CZCE keeps a ten-year window of delivery
 * years.
 */
#include "catalogue/catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "contract_calendar.h"
#include "corvlib/time.h"
#include "product_table.h"

namespace corvlib {
namespace {

// First delivery year of generated futures contracts and ETF options.
constexpr int kFirstYear = 2016;
// MainContract passes over a contract expiring within this many days of `at`.
constexpr int64_t kMainRollDays = 30;

// Close of the last day period: when a contract stops trading on its last day.
int64_t LastCloseSeconds(const ProductSpec& p) {
  // End of the last day period ([1] of the back entry), or 15 * 3600 seconds of the day when the
  // product lists no day periods.
  return p.day_periods.empty() ? 15 * 3600 : civil::SecondsOfClockText(p.day_periods.back()[1]);
}

// Year of the calendar day civil::DayOf gives; both last_year_ and Get's cache key come from it.
int32_t ChinaYear(int64_t ns) {
  int y, m, d;
  civil::CivilFromDays(civil::DayOf(ns), y, m, d);
  return y;
}

std::string Ymd(int64_t days) { return std::to_string(civil::YmdOfDays(days)); }

// Strike as the exchange writes it: integers plain, ETF strikes in 1/1000.
std::string StrikeText(double strike, OptionStyle style) {
  // ETF strikes in thousandths, zero-padded to five digits: 2.5 gives 2500, written "02500".
  // Others are rounded to an integer: 3500.4 gives "3500".
  char buf[32];
  if (style == OptionStyle::kEtf) {
    std::snprintf(buf, sizeof buf, "%05lld", static_cast<long long>(std::llround(strike * 1000)));
  } else {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::llround(strike)));
  }
  return buf;
}

}  // namespace

class CatalogueBuilder {
 public:
  explicit CatalogueBuilder(int64_t reference_ns) : cat_(new Catalogue) {
    // One year past the reference, so the next year's contracts exist too.
    cat_->last_year_ = ChinaYear(reference_ns) + 1;
    // Shared so the ProductSpec pointers stored in each instrument stay valid as long as the
    // catalogue does.
    cat_->products_ = std::make_shared<const std::vector<ProductSpec>>(BuiltInProducts());
  }

  std::shared_ptr<const Catalogue> Build() {
    cat_->instruments_.reserve(16384);
    // Order matters: futures contracts must exist before AddOptions scans for them, and Index runs
    // once nothing more is added.
    for (const ProductSpec& p : *cat_->products_) {
      if (p.ins_class == kInsFuture) {
        AddContinuous(p, kInsCont);
        AddContinuous(p, kInsIndex);
        AddContracts(p);
      } else {
        AddSecurity(p);
      }
    }
    for (const OptionSeriesSpec& series : BuiltInOptionSeries()) AddOptions(series);
    Index();
    return std::shared_ptr<const Catalogue>(cat_.release());
  }

 private:
  // An entry's index is its position in instruments_; product fields are copied as defaults for
  // the caller to override. The reference lasts only until the next Add.
  InstrumentSpec& Add(const ProductSpec& p) {
    InstrumentSpec& s = cat_->instruments_.emplace_back();
    s.index = static_cast<int32_t>(cat_->instruments_.size() - 1);
    s.product = &p;
    s.exchange_id = p.exchange_id;
    s.product_id = p.product_id;
    s.ins_class = p.ins_class;
    s.price_tick = p.price_tick;
    s.price_decs = p.price_decs;
    s.volume_multiple = p.volume_multiple;
    s.max_market_order_volume = p.max_market_order_volume;
    s.max_limit_order_volume = p.max_limit_order_volume;
    s.limit_ratio = p.limit_ratio;
    s.commission = p.commission;
    return s;
  }

  static double LotMargin(const ProductSpec& p) {
    // base_price times multiple times margin rate, rounded: 4000 * 10 * 0.1 gives 4000.
    return std::round(p.base_price * p.volume_multiple * p.margin_rate);
  }

  void AddContinuous(const ProductSpec& p, int32_t ins_class) {
    const bool main = ins_class == kInsCont;
    InstrumentSpec& s = Add(p);
    s.ins_class = ins_class;
    s.exchange_id = std::string(kOwnExchange);
    s.symbol = main ? Catalogue::MainSymbol(p.exchange_id, p.product_id)
                    : Catalogue::IndexSymbol(p.exchange_id, p.product_id);
    s.instrument_id = s.symbol.substr(kOwnExchange.size() + 1);
    s.instrument_name = p.name + (main ? "主连" : "指数");
    s.margin = LotMargin(p);
  }

  void AddContracts(const ProductSpec& p) {
    // One contract per listed month per year; its name is the product name plus the code without
    // its product id.
    for (int year = kFirstYear; year <= cat_->last_year_; ++year) {
      for (int month : p.listed_months) {
        InstrumentSpec& s = Add(p);
        s.instrument_id = ContractCode(p, year, month);
        s.symbol = p.exchange_id + "." + s.instrument_id;
        s.instrument_name = p.name + s.instrument_id.substr(p.product_id.size());
        s.delivery_year = year;
        s.delivery_month = month;
        s.margin = LotMargin(p);
        s.list_datetime = civil::InstantOf(ListingDay(year, month), 0);
        s.expire_datetime = civil::InstantOf(FuturesExpiryDay(p, year, month), LastCloseSeconds(p));
      }
    }
  }

  void AddSecurity(const ProductSpec& p) {
    InstrumentSpec& s = Add(p);
    s.instrument_id = p.product_id;
    // Empty product_id, so a non-empty product_ids filter in Select leaves securities out.
    s.product_id.clear();
    s.symbol = p.exchange_id + "." + p.product_id;
    s.instrument_name = p.name;
    // A list_date of 0 leaves the listing time at its default.
    if (p.list_date != 0) s.list_datetime = civil::InstantOf(civil::DaysOfYmd(p.list_date), 0);
  }

  // Unlike FindProduct, this matches any class, so securities can be found as ETF underlyings.
  const ProductSpec* ProductOf(const char* exchange, const char* product) {
    for (const ProductSpec& p : *cat_->products_) {
      if (p.exchange_id == exchange && p.product_id == product) return &p;
    }
    return nullptr;
  }

  void AddOptions(const OptionSeriesSpec& series) {
    const ProductSpec* under = ProductOf(series.exchange_id, series.product_id);
    if (under == nullptr) return;
    // Base price rounded to the nearest strike step: base 3.12 and step 0.05 give round(62.4) =
    // 62, so about 3.10.
    const double center = std::round(under->base_price / series.strike_step) * series.strike_step;
    if (series.style == OptionStyle::kEtf) {
      const std::string under_symbol = under->exchange_id + "." + under->product_id;
      int32_t under_index = IndexOf(under_symbol);
      for (int year = kFirstYear; year <= cat_->last_year_; ++year) {
        // ETF series get strikes for all twelve months of every year.
        for (int month = 1; month <= 12; ++month) {
          const int64_t expiry = FundOptionExpiryDay(year, month);
          AddStrikes(series, *under, center, under_index, under_symbol, year, month,
                     civil::InstantOf(ListingDay(year, month), 0), expiry);
        }
      }
      return;
    }
    // One set of strikes per contract of the underlying product.
    const size_t count = cat_->instruments_.size();
    for (size_t i = 0; i < count; ++i) {
      const InstrumentSpec& u = cat_->instruments_[i];
      if (u.ins_class != kInsFuture || u.product != under) continue;
      AddStrikes(series, *under, center, static_cast<int32_t>(i), u.symbol, u.delivery_year,
                 u.delivery_month, u.list_datetime,
                 FuturesOptionExpiryDay(u.delivery_year, u.delivery_month));
    }
  }

  void AddStrikes(const OptionSeriesSpec& series, const ProductSpec& under, double center,
                  int32_t under_index, std::string under_symbol, int year, int month,
                  int64_t list_datetime, int64_t expiry_day) {
    // Copied out: Add() may move the instrument vector.
    const std::string under_code = cat_->instruments_[under_index].instrument_id;
    for (int32_t option_class : {kCall, kPut}) {
      // 2 * kStrikesPerSide + 1 strikes per class, calls before puts.
      for (int k = -kStrikesPerSide; k <= kStrikesPerSide; ++k) {
        double strike = center + k * series.strike_step;
        bool adjusted = false;
        // Only ETF series in December at odd k; the strike is scaled and rounded to thousandths,
        // e.g. 3.10 becomes 3.038.
        if (series.style == OptionStyle::kEtf && month == 12 && (k & 1) != 0) {
          // Fund options adjusted after a dividend: odd strikes, letter A.
          adjusted = true;
          strike = std::round(strike * 0.98 * 1000) / 1000;
        }
        InstrumentSpec& s = Add(under);
        s.ins_class = kInsOption;
        s.exchange_id = series.exchange_id;
        s.product_id = under.ins_class == kInsFuture ? under.product_id : "";
        s.price_tick = series.price_tick;
        s.price_decs = series.price_decs;
        s.volume_multiple = under.ins_class == kInsFuture ? under.volume_multiple : 10000;
        s.max_market_order_volume = 30;
        s.max_limit_order_volume = 200;
        s.commission = under.ins_class == kInsFuture ? 1.0 : 2.0;
        // Options carry no margin: NaN.
        s.margin = std::nan("");
        s.strike_price = strike;
        s.option_class = option_class;
        s.exercise_type = series.exercise_type;
        s.delivery_year = year;
        s.delivery_month = month;
        s.list_datetime = list_datetime;
        s.expire_datetime = civil::InstantOf(expiry_day, 15 * 3600);
        // Last exercise is 30 minutes after the expiry instant.
        s.last_exercise_datetime = civil::InstantOf(expiry_day, 15 * 3600 + 30 * 60);
        s.exercise_date = Ymd(expiry_day);
        s.underlying_symbol = under_symbol;
        // Only the index pair is kept: Index sets the pointer once the vector stops growing.
        underlying_of_.push_back({s.index, under_index});
        const char cp = option_class == kCall ? 'C' : 'P';
        const std::string strike_text = StrikeText(strike, series.style);
        const std::string side = option_class == kCall ? "购" : "沽";
        switch (series.style) {
          case OptionStyle::kShfe:
          case OptionStyle::kCzce:
            s.instrument_id = under_code + cp + strike_text;
            break;
          case OptionStyle::kDce:
            s.instrument_id = under_code + "-" + cp + "-" + strike_text;
            break;
          case OptionStyle::kEtf: {
            char id[16];
            // One counter across all ETF series, so ids follow build order.
            std::snprintf(id, sizeof id, "%d", 10000001 + etf_options_++);
            s.instrument_id = id;
            char code[64];
            // Product id, C or P, two-digit year, two-digit month, A when adjusted else M, then
            // the padded strike.
            std::snprintf(code, sizeof code, "%s%c%02d%02d%c%s", series.product_id, cp, year % 100,
                          month, adjusted ? 'A' : 'M', strike_text.c_str());
            s.option_code = code;
            s.instrument_name = std::string(series.name) + side + std::to_string(month) + "月" +
                                StrikeText(strike, OptionStyle::kEtf).substr(1) +
                                (adjusted ? "A" : "");
            break;
          }
        }
        // Futures options: code equals id, and the name uses the delivery part of the underlying
        // code.
        if (series.style != OptionStyle::kEtf) {
          s.option_code = s.instrument_id;
          s.instrument_name = std::string(series.name) +
                              under_code.substr(under.product_id.size()) + side + strike_text;
        }
        s.symbol = s.exchange_id + "." + s.instrument_id;
      }
    }
  }

  int32_t IndexOf(const std::string& symbol) const {
    for (const InstrumentSpec& s : cat_->instruments_) {
      if (s.symbol == symbol) return s.index;
    }
    return -1;
  }

  void Index() {
    auto& all = cat_->instruments_;
    // Safe to take addresses now: no entry is added after Build calls Index.
    for (const auto& [option, under] : underlying_of_) all[option].underlying = &all[under];
    for (const InstrumentSpec& s : all) {
      // A symbol may hold several entries; Find returns the first one VisibleAt accepts.
      cat_->by_symbol_[s.symbol].push_back(s.index);
      if (s.ins_class == kInsOption)
        cat_->options_by_underlying_[s.underlying_symbol].push_back(s.index);
      if (s.ins_class == kInsFuture) {
        cat_->contracts_by_product_[s.exchange_id + "." + s.product_id].push_back(s.index);
      }
    }
    for (auto& [key, list] : cat_->contracts_by_product_) {
      // Nearest expiry first for MainContract; stable, so ties keep build order.
      std::stable_sort(list.begin(), list.end(), [&](int32_t a, int32_t b) {
        return all[a].expire_datetime < all[b].expire_datetime;
      });
    }
  }

  std::unique_ptr<Catalogue> cat_;
  std::vector<std::pair<int32_t, int32_t>> underlying_of_;
  int etf_options_ = 0;
};

std::shared_ptr<const Catalogue> Catalogue::Build(int64_t reference_ns) {
  return CatalogueBuilder(reference_ns).Build();
}

std::shared_ptr<const Catalogue> Catalogue::Get(int64_t reference_ns) {
  static std::mutex mutex;
  // One catalogue per reference year; building under the lock means concurrent first calls build
  // once.
  static std::map<int32_t, std::shared_ptr<const Catalogue>> built;
  const int32_t year = ChinaYear(reference_ns);
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = built[year];
  if (!slot) slot = Build(reference_ns);
  return slot;
}

std::string Catalogue::MainSymbol(std::string_view exchange_id, std::string_view product_id) {
  return std::string(kOwnExchange) + ".main@" + std::string(exchange_id) + "." +
         std::string(product_id);
}

std::string Catalogue::IndexSymbol(std::string_view exchange_id, std::string_view product_id) {
  return std::string(kOwnExchange) + ".index@" + std::string(exchange_id) + "." +
         std::string(product_id);
}

bool Catalogue::VisibleAt(const InstrumentSpec& spec, int64_t at) const {
  if (!spec.IsListedAt(at)) return false;
  if (spec.exchange_id == "CZCE") {
    // The exchange reuses a code's year digit every ten years.
    const int32_t year = ChinaYear(at);
    // With `at` in year Y, delivery years Y-5 through Y+4 are visible, ten in all.
    return spec.delivery_year >= year - 5 && spec.delivery_year <= year + 4;
  }
  return true;
}

const InstrumentSpec* Catalogue::Find(std::string_view symbol, int64_t at) const {
  auto it = by_symbol_.find(std::string(symbol));
  if (it == by_symbol_.end()) return nullptr;
  for (int32_t i : it->second) {
    if (VisibleAt(instruments_[i], at)) return &instruments_[i];
  }
  return nullptr;
}

const ProductSpec* Catalogue::FindProduct(std::string_view exchange_id,
                                          std::string_view product_id) const {
  for (const ProductSpec& p : *products_) {
    if (p.ins_class == kInsFuture && p.exchange_id == exchange_id && p.product_id == product_id) {
      return &p;
    }
  }
  return nullptr;
}

const InstrumentSpec* Catalogue::MainContract(const InstrumentSpec& cont, int64_t at) const {
  if (cont.ins_class != kInsCont) return nullptr;
  auto it = contracts_by_product_.find(cont.product->exchange_id + "." + cont.product->product_id);
  if (it == contracts_by_product_.end()) return nullptr;
  const auto& mains = cont.product->main_months;
  for (int32_t i : it->second) {
    const InstrumentSpec& c = instruments_[i];
    // Contracts are walked nearest expiry first; one within kMainRollDays of expiry is skipped.
    if (c.expire_datetime <= at + kMainRollDays * kNanosPerDay) continue;
    // The first contract not yet listed ends the walk.
    if (!c.IsListedAt(at)) break;
    if (std::find(mains.begin(), mains.end(), c.delivery_month) != mains.end()) return &c;
  }
  return nullptr;
}

std::vector<const InstrumentSpec*> Catalogue::Select(const InstrumentQuery& q, int64_t at) const {
  // An empty list puts no limit on that field.
  auto in = [](const auto& list, const auto& value) {
    return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
  };
  auto matches = [&](const InstrumentSpec& s) {
    if (!VisibleAt(s, at)) return false;
    if (!in(q.classes, s.ins_class)) return false;
    // Main and index symbols answer to their product's exchange too.
    if (!in(q.exchange_ids, s.exchange_id) &&
        !(s.IsContinuous() && in(q.exchange_ids, s.product->exchange_id))) {
      return false;
    }
    if (!in(q.product_ids, s.product_id)) return false;
    if (q.expiry == 1 && s.IsExpiredAt(at)) return false;
    const bool night = !s.night_periods().empty();
    // night 0 keeps only instruments with night periods, 1 only those without; other values do not
    // filter.
    if ((q.night == 0 && !night) || (q.night == 1 && night)) return false;
    return true;
  };
  std::vector<const InstrumentSpec*> out;
  // Listed symbols skip the full scan; results follow their order, and unknown or filtered ones
  // are dropped.
  if (!q.symbols.empty()) {
    for (const std::string& symbol : q.symbols) {
      const InstrumentSpec* s = Find(symbol, at);
      if (s != nullptr && matches(*s)) out.push_back(s);
    }
    return out;
  }
  for (const InstrumentSpec& s : instruments_) {
    if (matches(s)) out.push_back(&s);
  }
  return out;
}

std::vector<const InstrumentSpec*> Catalogue::OptionsOf(std::string_view underlying_symbol,
                                                        int64_t at) const {
  std::vector<const InstrumentSpec*> out;
  // Empty underlying: every visible option.
  if (underlying_symbol.empty()) {
    for (const InstrumentSpec& s : instruments_) {
      if (s.ins_class == kInsOption && VisibleAt(s, at)) out.push_back(&s);
    }
    return out;
  }
  // A CZCE underlying code means the contract of the window at `at`.
  const InstrumentSpec* under = Find(underlying_symbol, at);
  if (under == nullptr) return out;
  auto it = options_by_underlying_.find(under->symbol);
  if (it == options_by_underlying_.end()) return out;
  for (int32_t i : it->second) {
    const InstrumentSpec& s = instruments_[i];
    // The pointer must be this very entry, so a reused CZCE symbol yields only the options of the
    // contract visible at `at`.
    if (s.underlying == under && VisibleAt(s, at)) out.push_back(&s);
  }
  return out;
}

}  // namespace corvlib
