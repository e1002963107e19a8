/*
 * Answers the commands of an app for CAN data: cloud targets, FD sensors, DBC texts with their
 * message tree, and a binary sample stream. installCanApp() registers each of these groups only if
 * the scenario has the member for it. The handlers and the state function share one CanState
 * through a shared_ptr, which keeps it alive after installation, so what one command changes the
 * next query reports. DBC texts pass through canUnescape() on the way in and canEscape() on the
 * way out, which keeps a text of many lines within one command line. Failed commands are answered
 * with "ERR".
 */
#include "tools/devsim/simCanApp.h"

#include "tools/devsim/simLists.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <memory>
#include <vector>

namespace devsim {

namespace {

struct CloudTarget {
    QString url;
    int interval = 60;
    QString status;
};

struct Sensor {
    int addr = 0;
    QString prefix;
};

// The two lists run in parallel: names[i] and units[i] belong to the same signal, so they must
// grow together.
struct Message {
    QStringList names;
    QStringList units;
};

struct CanState {
    std::vector<CloudTarget> cloud;
    std::vector<Sensor> sensors;
    QString interfaceVersion;
    std::vector<Message> messages; // every bus has the same tree
    int buses = 1;
    QString dump;
    std::map<int, QString> dbc; // bus -> received text
    QList<int> streamSignals;
    int samplesPerPoll = 4;
    double startMs = 1.7e12;
    double spacingMs = 10;
    // Number of the next sample to send, common to all streamed signals. It only ever grows, by
    // samplesPerPoll with each CAN:AIN? query.
    qint64 next = 0;
};

// Builds the message tree from the line order of a DBC file: a BO_ line opens a message, and the
// SG_ lines after it add their signals to it. Signals before the first message are dropped, and an
// unreadable file gives an empty tree.
std::vector<Message> readDbc(const QString& path)
{
    std::vector<Message> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Captures the signal name and the quoted unit after the value range: SG_ Speed : 0|16@1+
    // (0.1,0) [0|250] "km/h" ECU gives Speed and km/h. The backslash before the last quote is
    // needed for C++, not for the pattern: a bracket directly followed by a quote would end the
    // raw string.
    static const QRegularExpression sg(QStringLiteral(R"(^\s*SG_\s+(\S+).*\]\s*"([^"]*)\")"));
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw);
        // The blank belongs to the test: without it, lines with longer keywords such as BO_TX_BU_
        // would open messages too.
        if (line.startsWith(QLatin1String("BO_ "))) {
            out.emplace_back();
            continue;
        }
        const auto m = sg.match(line);
        if (m.hasMatch() && !out.empty()) {
            out.back().names << m.captured(1);
            out.back().units << m.captured(2);
        }
    }
    return out;
}

QString statusOf(int i, const CanState& s)
{
    return i >= 0 && i < int(s.cloud.size()) ? s.cloud[size_t(i)].status : QString();
}

} // namespace

QString canUnescape(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar e = text[++i];
        switch (e.unicode()) {
        case 'a':
            out += QChar(7);
            break;
        case 'b':
            out += QChar(8);
            break;
        case 't':
            out += QChar(9);
            break;
        case 'n':
            out += QChar(10);
            break;
        case 'v':
            out += QChar(11);
            break;
        case 'f':
            out += QChar(12);
            break;
        case 'r':
            out += QChar(13);
            break;
        case 'x': {
            bool ok = false;
            // Reads the two characters after the x as hex, so \x41 becomes A and i skips both
            // digits. If they are not hex, as in \xzz, the \x is put out unchanged and the loop
            // goes on with the z as plain text.
            const int v = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(v);
                i += 2;
            } else {
                out += QLatin1String("\\x");
            }
            break;
        }
        default:
            out += e;
        }
    }
    return out;
}

