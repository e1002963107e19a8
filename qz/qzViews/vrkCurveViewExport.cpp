/*
 * Turns the channels of a curve view into files and hands them to an outside program. SaveGed and
 * SaveTxt pick out the tuple channels and skip the rest, while SaveDat passes its whole list on.
 * SaveSheet is the general workbook writer: it pulls its cells through a callback, and
 * ExportChannelList feeds it from the tree of the channel pane. TransferToAnalysisProgram builds
 * on SaveDat, so the program receives the same format as a .dat export. Failed writes leave as
 * exceptions, whereas a program that does not start ends in an error box.
 */
#include "qz/qzViews/vrkCurveViewExport.h"

#include "qz/qzViews/vrkCurveViewConsts.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/curvekit/qzcApdFile.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/xlsx/qzXlsxWriter.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataClasses.h"
#include "qz/qzData/qzDataFolders.h"
#include "qz/qzData/qzFamosDat.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <xlsxwriter.h>

#include <algorithm>

namespace qz::curveview {

// Exports each tuple channel into a kit channel of its own, gathers these in one array and writes
// the array in a single call. A channel whose export yields null is left out without an error.
void SaveGed(const std::vector<TqzChannelBase*>& Channels, const QString& FileName)
{
    qzc::ChannelArray arr;
    for (TqzChannelBase* ch : Channels) {
        if (!qobject_cast<TqzChannelTuple*>(ch))
            continue;
        if (std::unique_ptr<qzc::Channel> k = ch->ExportAPLChannel()) {
            k->SetName(ch->Name());
            // The unique_ptr gives up its object and the ChannelPtr takes it over, so one owner
            // remains.
            arr.AppendChannel(qzc::ChannelPtr(k.release()));
        }
    }
    qzc::ApdFile file;
    file.OpenForWrite(FileName);
    file.SaveChannelArray(arr);
    file.Close();
}

void SaveDat(const std::vector<TqzChannelBase*>& Channels, const QString& FileName)
{
    // A vector of plain pointers does not convert to a vector of const pointers, hence the copied
    // list. The channels themselves are not copied.
    std::vector<const TqzChannelBase*> list(Channels.begin(), Channels.end());
    SaveFamosDat(list, FileName);
}

// With two channels of 3 and 1 samples the body has 3 lines, the last two carrying values for the
// first channel and two bare tabs for the second. Without a tuple channel the file is just four
// empty lines.
void SaveTxt(const std::vector<TqzChannelBase*>& Channels, const QString& FileName)
{
    std::vector<TqzChannelTuple*> chs;
    for (TqzChannelBase* ch : Channels) {
        if (auto* t = qobject_cast<TqzChannelTuple*>(ch))
            chs.push_back(t);
    }
    writeFileAtomic(FileName, [&](QIODevice& dev) {
        QByteArray buf;
        // Text gathers in buf and goes to the device once it passes 1 MiB (1 << 20 bytes). This is
        // tested after each sample line, so memory stays bounded for long channels; the forced
        // call at the end writes the rest.
        const auto flush = [&](bool force) {
            if (force || buf.size() > (1 << 20)) {
                if (dev.write(buf) != buf.size())
                    throw EFileError(_("Die Datei %1 kann nicht geschrieben werden.").arg(FileName));
                buf.clear();
            }
        };
        const auto cell = [&](const QString& s) {
            buf += s.toUtf8();
            buf += '\t';
        };
        for (TqzChannelTuple* c : chs) {
            cell(c->Name() + QStringLiteral(".x"));
            cell(c->Name() + QStringLiteral(".y"));
        }
        buf += "\r\n";
        for (TqzChannelTuple* c : chs) {
            cell(c->xUnit());
            cell(c->YUnit());
        }
        buf += "\r\n";
        for (TqzChannelTuple* c : chs) {
            const QString t = DateTimeToStr(c->TriggerTime());
            // Trigger time and count belong to the whole channel but are written twice, once under
            // .x and once under .y, so that the columns stay aligned.
            cell(t);
            cell(t);
        }
        buf += "\r\n";
        int64_t rows = 0;
        for (TqzChannelTuple* c : chs) {
            cell(QString::number(c->Count()));
            cell(QString::number(c->Count()));
            rows = std::max(rows, c->Count());
        }
        buf += "\r\n";
        for (int64_t r = 0; r < rows; ++r) {
            for (TqzChannelTuple* c : chs) {
                if (r < c->Count()) {
                    cell(FormatValueAdaptive(c->GetValueX(r)));
                    cell(FormatValueAdaptive(c->GetValueY(r)));
                } else {
                    buf += "\t\t";
                }
            }
            buf += "\r\n";
            flush(false);
        }
        flush(true);
    });
}

void SaveSheet(const QString& FileName, const QStringList& Captions, int64_t Rows,
    const std::function<QVariant(int64_t row, int column)>& Cell)
{
    // The caption takes one row of the sheet: 1048575 data rows still pass, 1048576 do not.
    if (Rows + 1 > kSheetRows)
        throw EArgumentException(
            _("Ein Excel-Tabellenblatt fasst höchstens %1 Zeilen; die Tabelle hat %2 Zeilen und eine Kopfzeile.")
                .arg(kSheetRows)
                .arg(Rows));
    // The workbook is made in a folder of its own and then written into place atomically.
    QTemporaryDir tmp(GetTempFileFor(QStringLiteral("sheet-XXXXXX")));
    if (!tmp.isValid())
        throw EFileError(_("Der Ordner %1 kann nicht angelegt werden.").arg(tmp.path()));
    const QByteArray path = tmp.filePath(QStringLiteral("sheet.xlsx")).toLocal8Bit();
    const QByteArray tmpdir = tmp.path().toLocal8Bit();
    // Rows go to disk as they are written, numbers printed by the library: "C" form throughout.
    const qzxlsx::CNumbers cNumbers;
    lxw_workbook_options options {};
    // In this mode the library discards a row as soon as a later one is begun. Cells must
    // therefore be written row by row, as the loops below do; going column by column would lose
    // data.
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    const QString failed = _("Die Datei %1 kann nicht geschrieben werden.").arg(FileName);
    if (!book)
        throw EFileError(failed);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int c = 0; c < Captions.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), Captions[c].toUtf8().constData(), nullptr);
    for (int64_t r = 0; r < Rows; ++r) {
        for (int c = 0; c < Captions.size(); ++c) {
            const QVariant v = Cell(r, c);
            if (!v.isValid())
                continue;
            if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), v.toDouble(), nullptr);
            else
                worksheet_write_string(
                    sheet, lxw_row_t(r + 1), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
        }
    }
    // Closing is what assembles the finished package from the row data, so the file can be read
    // back only after it.
    if (!qzxlsx::CloseWorkbook(book))
        throw EFileError(failed);
    // Declared after tmp and so destroyed before it: the file is closed by the time the folder is
    // removed.
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(failed);
    writeFileAtomic(FileName, f.readAll());
}

