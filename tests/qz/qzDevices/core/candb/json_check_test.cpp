// The "dbc_config" JSON form (checked with Python's json module) and the structural check.

#include "candb_testhelp.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "tests/support/testutil.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using OJson = nlohmann::ordered_json;

// Python parses the text (ASCII only, keys in their order) and prints it again.
OJson throughPython(const QString& text)
{
    // The script is strict on purpose: decode('ascii') raises on any byte above 0x7F, so the exit
    // code turns non-zero if ToJSON leaves a character such as "°" unescaped. OrderedDict and
    // dumps hand the keys back in the order read, which lets the caller check that order.
    const QString script = QStringLiteral("import sys, json, collections\n"
                                          "raw = sys.stdin.buffer.read()\n"
                                          "raw.decode('ascii')\n"
                                          "obj = json.loads(raw, object_pairs_hook=collections.OrderedDict)\n"
                                          "sys.stdout.write(json.dumps(obj))\n");
    QByteArray out;
    QByteArray err;
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. If
    // Python fails, its error output is shown here and the parse below then throws on the
    // incomplete text, which also fails the test.
    EXPECT_EQ(qztest::runPython(script, {}, &out, text.toUtf8(), &err), 0) << err.toStdString();
    return OJson::parse(out.toStdString());
}

// Turns the outcome of a call into a plain string, so that a table row can compare it with one
// EXPECT_EQ. A call that does not throw yields a marker text that matches no expected message; an
// exception of another type passes through and fails the test.
QString errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const qz::Exception& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// The sample document with a second global comment.
static void makeCommentedSample(TDbcFile& doc)
{
    // The order matters: the sample brings its own global comment, and the added one must come
    // second, because the tests compare both by position.
    candbtest::makeSampleDocument(doc);
    doc.GlobalComments().push_back(std::make_unique<TCanComment>(QStringLiteral("zweiter Kommentar")));
}

TEST(CanDbcJson, WrittenFormReadByPython)
{
    TDbcFile doc;
    makeCommentedSample(doc);
    // The folders serve as a trap: "name" is expected further down as "sample.dbc" alone.
    doc.SetFileName(QStringLiteral("/some/folder/sample.dbc"));
    const QString text = doc.ToJSON();
    EXPECT_FALSE(text.contains(QLatin1String("\": ")) || text.contains(QLatin1Char('\n'))) << "compact";
    EXPECT_TRUE(text.contains(QLatin1String("\"unit\":\"\\u00B0C\""))) << "upper-case \\u escapes";
    EXPECT_TRUE(text.contains(QLatin1String("\"scalefactor\":1e-6,"))) << "shortest exact number";

    const OJson j = throughPython(text);
    const OJson& cfg = j.at("dbc_config");
    std::vector<std::string> keys;
    // ordered_json keeps the keys as they came, so comparing the collected vector checks their
    // order as well as their presence.
    for (const auto& [k, v] : cfg.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string> { "name", "comment", "modified_utc", "version", "author", "messages" }));
    EXPECT_EQ(cfg["name"], "sample.dbc");
    // The JSON form has a single "comment" key, so the global comments are joined by a line feed.
    // ReadBackKeepsMultiplexingAndGlobalComments checks the way back, where the text is split
    // again.
    EXPECT_EQ(cfg["comment"], "Datenbank für Tests, v1\nzweiter Kommentar");
    EXPECT_EQ(cfg["version"], 1);
    // The value differs from run to run, so only its form is tested: a stamp without milliseconds
    // or without the closing Z does not parse and gives an invalid QDateTime.
    const QDateTime stamp = QDateTime::fromString(
        QString::fromStdString(cfg["modified_utc"].get<std::string>()), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    ASSERT_TRUE(stamp.isValid());

    ASSERT_EQ(cfg["messages"].size(), 2u); // the empty message is left out
    const OJson& m = cfg["messages"][0];
    // Lists only the scalar keys of the first message. The loop below runs over these expected
    // keys, so "signals", which the message also has, is not compared here.
    const OJson expectedMessage = OJson::parse(R"({"id":291,"name":"EngineData",
        "comment":"Motor, \"Hauptwerte\"\r\nzweite Zeile","dlc":8,"sender_receiver":"ECU1"})");
    for (const auto& [k, v] : expectedMessage.items())
        EXPECT_EQ(m[k], v) << k;
    // This one is compared as a whole object. ordered_json compares objects as sequences, so a
    // missing key, an extra key or a different key order fails as well as a wrong value.
    const OJson expectedSignal = OJson::parse(R"({"name":"Temp","unit":"°C","startbit":39,"length":12,
        "scalefactor":1e-6,"offset":5e-5,"min":-1.5e20,"max":0.3333333333333333,"comment":"Öltemperatur 2³",
        "receiver":"Vector__XXX","endianness":"big","valuetype":"signed","mode":"Signal"})");
    EXPECT_EQ(m["signals"][1], expectedSignal);
    const OJson& ext = cfg["messages"][1];
    // 2566853172 is 0x98FF1234, which is above the largest signed 32-bit number. It would come out
    // negative if the identifier were written through an int.
    EXPECT_EQ(ext["id"], 2566853172u);
    // "mode" carries the multiplexing role: "M" is the switch, "m3" a signal present for switch
    // value 3, and "Signal", as in the object above, a plain one.
    EXPECT_EQ(ext["signals"][0]["mode"], "M");
    EXPECT_EQ(ext["signals"][1]["mode"], "m3");
    EXPECT_EQ(ext["signals"][1]["endianness"], "little");
}

