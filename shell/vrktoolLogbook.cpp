/*
 * Shows logger messages in a table and lets the user scroll, copy, filter and export them. The
 * listener hands each message to AddMessage, which adjusts the time, appends a row to the bounded
 * model and then scrolls or raises the window. Between BeginUpdate and EndUpdate AddMessage does
 * not scroll, and EndUpdate does not make up for it, so ScrollToEnd has to be called after a
 * batch. SetLevelIndex keeps the level box, the listener and the global setting in step.
 */
#include "shell/vrktoolLogbook.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"
#include "shell/vrkLogbookExport.h"
#include "shell/vrkLogbookModel.h"
#include "shell/vrkShellConsts.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTimeZone>
#include <QToolBar>
#include <QVBoxLayout>

using namespace qz::shell;

namespace {

// UTC time stamp -> local wall-clock time, as a date-time value.
TDateTime toLocal(TDateTime utc)
{
    // At UTC+2 a stamp of 12:00 becomes 14:00. The value is rebuilt from its date and time parts,
    // so that the wall-clock reading is what gets converted.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(qz::DateTimeToUnixMs(utc), Qt::UTC).toLocalTime();
    return qz::QDateTimeToDateTime(QDateTime(t.date(), t.time()));
}

} // namespace

TvrkFormLogbook::TvrkFormLogbook(QWidget* AOwner)
    : TvrkToolWindow(AOwner)
    , FModel(new TvrkLogbookModel(kLogbookMaxRows, this))
{
    SetToolWinGUID(QString::fromLatin1(kGuidLogbook));
    SetDefaultVisible(false);
    SetDefaultDockPosition(fdt_bottom);

    tbLog = new QToolBar(this);
    tbLog->setObjectName(QStringLiteral("Logbook"));
    tbLog->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The group makes the two buttons exclusive. They have no slots: ScrollToEnd just reads
    // whether Start is down, and messages keep arriving under Pause.
    auto* group = new QActionGroup(this);
    actStart = tbLog->addAction(qz::N_("Start"));
    actPause = tbLog->addAction(qz::N_("Pause"));
    for (QAction* a : { actStart, actPause }) {
        a->setCheckable(true);
        group->addAction(a);
    }
    actStart->setChecked(true);
    actFirst = tbLog->addAction(qz::N_("Anfang"), this, [this] { DoGoTo(false); });
    actLast = tbLog->addAction(qz::N_("Ende"), this, [this] { DoGoTo(true); });
    tbLog->addSeparator();
    actCopy = tbLog->addAction(qz::N_("Kopieren"), this, [this] { qz::guarded(objectName(), [this] { DoCopy(); }); });
    actSave = tbLog->addAction(
        qz::N_("Logbuch speichern"), this, [this] { qz::guarded(objectName(), [this] { DoSave(); }); });
    tbLog->addSeparator();
    actClear = tbLog->addAction(qz::N_("Leeren"), this, [this] { FModel->Clear(); });
    tbLog->addWidget(new QLabel(qz::N_("Logbuch Ebene"), tbLog));
    cbLevel = new QComboBox(tbLog);
    cbLevel->setObjectName(QStringLiteral("cbLevel"));
    // The order must match the numeric values of TqzLogMessageLevel, because the box's index is
    // used directly as the level.
    for (const char* item : { qz::N_("Fataler Fehler"), qz::N_("Fehler"), qz::N_("Alarm"), qz::N_("Warnungen"),
             qz::N_("Service"), qz::N_("Benutzereingabe"), qz::N_("Informationen"), qz::N_("Fehlersuche"),
             qz::N_("Fehlersuche geringe Priorität"), qz::N_("Fehlersuche geringste Priorität") })
        cbLevel->addItem(qz::_(item));
    tbLog->addWidget(cbLevel);

    tlLog = new QTableView(this);
    tlLog->setObjectName(QStringLiteral("tlLog"));
    tlLog->setModel(FModel);
    tlLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    tlLog->setShowGrid(false);
    tlLog->setWordWrap(false);
    tlLog->verticalHeader()->hide();
    tlLog->verticalHeader()->setDefaultSectionSize(tlLog->fontMetrics().height() + 4);
    tlLog->horizontalHeader()->setStretchLastSection(true);
    tlLog->setColumnWidth(TvrkLogbookModel::colID, 63);
    tlLog->setColumnWidth(TvrkLogbookModel::colType, 36);
    tlLog->setColumnWidth(TvrkLogbookModel::colDate, 150);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbLog);
    layout->addWidget(tlLog);
    resize(777, 182);

    FListener = new TqzLoggerListener(this);
    FListener->SetMessageLevel(GlobalSettings()->Settings()->GlobalLogLevel());
    // Set before the connect, so that the start value is not handled as a choice by the user.
    cbLevel->setCurrentIndex(int(FListener->MessageLevel()));
    connect(cbLevel, &QComboBox::currentIndexChanged, this, [this](int i) { SetLevelIndex(i); });
    // Assigned once the model and the table exist, since AddMessage uses both. The third argument
    // is not used.
    FListener->OnAddLogMessageLevelSenderEx = [this](const QString& s, TqzLogMessageLevel level, const QString&,
                                                  TDateTime stamp) { AddMessage(s, level, stamp); };
}

