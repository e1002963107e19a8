// The register list workbook of a Modbus device: our export read by openpyxl, openpyxl-written
// workbooks imported, and an import that fails leaving the device as it was.

#include "halvet_testhelp.h"
#include "support/testutil.h"

#include "qz/qzHalvet/qzHalvetModbusImportExport.h"
#include "qz/qzHalvet/qzHalvetModuleModbus.h"

#include "base/qzLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using namespace halvettest;
using IE = THalvetConfigModbusImportExport;

// Prints the active sheet as JSON: its title and every cell as "r,c" (from 0) -> [type, value].
const char* kDump = R"(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            cells["%d,%d" % (c.row - 1, c.column - 1)] = [type(c.value).__name__, c.value]
print(json.dumps({"title": ws.title, "cells": cells}))
)";

// Writes a workbook from a JSON list of [row, col, value] (from 0).
const char* kWrite = R"(
import sys, json, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Halvet Modbus Signals"
for r, c, v in json.loads(sys.argv[2]):
    ws.cell(row=r + 1, column=c + 1, value=v)
wb.save(sys.argv[1])
)";

// Builds a register whose unit, scale, offset, bit offset and register type differ from those of a
// new object, so a column lost on export or import shows up in a comparison. ByteOrder keeps its
// default.
std::unique_ptr<THalvetModbusChannel> reg(const char* name, uint32_t address, EHalvetModbusDataTypes f)
{
    auto c = std::make_unique<THalvetModbusChannel>();
    c->Name = QString::fromUtf8(name);
    c->Addresse = address;
    c->RegisterFormat = f;
    // The degree sign also checks that text outside ASCII gets through the workbook.
    c->YUnit = QStringLiteral("°C");
    c->ScaleFactor = 0.1;
    c->Offset = -40.5;
    c->BitOffset = 3;
    c->RegisterType = EHalvetModbusRegisterType::rtINPUT_REGISTER;
    return c;
}

// Two groups with 2 and 3 registers and one single register, 6 signals in all. Each call builds
// separate objects with equal content, so a second call can serve as the reference for a device
// that an import may have touched.
THalvetModbusDevice sampleDevice()
{
    THalvetModbusDevice d;
    d.Name = QStringLiteral("Pumpe");
    d.ChannelGroups.push_back(std::make_unique<THalvetModbusChannelGroup>());
    d.ChannelGroups[0]->push_back(reg("a0", 100, EHalvetModbusDataTypes::dtREAL));
    d.ChannelGroups[0]->push_back(reg("a1", 102, EHalvetModbusDataTypes::dtUI32));
    d.ChannelGroups.push_back(std::make_unique<THalvetModbusChannelGroup>());
    // All three are named "b" and differ only in their addresses 200 to 202; equal names must not
    // merge registers.
    for (uint32_t i = 0; i < 3; ++i)
        d.ChannelGroups[1]->push_back(reg("b", 200 + i, EHalvetModbusDataTypes::dtBOOL));
    d.Channels.push_back(reg("single", 7, EHalvetModbusDataTypes::dtI64));
    // The one register with a byte order of its own, so that this column is not the same in every
    // row.
    d.Channels[0]->ByteOrder = QStringLiteral("DCBA");
    return d;
}

// Runs the dump script on a workbook and returns its JSON. If Python fails, the expectation
// reports it and the object comes back empty, so the checks in the caller fail too.
QJsonObject dump(const QString& file)
{
    QByteArray out;
    EXPECT_EQ(qztest::runPython(QString::fromUtf8(kDump), { file }, &out), 0);
    return QJsonDocument::fromJson(out).object();
}

// Writes the given cells to in.xlsx in the directory of the caller. The name is fixed, so the next
// call replaces the file: import one fixture before writing the next.
QString writeFixture(QTemporaryDir& dir, const char* cellsJson)
{
    const QString file = dir.filePath(QStringLiteral("in.xlsx"));
    EXPECT_EQ(qztest::runPython(QString::fromUtf8(kWrite), { file, QString::fromUtf8(cellsJson) }), 0);
    return file;
}

// Compares two register lists by content and order. The lists hold pointers, so the elements are
// dereferenced; comparing the lists directly would compare addresses.
bool sameRegisters(const THalvetModbusChannelGroup& a, const THalvetModbusChannelGroup& b)
{
    // Has to come first, since the loop indexes b with the length of a.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(*a[i] == *b[i]))
            return false;
    return true;
}