TEST(CanDbcJson, ReadBackKeepsMultiplexingAndGlobalComments)
{
    TDbcFile doc;
    makeCommentedSample(doc);
    const QString text = doc.ToJSON();

    TDbcFile back;
    ASSERT_TRUE(back.FromJSON(text));
    EXPECT_EQ(back.FileName(), QString());
    // The version is written as the integer 1 and read back into a float.
    EXPECT_EQ(back.ConfigVersion(), 1.0f);
    // The one "comment" text "Datenbank für Tests, v1\nzweiter Kommentar" must be split at the
    // line feed into two entries.
    ASSERT_EQ(back.GlobalComments().size(), 2u);
    EXPECT_EQ(back.GlobalComments()[0]->Comment(), QStringLiteral("Datenbank für Tests, v1"));
    EXPECT_EQ(back.GlobalComments()[1]->Comment(), QStringLiteral("zweiter Kommentar"));
    // The value counts days, with 25569 standing for 1 January 1970 as in the formula at the end
    // of ReadErrors. 45000 is therefore 19431 days later, in 2023, so a date left at zero would
    // fail.
    EXPECT_GT(back.ModifiedUtc(), 45000.0); // a date of this century
    ASSERT_EQ(back.GetMessageCount(), 2);
    const TCanMessage* ext = back.CanNode()->Messages(1);
    EXPECT_EQ(ext->ID(), 0x98FF1234u);
    // AsMultiplexed gives a null pointer for a plain signal, so the ASSERT guards the calls that
    // follow.
    ASSERT_TRUE(ext->Signals(0)->AsMultiplexed());
    EXPECT_TRUE(ext->Signals(0)->AsMultiplexed()->IsMultiplexerSwitch());
    // Reading "M" has to do two things: mark the signal as the switch and register it in its
    // message. Both must lead to the same object.
    EXPECT_EQ(ext->MultiplexSwitcherSignal(), ext->Signals(0));
    EXPECT_TRUE(ext->ContainsMultiplexSignals());
    ASSERT_TRUE(ext->Signals(1)->AsMultiplexed());
    EXPECT_TRUE(ext->Signals(1)->AsMultiplexed()->IsMultiplexerSwitchValue());
    EXPECT_EQ(ext->Signals(1)->AsMultiplexed()->MultiplexerSwitchValue(), 3);
    // The same signal as expectedSignal in the test above, now seen from the model: "big" becomes
    // Motorola and "signed" becomes SIGNED.
    const TCanSignal* temp = back.CanNode()->Messages(0)->Signals(1);
    EXPECT_EQ(temp->YUnit(), QStringLiteral("°C"));
    EXPECT_EQ(temp->ByteOrder(), TByteOrder::Motorola);
    EXPECT_EQ(temp->ValueType(), TValueType::SIGNED);
    EXPECT_DOUBLE_EQ(temp->Factor(), 1e-6);
    EXPECT_EQ(temp->Comment(), QStringLiteral("Öltemperatur 2³"));

    // A second read adds the messages again; the global comments are not doubled.
    ASSERT_TRUE(back.FromJSON(text));
    // FromJSON adds to the messages already there, 2 + 2 = 4, while the global comments are
    // replaced. Code that wants only the content of the text has to read into a fresh TDbcFile.
    EXPECT_EQ(back.GetMessageCount(), 4);
    EXPECT_EQ(back.GlobalComments().size(), 2u);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.json"));
    ASSERT_TRUE(doc.SaveToJSONFile(path));
    // The file ends with a CR LF after the two closing braces, although the text of ToJSON
    // contains no line feed.
    EXPECT_TRUE(qztest::readFile(path).endsWith("}}\r\n"));
    TDbcFile fromFile;
    EXPECT_TRUE(fromFile.LoadFromJSONFile(path));
    EXPECT_EQ(fromFile.GetSignalCount(), 6);
    // A missing file is reported by the return value here, whereas LoadFromFile throws
    // qz::EFileError for one.
    EXPECT_FALSE(fromFile.LoadFromJSONFile(dir.filePath(QStringLiteral("missing.json"))));
}

