// Reading a file works on its bytes (UTF-8 or Windows-1252) rather than on decoded text; the
// result must be the same as reading the decoded text: every field of every element, the dropped
// content and the error raised, also for mangled databases.

#include "candb_testhelp.h"

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "base/qzException.h"
#include "platform/os/qzTextCodec.h"

#include <QTemporaryDir>

#include "tests/support/testutil.h"
#include <gtest/gtest.h>

#include <random>

namespace {

// Everything the reader fills, as text; `error` is the message of the error raised, if any.
QString dump(const TDbcFile& doc, const QString& error)
{
    // The null flag tells a null node name from an empty one, which would otherwise print alike.
    QString out = QStringLiteral("error=") + error + QStringLiteral("\nnode=") + doc.CanNode()->Name()
        + QStringLiteral("|null=") + QString::number(doc.CanNode()->Name().isNull()) + u'\n';
    for (int m = 0; m < doc.CanNode()->Count(); ++m) {
        const TCanMessage* msg = doc.CanNode()->Messages(m);
        // One arg() call with several strings fills the placeholders in a single pass, so a
        // mangled name that itself holds "%2" is not expanded by a later argument.
        out += QStringLiteral("BO|%1|%2|%3|%4|%5|%6|%7|%8\n")
                   .arg(msg->Name(), QString::number(msg->ID()), msg->ID_Hex(), QString::number(msg->Length()),
                       msg->Transmitter(), msg->Comment(), QString::number(msg->ContainsMultiplexSignals()),
                       QString::number(msg->MultiplexSwitcherSignal() ? 1 : 0));
        for (int s = 0; s < msg->Count(); ++s) {
            const TCanSignal* sig = msg->Signals(s);
            const TCanSignalMultiplexed* mux = sig->AsMultiplexed();
            // 17 significant digits tell any two different doubles apart, so a factor that differs
            // only in its last bit still shows up in the text comparison.
            out += QStringLiteral("SG|%1|%2|%3|%4|%5|%6|%7|%8")
                       .arg(sig->Name(), QString::number(sig->StartBit()), QString::number(sig->Length()),
                           QString::number(int(sig->ByteOrder())), QString::number(int(sig->ValueType())),
                           QString::number(sig->Factor(), 'g', 17), QString::number(sig->Offset(), 'g', 17),
                           QString::number(sig->Minimum(), 'g', 17))
                + QStringLiteral("|%1|%2|%3|%4|%5|%6\n")
                      .arg(QString::number(sig->Maximum(), 'g', 17), sig->YUnit(), sig->Reciever(), sig->Comment(),
                          mux ? QStringLiteral("%1,%2,%3")
                                    .arg(mux->IsMultiplexerSwitch())
                                    .arg(mux->IsMultiplexerSwitchValue())
                                    .arg(mux->MultiplexerSwitchValue())
                              : QStringLiteral("-"),
                          QString::number(msg->MultiplexSwitcherSignal() == sig));
        }
    }
    for (const auto& c : doc.GlobalComments())
        out += QStringLiteral("CM|") + c->Comment() + u'\n';
    for (const auto& c : doc.ElementComments())
        out += QStringLiteral("CME|%1|%2|%3|%4\n")
                   .arg(c->TypeElement(), c->MsgIDOrNodeName(), c->SignalName(), c->Comment());
    for (const auto& v : doc.ValueTypes())
        out += QStringLiteral("VT|%1|%2|%3\n")
                   .arg(QString::number(v->MsgID()), v->SignalName())
                   .arg(int(v->DataType()));
    // Dropped items and issues are written in the order the document holds them, so a difference
    // in order counts as a difference too.
    out += QStringLiteral("dropped=%1|").arg(doc.DroppedLineCount()) + doc.DroppedItems().join(u',');
    for (const auto& i : doc.ReadIssues())
        out += QStringLiteral("\nissue|%1|%2").arg(i.Line).arg(i.Text);
    return out;
}

// Gives the expected side of the comparison. The document is dumped even after an exception, so
// whatever was filled before the error has to match as well.
QString readString(const QString& text)
{
    TDbcFile doc;
    QString error;
    try {
        doc.LoadFromString(text);
    } catch (const qz::Exception& e) {
        // The message for binary data is reduced to the same fixed words here and in readFile(),
        // so its exact wording does not take part in the comparison.
        error = e.message().contains(QStringLiteral("Binärdaten")) ? QStringLiteral("not text") : e.message();
    }
    return dump(doc, error);
}

// Errors of a file name the file first; the rest is the same as for the text.
QString readFile(const QString& path)
{
    TDbcFile doc;
    QString error;
    try {
        doc.LoadFromFile(path);
    } catch (const qz::Exception& e) {
        // Turns "<path>, reason" into "reason". The message is copied first because remove()
        // changes the string in place.
        error = e.message().contains(QStringLiteral("Binärdaten"))
            ? QStringLiteral("not text")
            : QString(e.message()).remove(path + QStringLiteral(", "));
    }
    return dump(doc, error);
}

// Keywords and punctuation break the structure of a line. Whole UTF-8 sequences can keep the data
// valid UTF-8, while lone bytes such as \xB0 or \xE4 usually make it invalid and so move the input
// to the Windows-1252 branch.
const char* const kTokens[] = { "BO_ ", "SG_ ", "CM_ ", "BU_: ", "SIG_VALTYPE_ ", " M ", " m3 ", "m1M", "\"", "\\\"",
    ";", ":", "|", "@", "(", ")", "[", "]", ",", "\r\n", "\n", "\r", " ", "\t", "1e-05", "-", "+", "2147483648",
    "\xC2\xB0", "\xC2\xB2", "\xC4\xB0", "\xB0", "\xB2", "\xE4", "\x80", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\0",
    "NS_ :\n\tBO_\n", "\"\xC3\xA4\"" };

// Works on its own copy of the seed but advances the caller's generator, so each call yields a
// different variant.
QByteArray mutate(QByteArray data, std::mt19937& rng)
{
    // One to six edits, each applied to the result of the one before.
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        // The +1 lets an edit land behind the last byte. Earlier removals may have emptied the
        // data, and then the position is 0.
        const qsizetype pos = data.isEmpty() ? 0 : qsizetype(rng() % size_t(data.size() + 1));
        // Values 2 to 4 share the default branch, so three edits in five insert a token.
        switch (rng() % 5) {
        case 0:
            // Removes 0 to 11 bytes; near the end remove() stops at the last byte.
            data.remove(pos, qsizetype(rng() % 12));
            break;
        case 1:
            // Repeats up to 47 bytes from elsewhere in the data, which can duplicate parts of
            // lines. mid() yields a separate array, so inserting into its own source is fine.
            data.insert(pos, data.mid(qsizetype(rng() % size_t(data.size() + 1)), qsizetype(rng() % 48)));
            break;
        default: {
            const char* t = kTokens[rng() % std::size(kTokens)];
            // The "\0" token has a strlen of 0; the length 1 makes it insert a real NUL byte.
            data.insert(pos, QByteArray(t, t[0] ? qsizetype(strlen(t)) : 1));
            break;
        }
        }
    }
    return data;
}

} // namespace

