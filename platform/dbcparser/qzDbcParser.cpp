/*
 * Loads a whole file into memory and parses it in checked mode; the C entry point reduces the
 * outcome to 1 or 0 and turns exceptions into 0.
 */
#include "platform/dbcparser/qzDbcParser.h"

#include <filesystem>
#include <fstream>
#include <ostream>

namespace dbc {

bool checkFile(const std::string& path, std::ostream* log, std::string* error)
{
    std::string text;
    {
        std::error_code ec;
        std::ifstream in;
        // A directory or a missing path leaves the stream closed, which the is_open() test below
        // reports; with ec the query does not throw.
        if (std::filesystem::is_regular_file(path, ec))
            in.open(path, std::ios::binary);
        if (in) {
            in.seekg(0, std::ios::end);
            const std::streamoff size = in.tellg();
            in.seekg(0, std::ios::beg);
            if (size > 0) {
                text.resize(size_t(size));
                in.read(text.data(), size);
                // Keeps just the bytes that arrived if the file shrank after it was measured. Such
                // a short read sets eof, so the test below lets it through.
                text.resize(size_t(in.gcount()));
            }
        }
        if (!in.is_open() || (!in && !in.eof())) {
            const std::string message = "cannot read the file '" + path + "'";
            if (log)
                *log << message << '\n' << std::flush;
            if (error)
                *error = message;
            return false;
        }
    }
    Parser parser;
    parser.setLog(log);
    const bool ok = parser.parse(std::string_view(text), true) != nullptr;
    if (error)
        *error = parser.lastError();
    return ok;
}

} // namespace dbc

extern "C" int32_t checkDbcFile(const char* path)
{
    if (!path)
        return 0;
    try {
        return dbc::checkFile(path) ? 1 : 0;
    } catch (...) {
        // Out of memory: nothing may cross the C boundary.
        return 0;
    }
}
