#pragma once

// The database that dbc::Parser builds from DBC text. Plain data, std only.
//
// Texts (names, units, comments, attribute strings) are kept as the bytes of the file: UTF-8 and
// Windows-1252 both pass through unchanged; decoding is the caller's business. Escaped quotes and
// backslashes inside quoted texts (\" and \\) are unescaped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbc {

// Where a statement starts in the text; 1-based, columns count bytes.
struct Location {
    uint32_t line = 0;
    uint32_t column = 0;
};

// The byte-order digit of a signal line: 0 big endian (Motorola), 1 little endian (Intel).
enum class ByteOrder : uint8_t { BigEndian = 0, LittleEndian = 1 };

// The multiplex indicator of a signal line: none, "M", "m<n>", "m<n>M".
enum class MuxRole : uint8_t { None, Switch, Multiplexed, MultiplexedSwitch };

// The number of a SIG_VALTYPE_ entry.
enum class ExtendedValueType : uint8_t { Integer = 0, Float = 1, Double = 2 };

// The object an attribute or comment belongs to.
enum class ObjectKind : uint8_t {
    Network, // no keyword
    Node, // BU_
    Message, // BO_
    Signal, // SG_
    EnvironmentVariable, // EV_
    NodeMessage, // BU_BO_REL_
    NodeSignal, // BU_SG_REL_
    NodeEnvironment, // BU_EV_REL_
};

struct ValueDescription {
    int64_t value = 0;
    std::string text;
};

struct Signal {
    std::string name;
    MuxRole muxRole = MuxRole::None;
    uint32_t muxValue = 0; // for Multiplexed and MultiplexedSwitch
    uint32_t startBit = 0;
    uint32_t length = 0;
    ByteOrder byteOrder = ByteOrder::LittleEndian;
    bool isSigned = false;
    double factor = 1.0;
    double offset = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    std::string unit;
    std::vector<std::string> receivers;
    std::string comment; // CM_ SG_
    ExtendedValueType valueType = ExtendedValueType::Integer; // SIG_VALTYPE_
    std::vector<ValueDescription> values; // VAL_
    Location location;
};

struct Message {
    uint32_t id = 0; // as written; bit 31 marks an extended (29-bit) identifier
    std::string name;
    uint32_t dlc = 0;
    std::string transmitter;
    std::vector<std::string> extraTransmitters; // BO_TX_BU_
    std::vector<Signal> signalList;
    std::string comment; // CM_ BO_
    Location location;

    bool isExtended() const { return (id & 0x80000000u) != 0; }
    uint32_t frameId() const { return id & 0x7FFFFFFFu; }
    const Signal* findSignal(std::string_view signalName) const;
};

struct Node {
    std::string name;
    std::string comment; // CM_ BU_
};

struct ValueTable {
    std::string name;
    std::vector<ValueDescription> values;
    Location location;
};

struct EnvironmentVariable {
    std::string name;
    uint32_t type = 0; // 0 integer, 1 float, 2 string
    double minimum = 0.0;
    double maximum = 0.0;
    std::string unit;
    double initialValue = 0.0;
    uint32_t id = 0;
    std::string accessType; // DUMMY_NODE_VECTOR0 ...
    std::vector<std::string> accessNodes;
    uint32_t dataSize = 0; // ENVVAR_DATA_
    std::string comment; // CM_ EV_
    std::vector<ValueDescription> values;
    Location location;
};

struct AttributeValue {
    bool isString = false;
    double number = 0.0;
    std::string text;
};

struct AttributeDefinition {
    enum class Type : uint8_t { Int, Hex, Float, String, Enum };
    ObjectKind object = ObjectKind::Network;
    std::string name;
    Type type = Type::Int;
    double minimum = 0.0;
    double maximum = 0.0;
    std::vector<std::string> enumValues;
    bool hasDefault = false;
    AttributeValue defaultValue; // BA_DEF_DEF_ / BA_DEF_DEF_REL_
    Location location;
};

// One BA_ or BA_REL_ entry. Which of the reference fields count depends on the object kind.
struct Attribute {
    std::string name;
    ObjectKind object = ObjectKind::Network;
    std::string nodeName; // Node and the relations
    uint32_t messageId = 0; // Message, Signal, NodeMessage, NodeSignal
    std::string signalName; // Signal, NodeSignal
    std::string envVarName; // EnvironmentVariable, NodeEnvironment
    AttributeValue value;
    Location location;
};

struct SignalGroup {
    uint32_t messageId = 0;
    std::string name;
    uint32_t repetitions = 0;
    std::vector<std::string> signalNames;
    Location location;
};

// One SG_MUL_VAL_ entry: the switch values for which a signal is present.
struct ExtendedMultiplexing {
    struct Range {
        uint32_t from = 0;
        uint32_t to = 0;
    };
    uint32_t messageId = 0;
    std::string signalName;
    std::string switchName;
    std::vector<Range> ranges;
    Location location;
};

struct Database {
    std::string version;
    std::vector<std::string> newSymbols; // NS_
    std::vector<Node> nodes; // BU_
    std::vector<ValueTable> valueTables;
    std::vector<Message> messages;
    std::vector<EnvironmentVariable> environmentVariables;
    std::vector<std::string> comments; // global CM_ "..."
    std::vector<AttributeDefinition> attributeDefinitions;
    std::vector<Attribute> attributes;
    std::vector<SignalGroup> signalGroups;
    std::vector<ExtendedMultiplexing> extendedMultiplexing;

    const Message* findMessage(uint32_t id) const;
    const Node* findNode(std::string_view nodeName) const;
    size_t signalCount() const;
};

} // namespace dbc
