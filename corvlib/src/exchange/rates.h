#pragma once

#include <cmath>
#include <vector>

namespace corvlib::exchange {

// The per-lot rate in force: the rate record's first element when it is set
// and a number, else the instrument's own value.
inline double RateInForce(const std::vector<double>* record_list, double instrument_value) {
  if (record_list != nullptr && !record_list->empty() && !std::isnan(record_list->front())) {
    return record_list->front();
  }
  return instrument_value;
}

}  // namespace corvlib::exchange