TEST(CanDbcFileBytes, FileReadsLikeItsDecodedText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.dbc"));
    // The second seed mixes \n, \r and \r\n line ends, and its lone \xB0 makes it invalid UTF-8
    // before any edit. Literals are split after \xB0 because the following C would be read as a
    // further hex digit.
    const QByteArray seeds[] = {
        qztest::readFile(candbtest::fixture("writer-sample-golden.dbc")),
        QByteArray("VERSION \"x\"\nNS_ :\n\tCM_\nBU_: A B\nBO_ 100 M: 8 A\n SG_ S m1 : 0|8@0- (1e-3,2) [0|1] \"%\" "
                   "A,B\n SG_ T M : 8|8@1+ (1,0) [0|0] \"\" B\n SG_ U : 0|8@1+ (1,0) [0|0] \xC2\xB0"
                   "C/\xC2\xB2 B\n\nCM_ BO_ 100  \"multi\nline \xC3\xA4\";\nCM_ SG_ 100 s \"x\";\nCM_ \"g\xC3\xBC\";\n"
                   "VAL_ 100 S 0 \"z\";\nSIG_VALTYPE_ 100 S : 2;\nBO_ 7 N: 8 A\r SG_ s : 0|8@1+ (1,0) [0|0] "
                   "\xB0 A\r\nCM_ SG_ 7 S \"unterminated\r\n"),
    };
    // The fixed seed repeats the same inputs on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 rng(4711);
    int utf8 = 0;
    int ansi = 0;
    for (const QByteArray& seed : seeds) {
        for (int i = 0; i < 1500; ++i) {
            const QByteArray bytes = i == 0 ? seed : mutate(seed, rng);
            // The choice of decoding below knows only UTF-8 and Windows-1252, so inputs with a
            // byte order mark are left out.
            if (qz::sniffBom(bytes))
                continue;
            // Valid UTF-8 is decoded as such and anything else as Windows-1252; the file reader
            // has to make the same choice for the two dumps to agree.
            const bool valid = qz::isValidUtf8(bytes);
            (valid ? utf8 : ansi)++;
            qztest::writeFile(path, bytes);
            const QString expected
                = readString(valid ? QString::fromUtf8(bytes) : qz::decodeText(bytes, qz::TextEncoding::Windows1252));
            const QString got = readFile(path);
            if (got != expected) {
                ADD_FAILURE() << "file and text read differently\n"
                              << bytes.toStdString() << "\n--- text:\n"
                              << expected.toStdString() << "\n--- file:\n"
                              << got.toStdString();
                // The first difference ends the test, since one input with both dumps is enough to
                // work from.
                return;
            }
        }
    }
    // Guards against a run that hardly touches one of the encodings, for instance after a change
    // to the seeds or tokens.
    EXPECT_GT(utf8, 300);
    EXPECT_GT(ansi, 300);
}