// A signal without "mode" (as a multiplexed signal without either role is written) is plain, and
// an empty "comment" makes no global comment.
TEST(CanDbcJson, SignalWithoutModeIsPlainAndEmptyCommentIsNone)
{
    TDbcFile doc;
    // The signal has only a name and a factor, and the date is not readable, yet the read
    // succeeds: unit, start bit, length and the other signal keys may be absent.
    ASSERT_TRUE(doc.FromJSON(QStringLiteral(
        R"({"dbc_config":{"name":"n","comment":"","modified_utc":"x","version":1,"author":"",)"
        R"("messages":[{"id":1,"name":"m","signals":[{"name":"s","scalefactor":0.30000000000000004}]}]}})")));
    EXPECT_TRUE(doc.GlobalComments().empty());
    ASSERT_EQ(doc.GetSignalCount(), 1);
    const TCanSignal* s = doc.CanNode()->Messages(0)->Signals(0);
    EXPECT_FALSE(s->AsMultiplexed());
    // Compared exactly, not with a tolerance: 0.30000000000000004 is the double next to 0.3, and a
    // conversion that drops the 17th digit would give 0.3.
    EXPECT_EQ(s->Factor(), 0.30000000000000004);
    // The comma in the searched text marks the end of the number, so extra digits after the 4
    // would not go unnoticed.
    EXPECT_TRUE(doc.ToJSON().contains(QLatin1String("\"scalefactor\":0.30000000000000004,")));
}