// Checks the export through a reader that shares no code with it, then feeds the same file to the
// import.
TEST(ModbusWorkbook, ExportReadByOpenpyxl)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    const THalvetModbusDevice d = sampleDevice();
    ASSERT_TRUE(IE::ExportSignalListToExcel(d, file));
    const QJsonObject sheet = dump(file);
    EXPECT_EQ(sheet[QStringLiteral("title")].toString(), QStringLiteral("Halvet Modbus Signals"));
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    // Returns [type, value] for a cell counted from 0. The dump leaves out empty cells, so these
    // give an empty array.
    const auto at = [&](int r, int c) { return cells[QStringLiteral("%1,%2").arg(r).arg(c)].toArray(); };
    EXPECT_EQ(at(0, 0)[1].toString(), QStringLiteral("Halvet Modbus Export"));
    EXPECT_EQ(at(1, 0)[1].toString(), QStringLiteral("Device:"));
    EXPECT_EQ(at(1, 1)[1].toString(), QStringLiteral("Pumpe"));
    EXPECT_EQ(at(2, 0)[1].toString(), QStringLiteral("Export-Date (UTC):"));
    // Only the form of the time is checked, as its value changes with every run.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(at(2, 1)[1].toString())
                    .hasMatch());
    // A block takes its header row, one row per register and two empty rows. The first starts at 4
    // and has 2 registers, so the next starts at 4 + 1 + 2 + 2 = 9, and the last at 9 + 1 + 3 + 2
    // = 15.
    EXPECT_EQ(at(4, 0)[1].toString(), QStringLiteral("Signalgroup #0"));
    EXPECT_EQ(at(9, 0)[1].toString(), QStringLiteral("Signalgroup #1"));
    EXPECT_EQ(at(15, 0)[1].toString(), QStringLiteral("Signals"));
    const QStringList header
        = { "Name", "Y-Unit", "Address", "Register-Type", "Datatype", "ByteOrder", "Scale", "Offset", "BitOffset" };
    for (int r : { 4, 9, 15 })
        for (int c = 1; c <= 9; ++c)
            EXPECT_EQ(at(r, c)[1].toString(), header[c - 1]) << r << "," << c;
    // Register rows 5-6, 10-12 and 16, nothing else.
    for (int r : { 5, 6, 10, 11, 12, 16 }) {
        // Column 0 is kept for block titles; a text there in a register row could be taken for the
        // start of a block.
        EXPECT_TRUE(at(r, 0).isEmpty());
        // Addresses and scales must arrive as numbers. Written as text they would look the same in
        // the sheet, but openpyxl would report "str".
        EXPECT_EQ(at(r, 3)[0].toString(), QStringLiteral("int")) << r;
        EXPECT_EQ(at(r, 4)[1].toString(), QStringLiteral("InputReg"));
        EXPECT_EQ(at(r, 7)[0].toString(), QStringLiteral("float"));
        EXPECT_DOUBLE_EQ(at(r, 8)[1].toDouble(), -40.5);
        EXPECT_EQ(at(r, 9)[1].toInt(), 3);
    }
    EXPECT_EQ(at(5, 1)[1].toString(), QStringLiteral("a0"));
    EXPECT_EQ(at(5, 2)[1].toString(), QStringLiteral("°C"));
    EXPECT_EQ(at(5, 5)[1].toString(), QStringLiteral("REAL"));
    EXPECT_EQ(at(16, 3)[1].toInt(), 7);
    EXPECT_EQ(at(16, 6)[1].toString(), QStringLiteral("DCBA"));
    // Column 1 has to be empty in the row after a block, because that is where the import stops
    // reading registers.
    EXPECT_TRUE(at(7, 1).isEmpty());
    EXPECT_TRUE(at(17, 1).isEmpty());
    // Five cells in the title rows, three headers of 10 cells and six registers of 9 cells make
    // 89. The total catches stray cells that the single checks would miss.
    EXPECT_EQ(cells.size(), 5 + 3 * 10 + 6 * 9);

    // Export, then import into another device: an equal register list; name and address stay.
    THalvetModbusDevice back;
    // Name and address differ from the exported device, which shows that the import replaces the
    // registers and nothing else.
    back.Name = QStringLiteral("anders");
    back.DeviceAddress = 9;
    ASSERT_TRUE(IE::ImportSignalListFromExcel(file, back));
    ASSERT_EQ(back.ChannelGroups.size(), 2u);
    EXPECT_TRUE(sameRegisters(*back.ChannelGroups[0], *d.ChannelGroups[0]));
    EXPECT_TRUE(sameRegisters(*back.ChannelGroups[1], *d.ChannelGroups[1]));
    EXPECT_TRUE(sameRegisters(back.Channels, d.Channels));
    EXPECT_EQ(back.Name, QStringLiteral("anders"));
    EXPECT_EQ(back.DeviceAddress, 9u);
}