// Unquoted units keep the degree and square signs in both encodings, and only those: any other
// character beyond ASCII is no unit character, and the signal is left out with a reason.
TEST(CanDbcFileBytes, UnquotedUnitBeyondAscii)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u.dbc"));
    struct Case {
        QByteArray bytes;
        QString unit; // null: the signal is left out
        QString receiver;
    };
    const Case cases[] = {
        { "BO_ 1 M: 8 X\n SG_ T : 0|8@1+ (1,0) [0|0] \xC2\xB0"
          "C/\xC2\xB2 Y\n",
            QStringLiteral("°C/²"), QStringLiteral("Y") },
        { "BO_ 1 M: 8 X\n SG_ T : 0|8@1+ (1,0) [0|0] \xB0"
          "C/\xB2 Y\n",
            QStringLiteral("°C/²"), QStringLiteral("Y") },
        // A capital I with dot: its second byte is the degree sign's, yet the letter is foreign.
        { "BO_ 1 M: 8 X\n SG_ T : 0|8@1+ (1,0) [0|0] \xC4\xB0m Y\n", QString(), QString() },
        { "BO_ 1 M: 8 X\n SG_ T : 0|8@1+ (1,0) [0|0] \xC2\xB1"
          "5 Y\n",
            QString(), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        qztest::writeFile(path, c.bytes);
        TDbcFile doc;
        doc.LoadFromFile(path);
        // The message itself must be read even where its only signal is refused.
        const TCanMessage* msg = doc.CanNode()->Messages(0);
        if (c.unit.isNull()) {
            EXPECT_EQ(msg->Count(), 0);
            ASSERT_EQ(doc.ReadIssues().size(), 1);
            EXPECT_EQ(doc.ReadIssues()[0].Line, 2);
            continue;
        }
        // Stops here if the signal is missing, before Signals(0) is used.
        ASSERT_EQ(msg->Count(), 1);
        EXPECT_EQ(msg->Signals(0)->YUnit(), c.unit);
        EXPECT_EQ(msg->Signals(0)->Reciever(), c.receiver);
    }
}
