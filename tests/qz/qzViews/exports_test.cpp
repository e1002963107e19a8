// Exports and duplication of the curve view: the .txt table parsed by Python's csv (channels of
// different lengths), .ged read back by our container reader, .dat walked key by key, the channel
// list workbook read by openpyxl, "Daten speichern..." doing nothing with two cursors, the transfer
// to the analysis program through the desktop services, and two duplicates with their captions.

#include "views_testutil.h"

#include "qz/qzViews/vrkCurveViewExport.h"

#include "base/qzFormatSettings.h"
#include "base/qzManagedObjects.h"
#include "base/vrkGlobal.h"
#include "platform/curvekit/qzcApdFile.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataFolders.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTreeWidget>

using namespace viewtest;

namespace {

// Holds one view with two channels of different length and kind, so each export has to cope with
// uneven columns. The view gets raw pointers while the fixture owns the channels, so a channel
// must stay alive as long as a test reads it.
class Exports : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // Three samples spaced 0.5 apart, so x runs 0, 0.5, 1.0. The values are exact in binary,
        // which lets the .dat test compare them with plain equality.
        a = simple(QStringLiteral("Druck"), { 1.5, 2.25, -3 }, 0.5);
        // A single sample whose x is stored explicitly; it is deliberately shorter than the other
        // channel, so its table columns run out after one row.
        b = xy(QStringLiteral("Temp"), { { 0.25, 20 } });
        view = std::make_unique<TFormCurveViewBase>();
        view->DataChannels().AppendChannel(a.get());
        view->DataChannels().AppendChannel(b.get());
        view->FillDefault(2);
        view->UpdateChannelList();
        view->UpdateCurve();
    }
    std::unique_ptr<TqzChannelSimple> a;
    std::unique_ptr<TqzChannelXY> b;
    // Declared after the channels, so it is destroyed before them and does not outlive the raw
    // pointers it was given.
    std::unique_ptr<TFormCurveViewBase> view;
};

TEST_F(Exports, TextTableReadByPythonCsv)
{
    // Pins the number format for the whole test, because the expected cells below use a decimal
    // point.
    qz::ScopedFormatSettings fs(qz::FormatSettings::invariant());
    const QString file = dir.filePath(QStringLiteral("daten.txt"));
    ASSERT_TRUE(view->SaveDataTo(file));
    const QByteArray bytes = qztest::readFile(file);
    // Names come first, then units, two columns per channel. The degree sign is the UTF-8 pair C2
    // B0, and the literal is split after it because a hex escape would otherwise swallow the
    // following C as another digit.
    EXPECT_TRUE(bytes.startsWith("Druck.x\tDruck.y\tTemp.x\tTemp.y\t\r\ns\tV\ts\t\xC2\xB0"
                                 "C\t\r\n"));
    QByteArray out, err;
    // Opening with newline='' leaves the CRLF line ends to the csv module, and JSON carries the
    // parsed rows back to Qt without a second parser here.
    ASSERT_EQ(qztest::runPython(QStringLiteral("import sys, csv, json\n"
                                               "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                               "    rows = list(csv.reader(f, delimiter='\\t'))\n"
                                               "print(json.dumps(rows))\n"),
                  { file }, &out, {}, &err),
        0)
        << err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(rows.size(), 7); // four header lines and the three samples of the longest channel
    const auto row = [&](int i) {
        QStringList r;
        for (const QJsonValue& v : rows[i].toArray())
            r << v.toString();
        return r;
    };
    // The fourth header line holds the sample count under both columns of a channel, 3 for Druck
    // and 1 for Temp. The trailing tab makes csv report a fifth, empty cell.
    EXPECT_EQ(row(3), (QStringList { "3", "3", "1", "1", "" })); // every cell ends with a tab
    // The first data row follows the four header lines. Nonzero values show three significant
    // digits, hence 1.50, 0.250 and 20.0.
    EXPECT_EQ(row(4), (QStringList { "0.0", "1.50", "0.250", "20.0", "" }));
    // Third sample of Druck: x is 2 * 0.5 = 1.00. The exhausted channel leaves empty cells rather
    // than shifting or shortening the row.
    EXPECT_EQ(row(6), (QStringList { "1.00", "-3.00", "", "", "" })); // Temp has one sample
    // The third header line repeats one text over both columns of a channel; the test checks that
    // they agree and are filled, not what they say.
    EXPECT_EQ(row(2)[0], row(2)[1]);
    EXPECT_FALSE(row(2)[0].isEmpty());
}

