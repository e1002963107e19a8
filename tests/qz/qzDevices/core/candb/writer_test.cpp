// The DBC text writer: exact layout, number forms, the defaults it fills in, saving, and the
// round trip through the reader.

#include "candb_testhelp.h"

#include "qz/qzDevices/core/candb/qzCanDbcText.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <unistd.h>

namespace {

// Start of a document that has no version text and no nodes, with CRLF line ends. BU_ stays empty
// even though the message below is written with Vector__XXX, so the placeholder is not listed as a
// node.
const QString kHeader = QStringLiteral("VERSION \"\"\r\n\r\nNS_:\r\n\r\n\r\nBS_:\r\n\r\nBU_:\r\n\r\n");

} // namespace

TEST(CanDbcWriter, OneMessageOneSignal)
{
    // The expected text also fixes what a new message and signal hold when nothing else is set: 8
    // bytes, start bit 0, length 8, unsigned, factor 1, offset 0. In "0|8@1+" the 1 stands for
    // Intel byte order and the plus for unsigned.
    TDbcFile doc;
    doc.AddMessage(QStringLiteral("M1"));
    TCanMessage* m = doc.CanNode()->Messages(0);
    m->SetID(100);
    m->SetTransmitter(QString());
    doc.AddSignal(QStringLiteral("S1"), m);
    TCanSignal* s = m->Signals(0);
    s->SetByteOrder(TByteOrder::Intel);
    s->SetMaximum(255);
    s->SetReciever(QString());

    EXPECT_EQ(doc.ToString(),
        kHeader
            + QStringLiteral("BO_ 100 M1: 8 Vector__XXX\r\n"
                             " SG_ S1 : 0|8@1+ (1,0) [0|255] \"\"  Vector__XXX\r\n"
                             "\r\n"));
    // Both names were set empty above, so these checks must follow ToString: after the write the
    // model itself holds the placeholder, not just the text.
    EXPECT_EQ(m->Transmitter(), QStringLiteral("Vector__XXX"));
    EXPECT_EQ(s->Reciever(), QStringLiteral("Vector__XXX"));
}

TEST(CanDbcWriter, NumberForms)
{
    // One value with its two spellings. The DBC text pads the exponent to three digits, the JSON
    // text does not, and neither writes a plus sign: 1.5e20 gives 1.5E020 and 1.5E20.
    struct Row {
        double v;
        const char* dbc;
        const char* json;
    };
    // The rows sit on both sides of the switch to the exponent form. 0.0001 stays fixed while
    // 0.00005 becomes 5E-005; 999999999999999 has 15 digits and stays fixed, while
    // 1234567890123456 has 16 and gets an exponent. Negative zero loses its sign.
    const Row rows[] = {
        { 0.000001, "1E-006", "1E-6" },
        { 0.00005, "5E-005", "5E-5" },
        { 0.0001, "0.0001", "0.0001" },
        { 0.1, "0.1", "0.1" },
        { 100000, "100000", "100000" },
        { 1.5e20, "1.5E020", "1.5E20" },
        { 0, "0", "0" },
        { -0.0, "0", "0" },
        { -0.5, "-0.5", "-0.5" },
        { 615.35, "615.35", "615.35" },
        { 999999999999999, "999999999999999", "999999999999999" },
        { -2.5e-7, "-2.5E-007", "-2.5E-7" },
        { 2.4e-7, "2.4E-007", "2.4E-7" },
        { 2e-5, "2E-005", "2E-5" },
        // Beyond 15 digits: the shortest text that reads back to the same double.
        { 1.0 / 3.0, "0.3333333333333333", "0.3333333333333333" },
        { 0.39215686274509803, "0.39215686274509803", "0.39215686274509803" },
        { 1234567890123456, "1.234567890123456E015", "1.234567890123456E15" },
        { 1e-7 / 3, "3.3333333333333334E-008", "3.3333333333333334E-8" },
        { -123456.78901234567, "-123456.78901234567", "-123456.78901234567" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dbc);
        EXPECT_EQ(qzCanDbc::formatDbcFloat(r.v), QString::fromLatin1(r.dbc));
        EXPECT_EQ(qzCanDbc::formatJsonFloat(r.v), QString::fromLatin1(r.json));
    }
}