void ExportChannelList(TFormCurveViewBase& View, const QString& FileName)
{
    QTreeWidget& tree = View.ChannelTree();
    QStringList captions;
    for (int c = 0; c < tree.columnCount(); ++c)
        captions << tree.headerItem()->text(c);
    // Rows come straight from the tree, so nodes hidden by the filter are exported too. Column 2
    // holds the sample count as text and is turned back into a number; a node without a count
    // keeps its empty text.
    SaveSheet(FileName, captions, tree.topLevelItemCount(), [&](int64_t row, int column) -> QVariant {
        const QString text = tree.topLevelItem(int(row))->text(column);
        if (column == 2 && !text.isEmpty())
            return QVariant(text.toDouble());
        return text;
    });
}

void ExportChannelListCommand(TFormCurveViewBase& View)
{
    const QString proposed
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) + QStringLiteral(".xlsx");
    const QString file = prompts().saveFileName(&View, {}, proposed, _("Excel Format") + QStringLiteral(" (*.xlsx)"));
    if (file.isEmpty())
        return;
    ExportChannelList(View, file);
}

bool TransferToAnalysisProgram(QWidget* Parent, const std::vector<TqzChannelBase*>& Channels)
{
    const auto fail = [&](const QString& reason) {
        prompts().error(Parent, _("FAMOS konnte nicht gestartet werden!") + QLatin1Char('\n') + reason);
        return false;
    };
    const QString command = GlobalSettings()->Settings()->AnalysisProgramCommand().trimmed();
    if (command.isEmpty())
        return fail(_("In den Einstellungen ist kein Befehl für das Auswerteprogramm gesetzt."));
    // The command is split before the placeholder is replaced, so a path with blanks stays one
    // argument. "tool /open %f" gives the program "tool" and the arguments "/open" and the full
    // path.
    QStringList args = QProcess::splitCommand(command);
    if (args.isEmpty())
        return fail(_("In den Einstellungen ist kein Befehl für das Auswerteprogramm gesetzt."));
    const QString program = args.takeFirst();
    // The file of this process's own temporary folder, handed over as one argument (no shell).
    const QString file = GetTempFileFor(QLatin1String(kTransferFile));
    SaveDat(Channels, file);
    bool placed = false;
    for (QString& a : args) {
        if (a.contains(QLatin1String(kFilePlaceholder))) {
            a.replace(QLatin1String(kFilePlaceholder), file);
            placed = true;
        }
    }
    // A command without the placeholder gets the file as its last argument.
    if (!placed)
        args << file;
    if (!desktopServices().startProgram(program, args))
        return fail(_("Das Programm %1 konnte nicht gestartet werden.").arg(program));
    return true;
}

} // namespace qz::curveview