TvrkFormLogbook::~TvrkFormLogbook()
{
    // Set before the listener is switched off, so a message delivered during that step no longer
    // reaches the model.
    FDestroying = true;
    FListener->SetActive(false);
}

void TvrkFormLogbook::BeginUpdate()
{
    FModel->BeginUpdate();
}

void TvrkFormLogbook::EndUpdate()
{
    FModel->EndUpdate();
}

void TvrkFormLogbook::ScrollToEnd()
{
    if (actStart->isChecked() && FModel->rowCount() > 0)
        tlLog->scrollToBottom();
}

void TvrkFormLogbook::AddMessage(const QString& s, TqzLogMessageLevel Level, TDateTime TimeStamp)
{
    // The dialog below gets no parent, because this window is being destroyed.
    if (FDestroying) {
        // Going away: errors are not lost silently.
        if (Level == lml_error)
            qz::prompts().error(nullptr, s);
        return;
    }
    // Stamps are converted only if the logger records UTC; otherwise they are shown unchanged.
    const TDateTime shown = GlobalLogger()->UtcTime() ? toLocal(TimeStamp) : TimeStamp;
    FModel->Append(int(Level), shown, s);
    // During a batch the scrolling is left to the caller, which saves one scroll per message.
    if (!FModel->Updating())
        ScrollToEnd();
    // The window list can be null, and then the error is just a row.
    if (Level == lml_error && WindowList())
        WindowList()->Show(this);
}

void TvrkFormLogbook::SetLevelIndex(int index)
{
    // Besides bad indexes, such as the -1 of a box without a selection, this stops the loop
    // through the box: setCurrentIndex below emits currentIndexChanged, which calls this method
    // again.
    if (index < 0 || index > int(lml_debuglowest) || index == int(FListener->MessageLevel()))
        return;
    // Must come before the box is changed, as the nested call returns only because the listener
    // already has the new level.
    FListener->SetMessageLevel(index);
    GlobalSettings()->Settings()->SetGlobalLogLevel(TqzLogMessageLevel(index));
    if (cbLevel->currentIndex() != index)
        cbLevel->setCurrentIndex(index);
}

void TvrkFormLogbook::DoGoTo(bool last)
{
    if (FModel->rowCount() == 0)
        return;
    // Switches to Pause even for the last row, so that the next message does not scroll the chosen
    // row away. Scrolling resumes when Start is pressed.
    actPause->setChecked(true);
    // Rows count from 0: with 120 rows the last one is 119.
    const QModelIndex i = FModel->index(last ? FModel->rowCount() - 1 : 0, 0);
    tlLog->setCurrentIndex(i);
    tlLog->scrollTo(i);
}

QString TvrkFormLogbook::AllRowsText() const
{
    QString text;
    for (int i = 0; i < FModel->rowCount(); ++i) {
        const auto& r = FModel->At(i);
        // The number is filled in first, then the three texts in a single pass, so a "%1" or "%3"
        // within a message is kept as it stands.
        text += QStringLiteral("%1\t%2\t%3\t%4\n")
                    .arg(r.Nr)
                    .arg(TvrkLogbookModel::LevelName(r.Level), TvrkLogbookModel::TimeText(r.Time), r.Text);
    }
    return text;
}

void TvrkFormLogbook::DoCopy()
{
    QApplication::clipboard()->setText(AllRowsText());
}

bool TvrkFormLogbook::SaveToFile(const QString& fileName)
{
    // The format depends on the file name alone; an unknown extension is reported before anything
    // is written.
    const auto format = logExportFormatFor(fileName);
    if (!format) {
        qz::prompts().error(this, qz::_("Format konnte nicht geschrieben werden!"));
        return false;
    }
    exportLogbook(*FModel, fileName, *format);
    return true;
}

void TvrkFormLogbook::DoSave()
{
    const QString fileName = qz::prompts().saveFileName(this, qz::_("Logbuch speichern"), {}, logExportFilter());
    // An empty name means the dialog was cancelled. The result can be dropped because SaveToFile
    // has already told the user about an unknown format.
    if (!fileName.isEmpty())
        (void)SaveToFile(fileName);
}
