/*
 * Shows the channels of a recorded file in a list, draws the selected ones and cuts the whole file
 * to the span between two cursors. Each list row carries its channel's index in the filer; a
 * selection change turns the selected indexes into curve channels in FAPLChannels, and the redraw
 * hands those to the widget. A filer must be set and FillChannelList called before there is
 * anything to select. A cut changes the filer's channels in place and redraws, while a reload
 * fetches them again and refills the list. Saving lends the channels to a version 4 writer and
 * takes them back afterwards.
 */
#include "qz/qzData/gui/qzDataFileCutDlg.h"

#include "qz/qzData/gui/qzDataOpsForms.h"
#include "qz/qzData/gui/qzDataOpsTexts.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataCut.h"
#include "qz/qzData/qzDataFilerYlf4.h"

#include "base/gui/qzFormWait.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/curvekit/VERURIHelper.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"
#include "platform/widgets/qzPrompts.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {
using qz::N_;
using qz::dataops::de;

// The curve channel of a recorded channel, placed on the time model: an XY channel's curve
// samples count from its start without the offset, so the offset moves the start.
qzc::ChannelPtr viewChannel(const TqzChannelBase& c)
{
    std::unique_ptr<qzc::Channel> k = c.ExportAPLChannel();
    if (!k)
        return nullptr;
    // The offset is in seconds but TDateTime counts days, hence the division: an offset of 43200 s
    // moves the start by 0.5.
    TDateTime start = c.TriggerTime();
    if (qobject_cast<const TqzChannelXY*>(&c))
        start += c.xOffset() / qz::SecondsPerDay;
    k->SetStartDateTime(start);
    return qzc::ChannelPtr(std::move(k));
}

// Gives a writer's channels back to their filer when the writer is done, also on an error.
class LentChannels {
public:
    // Moves the channels over instead of copying them, so the owner has none to offer until the
    // destructor has run.
    LentChannels(TqzDataFiler& owner, TqzDataFiler& borrower)
        : m_owner(owner)
        , m_borrower(borrower)
    {
        for (auto& c : m_owner.ExtractAll())
            m_borrower.Add(std::move(c));
    }
    ~LentChannels()
    {
        // The filer's own Add: a reader must not take them as new channels of its file.
        for (auto& c : m_borrower.ExtractAll())
            m_owner.TqzDataFiler::Add(std::move(c));
    }
    // A copy would run the hand-back a second time, and too early if it died before the original.
    LentChannels(const LentChannels&) = delete;
    LentChannels& operator=(const LentChannels&) = delete;

private:
    // Plain references: both filers have to outlive this object.
    TqzDataFiler& m_owner;
    TqzDataFiler& m_borrower;
};

} // namespace

namespace qz::dataops {

void SaveChannelsAsYlf4(TqzDataFiler& Filer, const QString& FileName)
{
    // Built before anything is lent, so an error in this constructor leaves the filer's channels
    // where they are.
    TqzDataFilerYlf4 writer(FileName);
    // Declared after the writer and therefore destroyed first: the channels are back in the filer
    // before the writer goes, whether Save succeeds, reports failure or throws.
    LentChannels lent(Filer, writer);
    if (!writer.Save())
        throw qz::EWriteError(qz::Format(qz::_("Die Datei \"%s\" konnte nicht gespeichert werden."), FileName));
}

QString ProposedCutFileName()
{
    // In the pattern "nn" is the minute, as "mm" is the month: at 14:05:09 the name ends in
    // "140509.ylf". The folder is joined without a separator, so it has to bring its own.
    const TDateTime now = qz::QDateTimeToDateTime(QDateTime::currentDateTime());
    return GlobalSettings()->Paths()->CalculatedDataDir() + qz::FormatDateTime(QStringLiteral("yyyymmddhhnnss"), now)
        + QStringLiteral(".ylf");
}

} // namespace qz::dataops

