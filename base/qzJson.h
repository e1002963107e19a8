#pragma once

// The exact JSON text of the module framework's configurations, written from nlohmann's
// ordered_json (the model that keeps member order and members we do not model).
//
// Compact form (what the device reads and what every configuration text of the workstation is):
// no white space between tokens; strings with the two-character escapes \" \\ \/ \b \t \n \f \r
// (the solidus is always escaped) and every other UTF-16 code unit below U+0020 or above U+007F as
// \uXXXX with upper-case hexadecimal digits (a character beyond U+FFFF as its two surrogates), so
// the text is plain ASCII (DEL, U+007F, goes out as it is); booleans true and false; null.
//
// Numbers. Integers (signed and unsigned 64-bit) are written in decimal, exactly as held.
// Floating values are written with the one wire formatter's JSON form (qzWireFormat.h): the
// shortest text that reads back as the same double, with "."
// and, where shorter, an exponent "e" without "+": 0.30000000000000004, 1e-6 -> 1e-6,
// DBL_MAX -> 1.7976931348623157e308, 5e-324 -> 5e-324. A float stays a float: an integral one
// keeps ".0" (1.0, -0.0). So every number read is written back with the same value and kind.
// NaN and the infinities have no JSON form: writing one raises (nothing is written as null); the
// configuration model refuses them before they get here.
//
// What the object model changes in values we only carry through (members we do not model):
// - the spelling of a number, not its value (1E2 -> 100.0, 1.50 -> 1.5); an integer beyond 64
//   bits is read as a double;
// - of a duplicate member name only one member is kept, at the place of the first, with the value
//   of the last ({"a":1,"b":2,"a":3} -> {"a":3,"b":2}).
//
// Pretty form (JSON editors, exported files): the same tokens, one member or element per line,
// indented by the given number of blanks per level, ": " between name and value; an empty object
// or array stays "{}" / "[]".

#include <nlohmann/json.hpp>

#include <QString>

#include <string>
#include <string_view>

namespace qz {

// Parses a JSON text (UTF-8, RFC 8259 strictly: no comments, no trailing commas, well-formed UTF-8
// and surrogate pairs, nothing but blanks after the value, also no NUL byte; a byte-order mark in
// front is passed over). Yields a discarded value (is_discarded()) when the text is not valid JSON,
// also for a number beyond the range of a double and when arrays and objects nest deeper than
// maxDepth (the model copies and compares values recursively, so a hostile nesting must not reach
// it). Numbers as the library reads them: a negative integer that fits 64 bits is signed, a
// non-negative one unsigned, every other number a double. Our own reader rather than the
// library's, because configurations carry DBC files of several megabytes as one string, which it
// copies character by character.
nlohmann::ordered_json JsonParse(std::string_view utf8, int maxDepth = 512);
nlohmann::ordered_json JsonParse(const QString& text, int maxDepth = 512);

// The compact text (plain ASCII).
std::string JsonToCompact(const nlohmann::ordered_json& value);
QString JsonToCompactText(const nlohmann::ordered_json& value);
// The pretty text with `indent` blanks per level (four for the configuration editors, two for the
// properties of the framework app).
std::string JsonToPretty(const nlohmann::ordered_json& value, int indent);

// Pieces of the compact form, for writers that build their text themselves.
void JsonAppendString(std::string& out, std::string_view utf8);
void JsonAppendUnicodeEscape(std::string& out, char16_t unit); // "\u00E4"
void JsonAppendFloat(std::string& out, double value);

} // namespace qz
