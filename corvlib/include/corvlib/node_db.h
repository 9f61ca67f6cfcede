/*
 * Gives the record-type lists of the two node databases: NodeDb, kept per API object, and
 * TradingUnitNodeDb, kept per trading unit. Each position in a BasicNodeDb list is a numbered
 * slot. Slots that hold no record here are filled with ReservedRecord<N>, and each filler uses a
 * different N, so every filler is its own distinct type. A filler carries only a key text, and its
 * RecordKey returns that text. This gives it the same keying interface that record_keys.h gives
 * the real records.
 */
#pragma once

#include <string>

#include "corvlib/basic_node_db.h"
#include "corvlib/records.h"

namespace corvlib {

// A record type at an index of the type list that nothing here uses.
template <int N>
struct ReservedRecord {
  // The whole content of a filler record, and the text it is filed under.
  std::string key;
};

// Beside the real records' RecordKey overloads, a filler is keyed by its stored text unchanged, so
// an empty key stays empty.
template <int N>
std::string RecordKey(const ReservedRecord<N>& r) {
  return r.key;
}

// The main database: everything the trading library keeps for one API object.
using NodeDb = BasicNodeDb<ReservedRecord<0>,       // 0
                           md::Instrument,          // 1
                           md::Session,             // 2
                           ReservedRecord<3>,       // 3
                           future::Login,           // 4
                           future::Account,         // 5
                           future::Position,        // 6
                           future::Order,           // 7
                           future::Trade,           // 8
                           future::InstrumentRate,  // 9
                           ReservedRecord<10>,      // 10
                           ReservedRecord<11>,      // 11
                           ReservedRecord<12>,      // 12
                           future::Notice,          // 13
                           ReservedRecord<14>,      // 14
                           ReservedRecord<15>,      // 15
                           ReservedRecord<16>,      // 16
                           security::Login,         // 17
                           security::Order,         // 18
                           security::Trade,         // 19
                           security::Position,      // 20
                           security::Account,       // 21
                           ReservedRecord<22>,      // 22
                           ReservedRecord<23>,      // 23
                           ReservedRecord<24>>;     // 24

// The database the trading-unit service keeps per trading unit.
using TradingUnitNodeDb = BasicNodeDb<ReservedRecord<100>,  // 0
                                      ReservedRecord<101>,  // 1
                                      future::Position,     // 2
                                      ReservedRecord<103>,  // 3
                                      ReservedRecord<104>,  // 4
                                      future::Account>;     // 5

}  // namespace corvlib
