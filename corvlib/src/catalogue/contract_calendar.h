#pragma once

// Exchange rules for contract codes, listing and expiry days.

#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"

namespace corvlib {

// Day number (days since 1970-01-01) of the n-th business day of a month
// (n = 1 first); n < 0 counts from the month's end (-1 last).
int64_t NthBusinessDay(int year, int month, int n);
// Day number of the n-th given weekday (0 Sunday) of a month.
int64_t NthWeekday(int year, int month, int weekday, int n);

// Last trading day of a futures contract, as a day number.
int64_t FuturesExpiryDay(const ProductSpec& product, int year, int month);
// Last trading day of an option on a futures contract of that delivery month.
int64_t FuturesOptionExpiryDay(int year, int month);
// Last trading day of a fund option of that month (fourth Wednesday).
int64_t FundOptionExpiryDay(int year, int month);
// First day a contract of that delivery month trades (twelve months ahead).
int64_t ListingDay(int year, int month);

// Exchange-style code: "cu2201", "IF2201", CZCE "SR201".
std::string ContractCode(const ProductSpec& product, int year, int month);

}  // namespace corvlib
