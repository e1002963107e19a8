/*
 * Lists the channels of recorded files in a tree and opens chosen ones as curves or as a table, or
 * writes the tree to an Excel file. Two file operations lead in: one fills the single shared
 * information window, the other puts whole files into a new curve view. The tree keeps only facts,
 * not samples; each row remembers its file's index in FFiles and its channel name, and
 * LoadChannels reads the file again when samples are wanted. Rows and FFiles must therefore change
 * together.
 */
#include "qz/qzData/gui/qzDataFileOpInfo.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/xlsx/qzXlsxWriter.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/qzYlfFileFacts.h"
#include "qz/qzData/qzZerinFormat.h"
#include "qz/qzViews/qzFormTable.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QtEndian>

#include <algorithm>
#include <map>

namespace {

constexpr int FileIndexRole = Qt::UserRole + 1; // the row's file in Files()
constexpr int ChannelNameRole = Qt::UserRole + 2; // the channel's name in its file (channel rows)

using qz::ylf::ChannelFacts;

QString channelKindText(const TqzChannelBase* c)
{
    return qz::ylf::ChannelKindText(c);
}

// AddYlfFile casts to TqzChannelTuple without a check when this is true, so a class accepted here
// has to derive from it.
bool showsCurve(const TqzChannelBase* c)
{
    return qobject_cast<const TqzChannelXY*>(c) || qobject_cast<const TqzChannelSimple*>(c);
}

// The reader of a recorded file, loaded; a packed file is unpacked beside itself first and its
// unpacked copy removed afterwards. Errors show the Part's boxes through `fail`.
std::unique_ptr<TqzDataFilerZerinStreaming> loadRecorded(
    const QString& FileName, const std::function<void(const QString&)>& fail)
{
    const bool packed = FileName.toLower().endsWith(QLatin1String(".ylfz"));
    QString plain = FileName;
    if (packed) {
        if (!TqzDataUtils::UnzipYlfz(FileName, plain, false)) {
            fail(qz::Format(qz::_("Datei %s konnte nicht entpackt werden!"), FileName));
            return nullptr;
        }
    }
    // Set up only after unpacking succeeded: before that, plain may still hold the name of the
    // recorded file itself, which must not be deleted. The destructor removes the copy on each way
    // out, exceptions included.
    struct RemoveCopy {
        bool active;
        QString path;
        ~RemoveCopy()
        {
            if (active)
                QFile::remove(path);
        }
    } removeCopy { packed, plain };
    std::unique_ptr<TqzDataFilerZerinStreaming> reader;
    try {
        reader = TqzDataFilerZerinFactory::CreateFiler(plain);
        // A file that loads only in part is kept, so its readable channels can still be shown.
        if (reader && !reader->Load() && !reader->Partial())
            reader.reset();
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        reader.reset();
    }
    // One message serves a missing reader, a failed load and an exception; the exception's own
    // text goes to the log.
    if (!reader)
        fail(qz::_("Fehler beim laden der YLF-Datei!"));
    return reader;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The operations

TqzDataFileInfoDialog::TqzDataFileInfoDialog()
{
    SetName(qz::_("Info über die Datei"));
}

// True means the window was filled, not that each file could be read: the files report their own
// failures in boxes.
bool TqzDataFileInfoDialog::Execute()
{
    TqzDataFileOperation::Execute();
    if (InputFiles().isEmpty()) {
        SetErrorText(qz::_("Keine Dateien angegeben"));
        return false;
    }
    ShowYlfInfos(InputFiles());
    return true;
}

TqzDataFileShowData::TqzDataFileShowData()
{
    SetName(qz::_("Daten anzeigen"));
}

bool TqzDataFileShowData::Execute()
{
    TqzDataFileOperation::Execute();
    if (InputFiles().isEmpty()) {
        SetErrorText(qz::_("Keine Dateien angegeben"));
        return false;
    }
    // A window name per view, so that several can exist at once.
    static qint64 lastTick = 0;
    // The clock alone could give two calls in the same millisecond the same name. If the last tick
    // was 1000 and the clock still says 1000, this view gets 1001; a clock set back is handled the
    // same way.
    qint64 tick = QDateTime::currentMSecsSinceEpoch();
    if (tick <= lastTick)
        tick = lastTick + 1;
    lastTick = tick;
    TFormCurveViewBaseManaged* view = TFormCurveViewBaseManaged::Create(QStringLiteral("CurveView%1").arg(tick));
    view->ContainsData = true;
    // All files are appended before the channel list and the curve are updated, so both updates
    // run once for the whole set.
    for (const QString& f : InputFiles())
        view->DataChannels().AppendYlfDataFile(f, false);
    view->UpdateChannelList();
    view->UpdateCurve();
    view->SetChannelsVisible(true);
    view->show();
    FLastView = view;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The information window

TFormShowYlfInfo::TFormShowYlfInfo(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormShowYlfInfo"));
    setWindowTitle(qz::_("Datei-Infos"));
    resize(900, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    acShowChannelInTable = bar->addAction(qz::_("Kanalwerte anzeigen"));
    acShowChannelInTable->setObjectName(QStringLiteral("acShowChannelInTable"));
    acShowChannel = bar->addAction(qz::_("Kanal anzeigen"));
    acShowChannel->setObjectName(QStringLiteral("acShowChannel"));
    bar->addSeparator();
    acExport = bar->addAction(qz::_("Excel-Export"));
    acExport->setObjectName(QStringLiteral("acExport"));
    layout->addWidget(bar);

    tlYlfFiles = new QTreeWidget(this);
    tlYlfFiles->setObjectName(QStringLiteral("tlYlfFiles"));
    // Several rows can be selected for ShowChannels; ShowChannelInTable uses the current row only.
    tlYlfFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The labels must stay in the order of the col constants by which AddYlfFile fills the cells.
    // ExportToFile copies them as its heading row.
    tlYlfFiles->setHeaderLabels({ qz::_("Datei"), qz::_("Kanalname"), qz::_("Einheit"), qz::_("Start-Datum"),
        qz::_("Länge"), qz::_("Kanal - Type"), qz::_("YLF-Version") });
    layout->addWidget(tlYlfFiles);

    connect(acShowChannel, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("acShowChannel"), [this](auto&&...) { ShowChannels(); }));
    connect(acShowChannelInTable, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("acShowChannelInTable"), [this](auto&&...) { ShowChannelInTable(); }));
    // ExportCommand throws when the workbook cannot be written, and Qt does not support exceptions
    // that leave a slot, so keep the guard around it.
    connect(acExport, &QAction::triggered, this,
        qz::guardedSlot(QStringLiteral("Excel-Export"), [this](auto&&...) { ExportCommand(); }));
}

TFormShowYlfInfo::~TFormShowYlfInfo() = default;

// Looks an action up by its object name, not its caption; null for an unknown name.
QAction* TFormShowYlfInfo::Action(const QString& Name) const
{
    for (QAction* a : { acShowChannelInTable, acShowChannel, acExport })
        if (a->objectName() == Name)
            return a;
    return nullptr;
}

// Empties both together, because the rows hold indices into FFiles and would otherwise point at
// other files.
void TFormShowYlfInfo::Clear()
{
    tlYlfFiles->clear();
    FFiles.clear();
}

// Replaces the former content. The columns are sized once all rows exist, since their width
// follows the contents; the window is shown even if no file gave a row.
void TFormShowYlfInfo::ShowYlfInfos(const QStringList& Files)
{
    Clear();
    for (const QString& f : Files)
        AddYlfFile(f);
    for (int c = 0; c < tlYlfFiles->columnCount(); ++c)
        tlYlfFiles->resizeColumnToContents(c);
    show();
    raise();
}

// A missing file gives false without a message, an unreadable one gives false after an error box.
// A name with another ending, compared in exact case, adds no row and still gives true.
bool TFormShowYlfInfo::AddYlfFile(const QString& FileName)
{
    if (!QFileInfo::exists(FileName))
        return false;
    if (!FileName.endsWith(QLatin1String(".ylf")) && !FileName.endsWith(QLatin1String(".ylfz")))
        return true;
    const bool packed = FileName.toLower().endsWith(QLatin1String(".ylfz"));
    QString plain = FileName;
    if (packed && !TqzDataUtils::UnzipYlfz(FileName, plain, false)) {
        qz::prompts().error(this, qz::Format(qz::_("Datei %s konnte nicht entpackt werden!"), FileName));
        return false;
    }
    struct RemoveCopy {
        bool active;
        QString path;
        ~RemoveCopy()
        {
            if (active)
                QFile::remove(path);
        }
    } removeCopy { packed, plain };

    std::vector<ChannelFacts> facts;
    QString format;
    bool ok = false;
    try {
        // Tried first, as it spares loading the file. Only an answer of false leads to the full
        // load below; an exception from here goes straight to the failure.
        ok = qz::ylf::ReadChannelFactsOfFile(plain, facts, format);
        if (!ok) {
            // Older versions: loaded once, their facts noted, their samples let go at once.
            std::unique_ptr<TqzDataFilerZerinStreaming> reader = TqzDataFilerZerinFactory::CreateFiler(plain);
            if (reader && (reader->Load() || reader->Partial())) {
                format = reader->ZerinFormat();
                for (int i = 0; i < reader->Count(); ++i) {
                    TqzChannelBase* c = reader->Channels(i);
                    ChannelFacts f { c->Name(), c->YUnit(), c->TriggerTime(), 0, showsCurve(c), channelKindText(c) };
                    // Without a curve the count stays 0 and is not displayed.
                    if (f.curve)
                        f.count = static_cast<TqzChannelTuple*>(c)->Count();
                    facts.push_back(std::move(f));
                }
                ok = true;
            }
        }
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        ok = false;
    }
    // Nothing has been added to the tree or to FFiles up to here, so a file that fails leaves no
    // trace.
    if (!ok) {
        qz::prompts().error(this, qz::_("Fehler beim laden der YLF-Datei!"));
        return false;
    }

    // Taken before the append, so it is the position the name is about to get: with two files
    // listed, the third becomes 2.
    const int fileIndex = int(FFiles.size());
    // The name as given, not the unpacked copy, which is gone when this method returns;
    // LoadChannels unpacks a packed file anew.
    FFiles.append(FileName);
    auto* top = new QTreeWidgetItem(tlYlfFiles);
    top->setText(colFile, QFileInfo(FileName).fileName());
    top->setData(colFile, FileIndexRole, fileIndex);
    for (const ChannelFacts& f : facts) {
        auto* row = new QTreeWidgetItem(top);
        row->setText(colChannel, f.name);
        row->setText(colUnit, f.unit);
        row->setText(colStart, qz::DateTimeToStr(f.trigger));
        // An empty length marks a channel without curve, and ShowChannels skips it for that
        // reason. A curve without samples reads "0" and can still be chosen.
        if (f.curve)
            row->setText(colLength, QString::number(f.count));
        row->setText(colKind, f.kind);
        row->setText(colVersion, format);
        // Both roles sit on the file column, whichever cell was clicked. File rows get no channel
        // name, which is how the commands tell them apart.
        row->setData(colFile, FileIndexRole, fileIndex);
        row->setData(colFile, ChannelNameRole, f.name);
    }
    top->setExpanded(true);
    return true;
}

// Returns the channels in the order of the names and leaves out a name that is not found, so the
// result can be shorter than the request. A wrong index gives an empty result without a message,
// an unreadable file one after an error box.
std::vector<std::unique_ptr<TqzChannelBase>> TFormShowYlfInfo::LoadChannels(int fileIndex, const QStringList& names)
{
    std::vector<std::unique_ptr<TqzChannelBase>> result;
    if (fileIndex < 0 || fileIndex >= FFiles.size())
        return result;
    const auto fail = [this](const QString& text) { qz::prompts().error(this, text); };
    std::unique_ptr<TqzDataFilerZerinStreaming> reader = loadRecorded(FFiles[fileIndex], fail);
    if (!reader)
        return result;
    for (const QString& name : names) {
        for (int i = 0; i < reader->Count(); ++i) {
            if (reader->Channels(i)->Name() == name) {
                // The caller receives ownership, so the channel outlives the reader, which is
                // destroyed on return.
                std::unique_ptr<TqzChannelBase> c = reader->Extract(i);
                c->SetNamespace(QString());
                result.push_back(std::move(c));
                break;
            }
        }
    }
    return result;
}

// Returns null when no selected row has a curve. Otherwise a view is made, even if a file then
// fails to load and adds nothing to it.
TFormCurveViewBaseManaged* TFormShowYlfInfo::ShowChannels()
{
    // The selected channel rows, grouped by file so that each file is read once.
    std::vector<std::pair<int, QStringList>> wanted;
    for (QTreeWidgetItem* item : tlYlfFiles->selectedItems()) {
        const QString name = item->data(colFile, ChannelNameRole).toString();
        if (name.isEmpty() || item->text(colLength).isEmpty())
            continue; // file rows and channels without curve
        const int file = item->data(colFile, FileIndexRole).toInt();
        // Files keep the order in which they first occur: rows A1, B1, A2 become A with A1 and A2,
        // then B with B1.
        auto it = std::find_if(wanted.begin(), wanted.end(), [file](const auto& w) { return w.first == file; });
        if (it == wanted.end())
            wanted.push_back({ file, { name } });
        else
            it->second.append(name);
    }
    if (wanted.empty())
        return nullptr;
    TFormCurveViewBaseManaged* view = TFormCurveViewBaseManaged::Create();
    view->ContainsData = true;
    for (const auto& [file, names] : wanted)
        for (auto& c : LoadChannels(file, names))
            view->DataChannels().AddOwned(std::move(c));
    view->UpdateChannelList();
    view->Rezoom();
    view->show();
    return view;
}

// Works on one channel, and unlike ShowChannels also accepts one without a length. The free
// function of the same name is called with :: because this method hides it.
void TFormShowYlfInfo::ShowChannelInTable()
{
    QTreeWidgetItem* item = tlYlfFiles->currentItem();
    if (!item)
        return;
    const QString name = item->data(colFile, ChannelNameRole).toString();
    if (name.isEmpty())
        return;
    auto channels = LoadChannels(item->data(colFile, FileIndexRole).toInt(), { name });
    if (channels.empty())
        return;
    // The table owns what it shows: the channel lives as long as the table.
    TqzChannelBase* c = channels.front().release();
    c->setParent(FrmTable());
    ::ShowChannelInTable(c);
}

// Writes the tree as displayed, each file row followed by its channels. A file with three channels
// takes row 1 and rows 2 to 4, below the headings in row 0. Errors of the workbook pass to the
// caller.
void TFormShowYlfInfo::ExportToFile(const QString& FileName)
{
    qzxlsx::Workbook book(FileName);
    const int sheet = book.AddSheet(qz::_("Datei-Infos"));
    const int columns = tlYlfFiles->columnCount();
    for (int c = 0; c < columns; ++c)
        book.WriteString(sheet, 0, uint16_t(c), tlYlfFiles->headerItem()->text(c), true);
    uint32_t row = 1;
    for (int t = 0; t < tlYlfFiles->topLevelItemCount(); ++t) {
        QTreeWidgetItem* top = tlYlfFiles->topLevelItem(t);
        const auto writeRow = [&](QTreeWidgetItem* item) {
            for (int c = 0; c < columns; ++c) {
                const QString text = item->text(c);
                // Lengths go out as numbers so that the spreadsheet can calculate with them. Empty
                // cells are skipped, but the row is still counted.
                if (c == colLength && !text.isEmpty())
                    book.WriteNumber(sheet, row, uint16_t(c), text.toDouble());
                else if (!text.isEmpty())
                    book.WriteString(sheet, row, uint16_t(c), text);
            }
            ++row;
        };
        writeRow(top);
        for (int i = 0; i < top->childCount(); ++i)
            writeRow(top->child(i));
    }
    book.Close();
}

void TFormShowYlfInfo::ExportCommand()
{
    QString proposal = QStringLiteral("ExportFileInfo.xlsx");
    // Named after the first file, cutting only the last ending: "Run.01.ylf" proposes
    // "Run.01.xlsx".
    if (!FFiles.isEmpty())
        proposal = QFileInfo(FFiles.front()).completeBaseName() + QStringLiteral(".xlsx");
    const QString name = qz::prompts().saveFileNameWithSuffix(
        this, qz::_("Excel-Export"), proposal, qz::_("Excel (*.xlsx)"), QStringLiteral("xlsx"));
    // An empty name means that no file was chosen, so nothing is written.
    if (name.isEmpty())
        return;
    try {
        ExportToFile(name);
    } catch (const qzxlsx::Error& e) {
        // Turns the writer's own error into the program's file error and keeps its message.
        throw qz::EFileError(e.message());
    }
}

namespace {
// The one owner of the window. Being static it would live until the program ends, but a widget
// must be destroyed while QApplication still exists; freeFormShowYlfInfo makes that possible.
std::unique_ptr<TFormShowYlfInfo>& infoWindow()
{
    static std::unique_ptr<TFormShowYlfInfo> w;
    return w;
}
} // namespace

// Creates the window at the first call and returns the same one until it is freed; the caller does
// not own it.
TFormShowYlfInfo* FormShowYlfInfo()
{
    if (!infoWindow())
        infoWindow() = std::make_unique<TFormShowYlfInfo>();
    return infoWindow().get();
}

void ShowYlfInfos(const QStringList& Files)
{
    FormShowYlfInfo()->ShowYlfInfos(Files);
}

namespace qz {

// Never creates the window, so it can be asked without side effect; null before the first use and
// after freeing.
TFormShowYlfInfo* FormShowYlfInfoIfAny()
{
    return infoWindow().get();
}

// Pointers obtained earlier are invalid afterwards. A later FormShowYlfInfo builds a new, empty
// window.
void freeFormShowYlfInfo()
{
    infoWindow().reset();
}

// Makes both operations known to the registry of file operations, so it has to run before they are
// looked up there.
void RegisterDataFileShowOperations()
{
    RegisterDataFileOperation<TqzDataFileInfoDialog>();
    RegisterDataFileOperation<TqzDataFileShowData>();
}

} // namespace qz