// Counterpart of canUnescape(), which gives back the same text from this result. Both have to
// change together. The result holds no line breaks and no bare quotes, so it can stand between
// quotes in a reply of one line.
QString canEscape(const QString& text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case 10:
            out += QLatin1String("\\n");
            break;
        case 13:
            out += QLatin1String("\\r");
            break;
        case 9:
            out += QLatin1String("\\t");
            break;
        default:
            // Padded to two digits because canUnescape() reads two: character 7 becomes \x07, and
            // a hex digit that follows in the text is not taken for part of it.
            if (c.unicode() < 32)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

void installCanApp(const nlohmann::json& spec, Target& t)
{
    auto s = std::make_shared<CanState>();
    // Builds the JSON from the shared state at the time of the call, so it shows what the commands
    // have changed since installation. The bus numbers become strings because JSON object keys
    // must be strings.
    t.addState(QStringLiteral("can"), [s] {
        nlohmann::json cloud = nlohmann::json::array();
        for (const CloudTarget& c : s->cloud)
            cloud.push_back({ { "url", c.url.toStdString() }, { "interval", c.interval } });
        nlohmann::json sensors = nlohmann::json::array();
        for (const Sensor& e : s->sensors)
            sensors.push_back({ { "addr", e.addr }, { "prefix", e.prefix.toStdString() } });
        nlohmann::json dbc = nlohmann::json::object();
        for (const auto& [bus, text] : s->dbc)
            dbc[std::to_string(bus)] = text.toStdString();
        return nlohmann::json { { "cloud", cloud }, { "sensors", sensors }, { "dbc", dbc } };
    });
    auto ok = [](Response& r, bool done) {
        r.text = done ? QStringLiteral("OK") : QStringLiteral("ERR");
        return true;
    };
    // spec is const, and there operator[] with a missing key is undefined in nlohmann::json, so
    // contains() has to come first, here and for the other members.
    if (spec.contains("cloud")) {
        for (const auto& c : spec["cloud"])
            s->cloud.push_back(
                { jsonText(c, "url"), c.value("interval", 60), jsonText(c, "status", QStringLiteral("OK")) });
        // An empty number would convert to 0 and pick the first target, so it is refused
        // explicitly. Valid indexes run from 0; -1 stands for no such target.
        auto index = [s](const Header& h) {
            const int i = h.digits.value(0).toInt();
            return i >= 0 && i < int(s->cloud.size()) && !h.digits.value(0).isEmpty() ? i : -1;
        };
        t.addHandler(QStringLiteral("CLOUD:COUNT?"), [s](const Header&, const QString&, Response& r) {
            r.text = QString::number(s->cloud.size());
            return true;
        });
        t.addHandler(QStringLiteral("CLOUD#:URL?"), [s, index](const Header& h, const QString&, Response& r) {
            const int i = index(h);
            r.text = i < 0 ? QStringLiteral("ERR") : QLatin1Char('"') + s->cloud[size_t(i)].url + QLatin1Char('"');
            return true;
        });
        t.addHandler(QStringLiteral("CLOUD#:INTerval?"), [s, index](const Header& h, const QString&, Response& r) {
            const int i = index(h);
            r.text = i < 0 ? QStringLiteral("ERR") : QString::number(s->cloud[size_t(i)].interval);
            return true;
        });
        t.addHandler(QStringLiteral("CLOUD#:STATUS?"), [s, index](const Header& h, const QString&, Response& r) {
            const int i = index(h);
            r.text = i < 0 ? QStringLiteral("ERR") : QLatin1Char('"') + statusOf(i, *s) + QLatin1Char('"');
            return true;
        });
        // TRUE removes the entry, so the targets behind it move up: after CLOUD1 is deleted, the
        // former CLOUD2 answers as CLOUD1. Another argument changes nothing but is answered with
        // OK if the number exists.
        t.addHandler(QStringLiteral("CLOUD#:DELETE"), [s, index, ok](const Header& h, const QString&, Response& r) {
            const int i = index(h);
            if (i >= 0 && h.argument.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
                s->cloud.erase(s->cloud.begin() + i);
            return ok(r, i >= 0);
        });
        t.addHandler(QStringLiteral("CLOUD:ADD"), [s, ok](const Header& h, const QString&, Response& r) {
            // The interval is optional and defaults to 60. As the split is at the last comma, a
            // URL that holds a comma needs an interval behind it: "a,b", 30 works, but for "a,b"
            // alone the rest b" is not a number and the answer is ERR.
            const qsizetype comma = h.argument.lastIndexOf(QLatin1Char(','));
            const QString url = unquote(comma < 0 ? h.argument : h.argument.left(comma));
            bool good = true;
            const int interval = comma < 0 ? 60 : h.argument.mid(comma + 1).trimmed().toInt(&good);
            good = good && !url.isEmpty() && isUrlArgument((comma < 0 ? h.argument : h.argument.left(comma)).trimmed());
            if (good)
                s->cloud.push_back({ url, interval, QStringLiteral("OK") });
            return ok(r, good);
        });
    }
    if (spec.contains("fdsensors")) {
        const auto& f = spec["fdsensors"];
        // Without a version in the scenario the query answers ERR, as for a failed command.
        s->interfaceVersion = jsonText(f, "interfaceVersion", QStringLiteral("ERR"));
        if (f.contains("sensors"))
            for (const auto& e : f["sensors"])
                s->sensors.push_back({ e.value("addr", 0), jsonText(e, "prefix") });
        t.addHandler(QStringLiteral("FDSENSORS:INTERFACEVERSion?"), [s](const Header&, const QString&, Response& r) {
            r.text = s->interfaceVersion;
            return true;
        });
        t.addHandler(QStringLiteral("FDSENSORS:COUNT?"), [s](const Header&, const QString&, Response& r) {
            r.text = QString::number(s->sensors.size());
            return true;
        });
        auto at = [s](const Header& h) {
            const int i = h.digits.value(0).toInt();
            return i >= 0 && i < int(s->sensors.size()) ? i : -1;
        };
        t.addHandler(QStringLiteral("FDSENSORS#:ADDR?"), [s, at](const Header& h, const QString&, Response& r) {
            const int i = at(h);
            r.text = i < 0 ? QStringLiteral("ERR") : QString::number(s->sensors[size_t(i)].addr);
            return true;
        });
        t.addHandler(QStringLiteral("FDSENSORS#:PREFIX?"), [s, at](const Header& h, const QString&, Response& r) {
            const int i = at(h);
            r.text = i < 0 ? QStringLiteral("ERR") : s->sensors[size_t(i)].prefix;
            return true;
        });
        t.addHandler(QStringLiteral("FDSENSORS:ADD"), [s, ok](const Header& h, const QString&, Response& r) {
            bool good = false;
            const int addr = h.argument.toInt(&good);
            if (good)
                s->sensors.push_back({ addr, {} });
            return ok(r, good);
        });
        t.addHandler(QStringLiteral("FDSENSORS:ADDPREFix"), [s, ok](const Header& h, const QString&, Response& r) {
            // Exactly one comma is allowed: 12, abc adds address 12 with the prefix abc. toInt()
            // overwrites good, so a first part that is no number is refused as well.
            const QStringList parts = h.argument.split(QLatin1Char(','));
            bool good = parts.size() == 2;
            const int addr = good ? parts[0].trimmed().toInt(&good) : 0;
            if (good)
                s->sensors.push_back({ addr, parts[1].trimmed() });
            return ok(r, good);
        });
        t.addHandler(QStringLiteral("FDSENSORS:DELETEADDR"), [s, ok](const Header& h, const QString&, Response& r) {
            const int addr = h.argument.toInt();
            // Removes only the first sensor with this address; as the add commands take an address
            // twice, a second one stays. The return directly after erase() matters because the
            // iterator is no longer valid then.
            for (auto it = s->sensors.begin(); it != s->sensors.end(); ++it) {
                if (it->addr == addr) {
                    s->sensors.erase(it);
                    return ok(r, true);
                }
            }
            return ok(r, false);
        });
    }
    if (spec.contains("dbc")) {
        const auto& d = spec["dbc"];
        // Read once at installation. A DBC text sent later with CAN#:DBC:CONFIG is stored for its
        // bus but does not change this tree.
        s->messages = readDbc(jsonText(d, "file"));
        s->buses = d.value("buses", 1);
        s->dump = jsonText(d, "dump");
        // Buses count from 1, which leaves 0 free to mean an invalid bus and lets callers use the
        // result as a condition. A missing number converts to 0 and is refused too.
        auto bus = [s](const Header& h) {
            const int b = h.digits.value(0).toInt();
            return b >= 1 && b <= s->buses ? b : 0;
        };
        t.addHandler(QStringLiteral("CAN#:MESSAGE:COUNT?"), [s, bus](const Header& h, const QString&, Response& r) {
            r.text = bus(h) ? QString::number(s->messages.size()) : QStringLiteral("ERR");
            return true;
        });
        t.addHandler(
            QStringLiteral("CAN#:MESSAGE#:SIGNALS:COUNT?"), [s, bus](const Header& h, const QString&, Response& r) {
                // digits holds the numbers of the header from left to right:
                // CAN1:MESSAGE2:SIGNALS:COUNT? gives 1 for the bus and 2 for the message, which is
                // messages[1].
                const int j = h.digits.value(1).toInt();
                r.text = bus(h) && j >= 1 && j <= int(s->messages.size())
                    ? QString::number(s->messages[size_t(j - 1)].names.size())
                    : QStringLiteral("ERR");
                return true;
            });
        // Common lookup for name and unit. Message and signal numbers count from 1 and are checked
        // before 1 is subtracted for the index; names.size() covers units as well, since both
        // lists are equally long.
        auto signal = [s, bus](const Header& h, bool unit) {
            const int j = h.digits.value(1).toInt();
            const int i = h.digits.value(2).toInt();
            if (!bus(h) || j < 1 || j > int(s->messages.size()))
                return QStringLiteral("ERR");
            const Message& m = s->messages[size_t(j - 1)];
            if (i < 1 || i > m.names.size())
                return QStringLiteral("ERR");
            return unit ? m.units[i - 1] : m.names[i - 1];
        };
        t.addHandler(
            QStringLiteral("CAN#:MESSAGE#:SIGNALS#:NAME?"), [signal](const Header& h, const QString&, Response& r) {
                r.text = signal(h, false);
                return true;
            });
        t.addHandler(
            QStringLiteral("CAN#:MESSAGE#:SIGNALS#:UNIT?"), [signal](const Header& h, const QString&, Response& r) {
                r.text = signal(h, true);
                return true;
            });
        t.addHandler(QStringLiteral("CAN#:DBC:CONFIG?"), [s, bus](const Header& h, const QString&, Response& r) {
            const int b = bus(h);
            // operator[] adds an empty text for a bus that has none yet, so after this query the
            // bus also appears in the reported state.
            r.text = b ? QLatin1Char('"') + canEscape(s->dbc[b]) + QLatin1Char('"') : QStringLiteral("ERR");
            return true;
        });
        t.addHandler(
            QStringLiteral("CAN#:DBC:CONFIG"), [s, bus, ok](const Header& h, const QString& line, Response& r) {
                const int b = bus(h);
                // The text runs from the first to the last single quote; inner ones are doubled.
                const qsizetype first = line.indexOf(QLatin1Char('\''));
                const qsizetype last = line.lastIndexOf(QLatin1Char('\''));
                // Refuses a missing quote and a single one, where first and last are the same. Two
                // quotes with nothing between them pass and store an empty text.
                if (!b || first < 0 || last <= first)
                    return ok(r, false);
                QString text = line.mid(first + 1, last - first - 1);
                // Doubled quotes must be reduced before the escapes are resolved: \x27\x27 stands
                // for two real quotes, which would shrink to one in the opposite order.
                text.replace(QLatin1String("''"), QLatin1String("'"));
                s->dbc[b] = canUnescape(text);
                // Also leaves the text as a file for each bus, CAN1.dbc for bus 1, replacing the
                // one before. The reply does not depend on whether the file could be written.
                if (!s->dump.isEmpty()) {
                    QFile f(QDir(s->dump).filePath(QStringLiteral("CAN%1.dbc").arg(b)));
                    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                        f.write(s->dbc[b].toUtf8());
                }
                return ok(r, true);
            });
    }
    if (spec.contains("stream")) {
        const auto& st = spec["stream"];
        if (st.contains("signals"))
            for (const auto& id : st["signals"])
                s->streamSignals << id.get<int>();
        s->samplesPerPoll = st.value("samplesPerPoll", 4);
        s->startMs = st.value("startMs", 1.7e12);
        s->spacingMs = st.value("spacingMs", 10.0);
        // Opening and closing keep no state: CAN:AIN? answers without them, and the sample numbers
        // run on after a close.
        auto okText = [](const Header&, const QString&, Response& r) {
            r.text = QStringLiteral("OK");
            return true;
        };
        t.addHandler(QStringLiteral("MEAS:DATA:OPEN"), okText);
        t.addHandler(QStringLiteral("MEAS:DATA:CLOSE"), okText);
        t.addHandler(QStringLiteral("CAN:AIN?"), [s](const Header&, const QString&, Response& r) {
            QByteArray payload;
            for (int id : s->streamSignals) {
                // One block for each signal, little endian: 2 bytes id, 4 bytes sample count, then
                // 16 bytes a sample for time and value as doubles. With 4 samples that makes 6 +
                // 64 = 70 bytes.
                QByteArray block(6 + 16 * s->samplesPerPoll, '\0');
                char* p = block.data();
                qToLittleEndian<quint16>(quint16(id), p);
                qToLittleEndian<qint32>(s->samplesPerPoll, p + 2);
                p += 6;
                for (int k = 0; k < s->samplesPerPoll; ++k, p += 16) {
                    // Time and value both follow from the running number, so a reader can check
                    // for gaps. With the default times, sample 5 of signal 3 has the time 1.7e12 +
                    // 50 ms and the value 3005.
                    const qint64 n = s->next + k;
                    qToLittleEndian<double>(s->startMs + double(n) * s->spacingMs, p);
                    qToLittleEndian<double>(double(n) + 1000.0 * id, p + 8);
                }
                payload += block;
            }
            // Moves on only after the last signal, so that all blocks of one reply carry the same
            // sample numbers and times.
            s->next += s->samplesPerPoll;
            // The payload follows a header of '#', the number of length digits and the length
            // itself. Two signals with 4 samples each give 140 bytes, so the reply starts with
            // 8,#3140, where 8 is the sample count over all signals.
            const QByteArray length = QByteArray::number(payload.size());
            r.raw = QByteArray::number(s->samplesPerPoll * qsizetype(s->streamSignals.size())) + ",#"
                + QByteArray::number(length.size()) + length + payload + "\n";
            r.text = QStringLiteral("<CAN block %1 Byte>").arg(payload.size());
            return true;
        });
    }
}

} // namespace devsim
