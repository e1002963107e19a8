// The "dbc_config" JSON form of a CAN database and the structural check.
//
// The JSON text is written by hand because its form is fixed: compact, keys in a fixed order,
// characters below 32 and above 127 as \u escapes, numbers as the shortest JSON text that reads
// back to the same double.
// Reading goes through nlohmann's parser and looks keys up by name.

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "qz/qzDevices/core/candb/qzCanDbcText.h"

#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "base/qzWireFormat.h"
#include "platform/os/qzTextCodec.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

// Receiver that the repairing check writes into signals whose receiver text is blank; the same
// text is quoted in its message.
const QString kDefaultNode = qzCanDbc::defaultNodeName();

// Blank means that every character is a space or a control character below it. An empty string
// counts as blank because the loop finds nothing against it, while a no-break space (0xA0) does
// not.
bool isBlankText(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() > ' ')
            return false;
    return true;
}

// --- writing

void appendString(QString& out, const QString& s)
{
    static const char hex[] = "0123456789ABCDEF";
    out += QLatin1Char('"');
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Quote and backslash must be caught before the range test: both lie between 32 and 127
        // and would otherwise be copied bare, ending the string early or starting a false escape.
        if (u == '"') {
            out += QLatin1String("\\\"");
        } else if (u == '\\') {
            out += QLatin1String("\\\\");
        } else if (u < 32 || u > 127) {
            out += QLatin1String("\\u");
            out += QLatin1Char(hex[(u >> 12) & 0xF]);
            out += QLatin1Char(hex[(u >> 8) & 0xF]);
            out += QLatin1Char(hex[(u >> 4) & 0xF]);
            out += QLatin1Char(hex[u & 0xF]);
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
}

// Writes the separating comma itself, so the caller passes first = true for the key right after an
// opening brace and leaves it out for the rest. The key is copied without escaping and must
// therefore be plain ASCII with no quote or backslash.
void appendKey(QString& out, const char* key, bool first = false)
{
    if (!first)
        out += QLatin1Char(',');
    out += QLatin1Char('"');
    out += QLatin1String(key);
    out += QLatin1String("\":");
}

void appendNumber(QString& out, double v)
{
    // JSON has no text for NaN or infinity.
    out += std::isfinite(v) ? QString::fromStdString(qz::JsonNumber(v)) : QStringLiteral("0");
}

// Gives the "mode" text that FromJSON turns back into the same role: "Signal" for a plain signal,
// "M" for the multiplexer switch, "m3" for a signal sent with switch value 3. If both flags are
// set, the switch role wins because it is asked first.
QString signalMode(const TCanSignal& sig)
{
    const TCanSignalMultiplexed* mux = sig.AsMultiplexed();
    if (!mux)
        return QStringLiteral("Signal");
    if (mux->IsMultiplexerSwitch())
        return QStringLiteral("M");
    if (mux->IsMultiplexerSwitchValue())
        return QStringLiteral("m") + QString::number(mux->MultiplexerSwitchValue());
    return QString(); // neither flag: no "mode" key
}

// The global comments in the one "comment" of the JSON form: their texts joined by line feeds.
QString globalCommentText(const std::vector<std::unique_ptr<TCanComment>>& comments)
{
    QStringList texts;
    for (const auto& cm : comments)
        texts << cm->Comment();
    return texts.join(QLatin1Char('\n'));
}

// --- reading

QString keyText(const char* key)
{
    return QString::fromUtf8(key);
}

// Being noreturn, this and raiseConversion let the readers below carry on after a failed test
// without a return of their own; the code after the test can rely on the key or type being right.
[[noreturn]] void raiseNotFound(const char* key)
{
    throw qz::EReadError(qz::_("Wert '%1' nicht gefunden").arg(keyText(key)));
}

[[noreturn]] void raiseConversion(const char* key, const Json& v)
{
    throw qz::EConvertError(
        qz::_("Wert '%1' kann nicht umgewandelt werden: %2").arg(keyText(key), QString::fromStdString(v.dump())));
}

// The reference points into obj and lives only as long as the parsed document. Only the presence
// of the key is tested: a key holding null passes here and is turned down later by the typed
// reader, such as asString.
const Json& required(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        raiseNotFound(key);
    return *it;
}

QString asString(const Json& v, const char* key)
{
    if (!v.is_string())
        raiseConversion(key, v);
    return QString::fromStdString(v.get_ref<const std::string&>());
}

// Any value as text: a string as it is, everything else as its JSON text.
QString asValueText(const Json& v)
{
    if (v.is_string())
        return QString::fromStdString(v.get_ref<const std::string&>());
    return QString::fromStdString(v.dump());
}

// Accepts integers as well as fractions, so a factor written as 1 reads the same as 1.0. A number
// inside quotes is a string and raises.
double asDouble(const Json& v, const char* key)
{
    if (!v.is_number())
        raiseConversion(key, v);
    return v.get<double>();
}

// Reads a whole number from lo to hi, both included, whatever way the parser stored it. With the
// range of an int, 8 and 8.0 both give 8, while 8.5, "8" and 3000000000 raise a conversion error.
int64_t asInteger(const Json& v, const char* key, int64_t lo, int64_t hi)
{
    int64_t r = 0;
    // The unsigned test has to come first: the parser stores non-negative integers as unsigned,
    // and is_number_integer is true for those too. Only negative integers reach the second branch.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        // Values above the int64 maximum would turn negative in the cast and could then slip past
        // the range test at the end.
        if (u > uint64_t(std::numeric_limits<int64_t>::max()))
            raiseConversion(key, v);
        r = int64_t(u);
    } else if (v.is_number_integer()) {
        r = v.get<int64_t>();
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // The range is tested on the double before the cast, because converting a double that does
        // not fit into int64_t is undefined behaviour.
        if (d != std::trunc(d) || d < double(lo) || d > double(hi))
            raiseConversion(key, v);
        r = int64_t(d);
    } else {
        raiseConversion(key, v);
    }
    if (r < lo || r > hi)
        raiseConversion(key, v);
    return r;
}