// The writer's own number formatter gives the general formatter's text (15 digits, rounded half
// up from 17) for every kind of value: carries, boundaries of the fixed form, extremes, random bits.
TEST(CanDbcWriter, NumberFormsMatchGeneralFormatter)
{
    // Hand-picked edges. 9.999999999999999 has 16 digits and carries to 10 when cut to 15, and
    // 999999999999999.9 carries to 1e15, which leaves the fixed form. 1e15 + 2 differs from 1e15
    // only in its 16th digit.
    std::vector<double> values = { 0.1, 0.3, 2.0 / 3.0, 9.99999999999999, 9.999999999999999, 0.99999999999999994,
        999999999999999.9, 1e15, 1e15 + 2, 0.001, 0.0001, 0.00009999999999999999, 123456789012345.6, 1e-300,
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e100, 1.5e-5, 1e21 };
    // The fixed seed gives the same sequence in each run, so a reported value can be found again.
    std::mt19937_64 rng(20240531);
    // These are powers of ten, so the magnitudes run from 1e-12 to 1e18 and cross both ends of the
    // fixed form.
    std::uniform_real_distribution<double> scale(-12, 18);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = rng();
        double v = 0;
        // Copying the bytes turns any 64 bits into a double without breaking the aliasing rules.
        // NaN, infinities and subnormal numbers can come out too and are wanted here.
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v); // any exponent
        values.push_back((bits & 1 ? -1 : 1) * std::pow(10.0, scale(rng))); // around the fixed form
        // At most three decimals remain, and anything below 0.0005 becomes zero.
        values.push_back(std::round(std::pow(10.0, scale(rng)) * 1000) / 1000); // short decimals
    }
    const qz::FormatSettings fs = qz::FormatSettings::invariant();
    for (double v : values) {
        for (int expDigits : { 3, 0 }) {
            const QString expected = qz::FloatToStrF(v, qz::FloatFormat::General, 15, expDigits, fs);
            // Compared by hand instead of with EXPECT_EQ: there are over 60,000 values in two
            // exponent widths, and a broken formatter would flood the output. The first mismatch
            // is reported and ends the test.
            if (qzCanDbc::formatGeneral15(v, expDigits) != expected) {
                ADD_FAILURE() << "value " << v << " digits " << expDigits << ": "
                              << qzCanDbc::formatGeneral15(v, expDigits).toStdString()
                              << " != " << expected.toStdString();
                return;
            }
        }
    }
}

// Every finite double is written so that it reads back as itself, in the 15-digit text where that
// is enough and otherwise in at most 17 digits.
TEST(CanDbcWriter, NumbersReadBackAsTheSameDouble)
{
    std::mt19937_64 rng(1789);
    std::uniform_real_distribution<double> scale(-30, 30);
    for (int i = 0; i < 40000; ++i) {
        double v = 0;
        // Odd rounds take raw bits, which are mostly extreme exponents; even rounds take ordinary
        // magnitudes between 1e-30 and 1e30 with a random sign.
        if (i % 2) {
            const uint64_t bits = rng();
            std::memcpy(&v, &bits, sizeof v);
        } else {
            v = std::pow(10.0, scale(rng)) * (rng() & 1 ? -1 : 1);
        }
        // Raw bits can give NaN or infinity. NaN never equals itself, so the read-back comparison
        // below would fail for it however it was written.
        if (!std::isfinite(v))
            continue;
        for (int expDigits : { 3, 0 }) {
            const QString text = qzCanDbc::formatExact(v, expDigits);
            const std::string t = text.toStdString();
            double back = 0;
            // from_chars ignores the locale and reports where it stopped, so trailing characters
            // that are not part of the number are noticed.
            const auto r = std::from_chars(t.data(), t.data() + t.size(), back);
            const QString fifteen = qzCanDbc::formatGeneral15(v, expDigits);
            const std::string f = fifteen.toStdString();
            double fifteenBack = 0;
            std::from_chars(f.data(), f.data() + f.size(), fifteenBack);
            // True for 615.35, where 15 digits lead back to the same double. False for one third:
            // 0.333333333333333 reads back as a neighbour, so the exact text needs a 16th digit.
            const bool fifteenEnough = fifteenBack == v;
            // Four things must hold: the text parses, it is consumed to its end, it gives the same
            // double, and it is not longer than needed, meaning it equals the 15-digit text
            // wherever that suffices.
            if (r.ec != std::errc() || r.ptr != t.data() + t.size() || back != v
                || (fifteenEnough && text != fifteen)) {
                ADD_FAILURE() << "value " << v << ": " << t << " (15 digits: " << fifteen.toStdString() << ")";
                return;
            }
        }
    }
}