// Every DBC fixture reads back from its JSON form to the same DBC text as from itself, as far
// as the JSON form holds (fixtures with value types, which it has no key for, are compared
// without those lines).
TEST(CanDbcJson, EveryFixtureGoesThroughJsonToTheSameDbcText)
{
    const QDir dir(candbtest::fixture(""));
    for (const QString& name : dir.entryList({ QStringLiteral("*.dbc") }, QDir::Files, QDir::Name)) {
        // Names the fixture in a failure message, since the loop treats every file alike.
        SCOPED_TRACE(name.toStdString());
        TDbcFile doc;
        try {
            doc.LoadFromFile(dir.filePath(name));
        } catch (const qz::Exception&) {
            continue; // a fixture of a read error
        }
        QString dbc;
        try {
            // The DBC text is taken before the detour through JSON. It serves as the expected
            // value, and a document that cannot be written as DBC is skipped here.
            dbc = doc.ToString();
        } catch (const qz::Exception&) {
            continue; // a fixture of a name no DBC line carries
        }
        TDbcFile back;
        ASSERT_TRUE(back.FromJSON(doc.ToJSON()));
        // Gives both documents the same file name, so that a difference in the texts can only come
        // from the content.
        back.SetFileName(doc.FileName());
        auto withoutValueTypes = [](const QString& text) {
            QStringList lines = text.split(QStringLiteral("\r\n"));
            // The blank after the keyword limits the removal to real statements with arguments.
            // The filter is applied to the expected text only, so a value type line that turned up
            // in the result would fail the comparison.
            lines.removeIf([](const QString& l) { return l.startsWith(QLatin1String("SIG_VALTYPE_ ")); });
            return lines.join(QStringLiteral("\r\n"));
        };
        EXPECT_EQ(back.ToString(), withoutValueTypes(dbc));
    }
}

TEST(CanDbcJson, ReadErrors)
{
    // The common beginning of most rows. It stops after a comma, so each row has to go on with a
    // further key and close both braces itself. The date "x" is not readable and must not cause an
    // error of its own.
    const QString head = QStringLiteral(R"({"dbc_config":{"name":"n","comment":"","modified_utc":"x","version":1,)");
    struct Row {
        const char* name;
        QString text;
        QString error;
    };
    // The rows also fix the order of the checks: "no_author" lacks "messages" too, and
    // "name_of_wrong_type" lacks nearly everything, yet the earlier key is the one reported.
    // "signal_not_an_object" is an error although an object without "mode" is accepted as a plain
    // signal. In "second_switch" both signals are valid alone; the second "M" in the same message
    // is refused. 4294967296 is 2^32, one above the largest 32-bit identifier.
    const Row rows[] = {
        { "no_json", QStringLiteral("{"),
            QStringLiteral("Root-ELement ist kein valides JSON Objekt! Bitte Datei prüfen.") },
        { "array_root", QStringLiteral("[]"),
            QStringLiteral("Root-ELement ist kein valides JSON Objekt! Bitte Datei prüfen.") },
        { "no_dbc_config", QStringLiteral("{}"),
            QStringLiteral("JSON-Struktur nicht valide. Root-Element \"dbc_config\" nicht gefunden!") },
        { "no_author", QStringLiteral(R"({"dbc_config":{"name":"n","comment":"","modified_utc":"x","version":1}})"),
            QStringLiteral("Wert 'author' nicht gefunden") },
        { "no_messages", head + QStringLiteral(R"("author":""}})"),
            QStringLiteral("JSON-Struktur nicht valide. Element \"messages\" nicht gefunden!") },
        { "message_without_id", head + QStringLiteral(R"("author":"","messages":[{"name":"a"}]}})"),
            QStringLiteral("JSON-Struktur nicht valide. ID fehlt in message!") },
        { "signal_not_an_object", head + QStringLiteral(R"("author":"","messages":[{"id":1,"signals":[1]}]}})"),
            QStringLiteral("JSON-Struktur nicht valide. mode fehlt in Signal!") },
        { "unknown_mode",
            head + QStringLiteral(R"("author":"","messages":[{"id":1,"signals":[{"name":"s","mode":"x"}]}]}})"),
            QStringLiteral("Wert 'mode' kann nicht umgewandelt werden: \"x\"") },
        { "mode_without_number",
            head + QStringLiteral(R"("author":"","messages":[{"id":1,"signals":[{"name":"s","mode":"m-1"}]}]}})"),
            QStringLiteral("Wert 'mode' kann nicht umgewandelt werden: \"m-1\"") },
        { "second_switch",
            head
                + QStringLiteral(
                    R"("author":"","messages":[{"id":1,"signals":[{"name":"a","mode":"M"},{"name":"b","mode":"M"}]}]}})"),
            QStringLiteral("Wert 'mode' kann nicht umgewandelt werden: \"M\"") },
        { "name_of_wrong_type", QStringLiteral(R"({"dbc_config":{"name":1}})"),
            QStringLiteral("Wert 'name' kann nicht umgewandelt werden: 1") },
        { "id_out_of_range", head + QStringLiteral(R"("author":"","messages":[{"id":4294967296}]}})"),
            QStringLiteral("Wert 'id' kann nicht umgewandelt werden: 4294967296") },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new document for each row, because a failed read leaves behind what it had read so
        // far.
        TDbcFile doc;
        EXPECT_EQ(errorOf([&] { (void)doc.FromJSON(r.text); }), r.error);
    }
    // What was read before the failure stays.
    TDbcFile doc;
    // The second message fails at "dlc", after its id was read. It is not counted, so only the
    // finished first message remains, together with the author read before the messages.
    EXPECT_THROW(
        (void)doc.FromJSON(head + QStringLiteral(R"("author":"a","messages":[{"id":1},{"id":2,"dlc":"x"}]}})")),
        qz::EConvertError);
    EXPECT_EQ(doc.Author(), QStringLiteral("a"));
    EXPECT_EQ(doc.GetMessageCount(), 1);
    // "messages" that is no array reads nothing and succeeds; a bad date gives the current time.
    EXPECT_TRUE(doc.FromJSON(head + QStringLiteral(R"("author":"","messages":{}}})")));
    // 86400000 is the number of milliseconds in a day, and the tolerance of 1/24 is one hour. That
    // leaves room for the run time but would reveal local time written in place of UTC in a zone
    // two hours away.
    EXPECT_NEAR(doc.ModifiedUtc(), 25569.0 + QDateTime::currentMSecsSinceEpoch() / 86400000.0, 1.0 / 24);
}

