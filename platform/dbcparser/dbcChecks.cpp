// Second half of a parse: attach the statements that refer to messages, signals, nodes and
// environment variables, and (checked mode) apply the rules of meaning listed in dbcParser.h.

#include "platform/dbcparser/dbcParseRun.h"

#include <unordered_map>
#include <unordered_set>

namespace dbc {

const Signal* Message::findSignal(std::string_view signalName) const
{
    for (const Signal& s : signalList)
        if (s.name == signalName)
            return &s;
    return nullptr;
}

// The id is compared as stored, bit 31 included. An extended message with frame id 0x100 is found
// under 0x80000100, not under the number frameId() returns.
const Message* Database::findMessage(uint32_t id) const
{
    for (const Message& m : messages)
        if (m.id == id)
            return &m;
    return nullptr;
}

const Node* Database::findNode(std::string_view nodeName) const
{
    for (const Node& n : nodes)
        if (n.name == nodeName)
            return &n;
    return nullptr;
}

size_t Database::signalCount() const
{
    size_t n = 0;
    for (const Message& m : messages)
        n += m.signalList.size();
    return n;
}

namespace detail {

namespace {

// Some tools keep signals that no message sends in a pseudo message of this name, usually with
// this id and DLC 0; files from other tools give it other ids (0x40000000), so the name decides.
constexpr uint32_t kIndependentSignalsId = 0xC0000000u;
constexpr std::string_view kIndependentSignalsName = "VECTOR__INDEPENDENT_SIG_MSG";

// Upper case digits without prefix or leading zeros. Each round puts the lowest four bits in front
// of the text so far: 0x2A gives "A", then "2A". Testing at the end of the loop makes 0 come out
// as "0" and not as an empty text.
std::string hex(uint32_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return out;
}

std::string lineOf(Location l)
{
    return "line " + std::to_string(l.line);
}

// Message::findSignal() gives a pointer to const; resolve() needs one it can write comments,
// values and the value type through. When a name occurs twice, the first signal gets them.
Signal* findSignal(Message& m, std::string_view name)
{
    for (Signal& s : m.signalList)
        if (s.name == name)
            return &s;
    return nullptr;
}

} // namespace

// Builds lookup tables over the database, then works off the lists the grammar queued, moving
// their texts into the objects. The tables hold positions and views of names, so nothing here may
// add, remove or rename the objects they cover. run() calls this after syntax errors too, so an
// object whose own statement failed can be missing.
void ParseRun::resolve()
{
    Database& db = *db_;

    // emplace() keeps the entry that is already there: if messages 0 and 3 share an id, each later
    // reference to it goes to message 0. The node, environment variable and attribute definition
    // tables treat a repeated name the same way.
    std::unordered_map<uint32_t, size_t> byId;
    byId.reserve(db.messages.size());
    for (size_t i = 0; i < db.messages.size(); ++i)
        byId.emplace(db.messages[i].id, i);
    auto message = [&](uint32_t id) -> Message* {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : &db.messages[it->second];
    };
    std::unordered_map<std::string_view, size_t> nodeIndex;
    for (size_t i = 0; i < db.nodes.size(); ++i)
        nodeIndex.emplace(db.nodes[i].name, i);
    std::unordered_map<std::string_view, size_t> envIndex;
    for (size_t i = 0; i < db.environmentVariables.size(); ++i)
        envIndex.emplace(db.environmentVariables[i].name, i);
    auto env = [&](const std::string& name) -> EnvironmentVariable* {
        const auto it = envIndex.find(name);
        return it == envIndex.end() ? nullptr : &db.environmentVariables[it->second];
    };
    // References from describing statements to missing objects are warnings (checked mode only).
    auto note = [&](Location at, std::string text) {
        if (checked_)
            warning(at, std::move(text));
    };
    auto missingMessage = [](const char* what, uint32_t id) {
        return std::string(what) + " names message " + std::to_string(id) + ", which does not exist";
    };
    auto missingSignal = [](const char* what, const std::string& sig, uint32_t id) {
        return std::string(what) + " names signal '" + sig + "' of message " + std::to_string(id)
            + ", which does not exist";
    };

    if (checked_)
        checkMessages();

    // Assignment replaces: of two comments on one object, the later one in the text stays.
    for (PendingComment& c : comments_) {
        switch (c.object) {
        case ObjectKind::Node: {
            const auto it = nodeIndex.find(c.name);
            if (it == nodeIndex.end())
                note(c.location, "CM_ names node '" + c.name + "', which BU_ does not declare");
            else
                db.nodes[it->second].comment = std::move(c.text);
            break;
        }
        case ObjectKind::Message:
            if (Message* m = message(c.messageId))
                m->comment = std::move(c.text);
            else
                note(c.location, missingMessage("CM_", c.messageId));
            break;
        case ObjectKind::Signal: {
            Message* m = message(c.messageId);
            Signal* s = m ? findSignal(*m, c.name) : nullptr;
            if (s)
                s->comment = std::move(c.text);
            else
                note(c.location, missingSignal("CM_", c.name, c.messageId));
            break;
        }
        default:
            if (EnvironmentVariable* e = env(c.name))
                e->comment = std::move(c.text);
            else
                note(c.location, "CM_ names environment variable '" + c.name + "', which does not exist");
            break;
        }
    }

    for (PendingValues& v : values_) {
        // parseValues() sets the flag when the statement gave no message id. Either way the list
        // is replaced as a whole, not merged with that of an earlier VAL_.
        if (v.forEnvironment) {
            if (EnvironmentVariable* e = env(v.name))
                e->values = std::move(v.values);
            else
                note(v.location, "VAL_ names environment variable '" + v.name + "', which does not exist");
            continue;
        }
        Message* m = message(v.messageId);
        Signal* s = m ? findSignal(*m, v.name) : nullptr;
        if (s)
            s->values = std::move(v.values);
        else
            note(v.location, missingSignal("VAL_", v.name, v.messageId));
    }

    // The value type changes how the raw bits are decoded: a wrong one is an error.
    for (const PendingValueType& v : valueTypes_) {
        Message* m = message(v.messageId);
        Signal* s = m ? findSignal(*m, v.signalName) : nullptr;
        if (!s) {
            if (checked_)
                error(v.location, missingSignal("SIG_VALTYPE_", v.signalName, v.messageId));
            continue;
        }
        // The grammar lets any 32-bit number through, but the enumeration has just the values 0 to
        // 2, so this test has to come before the cast. A refused number leaves the signal at the
        // type it had.
        if (v.type > 2) {
            if (checked_)
                error(v.location,
                    "SIG_VALTYPE_ of signal '" + v.signalName + "': value type " + std::to_string(v.type)
                        + " is not 0 (integer), 1 (float) or 2 (double)");
            continue;
        }
        s->valueType = static_cast<ExtendedValueType>(v.type);
        // 0 stands for no demand on the length. A 16-bit signal with type 1 needs 32 bits, 16
        // differs from 32, and checked mode reports it; unchecked, it becomes a Float of 16 bits.
        const uint32_t needed = v.type == 1 ? 32 : v.type == 2 ? 64 : 0;
        if (checked_ && needed != 0 && s->length != needed)
            error(v.location,
                "SIG_VALTYPE_ of signal '" + v.signalName + "': a " + (v.type == 1 ? "float" : "double")
                    + " signal must be " + std::to_string(needed) + " bits long, the signal has "
                    + std::to_string(s->length) + " (" + lineOf(s->location) + ")");
    }

    for (PendingTransmitters& t : transmitters_) {
        if (Message* m = message(t.messageId))
            m->extraTransmitters = std::move(t.nodes);
        else
            note(t.location, missingMessage("BO_TX_BU_", t.messageId));
    }

    std::unordered_map<std::string_view, size_t> definitions;
    for (size_t i = 0; i < db.attributeDefinitions.size(); ++i)
        definitions.emplace(db.attributeDefinitions[i].name, i);
    for (PendingDefault& d : defaults_) {
        const auto it = definitions.find(d.name);
        if (it == definitions.end()) {
            note(d.location, "default value of attribute '" + d.name + "', which BA_DEF_ does not define");
            continue;
        }
        AttributeDefinition& def = db.attributeDefinitions[it->second];
        // Tells a default of 0 or an empty text from no default at all.
        def.hasDefault = true;
        def.defaultValue = std::move(d.value);
    }
    for (const PendingEnvData& d : envData_) {
        if (EnvironmentVariable* e = env(d.name))
            e->dataSize = d.size;
        else
            note(d.location, "ENVVAR_DATA_ names environment variable '" + d.name + "', which does not exist");
    }

    if (checked_) {
        // The tests are independent: an undefined attribute on a missing message gives two
        // warnings. For a signal attribute, a missing message and a missing signal lead to the
        // same single warning.
        for (const Attribute& a : db.attributes) {
            if (!definitions.count(a.name))
                note(a.location, "attribute '" + a.name + "' is not defined by BA_DEF_");
            if ((a.object == ObjectKind::Message || a.object == ObjectKind::NodeMessage) && !message(a.messageId))
                note(a.location, missingMessage("attribute", a.messageId));
            if (a.object == ObjectKind::Signal || a.object == ObjectKind::NodeSignal) {
                Message* m = message(a.messageId);
                if (!m || !findSignal(*m, a.signalName))
                    note(a.location, missingSignal("attribute", a.signalName, a.messageId));
            }
        }
        for (const SignalGroup& g : db.signalGroups) {
            Message* m = message(g.messageId);
            if (!m) {
                note(g.location, missingMessage("SIG_GROUP_", g.messageId));
                continue;
            }
            for (const std::string& name : g.signalNames)
                if (!findSignal(*m, name))
                    note(g.location, missingSignal("SIG_GROUP_", name, g.messageId));
        }
        // Extended multiplexing decides which signals a frame holds: wrong references are errors.
        for (const ExtendedMultiplexing& x : db.extendedMultiplexing) {
            Message* m = message(x.messageId);
            if (!m || !findSignal(*m, x.signalName)) {
                error(x.location, missingSignal("SG_MUL_VAL_", x.signalName, x.messageId));
                continue;
            }
            // A plain m<n> signal selects no others, so it is refused as a switch. One marked m3M
            // passes, since in nested multiplexing a multiplexed signal can be a switch itself.
            const Signal* sw = findSignal(*m, x.switchName);
            if (!sw || (sw->muxRole != MuxRole::Switch && sw->muxRole != MuxRole::MultiplexedSwitch))
                error(x.location,
                    "SG_MUL_VAL_ of signal '" + x.signalName + "': '" + x.switchName
                        + "' is no multiplexer switch (M or m<n>M) of message " + std::to_string(x.messageId));
            // A single value is written as 5-5 and passes; 5-3 is reported. Each backward range of
            // an entry gives its own error.
            for (const auto& r : x.ranges)
                if (r.from > r.to)
                    error(x.location,
                        "SG_MUL_VAL_ of signal '" + x.signalName + "': range " + std::to_string(r.from) + "-"
                            + std::to_string(r.to) + " runs backwards");
        }
    }
}

// Every finding here is an error, so one is enough to make run() return null.
void ParseRun::checkMessages()
{
    const Database& db = *db_;
    std::unordered_map<uint32_t, size_t> ids;
    std::unordered_map<std::string_view, size_t> names;
    ids.reserve(db.messages.size());
    names.reserve(db.messages.size());
    std::unordered_set<std::string_view> signalNames;

    for (size_t i = 0; i < db.messages.size(); ++i) {
        const Message& m = db.messages[i];
        // Either mark is enough. Such a message would fail the ordinary rules: 0xC0000000 has bit
        // 31 set and leaves frame id 0x40000000, above 0x1FFFFFFF, and with DLC 0 no signal fits.
        // So the id range and the fit are not tested for it, while duplicates, lengths, factors
        // and multiplexing are.
        const bool independent = m.name == kIndependentSignalsName || m.id == kIndependentSignalsId;
        // Texts are built only for a fault: this loop runs over every signal of large files.
        const auto which = [&m] { return "message '" + m.name + "'"; };

        // The table keeps the first holder of an id, so a third message with it is reported
        // against the first, not the second. Bit 31 takes part: standard id 0x100 and extended id
        // 0x80000100 do not clash.
        if (const auto [it, fresh] = ids.emplace(m.id, i); !fresh)
            error(m.location,
                which() + ": id " + std::to_string(m.id) + " is already used by message '"
                    + db.messages[it->second].name + "' (" + lineOf(db.messages[it->second].location) + ")");
        if (const auto [it, fresh] = names.emplace(m.name, i); !fresh)
            error(
                m.location, which() + ": the name is already used (" + lineOf(db.messages[it->second].location) + ")");
        // frameId() clears bit 31 alone, so bits 29 and 30 show up here: id 0xA0000000 gives
        // 0x20000000, one above the 29-bit limit. For standard ids, 2047 passes and 2048 is
        // reported.
        if (!independent) {
            if (m.isExtended() && m.frameId() > 0x1FFFFFFFu)
                error(m.location, which() + ": extended id 0x" + hex(m.frameId()) + " is above 0x1FFFFFFF");
            else if (!m.isExtended() && m.id > 0x7FFu)
                error(m.location,
                    which() + ": standard id " + std::to_string(m.id)
                        + " is above 0x7FF (2047); an extended id has bit 31 set (id + 2147483648)");
        }
        if (m.dlc > 64)
            error(m.location, which() + ": length " + std::to_string(m.dlc) + " is above 64 bytes");

        // Duplicate signal names: pairwise for the usual few signals, hashed for long messages.
        const bool hashNames = m.signalList.size() > 32;
        if (hashNames)
            signalNames.clear();
        for (size_t k = 0; k < m.signalList.size(); ++k) {
            const Signal& s = m.signalList[k];
            const auto sig = [&s] { return "signal '" + s.name + "'"; };
            bool duplicate = false;
            if (hashNames) {
                duplicate = !signalNames.insert(s.name).second;
            } else {
                // Looks back only, so the first signal of a name passes and each repetition is
                // reported at its own line.
                for (size_t j = 0; j < k && !duplicate; ++j)
                    duplicate = m.signalList[j].name == s.name;
            }
            if (duplicate)
                error(s.location, sig() + ": the name is already used in " + which());
            // Length 0 has to be out of the way before the fit is computed: start bit 0 plus
            // length 0 minus 1 would wrap around to the highest 64-bit number.
            if (s.length == 0 || s.length > 64) {
                error(s.location, sig() + ": length " + std::to_string(s.length) + " is outside 1 to 64 bits");
            } else if (!independent && m.dlc <= 64) {
                // 64 bits wide because a start bit may be as large as 4294967295, and adding the
                // length in 32 bits could wrap to a small position that seems to fit. A DLC above
                // 64 has its own error already, so its signals are not tested.
                const uint64_t bits = uint64_t(m.dlc) * 8;
                uint64_t last = 0; // the highest bit position the signal occupies, counted upwards
                if (s.byteOrder == ByteOrder::LittleEndian) {
                    last = uint64_t(s.startBit) + s.length - 1;
                } else {
                    // Big endian: the start bit is the most significant bit; counting bits from the
                    // first byte's bit 7 downwards makes the signal one contiguous run.
                    const uint64_t msb = (uint64_t(s.startBit) / 8) * 8 + (7 - s.startBit % 8);
                    // Start bit 7 with length 16: msb is 0 + (7 - 7) = 0 and last is 15, which
                    // fits into 2 bytes. Start bit 0 with the same length: msb is 7 and last is
                    // 22, so 3 bytes are needed.
                    last = msb + s.length - 1;
                }
                if (last >= bits)
                    error(s.location,
                        sig() + " (start bit " + std::to_string(s.startBit) + ", length " + std::to_string(s.length)
                            + (s.byteOrder == ByteOrder::LittleEndian ? ", little endian" : ", big endian")
                            + ") does not fit into the " + std::to_string(m.dlc) + " bytes of " + which());
            }
            if (s.factor == 0.0)
                error(s.location, sig() + ": factor 0 (the raw value cannot be computed from a physical value)");
        }
        checkMultiplexing(m);
    }
}

// Allows one plain switch (M) per message and asks for it as soon as a multiplexed signal is
// there. An m<n>M signal counts as multiplexed, not as the switch, so a message that has only such
// signals is reported.
void ParseRun::checkMultiplexing(const Message& m)
{
    const Signal* theSwitch = nullptr;
    const Signal* firstMultiplexed = nullptr;
    for (const Signal& s : m.signalList) {
        if (s.muxRole == MuxRole::Switch) {
            if (theSwitch)
                error(s.location,
                    "signal '" + s.name + "': second multiplexer switch (M) in message '" + m.name + "'; the first is '"
                        + theSwitch->name + "' (" + lineOf(theSwitch->location) + ")");
            else
                theSwitch = &s;
        } else if (s.muxRole != MuxRole::None && !firstMultiplexed) {
            firstMultiplexed = &s;
        }
    }
    // Decided after the loop because the switch may stand below the signals it selects. The error
    // is given once, at the first multiplexed signal.
    if (firstMultiplexed && !theSwitch)
        error(firstMultiplexed->location,
            "signal '" + firstMultiplexed->name + "': multiplexed signal in message '" + m.name
                + "', which has no multiplexer switch (M)");
}

} // namespace detail
} // namespace dbc
