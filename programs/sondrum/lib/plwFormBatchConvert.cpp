/*
 * Lets the user pick a root folder, lists the matching files below it with a check box each, and
 * hands the checked files and formats to DoFileConversion. The widgets themselves hold the state:
 * the scan fills the tree, and the checked rows are read back from it when the conversion starts.
 * Log lines go from the run straight into the text box, while progress and cancelling pass through
 * the wait window. A new scan discards the rows and checks of the one before.
 */
#include "programs/sondrum/lib/plwFormBatchConvert.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "programs/sondrum/lib/sdTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using qz::N_;
using sondrum::de;
using sondrum::TConversionKind;

namespace {
constexpr const char* kContext = "TFormBatchConvert";
} // namespace

TFormBatchConvert::TFormBatchConvert(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , edRoot(new QLineEdit(this))
    , btnBrowse(new QPushButton(QStringLiteral("..."), this))
    , lbFormats(new QListWidget(this))
    , cbSubfolders(new QCheckBox(de(N_("Unterverzeichnisse bei Suchen nach YLF-Dateien berücksichtigen")), this))
    , btnScan(new QPushButton(de(N_("Nach YLF-Dateien durchsuchen")), this))
    , lvFiles(new QTreeWidget(this))
    , btnAll(new QPushButton(de(N_("Alles auswählen")), this))
    , btnNone(new QPushButton(de(N_("Auswahl deaktivieren")), this))
    , btnConvert(new QPushButton(de(N_("Ausgewählte Dateien konvertieren")), this))
    , mmLog(new QPlainTextEdit(this))
    , btnClose(new QPushButton(de(N_("Schliessen")), this))
{
    setObjectName(QStringLiteral("FormBatchConvert"));
    setWindowTitle(de(N_("Batch - Konvertierung")));
    resize(860, 640);
    edRoot->setObjectName(QStringLiteral("edRoot"));
    lbFormats->setObjectName(QStringLiteral("lbFormats"));
    // The row order is fixed: CheckedFormats() turns a row's index into its conversion kind.
    for (const char* f : { N_("CSV"), N_("Matlab"), N_("NI TDMS"), N_("imc RAW") }) {
        auto* item = new QListWidgetItem(de(f), lbFormats);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    lbFormats->setMaximumHeight(96);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    // CheckedFiles() builds the path from these two columns, so their order and contents are more
    // than display.
    lvFiles->setHeaderLabels({ de(N_("Name")), de(N_("Pfad")) });
    lvFiles->setRootIsDecorated(false);
    lvFiles->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    mmLog->setObjectName(QStringLiteral("mmLog"));
    mmLog->setReadOnly(true);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(de(N_("Root - Verzeichnis:"))), 0, 0);
    top->addWidget(edRoot, 0, 1);
    top->addWidget(btnBrowse, 0, 2);
    top->addWidget(cbSubfolders, 1, 1, 1, 2);
    top->addWidget(new QLabel(de(N_("Ziel-Format(e) auswählen:"))), 2, 0, Qt::AlignTop);
    top->addWidget(lbFormats, 2, 1, 1, 2);
    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(btnScan);
    scanRow->addStretch(1);
    scanRow->addWidget(btnAll);
    scanRow->addWidget(btnNone);
    auto* files = new QGroupBox(de(N_("YLF-Dateien")), this);
    auto* fl = new QVBoxLayout(files);
    fl->addWidget(lvFiles);
    auto* log = new QGroupBox(de(N_("Log")), this);
    auto* ll = new QVBoxLayout(log);
    ll->addWidget(mmLog);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnConvert);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(scanRow);
    layout->addWidget(files, 3);
    layout->addWidget(log, 2);
    layout->addLayout(bottom);

    const QString ctx = QString::fromLatin1(kContext);
    connect(btnBrowse, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) {
        // The dialog is given the current root as its folder; an empty answer leaves the root
        // unchanged.
        const QString dir = qz::prompts().existingDirectory(this, {}, edRoot->text());
        if (!dir.isEmpty())
            edRoot->setText(QDir::toNativeSeparators(dir));
    }));
    connect(btnScan, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ScanDir(edRoot->text(), cbSubfolders->isChecked());
        QApplication::restoreOverrideCursor();
    }));
    connect(btnAll, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { CheckAll(true); }));
    connect(btnNone, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { CheckAll(false); }));
    connect(btnConvert, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { ConvertChecked(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TFormBatchConvert::~TFormBatchConvert() = default;

void TFormBatchConvert::ScanDir(const QString& folder, bool subfolders)
{
    // Clearing comes before the folder check, so an empty or invalid root leaves an empty list
    // instead of the rows of an earlier folder.
    lvFiles->clear();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // The pattern takes a.ylf and a.ylfz, but also a name such as a.ylf.bak. Links to folders are
    // not followed in the sub-folder search, and the rows keep the order in which the iterator
    // delivers the files.
    QDirIterator it(folder, { QStringLiteral("*.ylf*") }, QDir::Files,
        subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        // The folder is stored as an absolute path with "/" at its end, so joining the columns
        // gives a full path even when the root was typed as a relative one.
        auto* item = new QTreeWidgetItem(lvFiles, { fi.fileName(), fi.absolutePath() + QLatin1Char('/') });
        item->setCheckState(0, Qt::Unchecked);
    }
}

QList<TConversionKind> TFormBatchConvert::CheckedFormats() const
{
    // Indexed by the row in lbFormats: rows 0 and 2 checked give CSV and TDMS. A format added to
    // the list box needs its entry here at the same position, or the index runs past the array.
    static const TConversionKind order[]
        = { TConversionKind::CSV, TConversionKind::Matlab, TConversionKind::TDMS, TConversionKind::ImcRaw };
    QList<TConversionKind> list;
    for (int i = 0; i < lbFormats->count(); ++i)
        if (lbFormats->item(i)->checkState() == Qt::Checked)
            list << order[i];
    return list;
}

QStringList TFormBatchConvert::CheckedFiles() const
{
    QStringList list;
    for (int i = 0; i < lvFiles->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvFiles->topLevelItem(i);
        // Folder first, then name: "/data/" and "a.ylf" give "/data/a.ylf".
        if (item->checkState(0) == Qt::Checked)
            list << item->text(1) + item->text(0);
    }
    return list;
}

void TFormBatchConvert::CheckAll(bool on)
{
    for (int i = 0; i < lvFiles->topLevelItemCount(); ++i)
        lvFiles->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void TFormBatchConvert::AddLog(const QString& line)
{
    mmLog->appendPlainText(line);
}

// Formats and files are collected before the run starts. The run processes window events, so
// checks changed in the meantime do not alter what is being converted.
void TFormBatchConvert::ConvertChecked()
{
    const QList<TConversionKind> formats = CheckedFormats();
    // Only a missing format stops here with a warning; with no file checked, the run starts with
    // an empty list.
    if (formats.isEmpty()) {
        qz::prompts().warning(this, qz::_("Bitte zuerst ein Zielformat auswählen!"));
        return;
    }
    const QStringList files = CheckedFiles();
    // The lambda holds `files` and `formats` by reference, so both must live until the run is
    // over.
    RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool& canceled) {
        sondrum::DoFileConversion(
            files, formats, [this](const QString& line) { AddLog(line); }, progress,
            [&canceled] {
                // Pending events are handled before the flag is read, so a click on cancel that is
                // still waiting in the queue counts in this same call. It also lets the windows
                // repaint between the conversion's steps.
                QApplication::processEvents();
                return canceled;
            });
        // Set however the run ended, cancelled runs included; what happened to a single file is
        // told by the log lines alone.
        result = true;
    });
}