TEST(CanDbcCheck, RepairsAndReportsInOrder)
{
    TDbcFile doc;
    doc.AddMessage(QStringLiteral("M1"));
    TCanMessage* m = doc.CanNode()->Messages(0);
    m->SetLength(0);
    doc.AddSignal(QStringLiteral("S1"), m);
    m->Signals(0)->SetFactor(0);
    // Blanks alone must count as "not set", just like an empty receiver.
    m->Signals(0)->SetReciever(QStringLiteral("  "));
    QStringList lines;
    bool changed = false;
    // The result is false although each defect is repaired on the spot: it tells whether there
    // were findings, not whether the document is usable afterwards. The lines run from the message
    // to its signal, and there from the factor to the receiver.
    EXPECT_FALSE(TDbcFile::CheckDbcFile(&doc, lines, changed));
    EXPECT_EQ(lines,
        (QStringList {
            QStringLiteral("Länge der Botschaft \"M1\" darf nicht \"0\" sein! Länge auf \"8\" gesetzt."),
            QStringLiteral("Skalierungsfaktor von Signal \"S1\" der Botschaft \"M1\" darf nicht \"0\" "
                           "sein! Faktor auf \"1\" gesetzt."),
            QStringLiteral("Reciever-Eigenschaft des Signals \"S1\" der Botschaft \"M1\" wurde auf den "
                           "Default-Wert \"Vector__XXX\" gesetzt da nicht gesetzt!"),
        }));
    EXPECT_TRUE(changed);
    EXPECT_EQ(m->Length(), 8);
    EXPECT_EQ(m->Signals(0)->Factor(), 1.0);
    EXPECT_EQ(m->Signals(0)->Reciever(), QStringLiteral("Vector__XXX"));

    lines.clear();
    // The second run proves that the repairs hold. "changed" is still true from the first run, so
    // the check itself has to set it back to false.
    EXPECT_TRUE(TDbcFile::CheckDbcFile(&doc, lines, changed));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(changed);
}