// Scale and offset that 16 digits would change are written so that openpyxl and our import read
// the very same doubles.
TEST(ModbusWorkbook, ExactNumbersSurviveExportAndImport)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("exact.xlsx"));
    THalvetModbusDevice d;
    d.Channels.push_back(reg("s", 7, EHalvetModbusDataTypes::dtREAL));
    // Needs 17 significant digits: with 16 it becomes 0.3, the neighbouring double.
    d.Channels[0]->ScaleFactor = 0.30000000000000004;
    // The lowest finite double. Rounded to 16 digits it would be -1.797693134862316e308, which is
    // out of range and reads as minus infinity.
    d.Channels[0]->Offset = -1.7976931348623157e308;
    ASSERT_TRUE(IE::ExportSignalListToExcel(d, file));
    // Finds the row by the register name and prints both numbers in hexadecimal, which shows each
    // bit and leaves no room for decimal rounding.
    const QString script = QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    if row[1].value == 's':
        print(float(row[7].value).hex(), float(row[8].value).hex())
)");
    QByteArray out;
    ASSERT_EQ(qztest::runPython(script, { file }, &out), 0);
    EXPECT_EQ(out.trimmed(), QByteArray("0x1.3333333333334p-2 -0x1.fffffffffffffp+1023"));
    THalvetModbusDevice back;
    ASSERT_TRUE(IE::ImportSignalListFromExcel(file, back));
    ASSERT_EQ(back.Channels.size(), 1u);
    // Compared with EXPECT_EQ on purpose: a comparison with tolerance would accept the rounded
    // value.
    EXPECT_EQ(back.Channels[0]->ScaleFactor, 0.30000000000000004);
    EXPECT_EQ(back.Channels[0]->Offset, -1.7976931348623157e308);
}

TEST(ModbusWorkbook, EmptyDeviceGivesSignalsHeaderOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("empty.xlsx"));
    THalvetModbusDevice d;
    ASSERT_TRUE(IE::ExportSignalListToExcel(d, file));
    const QJsonObject cells = dump(file)[QStringLiteral("cells")].toObject();
    EXPECT_EQ(cells[QStringLiteral("4,0")].toArray()[1].toString(), QStringLiteral("Signals"));
    // The five title cells and one header row; the "Signals" block is written even without
    // registers, the group blocks are not.
    EXPECT_EQ(cells.size(), 5 + 10);
    // Starts with six registers, so the empty lists below prove that an import replaces the old
    // ones and does not add to them.
    THalvetModbusDevice back = sampleDevice();
    ASSERT_TRUE(IE::ImportSignalListFromExcel(file, back));
    EXPECT_TRUE(back.ChannelGroups.empty());
    EXPECT_TRUE(back.Channels.empty());
}

TEST(ModbusWorkbook, OpenpyxlFixturesImported)
{
    QTemporaryDir dir;
    // "Float" typed by hand, a lower-case header that is passed over, missing cells in columns 2 to
    // 9, an empty group "Signalgroup #7", and a block after 21 rows without column 0 (the row ending the
    // block above does not count) that is never
    // reached.
    const QString file = writeFixture(dir,
        R"([[4,0,"Signalgroup #7"],[6,0,"signals"],[7,1,"lower"],[7,5,"I8"],)"
        R"([10,0,"Signals"],[11,1,"Temp"],[11,3,5],[11,5,"Float"],[11,7,0.5],)"
        R"([12,1,"Bare"],[12,5,"bool"],[13,1,"Text"],[13,3,"12"],[13,5,"uint16"],[13,4,"coil"],)"
        R"([36,0,"Signals"],[37,1,"late"],[37,5,"I8"]])");
    THalvetModbusDevice d;
    ASSERT_TRUE(IE::ImportSignalListFromExcel(file, d));
    // Only "Signalgroup #7" made a group. The number in the title is not used as an index, as the
    // group lands at 0.
    ASSERT_EQ(d.ChannelGroups.size(), 1u);
    // The row below the title has no name, which ends the block at once; "lower" stands under the
    // ignored header and goes nowhere.
    EXPECT_TRUE(d.ChannelGroups[0]->empty());
    // Rows 11 to 13. Row 14 ends the block, rows 15 to 35 are the 21 without a title, and so
    // "late" in row 37 is not read.
    ASSERT_EQ(d.Channels.size(), 3u);
    EXPECT_EQ(d.Channels[0]->Name, QStringLiteral("Temp"));
    EXPECT_EQ(d.Channels[0]->Addresse, 5u);
    EXPECT_EQ(d.Channels[0]->RegisterFormat, EHalvetModbusDataTypes::dtREAL);
    EXPECT_DOUBLE_EQ(d.Channels[0]->ScaleFactor, 0.5);
    // Missing cells read as empty text or 0 and not as the defaults of a new register: the scale
    // is 0.0 where a new one has 1.0, and the byte order is empty instead of "AB".
    const THalvetModbusChannel& bare = *d.Channels[1];
    EXPECT_EQ(bare.RegisterFormat, EHalvetModbusDataTypes::dtBOOL);
    EXPECT_EQ(bare.YUnit, QString());
    EXPECT_EQ(bare.ByteOrder, QString());
    EXPECT_EQ(bare.Addresse, 0u);
    EXPECT_EQ(bare.ScaleFactor, 0.0);
    EXPECT_EQ(bare.BitOffset, 0);
    // With no text in the cell the register type stays the holding register.
    EXPECT_EQ(bare.RegisterType, EHalvetModbusRegisterType::rtHOLDING_REGISTER);
    EXPECT_EQ(d.Channels[2]->Addresse, 12u); // a number held as text
    EXPECT_EQ(d.Channels[2]->RegisterType, EHalvetModbusRegisterType::rtCOIL);
}

