#pragma once

// DBC parser: reads the text of a CAN database into a dbc::Database and says, with line and
// column, what is wrong with it.
//
//   dbc::Parser parser;                       // logs to std::cerr unless told otherwise
//   parser.setLog(&myStream);                 // or nullptr for no log at all
//   std::unique_ptr<dbc::Database> db = parser.parse(text, true);
//   if (!db) show(parser.lastError());        // "line 12, column 5: ..."
//
// The flag of parse() selects the checked mode. false: the grammar only. true: the grammar and
// the rules of meaning below ("checked" column), the way the devices' decoder needs the file.
// checkDbcFile() (qzDbcParser.h) parses a file in checked mode.
//
// Diagnostics: one line each, "line <l>, column <c>: <what>", warnings with "warning: " after
// the position. Columns count bytes from 1. The log receives all diagnostics of a parse in text
// order when the parse ends; lastError() is the first error in text order. After a grammar
// error the parser goes on at the next line, so one run reports many faults (at most 100).
//
// What the parser accepts and rejects. Every row has a fixture of the same name in
// tests/platform/dbcparser/fixtures/; the tests run the whole table.
//
//  fixture                             grammar checked  what it shows
//  ----------------------------------  -------  -------  --------------------------------------------
//  writer-layout.dbc                   accept   accept   our own writer's layout: VERSION "", NS_: with
//                                                        empty lines, BS_:, BU_: without names, CR LF,
//                                                        SG_ indented by one blank, two blanks before
//                                                        the receiver, 1E-006 exponents, M and m<n>,
//                                                        CM_ global/BO_/SG_, SIG_VALTYPE_, transmitters
//                                                        and receivers (Vector__XXX) that BU_ does not
//                                                        declare, a final empty line
//  node-list-and-namespace.dbc         accept   accept   NS_ with its indented symbol list, BS_ with a
//                                                        baud rate, BU_ with names, LF line ends
//  multiline-node-list.dbc             accept   accept   BU_ names going on on indented lines (like
//                                                        every list of names)
//  multiplexed-extended-id.dbc         accept   accept   M, m<n> and an extended id (bit 31) in BO_,
//                                                        CM_, VAL_ and SIG_VALTYPE_
//  extended-multiplexing.dbc           accept   accept   m<n>M switches and SG_MUL_VAL_ ranges
//  multiline-comment.dbc               accept   accept   CM_ texts over several lines; \\ and \" escaped
//  value-tables.dbc                    accept   accept   VAL_TABLE_, VAL_ for signals and for
//                                                        environment variables, negative values
//  attributes.dbc                      accept   accept   BA_DEF_ (INT HEX FLOAT STRING ENUM, all object
//                                                        kinds), BA_DEF_DEF_, BA_, BA_DEF_REL_,
//                                                        BA_DEF_DEF_REL_, BA_REL_
//  environment-variables.dbc           accept   accept   EV_, ENVVAR_DATA_, CM_ EV_, CM_ BU_
//  signal-groups-and-transmitters.dbc  accept   accept   SIG_GROUP_, BO_TX_BU_
//  number-forms.dbc                    accept   accept   1e-3, 1E-3, 1.5E+020, 1E-006, .5, +2, -0
//  unit-characters.dbc                 accept   accept   units "%", "km h", "°C" in UTF-8 and in
//                                                        Windows-1252 bytes, non-ASCII comments
//  independent-signals-message.dbc     accept   accept   VECTOR__INDEPENDENT_SIG_MSG (id 0xC0000000,
//                                                        DLC 0): exempt from the id and layout rules
//  independent-signals-other-id.dbc    accept   accept   the same pseudo message with id 0x40000000:
//                                                        known by its name, whatever its id
//  signed-extended-id.dbc              accept   accept   message ids written as signed 32-bit numbers
//                                                        (two's complement) in BO_ and SIG_VALTYPE_
//  can-fd-message.dbc                  accept   accept   DLC 64 with signals up to bit 511; big-endian
//                                                        and little-endian signals that end exactly
//                                                        at the last bit of the message
//  rare-sections.dbc                   accept   accept   SGTYPE_, SIG_TYPE_REF_, CAT_DEF_, CAT_, FILTER,
//                                                        SIGTYPE_VALTYPE_, EV_DATA_: accepted up to
//                                                        their ';', not modelled
//  byte-order-mark.dbc                 accept   accept   a UTF-8 byte-order mark before VERSION
//  comment-unknown-message.dbc         accept   accept*  CM_, VAL_, BA_, BO_TX_BU_ and SIG_GROUP_ naming
//                                                        a message, signal or node that does not exist:
//                                                        *a warning each, not an error (they only
//                                                        describe; decoding does not depend on them)
//  empty-file.dbc                      reject   reject   no statement at all
//  message-missing-colon.dbc           reject   reject   "BO_ 100 Name 8 Node": ':' missing
//  signal-missing-at.dbc               reject   reject   "0|8 1+": '@' missing
//  signal-missing-pipe.dbc             reject   reject   "0 8@1+": '|' missing
//  bad-byte-order.dbc                  reject   reject   byte-order digit other than 0 and 1
//  bad-sign.dbc                        reject   reject   value type other than '+' and '-'
//  bad-number.dbc                      reject   reject   a factor that is no number ("1,5" / "0x10")
//  truncated-signal-line.dbc           reject   reject   a signal line that ends after the factor
//  missing-receiver.dbc                reject   reject   a signal line without a receiver
//  missing-transmitter.dbc             reject   reject   a message line without its transmitter
//  name-starts-with-digit.dbc          reject   reject   names are C identifiers
//  signal-outside-message.dbc          reject   reject   SG_ before any BO_ or after another statement
//  unterminated-comment.dbc            reject   reject   CM_ text without its closing quote (the error
//                                                        names the opening quote)
//  unterminated-unit.dbc               reject   reject   unit without its closing quote on its line
//  missing-semicolon.dbc               reject   reject   CM_ without its ';'
//  unknown-keyword.dbc                 reject   reject   a word at a statement's start that is no DBC
//                                                        keyword (keywords are case-sensitive)
//  multiplex-indicator.dbc             reject   reject   a multiplex indicator other than M, m<n>, m<n>M
//  little-endian-outside-message.dbc   accept   reject   start bit + length beyond DLC x 8 (Intel)
//  big-endian-outside-message.dbc      accept   reject   the same for a big-endian (Motorola) signal,
//                                                        counted in the DBC's big-endian bit numbering
//  signal-length-zero.dbc              accept   reject   a signal of 0 bits
//  signal-length-65.dbc                accept   reject   a signal of more than 64 bits
//  dlc-out-of-range.dbc                accept   reject   DLC above 64 (CAN FD's largest frame)
//  duplicate-message-id.dbc            accept   reject   two messages with one id
//  duplicate-message-name.dbc          accept   reject   two messages with one name
//  duplicate-signal-name.dbc           accept   reject   two signals with one name in a message
//  standard-id-out-of-range.dbc        accept   reject   id above 0x7FF without the extended flag
//  extended-id-out-of-range.dbc        accept   reject   extended id above 0x1FFFFFFF
//  factor-zero.dbc                     accept   reject   factor 0: the raw value of a physical value
//                                                        cannot be computed, and the structural check
//                                                        of the model also counts it as a fault
//  second-multiplexer-switch.dbc       accept   reject   two "M" signals in one message
//  multiplexed-without-switch.dbc      accept   reject   m<n> signals in a message without "M"
//  valtype-unknown-signal.dbc          accept   reject   SIG_VALTYPE_ naming a signal that does not exist
//  valtype-bad-type.dbc                accept   reject   SIG_VALTYPE_ type other than 0, 1, 2
//  valtype-length-mismatch.dbc         accept   reject   float type (1) on a signal that is not 32 bits
//                                                        long, double (2) not 64 bits
//  mux-value-unknown-switch.dbc        accept   reject   SG_MUL_VAL_ naming a switch that is no switch
//
// Not rules (accepted in both modes): names of nodes not declared in BU_; signals that overlap
// (multiplexed signals do so by design); minimum above maximum ([0|0] is common for "no range");
// sections in any order; SG_ lines after empty lines (they still belong to the message above);
// lines ending in LF, CR LF or CR; message ids written signed; DLC 0 without signals.

#include "platform/dbcparser/dbcModel.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbc {

enum class Severity : uint8_t { Warning, Error };

struct Diagnostic {
    Severity severity = Severity::Error;
    uint32_t line = 0; // 0 when the fault has no place in the text (file cannot be read)
    uint32_t column = 0;
    std::string message;

    // "line 12, column 5: <message>", for warnings "line 12, column 5: warning: <message>".
    std::string text() const;
};

class Parser {
public:
    Parser();
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Where the diagnostics go; std::cerr by default, nullptr for none. Not owned.
    void setLog(std::ostream* log) { log_ = log; }

    // Parses the text up to its terminating zero. Null on failure (see lastError()); the
    // result belongs to the caller. checked: see the table above.
    std::unique_ptr<Database> parse(const char* text, bool checked);
    // The same for a text that may hold zero bytes (a zero byte is an error outside quoted texts).
    std::unique_ptr<Database> parse(std::string_view text, bool checked);

    // The first error of the last parse, with its position; empty after a successful parse.
    const std::string& lastError() const { return lastError_; }
    // All diagnostics of the last parse in text order, warnings included.
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

private:
    std::ostream* log_;
    std::string lastError_;
    std::vector<Diagnostic> diagnostics_;
};

} // namespace dbc