TEST(CanDbcCheck, DuplicateIdentifiersAndNoDocument)
{
    TDbcFile doc;
    doc.AddMessage(QStringLiteral("A"));
    doc.AddMessage(QStringLiteral("B"));
    doc.AddMessage(QStringLiteral("C"));
    doc.CanNode()->Messages(0)->SetID(100);
    doc.CanNode()->Messages(1)->SetID(100);
    doc.CanNode()->Messages(2)->SetID(0x80000001u);
    QStringList lines;
    // Starts as true on purpose: duplicates are reported but not repaired, and the check has to
    // clear the flag.
    bool changed = true;
    EXPECT_FALSE(TDbcFile::CheckDbcFile(&doc, lines, changed));
    const QString dup
        = QStringLiteral("Botschafts-ID \"100\" mehrfach enthalten! ID muss einmalig sein innerhlab der Datei.");
    // One line for each message concerned, not one for each identifier: messages A and B share
    // 100, which gives two equal lines. 0x80000001 occurs once and is not reported.
    EXPECT_EQ(lines, (QStringList { dup, dup }));
    EXPECT_FALSE(changed);

    lines.clear();
    // A null document is a finding, not a crash or an exception.
    EXPECT_FALSE(TDbcFile::CheckDbcFile(nullptr, lines, changed));
    EXPECT_EQ(lines, QStringList { QStringLiteral("DBC-Datei nicht valide!") });

    TDbcFile empty;
    lines.clear();
    // A document without messages passes this check, unlike a text without messages in
    // QuickCheckOfText.
    EXPECT_TRUE(TDbcFile::CheckDbcFile(&empty, lines, changed));
}

// The check's findings are user texts: they pass through the translation of the current language.
TEST(CanDbcCheck, FindingsAreTranslated)
{
    // The translator gets the text before the message name is filled in, so it has to match the
    // fixed beginning, and its own text must carry the %1 for the name.
    qz::setTranslator([](const char* msgid) {
        return QString::fromUtf8(msgid).startsWith(QStringLiteral("Länge der Botschaft"))
            ? QStringLiteral("Length of message \"%1\" set to 8")
            : QString();
    });
    TDbcFile doc;
    doc.AddMessage(QStringLiteral("A"));
    doc.CanNode()->Messages(0)->SetLength(0);
    QStringList lines;
    bool changed = false;
    EXPECT_FALSE(TDbcFile::CheckDbcFile(&doc, lines, changed));
    // The translator is global and outlives the test, so it is removed before the comparison. An
    // ASSERT placed above this line could return early and leave the English text in force for the
    // tests that follow.
    qz::setTranslator({});
    EXPECT_EQ(lines, QStringList { QStringLiteral("Length of message \"A\" set to 8") });
}

TEST(CanDbcCheck, QuickCheckOfText)
{
    const QString ok = QStringLiteral("BO_ 1 A: 0 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" Y\n");
    EXPECT_TRUE(TDbcFile::CheckDbcFile(ok)); // a DLC of 0 is not looked at
    // A text in which no message is found fails, although an empty TDbcFile passes the other
    // overload.
    EXPECT_FALSE(TDbcFile::CheckDbcFile(QStringLiteral("B")));
    // Each text from here on spoils one thing: the identifier 1 used twice, a factor of 0, a
    // missing receiver, and a start bit that is no number.
    EXPECT_FALSE(TDbcFile::CheckDbcFile(ok + QStringLiteral("BO_ 1 B: 8 X\n")));
    EXPECT_FALSE(TDbcFile::CheckDbcFile(QStringLiteral("BO_ 1 A: 8 X\n SG_ S : 0|8@1+ (0,0) [0|0] \"\" Y\n")));
    EXPECT_FALSE(TDbcFile::CheckDbcFile(QStringLiteral("BO_ 1 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\"\n")));
    EXPECT_FALSE(TDbcFile::CheckDbcFile(ok + QStringLiteral(" SG_ T : xx|8@1+ (1,0) [0|0] \"\" Y\n"))); // passed over
    // A broken value type is not answered with false. The exception of the reader comes through,
    // so callers of the quick check must be ready for it.
    EXPECT_THROW(TDbcFile::CheckDbcFile(QStringLiteral("SIG_VALTYPE_ 1 S : x;")), qz::EConvertError);
}