// Only builds and connects the widgets. No file is attached yet, so the list stays empty until the
// caller sets a filer and calls FillChannelList.
TFormOpCutData::TFormOpCutData(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , gbChannels(new QGroupBox(this))
    , treeChannels(new QTreeWidget(this))
    , gbCurve(new QGroupBox(this))
    , tbCurve(new QToolBar(this))
    , Curve(new qzc::CurveWidget(this))
{
    setObjectName(QStringLiteral("FormOpCutData"));
    setWindowTitle(de(N_("Daten zuschneiden")));

    gbChannels->setObjectName(QStringLiteral("gbChannels"));
    gbChannels->setTitle(de(N_("Kanäle")));
    treeChannels->setObjectName(QStringLiteral("treeChannels"));
    treeChannels->setHeaderLabels({ de(N_("Kanalname")), de(N_("Einheit")) });
    treeChannels->setRootIsDecorated(false);
    // Several channels can be selected at once and are then drawn together.
    treeChannels->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The name column takes the spare width and the unit column fits its text; the last section's
    // own stretching must be off, or it would widen the units instead.
    treeChannels->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    treeChannels->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    treeChannels->header()->setStretchLastSection(false);
    auto* channels = new QVBoxLayout(gbChannels);
    channels->addWidget(treeChannels);

    gbCurve->setObjectName(QStringLiteral("gbCurve"));
    gbCurve->setTitle(de(N_("Anzeige")));
    tbCurve->setObjectName(QStringLiteral("tbCurve"));
    tbCurve->setToolButtonStyle(Qt::ToolButtonTextOnly);
    dxCut = tbCurve->addAction(de(N_("Zuschneiden")));
    dxCut->setObjectName(QStringLiteral("dxCut"));
    dxReload = tbCurve->addAction(de(N_("Daten neu laden")));
    dxReload->setObjectName(QStringLiteral("dxReload"));
    dxSetStartTime = tbCurve->addAction(de(N_("Startzeitpunkt festlegen")));
    dxSetStartTime->setObjectName(QStringLiteral("dxSetStartTime"));
    dxSetStartTime->setEnabled(false);
    Curve->setObjectName(QStringLiteral("Curve"));
    Curve->setMinimumSize(420, 260);
    auto* curve = new QVBoxLayout(gbCurve);
    curve->addWidget(tbCurve);
    curve->addWidget(Curve, 1);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(gbChannels);
    split->addWidget(gbCurve);
    // The factors repeat the 240 to 720 ratio of the start sizes, so both parts keep one to three
    // when the dialog grows.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setSizes({ 240, 720 });
    split->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    // btnOk and btnCancel have no value until this call fills them, so nothing above may use them.
    qz::dataops::addOkCancelRow(this, layout, N_("Ok"), btnOk, btnCancel);
    // The buttons do the dialog's own work instead of closing it at once.
    disconnect(btnOk, nullptr, this, nullptr);
    disconnect(btnCancel, nullptr, this, nullptr);
    resize(960, 560);

    // Captured by value below, because the handlers run long after this constructor has returned.
    const QString context = QStringLiteral("TFormOpCutData");
    // Clearing the list can change the selection as well; the flag keeps a half-built list from
    // being drawn.
    connect(treeChannels, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!FFilling)
            ShowSelectedChannels();
    });
    connect(dxCut, &QAction::triggered, this, [this, context] { qz::guarded(context, [this] { CutClick(); }); });
    connect(dxReload, &QAction::triggered, this, [this, context] { qz::guarded(context, [this] { ReloadClick(); }); });
    connect(btnOk, &QPushButton::clicked, this, [this, context] { qz::guarded(context, [this] { OkClick(); }); });
    connect(
        btnCancel, &QPushButton::clicked, this, [this, context] { qz::guarded(context, [this] { CancelClick(); }); });
}

TFormOpCutData::~TFormOpCutData()
{
    // The curve's channels first: nothing drawn may outlive the file.
    Curve->Clear();
}

void TFormOpCutData::SetFiler(TqzDataFiler* Value)
{
    // Ends the dialog's ownership of an earlier file. Value must not be that same file, since it
    // is freed here before it is stored.
    FOwnedFiler.reset();
    // A QPointer: it turns null when the caller deletes the filer, which is why the methods below
    // test it each time.
    FFiler = Value;
}

void TFormOpCutData::TakeFiler(std::unique_ptr<TqzDataFiler> Value)
{
    // Read before the move, which leaves Value null. The assignment after it frees a previously
    // owned filer once FFiler already points to the new one.
    FFiler = Value.get();
    FOwnedFiler = std::move(Value);
}

