// Interoperability with canmatrix (Debian's python3-canmatrix): every file our writer produces
// reads there with the same content, and files canmatrix writes read here with the same content.

#include "candb_testhelp.h"

#include "tests/support/testutil.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

const QString kDefaultNode = QStringLiteral("Vector__XXX");

QString str(const Json& j)
{
    return QString::fromStdString(j.get<std::string>());
}

QString lf(QString s)
{
    return s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QString script(const char* name)
{
    return QString::fromUtf8(qztest::readFile(QStringLiteral(QZ_TEST_SOURCE_DIR "/") + QString::fromLatin1(name)));
}

Json canmatrixView(const QString& path)
{
    QByteArray out;
    QByteArray err;
    const int rc = qztest::runPython(script("canmatrix_dump.py"), { path }, &out, {}, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    return Json::parse(out.toStdString());
}

// Equal in the 15 significant digits that DBC text carries.
bool same15(double a, double b)
{
    return a == b || std::fabs(a - b) <= 1e-14 * std::max(std::fabs(a), std::fabs(b));
}

bool isFloatValueType(const TDbcFile& doc, uint32_t id, const QString& name)
{
    for (const auto& vt : doc.ValueTypes())
        if (vt->MsgID() == id && vt->SignalName() == name)
            return vt->DataType() != TSignalExtendedValueType::evtINT;
    return false;
}

// Compares our document with canmatrix's view of the same file. `firstReceiverOnly`: canmatrix
// may list further receivers that our model does not hold.
void expectSameContent(const TDbcFile& doc, const Json& frames, bool firstReceiverOnly)
{
    std::vector<const TCanMessage*> messages;
    for (int i = 0; i < doc.CanNode()->Count(); ++i)
        if (!doc.CanNode()->Messages(i)->IsEmpty())
            messages.push_back(doc.CanNode()->Messages(i));
    ASSERT_EQ(messages.size(), frames.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        const TCanMessage* m = messages[i];
        const Json& f = frames[i];
        SCOPED_TRACE(m->Name().toStdString());
        EXPECT_EQ(m->ID(), f["id"].get<uint32_t>());
        EXPECT_EQ(m->Name(), str(f["name"]));
        EXPECT_EQ(m->Length(), f["dlc"].get<int>());
        if (m->Transmitter() == kDefaultNode)
            EXPECT_TRUE(f["transmitters"].empty());
        else
            EXPECT_EQ(f["transmitters"], Json::array({ m->Transmitter().toStdString() }));
        EXPECT_EQ(lf(m->Comment()), str(f["comment"]));
        ASSERT_EQ(size_t(m->Count()), f["signals"].size());
        for (int j = 0; j < m->Count(); ++j) {
            const TCanSignal* s = m->Signals(j);
            const Json& g = f["signals"][size_t(j)];
            SCOPED_TRACE(s->Name().toStdString());
            EXPECT_EQ(s->Name(), str(g["name"]));
            EXPECT_EQ(s->StartBit(), g["start"].get<int>());
            EXPECT_EQ(s->Length(), g["length"].get<int>());
            EXPECT_EQ(s->ByteOrder() == TByteOrder::Intel, g["little"].get<bool>());
            EXPECT_EQ(s->ValueType() == TValueType::SIGNED, g["signed"].get<bool>());
            EXPECT_PRED2(same15, s->Factor(), g["factor"].get<double>());
            EXPECT_PRED2(same15, s->Offset(), g["offset"].get<double>());
            EXPECT_PRED2(same15, s->Minimum(), g["min"].get<double>());
            EXPECT_PRED2(same15, s->Maximum(), g["max"].get<double>());
            EXPECT_EQ(s->YUnit(), str(g["unit"]));
            const Json& rx = g["receivers"];
            if (s->Reciever() == kDefaultNode) {
                EXPECT_TRUE(rx.empty());
            } else {
                ASSERT_FALSE(rx.empty());
                EXPECT_EQ(s->Reciever(), str(rx[0]));
                if (!firstReceiverOnly) {
                    EXPECT_EQ(rx.size(), 1u);
                }
            }
            const TCanSignalMultiplexed* mux = s->AsMultiplexed();
            if (!mux) {
                EXPECT_TRUE(g["mux"].is_null());
            } else if (mux->IsMultiplexerSwitch()) {
                EXPECT_EQ(g["mux"], "M");
            } else {
                EXPECT_EQ(g["mux"], mux->MultiplexerSwitchValue());
            }
            EXPECT_EQ(lf(s->Comment()), str(g["comment"]));
            EXPECT_EQ(isFloatValueType(doc, m->ID(), s->Name()), g["float"].get<bool>());
        }
    }
}

} // namespace

TEST(CanDbcCanmatrix, ReadsWhatOurWriterWrote)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.dbc"));
    TDbcFile doc;
    candbtest::makeSampleDocument(doc);
    ASSERT_TRUE(doc.SaveToFile(path));
    expectSameContent(doc, canmatrixView(path), false);
}

TEST(CanDbcCanmatrix, WeReadWhatCanmatrixWrote)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("canmatrix.dbc"));
    QByteArray err;
    ASSERT_EQ(qztest::runPython(script("canmatrix_write.py"), { path }, nullptr, {}, &err), 0) << err.toStdString();
    TDbcFile doc;
    doc.LoadFromFile(path);
    expectSameContent(doc, canmatrixView(path), true);

    // What the model does not hold is reported, so that a save can warn first.
    EXPECT_TRUE(doc.HasDroppedLines());
    for (const char* item : { "VERSION", "BU_", "BA_DEF_", "BA_", "VAL_", "SG_ Empfänger" })
        EXPECT_TRUE(doc.DroppedItems().contains(QString::fromUtf8(item))) << item;

    // Saved again by us, canmatrix still sees the same messages and signals.
    const QString again = dir.filePath(QStringLiteral("again.dbc"));
    ASSERT_TRUE(doc.SaveToFile(again));
    expectSameContent(doc, canmatrixView(again), false);
}
