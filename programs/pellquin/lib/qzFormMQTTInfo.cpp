/*
 * Shows playback times as text and a data file's channels as curves. SetTimes writes the three
 * read-only fields, and the getters hand back exactly that formatted text. ShowData rebuilds the
 * channel array from the file and then passes it whole to the curve widget.
 */
#include "programs/pellquin/lib/qzFormMQTTInfo.h"

#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFiler.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Minutes are "nn" because "mm" already stands for the month; a colon, not a point, precedes the
// milliseconds.
const QString kTimeFormat = QStringLiteral("dd.mm.yyyy hh:nn:ss:zzz");
}

TFormMQTTInfo::TFormMQTTInfo(QWidget* parent)
    : TLocalizedForm(parent, Qt::Window)
    , FTimeStamp(new QLineEdit(this))
    , FStart(new QLineEdit(this))
    , FEnd(new QLineEdit(this))
    , FCurve(new qzc::CurveWidget(this))
    , FChannels(std::make_unique<qzc::ChannelArray>())
{
    setObjectName(QStringLiteral("FormMQTTInfo"));
    setWindowTitle(QStringLiteral("FormMQTTInfo"));
    resize(720, 480);
    auto* rows = new QFormLayout;
    for (QLineEdit* e : { FTimeStamp, FStart, FEnd })
        e->setReadOnly(true);
    rows->addRow(QString::fromUtf8(qz::N_("Zeitstempel")), FTimeStamp);
    rows->addRow(QString::fromUtf8(qz::N_("Startzeitpunkt")), FStart);
    rows->addRow(QString::fromUtf8(qz::N_("Endzeitpunkt")), FEnd);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    // Stretch 1 gives the curve the extra height when the window grows; the time rows keep theirs.
    layout->addWidget(FCurve, 1);
}

// Defined here because the unique_ptr member needs the complete ChannelArray type, which the
// header only declares.
TFormMQTTInfo::~TFormMQTTInfo() = default;

void TFormMQTTInfo::SetTimes(TDateTime timeStamp, TDateTime startTime, TDateTime endTime)
{
    FTimeStamp->setText(qz::FormatDateTime(kTimeFormat, timeStamp));
    FStart->setText(qz::FormatDateTime(kTimeFormat, startTime));
    FEnd->setText(qz::FormatDateTime(kTimeFormat, endTime));
}

QString TFormMQTTInfo::TimeStampText() const
{
    return FTimeStamp->text();
}

QString TFormMQTTInfo::StartTimeText() const
{
    return FStart->text();
}

QString TFormMQTTInfo::EndTimeText() const
{
    return FEnd->text();
}

void TFormMQTTInfo::ShowData(const TqzDataFiler* file)
{
    // Without a file the user is told so and the curves already on display stay as they are.
    if (!file) {
        qz::prompts().error(this, qz::_("Keine Daten zum Anzeigen vorhanden!"));
        return;
    }
    // Widget and array are both emptied first, so a second call replaces the curves instead of
    // adding to them.
    FCurve->Clear();
    FChannels->RemoveAll();
    // A channel whose export yields null is skipped, so the array can hold fewer entries than the
    // file has channels.
    for (int i = 0; i < file->Count(); ++i)
        if (std::unique_ptr<qzc::Channel> ch = file->Channels(i)->ExportAPLChannel())
            FChannels->AppendChannel(qzc::ChannelPtr(std::move(ch)));
    FCurve->AddChannelArray(*FChannels);
}
