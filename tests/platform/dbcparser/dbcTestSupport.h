#pragma once

// Fixtures and a plain-text dump of the parser's model for the DBC parser tests.

#include "platform/dbcparser/dbcModel.h"

#include <ostream>
#include <string>
#include <vector>

namespace dbctest {

std::string fixtureDir();
std::vector<std::string> fixtureNames(); // every *.dbc in the fixture folder, sorted
std::string readFixture(const std::string& name);
std::string readFile(const std::string& path);

// One row of the accept/reject table in the parser's header.
struct TableRow {
    std::string fixture;
    bool grammarAccepts = false;
    bool checkedAccepts = false;
    bool checkedWarns = false; // "accept*": accepted with warnings
};
std::vector<TableRow> headerTable();

// Every field of the model, one line per object, for comparing two parses.
std::string dump(const dbc::Database& db);

// The text with every line end replaced by the given one.
std::string withLineEnds(const std::string& text, const std::string& lineEnd);

} // namespace dbctest

namespace dbctest {
// Names a table row by its fixture in test output.
inline void PrintTo(const TableRow& row, std::ostream* os)
{
    *os << row.fixture;
}
} // namespace dbctest
