#pragma once

// The DBC parser library's entry points for the programs: checkDbcFile for the bridge of the CAN
// database editor, dbc::Parser (dbcParser.h) for the checker program, dbc::checkFile for callers
// that want the reasons as well.

#include "platform/dbcparser/dbcModel.h"
#include "platform/dbcparser/dbcParser.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace dbc {

// Reads the file as bytes and parses it in checked mode. True when the file is accepted.
// Diagnostics go to log (none when null); an unreadable file is reported there as well and in
// *error, which otherwise receives Parser::lastError().
bool checkFile(const std::string& path, std::ostream* log = nullptr, std::string* error = nullptr);

} // namespace dbc

// The plain check: path as a zero-terminated string in the platform's file-name encoding (UTF-8
// on Linux). Returns 1 when the file is accepted, 0 when it is rejected or cannot be read; the
// caller looks only at the lowest byte. Writes nothing anywhere.
extern "C" int32_t checkDbcFile(const char* path);