TEST(CanDbcWriter, SampleDocumentGolden)
{
    TDbcFile doc;
    candbtest::makeSampleDocument(doc);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.dbc"));
    ASSERT_TRUE(doc.SaveToFile(path));
    // Compared as raw bytes, so line ends, encoding and the order of the sections count as well. A
    // deliberate change of the layout needs a new golden file.
    EXPECT_EQ(qztest::readFile(path), qztest::readFile(candbtest::fixture("writer-sample-golden.dbc")));
    // The comments written stay in the working list until the next read or write.
    ASSERT_EQ(doc.ElementComments().size(), 3u);
    // The message's comment comes before the signal's, in the order in which they were written.
    EXPECT_EQ(doc.ElementComments()[0]->TypeElement(), QStringLiteral("BO_"));
    EXPECT_EQ(doc.ElementComments()[1]->SignalName(), QStringLiteral("Speed"));
}

TEST(CanDbcWriter, ReadAndWrittenAgainIsByteIdentical)
{
    TDbcFile doc;
    candbtest::makeSampleDocument(doc);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.dbc"));
    const QString second = dir.filePath(QStringLiteral("second.dbc"));
    ASSERT_TRUE(doc.SaveToFile(first));

    // Loading into a fresh document means that whatever the second file holds has passed through
    // the text of the first.
    TDbcFile back;
    back.LoadFromFile(first);
    // Checked before the second save, so that a line the reader skipped is named here and does not
    // show up only as a difference in bytes.
    EXPECT_FALSE(back.HasDroppedLines()) << back.DroppedItems().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(back.SaveToFile(second));
    EXPECT_EQ(qztest::readFile(first), qztest::readFile(second));

    // And the models agree field by field where the text carries them.
    ASSERT_EQ(back.GetMessageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const TCanMessage* a = doc.CanNode()->Messages(i);
        const TCanMessage* b = back.CanNode()->Messages(i);
        EXPECT_EQ(a->ID(), b->ID());
        EXPECT_EQ(a->Name(), b->Name());
        EXPECT_EQ(a->Comment(), b->Comment());
        EXPECT_EQ(a->Transmitter(), b->Transmitter());
        // An ASSERT, because the loop below indexes both messages with the count of the first.
        ASSERT_EQ(a->Count(), b->Count());
        for (int j = 0; j < a->Count(); ++j) {
            const TCanSignal* x = a->Signals(j);
            const TCanSignal* y = b->Signals(j);
            SCOPED_TRACE(x->Name().toStdString());
            EXPECT_EQ(x->Name(), y->Name());
            EXPECT_EQ(x->StartBit(), y->StartBit());
            EXPECT_EQ(x->ByteOrder(), y->ByteOrder());
            EXPECT_DOUBLE_EQ(x->Factor(), y->Factor());
            EXPECT_DOUBLE_EQ(x->Minimum(), y->Minimum());
            EXPECT_EQ(x->YUnit(), y->YUnit());
            EXPECT_EQ(x->Comment(), y->Comment());
            EXPECT_EQ(x->IsMultiplexed(), y->IsMultiplexed());
        }
    }
    // A comparison of pointers: the switcher must be the signal object owned by the loaded
    // message, not merely one of the same name.
    EXPECT_EQ(back.CanNode()->Messages(1)->MultiplexSwitcherSignal(), back.CanNode()->Messages(1)->Signals(0));
}

TEST(CanDbcWriter, SaveErrors)
{
    QTemporaryDir dir;
    TDbcFile doc;
    doc.AddMessage(QStringLiteral("M"));
    // An ordinary file, used below as if it were a folder. Missing parent folders are not created
    // by saving either.
    qztest::writeFile(dir.filePath(QStringLiteral("file")), "x");
    EXPECT_THROW((void)doc.SaveToFile(dir.filePath(QStringLiteral("no/such/folder.dbc"))), qz::EFileError);
    EXPECT_THROW((void)doc.SaveToFile(dir.filePath(QStringLiteral("file/below-a-file.dbc"))), qz::EFileError);

    // A target that cannot be replaced, even by root: a folder of that name stays as it was and
    // no temporary file is left beside it.
    const QString folder = dir.filePath(QStringLiteral("taken.dbc"));
    ASSERT_TRUE(QDir().mkdir(folder));
    qztest::writeFile(folder + QStringLiteral("/inside"), "kept");
    EXPECT_THROW((void)doc.SaveToFile(folder), qz::EFileError);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(qztest::readFile(folder + QStringLiteral("/inside")), QByteArray("kept"));
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would be
    // seen. The list is sorted by name and covers the two failed saves above as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList { QStringLiteral("file"), QStringLiteral("taken.dbc") }));

    // A read-only target (file permissions do not bind root).
    if (::geteuid() != 0) {
        const QString path = dir.filePath(QStringLiteral("ro.dbc"));
        qztest::writeFile(path, "old");
        QFile::setPermissions(path, QFile::ReadOwner);
        // On POSIX systems renaming over a file needs write permission on the folder only, which
        // is given here. The refusal therefore has to come from the target's own permissions.
        EXPECT_THROW((void)doc.SaveToFile(path), qz::EFileError);
        EXPECT_EQ(qztest::readFile(path), QByteArray("old"));
    }
}