void TFormOpCutData::FillChannelList()
{
    FFilling = true;
    treeChannels->clear();
    if (FFiler) {
        for (int i = 0; i < FFiler->Count(); ++i) {
            const TqzChannelBase* c = FFiler->Channels(i);
            auto* row = new QTreeWidgetItem(treeChannels, { c->Name(), c->YUnit() });
            // The index finds the channel again without relying on its name.
            row->setData(0, Qt::UserRole, i);
        }
    }
    FFilling = false;
}

void TFormOpCutData::ShowSelectedChannels()
{
    FAPLChannels.RemoveAll();
    if (FFiler) {
        for (int row = 0; row < treeChannels->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = treeChannels->topLevelItem(row);
            const int index = item->data(0, Qt::UserRole).toInt();
            // The range test covers a list that is older than the filer, for example after
            // SetFiler without a new FillChannelList.
            if (!item->isSelected() || index < 0 || index >= FFiler->Count())
                continue;
            // A channel that yields no curve channel is left out; the others are still drawn.
            if (qzc::ChannelPtr k = viewChannel(*FFiler->Channels(index)))
                FAPLChannels.AppendChannel(std::move(k));
        }
    }
    RedrawCutCurve();
}

void TFormOpCutData::RedrawCutCurve()
{
    try {
        // The cursors go off before the channels change, and the double cursor returns as the last
        // step. If a step in between throws, the error is only logged and the cursor may stay off;
        // CutClick then does nothing.
        Curve->SetCursorSingle(0);
        Curve->SetCursorDouble(0);
        Curve->Clear();
        Curve->AddChannelArray(FAPLChannels);
        SetCurveInterpolateGaps(*Curve, false);
        FixCurveXAxis(*Curve);
        Curve->SetCursorDouble(1);
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
    }
}

void TFormOpCutData::CutClick()
{
    if (Curve->CursorDouble() != 1 || !FFiler)
        return;
    const TDateTime left = CurveTimeToDateTime(Curve->CursorTimeLeft());
    const TDateTime right = CurveTimeToDateTime(Curve->CursorTimeRight());
    // Applies to unselected channels too. The samples outside are gone from the filer, so a second
    // cut can only narrow the span further until the data is loaded again.
    qz::CutChannelsToTimes(*FFiler, left, right);
    ShowSelectedChannels();
}

void TFormOpCutData::ReloadClick()
{
    // Without ownership, a loader or a file name, the filer is refilled in place, so a caller's
    // pointer to it stays valid.
    if (FOwnedFiler && Loader && !FInputFileName.isEmpty()) {
        // A packed file's reader names an unpacked copy that is gone: load the input again.
        std::unique_ptr<TqzDataFiler> fresh = Loader(FInputFileName);
        // The failed load has touched nothing: the present filer and its cuts stay in use.
        if (!fresh) {
            qz::prompts().error(this, qz::dataops::NotLoadedText());
            return;
        }
        TakeFiler(std::move(fresh));
    } else if (FFiler) {
        FFiler->Clear();
        FFiler->Load();
    }
    FillChannelList();
}

void TFormOpCutData::OkClick()
{
    if (!FSaveOnOk) {
        accept();
        return;
    }
    if (!FFiler)
        return;
    const QString name = qz::prompts().saveFileNameWithSuffix(this, qz::_("Datei speichern"),
        qz::dataops::ProposedCutFileName(), qz::_("ylf-Dateien (*.ylf)"), QStringLiteral("ylf"));
    if (name.isEmpty())
        return; // the dialog stays open
    try {
        // A large file takes a while: in the wait window.
        RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& OnSetProgress, bool&, bool&) {
            OnSetProgress(this, windowTitle(), qz::_("Speichere ") + QStringLiteral("\"") + name + QStringLiteral("\""),
                -1, false);
            qz::dataops::SaveChannelsAsYlf4(*FFiler, name);
        });
    } catch (const qz::Exception& e) {
        qz::prompts().error(this, e.message());
        return;
    }
    // Set only after the save went through. After an error the dialog stays open with the old
    // value, and the user can try another name.
    FOutputFilename = name;
    accept();
}

void TFormOpCutData::CancelClick()
{
    // Without the save step the name is not this dialog's result, so it is left alone.
    if (FSaveOnOk)
        FOutputFilename.clear();
    reject();
}