TEST_F(Exports, GedReadBackByTheContainerReader)
{
    const QString file = dir.filePath(QStringLiteral("daten.ged"));
    ASSERT_TRUE(view->SaveDataTo(file));
    qzc::ApdFile f;
    f.OpenForRead(file);
    qzc::ChannelArray arr;
    f.LoadChannelArray(arr);
    // Asserted rather than expected, since the Item() calls below need both channels to be there.
    ASSERT_EQ(arr.Count(), 2);
    EXPECT_EQ(arr.Item(0)->Name(), QStringLiteral("Druck"));
    EXPECT_EQ(arr.Item(0)->length(), 3);
    EXPECT_NEAR(arr.Item(0)->YAtIndex(2), -3, 1e-9);
    // The channel must come back as x/y and keep its own x of 0.25, not be turned into an evenly
    // spaced one.
    EXPECT_EQ(arr.Item(1)->Type(), VERURI_CHANNEL_X_Y);
    EXPECT_NEAR(arr.Item(1)->XAtIndex(0), 0.25, 1e-9);
}

TEST_F(Exports, DatWalkedKeyByKeyAndShown)
{
    // Must be in place before the save, because saving a .dat also hands the file to the desktop
    // services. The recorder is declared before its scope guard, so it outlives it.
    qz::RecordingDesktopServices desk;
    qz::ScopedDesktopServices scoped(desk);
    const QString file = dir.filePath(QStringLiteral("daten.dat"));
    ASSERT_TRUE(view->SaveDataTo(file));
    EXPECT_EQ(desk.targets(), QStringList { file });
    QByteArray out, err;
    // The reader script is a fixture file whose text is passed to Python, so the .dat is checked
    // by code independent of the writer.
    const QByteArray script
        = qztest::readFile(qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/export/dat_keys.py")));
    ASSERT_EQ(qztest::runPython(QString::fromUtf8(script), { file }, &out, {}, &err), 0) << err.toStdString();
    const QJsonArray chs = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(chs.size(), 2);
    EXPECT_EQ(chs[0][QStringLiteral("name")].toString(), QStringLiteral("Druck"));
    EXPECT_EQ(chs[0][QStringLiteral("kind")].toString(), QStringLiteral("equidistant"));
    // An evenly spaced channel is stored by its step instead of an x array; only the x/y channel
    // below has its x values checked.
    EXPECT_EQ(chs[0][QStringLiteral("dx")].toDouble(), 0.5);
    EXPECT_EQ(chs[0][QStringLiteral("y")].toArray(), QJsonArray({ 1.5, 2.25, -3 }));
    EXPECT_EQ(chs[1][QStringLiteral("kind")].toString(), QStringLiteral("xy"));
    EXPECT_EQ(chs[1][QStringLiteral("x")].toArray(), QJsonArray({ 0.25 }));
    EXPECT_EQ(chs[1][QStringLiteral("NT")].toArray(), QJsonArray({ 31, 1, 2024, 12, 34, 56 }));
}

TEST_F(Exports, SaveDataDoesNothingWithTwoCursors)
{
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    view->SetNumCursors(2);
    view->SaveData();
    // No recorded call means that SaveData returned before even asking for a file name.
    EXPECT_TRUE(prompts.calls().isEmpty());
    // Counter-check: with the cursors gone the same call asks for the file and writes it, so the
    // silence above was due to the cursors.
    view->SetNumCursors(0);
    const QString file = dir.filePath(QStringLiteral("gewaehlt.txt"));
    // The answer has to be queued before SaveData, which asks for the name during the call.
    prompts.answerFile(file);
    view->SaveData();
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(Exports, ChannelListWorkbookReadByOpenpyxl)
{
    const QString file = dir.filePath(QStringLiteral("kanaele.xlsx"));
    qz::curveview::ExportChannelList(*view, file);
    QByteArray out, err;
    // ascii() turns umlauts into backslash escapes, so the printed rows do not depend on the
    // console encoding.
    ASSERT_EQ(qztest::runPython(QStringLiteral("import sys, openpyxl\n"
                                               "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                               "for row in ws.iter_rows(values_only=True):\n"
                                               "    print(ascii(row))\n"),
                  { file }, &out, {}, &err),
        0)
        << err.toStdString();
    const QList<QByteArray> rows = out.trimmed().split('\n');
    // One heading row plus one row per channel.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], "('Kan\\xe4le', 'Einheit', 'L\\xe4nge', 'Datentype')");
    // Only name, unit and length are compared; the text of the data type column is left open.
    EXPECT_TRUE(rows[1].startsWith("('Druck', 'V', 3")) << rows[1].toStdString();
}

TEST_F(Exports, TransferRunsTheCommandOfTheSettings)
{
    qz::RecordingDesktopServices desk;
    qz::ScopedDesktopServices scopedDesk(desk);
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scopedPrompts(prompts);
    TvrkGlobalSettings* s = GlobalSettings()->Settings();

    // With no command set, the transfer shows a message that points to the settings and starts
    // nothing.
    s->SetAnalysisProgramCommand(QString());
    view->TransferToAnalysis();
    ASSERT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message).size(), 1);
    EXPECT_TRUE(prompts.texts(qz::ScriptedPrompts::CallKind::Message)[0].startsWith(
        QStringLiteral("FAMOS konnte nicht gestartet werden!\nIn den Einstellungen")));
    EXPECT_TRUE(desk.requests().isEmpty());

    // The quotes keep a program path with a space in one piece, and %f marks where the exported
    // file goes among the arguments.
    s->SetAnalysisProgramCommand(QStringLiteral("\"/opt/aus wertung/bin/famos\" --laden %f --sichtbar"));
    view->TransferToAnalysis();
    ASSERT_EQ(desk.requests().size(), 1);
    const QString expected = GetTempFileFor(QStringLiteral("exportdata.dat"));
    EXPECT_EQ(desk.requests()[0].target, QStringLiteral("/opt/aus wertung/bin/famos"));
    EXPECT_EQ(desk.requests()[0].arguments, (QStringList { "--laden", expected, "--sichtbar" }));
    // The export must already be on disk when the program is started, as the program is given only
    // its path.
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_FALSE(expected.startsWith(QStringLiteral("/tmp/exportdata")));

    // From here the recorder reports that the start failed, which has to lead to a message naming
    // the command.
    desk.result = false;
    s->SetAnalysisProgramCommand(QStringLiteral("famos"));
    view->TransferToAnalysis();
    // A command without %f still receives the file, as its only argument.
    EXPECT_EQ(desk.requests().back().arguments, QStringList { expected });
    // The recorder keeps the message from the empty command, so the failed start brings the count
    // to 2 and sits at index 1.
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message).size(), 2);
    EXPECT_TRUE(prompts.texts(qz::ScriptedPrompts::CallKind::Message)[1].contains(QStringLiteral("famos")));
    // The settings are global, so the command is cleared again for the tests that follow.
    s->SetAnalysisProgramCommand(QString());
}