// The limits passed to asInteger make the narrowing cast lossless.
int asInt32(const Json& v, const char* key)
{
    return int(asInteger(v, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// For keys that may be missing: returns a null pointer instead of raising, and FromJSON then
// leaves the value the new message or signal started with. The pointer refers into obj. A key that
// is present but holds null is still returned.
const Json* optional(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// Counts in days, with the time of day as the fraction. The start of 1970 UTC gives 25569.0, and
// 43200000 ms later, half a day, gives 25569.5. The argument should already be UTC, as the caller
// in FromJSON makes it.
TDateTime toDateTime(const QDateTime& utc)
{
    return 25569.0 + double(utc.toMSecsSinceEpoch()) / 86400000.0;
}

} // namespace

// Builds the whole text in one pass over node, messages and signals. The brackets are opened and
// closed by hand, so each added level needs its matching close. The time stamp is taken at the
// call, so two calls on an unchanged database can give different texts.
QString TDbcFile::ToJSON() const
{
    QString out;
    // Only an estimate to save reallocations, for example 1024 + 10 * 256 = 3584 characters for
    // ten signals; a longer text still grows as usual.
    out.reserve(1024 + GetSignalCount() * 256);
    out += QLatin1String("{\"dbc_config\":{");
    appendKey(out, "name", true);
    // Only the last part of the path is written, so the folder of the file does not get into the
    // JSON.
    appendString(out, QFileInfo(m_fileName).fileName());
    appendKey(out, "comment");
    appendString(out, globalCommentText(m_globalComments));
    appendKey(out, "modified_utc");
    appendString(out, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    appendKey(out, "version");
    out += QLatin1Char('1');
    appendKey(out, "author");
    appendString(out, QString());
    appendKey(out, "messages");
    out += QLatin1Char('[');
    // A flag is needed here in place of i > 0: empty messages are skipped, and if message 0 were
    // one of them, the index test would put a comma at the start of the array.
    bool firstMessage = true;
    for (int i = 0; i < m_node->Count(); ++i) {
        const TCanMessage* msg = m_node->Messages(i);
        if (!msg || msg->IsEmpty())
            continue;
        if (!firstMessage)
            out += QLatin1Char(',');
        firstMessage = false;
        out += QLatin1Char('{');
        appendKey(out, "id", true);
        out += QString::number(msg->ID());
        appendKey(out, "name");
        appendString(out, msg->Name());
        appendKey(out, "comment");
        appendString(out, msg->Comment());
        appendKey(out, "dlc");
        out += QString::number(msg->Length());
        appendKey(out, "sender_receiver");
        appendString(out, msg->Transmitter());
        appendKey(out, "signals");
        out += QLatin1Char('[');
        for (int j = 0; j < msg->Count(); ++j) {
            const TCanSignal* sig = msg->Signals(j);
            // No signal is skipped in this loop, so the index alone decides about the comma.
            if (j > 0)
                out += QLatin1Char(',');
            out += QLatin1Char('{');
            appendKey(out, "name", true);
            appendString(out, sig->Name());
            appendKey(out, "unit");
            appendString(out, sig->YUnit());
            appendKey(out, "startbit");
            out += QString::number(sig->StartBit());
            appendKey(out, "length");
            out += QString::number(sig->Length());
            appendKey(out, "scalefactor");
            appendNumber(out, sig->Factor());
            appendKey(out, "offset");
            appendNumber(out, sig->Offset());
            appendKey(out, "min");
            appendNumber(out, sig->Minimum());
            appendKey(out, "max");
            appendNumber(out, sig->Maximum());
            appendKey(out, "comment");
            appendString(out, sig->Comment());
            appendKey(out, "receiver");
            appendString(out, sig->Reciever());
            appendKey(out, "endianness");
            // Every byte order but Motorola is written as "little", and every value type but
            // SIGNED as "unsigned". FromJSON maps the texts back with the same two-way split.
            appendString(
                out, sig->ByteOrder() != TByteOrder::Motorola ? QStringLiteral("little") : QStringLiteral("big"));
            appendKey(out, "valuetype");
            appendString(
                out, sig->ValueType() == TValueType::SIGNED ? QStringLiteral("signed") : QStringLiteral("unsigned"));
            const QString mode = signalMode(*sig);
            // An empty mode means the key is left out altogether; an empty "mode" string would be
            // refused by FromJSON.
            if (!mode.isEmpty()) {
                appendKey(out, "mode");
                appendString(out, mode);
            }
            out += QLatin1Char('}');
        }
        out += QLatin1String("]}");
    }
    // Closes the messages array, the "dbc_config" object and the root object, in that order.
    out += QLatin1String("]}}");
    return out;
}

bool TDbcFile::SaveToJSONFile(const QString& Filename) const
{
    // The escaping in appendString leaves only ASCII in the text, so the UTF-8 bytes match the
    // characters one to one. The closing line break belongs to the file only and is not part of
    // what ToJSON returns.
    qz::writeFileAtomic(Filename, (ToJSON() + QLatin1String("\r\n")).toUtf8());
    return true;
}

// Reads the header fields first, then each message with its signals. Header keys and a message's
// "id" are required, the other keys are optional. Structural errors and wrong types leave by
// exception; unknown keys are ignored.
bool TDbcFile::FromJSON(const QString& JSONStr)
{
    // With exceptions switched off, broken JSON comes back as a discarded value, so a syntax error
    // and a root that is not an object end in the same read error.
    const Json root = Json::parse(JSONStr.toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        throw qz::EReadError(qz::_("Root-ELement ist kein valides JSON Objekt! Bitte Datei prüfen."));
    const auto cfgIt = root.find("dbc_config");
    if (cfgIt == root.end())
        throw qz::EReadError(qz::_("JSON-Struktur nicht valide. Root-Element \"dbc_config\" nicht gefunden!"));
    const Json& cfg = *cfgIt;
    if (!cfg.is_object())
        raiseConversion("dbc_config", cfg);

    m_fileName = asString(required(cfg, "name"), "name");
    const QString comment = asString(required(cfg, "comment"), "comment");
    // Each line is one global comment again; an empty text is no comment at all.
    m_globalComments.clear();
    if (!comment.isEmpty()) {
        for (const QString& line : comment.split(QLatin1Char('\n')))
            m_globalComments.push_back(std::make_unique<TCanComment>(line));
    }
    m_configVersion = float(asDouble(required(cfg, "version"), "version"));
    m_author = asString(required(cfg, "author"), "author");
    const QString modified = asString(required(cfg, "modified_utc"), "modified_utc");
    // A stamp that cannot be parsed is not an error: the current time takes its place. A valid one
    // with an offset is converted to UTC first, so 12:00+02:00 is kept as 10:00.
    const QDateTime stamp = QDateTime::fromString(modified, Qt::ISODateWithMs);
    m_modifiedUtc = toDateTime(stamp.isValid() ? stamp.toUTC() : QDateTime::currentDateTimeUtc());

    const auto msgsIt = cfg.find("messages");
    if (msgsIt == cfg.end())
        throw qz::EReadError(qz::_("JSON-Struktur nicht valide. Element \"messages\" nicht gefunden!"));
    // "messages" must exist, but a value that is not an array, such as null, counts as a database
    // without messages, and the header read so far stands.
    if (!msgsIt->is_array())
        return true;

    for (const Json& jm : *msgsIt) {
        // The contains test also guards the jm["id"] below: on a const object, operator[] must not
        // be used with a missing key.
        if (!jm.is_object() || !jm.contains("id"))
            throw qz::EReadError(qz::_("JSON-Struktur nicht valide. ID fehlt in message!"));
        auto msg = std::make_unique<TCanMessage>(m_node.get());
        // The bounds are the full range of uint32_t, so the cast loses nothing: 4294967295 is
        // accepted, 4294967296 and -1 raise.
        msg->SetID(uint32_t(asInteger(jm["id"], "id", 0, 0xFFFFFFFFll)));
        // The texts of a message are read leniently: a name given as the number 12 becomes "12".
        // The texts of a signal go through asString and raise on anything but a string.
        if (const Json* v = optional(jm, "name"))
            msg->SetName(asValueText(*v));
        if (const Json* v = optional(jm, "comment"))
            msg->SetComment(asValueText(*v));
        if (const Json* v = optional(jm, "sender_receiver"))
            msg->SetTransmitter(asValueText(*v));
        if (const Json* v = optional(jm, "dlc"))
            msg->SetLength(asInt32(*v, "dlc"));
        // The node takes over ownership in the next step and leaves msg empty, so the signals
        // below are attached through this plain pointer.
        TCanMessage* m = msg.get();
        m_node->Add(std::move(msg));

        const Json* sigs = optional(jm, "signals");
        if (!sigs || !sigs->is_array())
            continue;
        for (const Json& js : *sigs) {
            if (!js.is_object())
                throw qz::EReadError(qz::_("JSON-Struktur nicht valide. mode fehlt in Signal!"));
            // "mode": "M" the multiplexer switch, "m<n>" a signal sent with switch value n,
            // "Signal" (or no "mode", as a multiplexed signal without either role is written) a
            // plain signal.
            TCanSignalPtr sig;
            bool isSwitch = false;
            if (const Json* v = optional(js, "mode")) {
                const QString mode = asString(*v, "mode");
                if (mode == QLatin1String("M")) {
                    // A message can have one switch only. The test relies on the switch being
                    // registered with the message at the end of the pass that created it, before
                    // the next signal is read.
                    if (m->MultiplexSwitcherSignal())
                        raiseConversion("mode", *v);
                    TCanSignalMultiplexedPtr mux = TCanSignal::NewMultiplexedSignal(m);
                    mux->SetIsMultiplexerSwitch(true);
                    sig = std::move(mux);
                    isSwitch = true;
                } else if (mode.size() >= 2 && mode.at(0) == QLatin1Char('m')) {
                    bool ok = false;
                    const int value = mode.mid(1).toInt(&ok);
                    // Comparing with the number written out again admits only the form that
                    // signalMode writes. "m3" passes, while "m05" and "m+5" parse as 5 but differ
                    // from "5" and raise. A lone "m" is too short for this branch and raises in
                    // the last one.
                    if (!ok || value < 0 || QString::number(value) != mode.mid(1))
                        raiseConversion("mode", *v);
                    TCanSignalMultiplexedPtr mux = TCanSignal::NewMultiplexedSignal(m);
                    mux->SetIsMultiplexerSwitchValue(true);
                    mux->SetMultiplexerSwitchValue(value);
                    sig = std::move(mux);
                } else if (mode != QLatin1String("Signal")) {
                    raiseConversion("mode", *v);
                }
            }
            // Reached without a signal when "mode" is missing or is "Signal".
            if (!sig)
                sig = TCanSignal::NewSignal(m);
            // Holds for the switch and for the signals sent with a switch value, so a message with
            // only "m<n>" signals and no switch is marked as well.
            if (sig->IsMultiplexed())
                m->SetContainsMultiplexSignals(true);
            if (const Json* v = optional(js, "name"))
                sig->SetName(asString(*v, "name"));
            if (const Json* v = optional(js, "unit"))
                sig->SetYUnit(asString(*v, "unit"));
            if (const Json* v = optional(js, "comment"))
                sig->SetComment(asString(*v, "comment"));
            if (const Json* v = optional(js, "receiver"))
                sig->SetReciever(asString(*v, "receiver"));
            if (const Json* v = optional(js, "startbit"))
                sig->SetStartBit(asInt32(*v, "startbit"));
            if (const Json* v = optional(js, "length"))
                sig->SetLength(asInt32(*v, "length"));
            if (const Json* v = optional(js, "scalefactor"))
                sig->SetFactor(asDouble(*v, "scalefactor"));
            if (const Json* v = optional(js, "offset"))
                sig->SetOffset(asDouble(*v, "offset"));
            if (const Json* v = optional(js, "min"))
                sig->SetMinimum(asDouble(*v, "min"));
            if (const Json* v = optional(js, "max"))
                sig->SetMaximum(asDouble(*v, "max"));
            // The comparison ignores case and knows one word only: any text other than "signed"
            // gives UNSIGNED, and for "endianness" any text other than "little" gives Motorola. A
            // missing key leaves the signal's own default in place.
            if (const Json* v = optional(js, "valuetype"))
                sig->SetValueType(asString(*v, "valuetype").compare(QLatin1String("signed"), Qt::CaseInsensitive) == 0
                        ? TValueType::SIGNED
                        : TValueType::UNSIGNED);
            if (const Json* v = optional(js, "endianness"))
                sig->SetByteOrder(asString(*v, "endianness").compare(QLatin1String("little"), Qt::CaseInsensitive) == 0
                        ? TByteOrder::Intel
                        : TByteOrder::Motorola);
            // Taken before the move, since sig is empty afterwards and the switch still has to be
            // registered with the message.
            TCanSignal* raw = sig.get();
            m->Add(std::move(sig));
            if (isSwitch)
                m->SetMultiplexSwitcherSignal(static_cast<TCanSignalMultiplexed*>(raw));
        }
    }
    return true;
}

bool TDbcFile::LoadFromJSONFile(const QString& AFilename)
{
    // A path that is missing or is a folder gives false, while a file that exists but cannot be
    // opened raises. Callers have to handle both, along with the read and conversion errors of
    // FromJSON.
    if (!QFileInfo(AFilename).isFile())
        return false;
    QFile file(AFilename);
    if (!file.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::_("Datei \"%1\" kann nicht geöffnet werden: %2").arg(AFilename, file.errorString()));
    const QString text = qz::decodeUtf8OrAnsi(file.readAll());
    return FromJSON(qz::textLines(text).join(QLatin1String("\r\n")));
}

// --- Structural check

bool TDbcFile::CheckDbcFile(TDbcFile* DbcFile, QStringList& MsgList, bool& Changed)
{
    // Set before the null test so that the caller gets a defined value on that path too.
    Changed = false;
    if (!DbcFile) {
        MsgList << qz::_("DBC-Datei nicht valide!");
        return false;
    }
    bool result = true;
    TCanNode* node = DbcFile->CanNode();
    // One count per identifier instead of GetMessageIdOccurrence per message: same answer,
    // linear time for large databases.
    QHash<uint32_t, int> idCount;
    idCount.reserve(node->Count());
    // All identifiers are counted before the first message is judged, so a duplicate is noticed at
    // its first occurrence as well: two messages sharing an identifier give two entries in
    // MsgList.
    for (int i = 0; i < node->Count(); ++i)
        ++idCount[node->Messages(i)->ID()];

    for (int i = 0; i < node->Count(); ++i) {
        TCanMessage* msg = node->Messages(i);
        if (idCount.value(msg->ID()) > 1) {
            MsgList << qz::_("Botschafts-ID \"%1\" mehrfach enthalten! ID muss einmalig sein innerhlab der Datei.")
                           .arg(static_cast<int32_t>(msg->ID()));
            result = false;
        }
        // The pseudo-message of unassigned signals has no frame: its length of 0 is right.
        if (msg->Length() == 0 && !msg->IsIndependentSignals()) {
            MsgList
                << qz::_("Länge der Botschaft \"%1\" darf nicht \"0\" sein! Länge auf \"8\" gesetzt.").arg(msg->Name());
            msg->SetLength(8);
            Changed = true;
            result = false;
        }
        for (int j = 0; j < msg->Count(); ++j) {
            TCanSignal* sig = msg->Signals(j);
            if (sig->Factor() == 0) {
                MsgList << qz::_("Skalierungsfaktor von Signal \"%1\" der Botschaft \"%2\" darf nicht "
                                 "\"0\" sein! Faktor auf \"1\" gesetzt.")
                               .arg(sig->Name(), msg->Name());
                sig->SetFactor(1);
                Changed = true;
                result = false;
            }
            if (isBlankText(sig->ShareReciever().str())) {
                sig->SetReciever(kDefaultNode);
                MsgList << qz::_("Reciever-Eigenschaft des Signals \"%1\" der Botschaft \"%2\" wurde auf "
                                 "den Default-Wert \"%3\" gesetzt da nicht gesetzt!")
                               .arg(sig->Name(), msg->Name(), kDefaultNode);
                Changed = true;
                result = false;
            }
        }
    }
    return result;
}

// Judges a database given as text, loaded into a local document that is dropped on return. Nothing
// is repaired or reported: a shared identifier, a blank receiver or a factor of 0 just gives
// false.
bool TDbcFile::CheckDbcFile(const QString& DbcConfig)
{
    // Turns away empty and one-character texts before any loading is tried.
    if (DbcConfig.size() < 2)
        return false;
    TDbcFile doc;
    doc.LoadFromString(DbcConfig);
    // A line the read passed over is missing from what would be sent.
    if (!doc.ReadIssues().isEmpty())
        return false;
    TCanNode* node = doc.CanNode();
    QHash<uint32_t, int> idCount;
    idCount.reserve(node->Count());
    for (int i = 0; i < node->Count(); ++i)
        ++idCount[node->Messages(i)->ID()];
    bool result = true;
    for (int i = 0; i < node->Count(); ++i) {
        const TCanMessage* msg = node->Messages(i);
        if (idCount.value(msg->ID()) > 1)
            result = false;
        for (int j = 0; j < msg->Count(); ++j) {
            const TCanSignal* sig = msg->Signals(j);
            if (isBlankText(sig->ShareReciever().str()) || sig->Factor() == 0)
                result = false;
        }
    }
    return result;
}