// Formulas without a stored value, ISO dates anywhere (the title block of an export opened and saved
// by another program), cells outside the used columns and register names with control characters
// never fail the import; a cell that does not convert reads as 0 with a warning naming it.
const char* kAwkwardWorkbook = R"py(
import sys, datetime, openpyxl
wb = openpyxl.Workbook(iso_dates=True)
ws = wb.active
ws.title = "Halvet Modbus Signals"
ws["A1"] = "Halvet Modbus Export"
ws["A3"] = "Export-Date (UTC):"
ws["B3"] = datetime.datetime(2024, 5, 1, 12, 30)
ws["A5"] = "Signals"
ws["B6"] = "Temp_x0007_A"
ws["D6"] = 5
ws["F6"] = "I16"
ws["H6"] = "=2*0.5"
ws["I6"] = "0,1"
ws["L6"] = datetime.date(2024, 5, 2)
ws["M6"] = "=SUM(A1:A2)"
ws["N6"] = "nan"
wb.save(sys.argv[1])
)py";

TEST(ModbusWorkbook, FormulasDatesAndControlCharactersImported)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("awkward.xlsx"));
    ASSERT_EQ(qztest::runPython(QString::fromUtf8(kAwkwardWorkbook), { file }), 0);
    THalvetModbusDevice d;
    // The listener refers to this list, so it is declared first and outlives it.
    QStringList logged;
    TqzLoggerListener listener;
    // Set before the import, since the warnings are raised while it runs.
    listener.OnAddLogMessage = [&](const QString& s) { logged.append(s); };
    ASSERT_TRUE(IE::ImportSignalListFromExcel(file, d));
    // The dates in B3 and L6, the formula in M6 and the "nan" in N6 lie outside the register cells
    // and do no harm; the same "nan" in a scale or offset cell fails an import.
    ASSERT_EQ(d.Channels.size(), 1u);
    const THalvetModbusChannel& c = *d.Channels[0];
    // Workbooks store control characters as _xHHHH_, so _x0007_ is read as the single character
    // U+0007. In the C++ literal the escape takes exactly four digits, and the A after it is a
    // letter of its own.
    EXPECT_EQ(c.Name, QStringLiteral("Temp\u0007A"));
    EXPECT_EQ(c.Addresse, 5u);
    EXPECT_EQ(c.ScaleFactor, 0.0); // a formula without a stored value is an empty cell
    // "0,1" with a decimal comma does not convert, so the register is kept with 0 and the user
    // learns of it only through the log.
    EXPECT_EQ(c.Offset, 0.0);
    // Row and column are named as in the spreadsheet: the cell is I6.
    EXPECT_TRUE(logged.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("Keine Zahl in Blatt „Halvet Modbus Signals“, Zeile 6, Spalte I: „0,1“")))
        << logged.join(QLatin1Char('\n')).toStdString();
}

