#pragma once

// What the trading-unit data file holds, and whether a file found on disk
// is one, intact.

#include <string>

namespace corvlib::exchange {

// The current schema (format 2), made where missing.
extern const char* const kTradingUnitSchema;

// Brings a file of format 1 to format 2: the option columns.
std::string AddedColumnsSql();

// Why the SQLite file at `path` may not be used as the trading-unit file:
// "已损坏: " and what SQLite's check finds or a column of the schema missing;
// or that it is another database (a paper store, or tables none of which is
// ours), which no table of ours may be added to. Empty when it is sound or of
// a later format. A hot journal beside it is rolled back first
// (RollBackHotJournal); else read without writing a byte: no -wal or -shm is
// made where none was. Throws SqliteError when the file cannot be read at all.
std::string TradingUnitFileProblem(const std::string& path);

}  // namespace corvlib::exchange
