#pragma once

// One run of the parser over one text: the grammar (dbcParser.cpp) fills the database and keeps
// the statements that refer to messages, signals and nodes by name or id; resolve() (dbcChecks.cpp)
// attaches them once the whole text is read (DBC writers put them in any order) and, in checked
// mode, applies the rules of meaning. Internal to the parser library.

#include "platform/dbcparser/dbcModel.h"
#include "platform/dbcparser/dbcParser.h"
#include "platform/dbcparser/dbcScanner.h"

#include <string>
#include <string_view>
#include <vector>

namespace dbc::detail {

struct PendingComment {
    ObjectKind object = ObjectKind::Network;
    uint32_t messageId = 0;
    std::string name; // node, environment variable or signal
    std::string text;
    Location location;
};

struct PendingValues {
    bool forEnvironment = false;
    uint32_t messageId = 0;
    std::string name; // signal or environment variable
    std::vector<ValueDescription> values;
    Location location;
};

struct PendingValueType {
    uint32_t messageId = 0;
    std::string signalName;
    uint32_t type = 0;
    Location location;
};

struct PendingTransmitters {
    uint32_t messageId = 0;
    std::vector<std::string> nodes;
    Location location;
};

struct PendingDefault {
    bool relation = false;
    std::string name;
    AttributeValue value;
    Location location;
};

struct PendingEnvData {
    std::string name;
    uint32_t size = 0;
    Location location;
};

class ParseRun {
public:
    ParseRun(std::string_view text, bool checked, std::vector<Diagnostic>& diagnostics);

    // Null when an error was found.
    std::unique_ptr<Database> run();

private:
    enum class Context { None, InMessage, SkippingSignals };

    void statement();
    void parseNewSymbols();
    void parseBitTiming();
    void parseNodes();
    void parseValueTable(Location at);
    void parseMessage(Location at);
    void parseSignal(Location at);
    void parseSignalFields(Signal& sig);
    void parseEnvironmentVariable(Location at);
    void parseEnvironmentData(Location at);
    void parseComment(Location at);
    void parseAttributeDefinition(Location at, bool relation);
    void parseAttributeDefault(Location at, bool relation);
    void parseAttribute(Location at);
    void parseAttributeRelation(Location at);
    void parseValues(Location at);
    void parseSignalGroup(Location at);
    void parseSignalValueType(Location at);
    void parseTransmitters(Location at);
    void parseExtendedMultiplexing(Location at);

    uint32_t messageId(bool multiLine);
    void valueDescriptions(std::vector<ValueDescription>& out);
    void attributeValue(AttributeValue& out);
    // Reads the object after BU_, BO_, SG_ or EV_ that a comment or an attribute value is about;
    // `expected` opens the error when no such keyword stands there.
    void objectReference(std::string_view expected, ObjectKind& kind, uint32_t& id, std::string& nodeName,
        std::string& signalName, std::string& envVarName);
    // A word just read, or the character where one was expected, for error messages.
    std::string describeWord(std::string_view word) const;
    // Names separated by blanks or commas, up to and including the ';' that ends the statement.
    void nameList(std::vector<std::string>& out, const char* what);
    void endStatement(const char* what);
    void recover(Location statementStart);

    // dbcChecks.cpp
    void resolve();
    void checkMessages();
    void checkMultiplexing(const Message& m);

    void error(Location at, std::string message);
    void warning(Location at, std::string message);

    Scanner s_;
    bool checked_;
    std::vector<Diagnostic>& diagnostics_;
    std::unique_ptr<Database> db_;
    Context context_ = Context::None;
    size_t errors_ = 0;

    std::vector<PendingComment> comments_;
    std::vector<PendingValues> values_;
    std::vector<PendingValueType> valueTypes_;
    std::vector<PendingTransmitters> transmitters_;
    std::vector<PendingDefault> defaults_;
    std::vector<PendingEnvData> envData_;
};

} // namespace dbc::detail