TEST(ModbusWorkbook, FailedImportLeavesTheDeviceAsItWas)
{
    QTemporaryDir dir;
    // The cells count from 0, the messages from 1 and with column letters: [6,5] is reported as
    // row 7, column F. The first case has a good register before the bad one, so an import that
    // fills the device row by row would be caught.
    const struct {
        const char* name;
        const char* cells;
        const char* message;
    } rows[] = {
        // Every refusal names sheet, row and column as the spreadsheet shows them.
        { "unknown format", R"([[4,0,"Signals"],[5,1,"ok"],[5,5,"I8"],[6,1,"bad"],[6,5,"Double"]])",
            "Blatt „Halvet Modbus Signals“, Zeile 7, Spalte F: Unbekannter Modbus Datentype/RegisterFormat: Double" },
        // Blocks not separated by a row with an empty column 1: the header reads as a register.
        { "blocks touching",
            R"([[4,0,"Signalgroup #0"],[5,1,"a"],[5,5,"I8"],[6,0,"Signals"],[6,1,"Name"],)"
            R"([6,5,"Datatype"]])",
            "Blatt „Halvet Modbus Signals“, Zeile 7, Spalte F: Unbekannter Modbus Datentype/RegisterFormat: Datatype" },
        // Scale and offset that name no finite number are refused, never stored.
        { "scale nan", R"([[4,0,"Signals"],[5,1,"a"],[5,5,"I8"],[5,7,"nan"]])",
            "Ungültige Zahl (nicht endlich) in Blatt „Halvet Modbus Signals“, Zeile 6, Spalte H: nan" },
        { "offset inf", R"([[4,0,"Signals"],[5,1,"a"],[5,5,"I8"],[5,8,"-inf"]])",
            "Ungültige Zahl (nicht endlich) in Blatt „Halvet Modbus Signals“, Zeile 6, Spalte I: -inf" },
        { "scale beyond the double range", R"([[4,0,"Signals"],[5,1,"a"],[5,5,"I8"],[5,7,"1e400"]])",
            "Ungültige Zahl (nicht endlich) in Blatt „Halvet Modbus Signals“, Zeile 6, Spalte H: 1e400" },
    };
    for (const auto& r : rows) {
        // Adds the name of the case to each failure inside the loop.
        SCOPED_TRACE(r.name);
        THalvetModbusDevice d = sampleDevice();
        const THalvetModbusDevice before = sampleDevice();
        try {
            // The result is not looked at, because the refusal has to come as an exception.
            IE::ImportSignalListFromExcel(writeFixture(dir, r.cells), d);
            ADD_FAILURE() << "no error";
        } catch (const EHalvetError& e) {
            EXPECT_EQ(str(e.message()), r.message);
        }
        // An assertion, since the next line indexes the second group.
        ASSERT_EQ(d.ChannelGroups.size(), 2u);
        EXPECT_TRUE(sameRegisters(*d.ChannelGroups[1], *before.ChannelGroups[1]));
        EXPECT_TRUE(sameRegisters(d.Channels, before.Channels));
    }
    // A file that is no workbook, and a zip bomb: the German read error, the device untouched.
    const QString junk = dir.filePath(QStringLiteral("junk.xlsx"));
    // Begins with the signature of a ZIP entry but holds no archive, so a look at the first bytes
    // is not enough to reject it.
    qztest::writeFile(junk, "PK\x03\x04 not really");
    THalvetModbusDevice d = sampleDevice();
    try {
        IE::ImportSignalListFromExcel(junk, d);
        ADD_FAILURE() << "no error";
    } catch (const EHalvetError& e) {
        // The path between the two checked parts lies in a temporary directory and differs on each
        // run, so the message is not compared whole.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Die Excel-Datei „"))) << str(e.message());
        EXPECT_TRUE(e.message().contains(QStringLiteral("kann nicht gelesen werden")));
    }
    // 2 + 3 registers in groups and one single register. The same device goes on into the next
    // failing import.
    EXPECT_EQ(d.SignalCount(), 6);
    // Spaces compress extremely well: the file stays small on disk, while its one entry unpacks to
    // more than 70 MiB.
    const char* bomb = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('xl/workbook.xml', b'<workbook>' + b' ' * (70 * 1024 * 1024) + b'</workbook>')
)";
    const QString bombFile = dir.filePath(QStringLiteral("bomb.xlsx"));
    ASSERT_EQ(qztest::runPython(QString::fromLatin1(bomb), { bombFile }), 0);
    // Checks the exception type only, not the wording.
    EXPECT_THROW(IE::ImportSignalListFromExcel(bombFile, d), EHalvetError);
    // Still six after two failed imports in a row.
    EXPECT_EQ(d.SignalCount(), 6);
}

} // namespace
