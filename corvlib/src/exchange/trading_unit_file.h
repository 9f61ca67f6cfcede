#pragma once

// What the trading-unit data file holds, and whether a file found on disk
// holds it intact.

#include <string>

namespace corvlib::exchange {

// The current schema (format 2), made where missing.
extern const char* const kTradingUnitSchema;

// Brings a file of format 1 to format 2: the option columns.
std::string AddedColumnsSql();

// Why the SQLite file at `path` is damaged (what SQLite's check finds, or a
// column of the schema missing); empty when it is sound or of a later format.
// A hot journal beside it is rolled back first (RollBackHotJournal); else read
// without writing a byte: no -wal or -shm is made where none was.
// Throws SqliteError when the file cannot be read at all.
std::string TradingUnitFileDamage(const std::string& path);

}  // namespace corvlib::exchange