// Comments and units are written as they stand, control characters and all, and read back the
// same; the few texts that no DBC line can carry (a zero anywhere, a line break in a unit, here
// as the JSON form or the editor may hold them) are refused naming the element, so that no
// saved file is refused when it is opened again.
TEST(CanDbcWriter, QuotedTextsReadBackOrAreRefused)
{
    enum Where { MessageComment, SignalComment, Unit };
    struct Row {
        const char* name;
        Where where;
        QString text;
        const char* refusal; // the start of the error, or null when the text reads back
    };
    // The tab after \x7F also ends the hex escape; a b directly behind it would be read as another
    // hex digit.
    const QString controls = QStringLiteral("a\x01\x0E\x1B\x7F\tb");
    // The texts with a zero need the explicit length 3, since a search for the terminator would
    // stop after the a. The trailing backslash in the quotes row stands right before the closing
    // quote, where a reader could take the pair for an escaped quote.
    const Row rows[] = {
        { "controls in a message comment", MessageComment, controls, nullptr },
        { "controls in a signal comment", SignalComment, controls, nullptr },
        { "controls in a unit", Unit, controls, nullptr },
        { "line breaks in a comment", SignalComment, QStringLiteral("a\r\nb\nc\rd"), nullptr },
        { "quotes and backslashes", Unit, QStringLiteral("\\\"x\\"), nullptr },
        { "zero in a message comment", MessageComment, QString::fromUtf16(u"a\0b", 3),
            "Kommentar \"CM_ BO_ 7\": der Text enthält ein Nullzeichen" },
        { "zero in a signal comment", SignalComment, QString::fromUtf16(u"a\0b", 3),
            "Kommentar \"CM_ SG_ 7 S\": der Text enthält ein Nullzeichen" },
        { "zero in a unit", Unit, QString::fromUtf16(u"a\0b", 3),
            "Signal \"S\" der Botschaft \"M\" (ID 7): die Einheit enthält einen Zeilenumbruch oder ein Nullzeichen" },
        { "line break in a unit", Unit, QStringLiteral("km\nh"),
            "Signal \"S\" der Botschaft \"M\" (ID 7): die Einheit enthält einen Zeilenumbruch" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TDbcFile doc;
        doc.AddMessage(QStringLiteral("M"));
        TCanMessage* m = doc.CanNode()->Messages(0);
        m->SetID(7);
        doc.AddSignal(QStringLiteral("S"), m);
        TCanSignal* s = m->Signals(0);
        // Reads the tested text from either document. A signal lost in reading gives a marker
        // text, so the comparison fails with a readable message and does not index an empty list.
        auto textOf = [&r](TCanMessage* msg) {
            TCanSignal* sig = msg->Count() > 0 ? msg->Signals(0) : nullptr;
            if (r.where == MessageComment)
                return msg->Comment();
            return !sig ? QStringLiteral("<no signal>") : r.where == Unit ? sig->YUnit() : sig->Comment();
        };
        if (r.where == MessageComment)
            m->SetComment(r.text);
        else if (r.where == SignalComment)
            s->SetComment(r.text);
        else
            s->SetYUnit(r.text);
        if (r.refusal) {
            // ToString must throw. An exception of another type is not caught here and fails the
            // test through the framework.
            try {
                (void)doc.ToString();
                ADD_FAILURE() << "written";
            } catch (const qz::EWriteError& e) {
                EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(r.refusal))) << e.message().toStdString();
            }
            continue;
        }
        const QString written = doc.ToString();
        TDbcFile back;
        back.LoadFromString(written);
        EXPECT_TRUE(back.ReadIssues().isEmpty());
        EXPECT_EQ(textOf(back.CanNode()->Messages(0)), r.text);
        // Writing the loaded document again must give the same text, which also catches an escape
        // that grows with each round.
        EXPECT_EQ(back.ToString(), written);
    }
}
