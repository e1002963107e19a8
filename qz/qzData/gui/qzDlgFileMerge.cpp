/*
 * Lets the user pick the channels and the output name for a merge. Selecting files looks up their
 * channel names through ChannelNamesOf and rebuilds the channel tree, and ticking a name there
 * writes directly into the caller's list. FChannelsLocal holds the names on offer, while
 * FChannelsList points to the names chosen. The "all channels" box and single ticks exclude each
 * other: a tick clears the box, and setting the box empties the tree.
 */
#include "qz/qzData/gui/qzDlgFileMerge.h"

#include "qz/qzData/gui/qzDataFileOpArchive.h"
#include "qz/qzData/gui/qzDataOpsForms.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
using qz::N_;
using qz::dataops::de;

// Adds a name to a sorted list without duplicates (the order of the channel list).
void addSorted(QStringList& list, const QString& name)
{
    // Needs a list already in order. With "A" and "C", adding "B" finds the place of "C" and
    // inserts before it, while adding "C" again changes nothing. The comparison is case-sensitive,
    // so "Speed" and "speed" stay two entries.
    const auto at = std::lower_bound(list.begin(), list.end(), name);
    if (at == list.end() || *at != name)
        list.insert(at, name);
}
} // namespace

TDlgFileMerge::TDlgFileMerge(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , ChannelNamesOf(qz::dataops::IndexedChannelNames)
    , tl_Files(new QTreeWidget(this))
    , lb_NumOfFiles(new QLabel(this))
    , gbChannels(new QGroupBox(this))
    , cb_AllNames(new QCheckBox(this))
    , tl_Channels(new QTreeWidget(this))
    , gbOutput(new QGroupBox(this))
    , te_OutFileName(new QLineEdit(this))
{
    setObjectName(QStringLiteral("DlgFileMerge"));
    setWindowTitle(de(N_("Dateien verbinden...")));

    tl_Files->setObjectName(QStringLiteral("tl_Files"));
    tl_Files->setHeaderLabels({ de(N_("Dateien (Anwählen für Kanalliste)")) });
    tl_Files->setRootIsDecorated(false);
    tl_Files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tl_Files->setTextElideMode(Qt::ElideLeft); // the file name matters more than the folder
    lb_NumOfFiles->setObjectName(QStringLiteral("lb_NumOfFiles"));
    lb_NumOfFiles->setText(de(N_("keine Dateien")));

    gbChannels->setObjectName(QStringLiteral("gbChannels"));
    gbChannels->setTitle(de(N_("Kanäle zum Verbinden")));
    cb_AllNames->setObjectName(QStringLiteral("cb_AllNames"));
    cb_AllNames->setText(de(N_("Alle Kanäle verbinden")));
    cb_AllNames->setChecked(true);
    tl_Channels->setObjectName(QStringLiteral("tl_Channels"));
    tl_Channels->setHeaderLabels({ de(N_("Kanalauswahl")) });
    tl_Channels->setRootIsDecorated(false);
    auto* channels = new QVBoxLayout(gbChannels);
    channels->addWidget(cb_AllNames);
    channels->addWidget(tl_Channels);

    gbOutput->setObjectName(QStringLiteral("gbOutput"));
    gbOutput->setTitle(de(N_("Ausgabe nach...")));
    te_OutFileName->setObjectName(QStringLiteral("te_OutFileName"));
    auto* output = new QVBoxLayout(gbOutput);
    output->addWidget(te_OutFileName);

    auto* top = new QHBoxLayout;
    auto* files = new QVBoxLayout;
    files->addWidget(tl_Files, 1);
    files->addWidget(lb_NumOfFiles);
    top->addLayout(files, 3);
    top->addWidget(gbChannels, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(gbOutput);
    qz::dataops::addOkCancelRow(this, layout, N_("OK"), btnOk, btnCancel);
    resize(720, 460);

    // The index look-up reads side files, which may fail.
    connect(tl_Files, &QTreeWidget::itemSelectionChanged, this,
        [this] { qz::guarded(QStringLiteral("TDlgFileMerge"), [this] { FilesSelectionChanged(); }); });
    // Connected after the widgets got their first values, so the setChecked call above does not
    // run AllNamesChanged.
    connect(tl_Channels, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { ChannelChanged(item); });
    connect(cb_AllNames, &QCheckBox::toggled, this, [this](bool checked) { AllNamesChanged(checked); });
    // textEdited reports typing only, not setText, which is why SetOutputFile stores the value
    // itself.
    connect(te_OutFileName, &QLineEdit::textEdited, this, [this](const QString& text) { FOutputFile = text; });
}

TDlgFileMerge::~TDlgFileMerge() = default;

// Keeps the caller's pointer without owning it, so the list must outlive the dialog's use of it.
// Names already in the list are removed.
void TDlgFileMerge::SetChannelsList(QStringList* Value)
{
    FChannelsList = Value;
    if (FChannelsList)
        FChannelsList->clear();
    UpdateChannelsList();
}

void TDlgFileMerge::SetOutputFile(const QString& Value)
{
    FOutputFile = Value;
    te_OutFileName->setText(Value);
}

void TDlgFileMerge::SetFilesList(const QStringList& Value)
{
    FFilesList = Value;
    tl_Files->clear();
    // The row text is the full path, since FilesSelectionChanged passes it back to ChannelNamesOf;
    // shortening happens only in the display.
    for (const QString& f : Value)
        new QTreeWidgetItem(tl_Files, { f });
    lb_NumOfFiles->setText(qz::Format(qz::_("%d Dateien"), static_cast<int>(Value.size())));
}

void TDlgFileMerge::SetJoinAll(bool Value)
{
    FJoinAll = Value;
    cb_AllNames->setChecked(Value);
}

// Starts from the chosen names, so a pick stays visible after its file is deselected: with "Druck"
// ticked and then only a file with "Temp" selected, the tree shows both.
void TDlgFileMerge::FilesSelectionChanged()
{
    FChannelsLocal.clear();
    if (FChannelsList) {
        for (const QString& name : *FChannelsList)
            addSorted(FChannelsLocal, name);
    }
    for (const QTreeWidgetItem* row : tl_Files->selectedItems()) {
        if (!ChannelNamesOf)
            break;
        for (const QString& name : ChannelNamesOf(row->text(0)))
            addSorted(FChannelsLocal, name);
    }
    UpdateChannelsList();
}

void TDlgFileMerge::UpdateChannelsList()
{
    // Setting a check state raises itemChanged. Without this flag ChannelChanged would take a
    // restored tick for a user's click and switch off "all channels".
    FInUpdateChannelsList = true;
    tl_Channels->clear();
    for (const QString& name : FChannelsLocal) {
        auto* row = new QTreeWidgetItem(tl_Channels, { name });
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, FChannelsList && FChannelsList->contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    FInUpdateChannelsList = false;
}

void TDlgFileMerge::ChannelChanged(QTreeWidgetItem* item)
{
    if (FInUpdateChannelsList || !item || !FChannelsList)
        return;
    const QString name = item->text(0);
    if (item->checkState(0) == Qt::Checked) {
        // Unchecks the box as well, which runs AllNamesChanged(false); that leaves the tree alone,
        // so item stays valid.
        SetJoinAll(false);
        if (!FChannelsList->contains(name))
            FChannelsList->append(name);
    } else {
        FChannelsList->removeAll(name);
    }
}

void TDlgFileMerge::AllNamesChanged(bool checked)
{
    FJoinAll = checked;
    // Only the tree is emptied. The caller's list keeps its names, and the merger clears it after
    // OK when JoinAll is set.
    if (checked) {
        FInUpdateChannelsList = true;
        tl_Channels->clear();
        FInUpdateChannelsList = false;
    }
}

void TDlgFileMerge::accept()
{
    // A name of blanks counts as missing. Returning without QDialog::accept keeps the dialog open
    // with the focus on the field.
    if (FOutputFile.trimmed().isEmpty()) {
        qz::prompts().error(this, qz::_("Bitte einen Namen für die Ausgabedatei angeben."));
        te_OutFileName->setFocus();
        return;
    }
    QDialog::accept();
}