TEST_F(Exports, TwoDuplicatesWithNamesAndCaptions)
{
    view->Curve().SetXMinMax(0.1, 0.9, VERURI_X_FIX_MINMAX);
    TFormCurveViewBaseManaged* d1 = view->Duplicate(QStringLiteral("NeuesFenster"));
    // Read directly after the duplication, while the counter still holds the number this duplicate
    // was given.
    const int c1 = TFormCurveViewBase::ViewCounter();
    TFormCurveViewBaseManaged* d2 = view->Duplicate(QStringLiteral("NeuesFenster"));
    const int c2 = TFormCurveViewBase::ViewCounter();
    EXPECT_EQ(c2, c1 + 1);
    EXPECT_EQ(d1->ViewName(), QStringLiteral("NeuesFenster") + QString::number(c1));
    EXPECT_EQ(d2->ViewName(), QStringLiteral("NeuesFenster") + QString::number(c2));
    // The caption pads the number to four digits while the view name does not: 7 gives
    // "Kurvenanzeige 0007" but "NeuesFenster7".
    EXPECT_EQ(d1->windowTitle(), QStringLiteral("Kurvenanzeige %1").arg(c1, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(d2->windowTitle(), QStringLiteral("Kurvenanzeige %1").arg(c2, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(drawn(*d2), drawn(*view));
    // The duplicate plots through objects of its own, even though the picture is the same.
    EXPECT_NE(d2->DataChannels().APLChannels().Item(0), view->DataChannels().APLChannels().Item(0));
    EXPECT_NEAR(d2->Curve().XAxisMin(), 0.1, 1e-9);
    EXPECT_NEAR(d2->Curve().XAxisMax(), 0.9, 1e-9);
    EXPECT_EQ(d2->DataChannels().Count(), 2);
    // The managed-object list owns the duplicates; shown and closed they are freed by its sweep.
    QPointer<TFormCurveViewBaseManaged> p1 = d1;
    d1->show();
    d1->close();
    // After this sweep d1 dangles; only the QPointer, which turns null on deletion, may still be
    // looked at.
    GetGlobalManagedObjectList()->Collect(false);
    EXPECT_TRUE(p1.isNull());
    // The copy of the channels is not owned: freeing a channel takes it out of the duplicate.
    b.reset();
    EXPECT_EQ(d2->DataChannels().Count(), 1);
}

} // namespace
