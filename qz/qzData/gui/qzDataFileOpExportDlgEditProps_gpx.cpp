/*
 * Asks for a track's name and description and for the channels that carry its coordinates.
 * SetYlfFiler fills the lists from a loaded file, accept turns the list positions into channel
 * pointers, and the caller reads those after "Ok". The file and the channels stay with their owner
 * and are held through QPointer, so they turn null if they are destroyed. The text fields are not
 * touched by a change of file.
 */
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_gpx.h"

#include "qz/qzData/gui/qzDataOpsForms.h"
#include "qz/qzData/qzDataFiler.h"

#include "base/qzTranslate.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
using qz::N_;
using qz::dataops::de;
} // namespace

TFormGPXExport::TFormGPXExport(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , tbTrackName(new QLineEdit(this))
    , tbTrackDesc(new QLineEdit(this))
    , cbSignalLongitude(new QComboBox(this))
    , cbSignalLatitude(new QComboBox(this))
    , cbSignalHeight(new QComboBox(this))
    , lbNote(new QLabel(this))
{
    setObjectName(QStringLiteral("FormGPXExport"));
    setWindowTitle(de(N_("GPX-Export")));
    tbTrackName->setObjectName(QStringLiteral("tbTrackName"));
    tbTrackDesc->setObjectName(QStringLiteral("tbTrackDesc"));
    cbSignalLongitude->setObjectName(QStringLiteral("cbSignalLongitude"));
    cbSignalLatitude->setObjectName(QStringLiteral("cbSignalLatitude"));
    cbSignalHeight->setObjectName(QStringLiteral("cbSignalHeight"));
    // The lists are still empty here, so their width cannot come from the entries.
    for (QComboBox* c : { cbSignalLongitude, cbSignalLatitude, cbSignalHeight })
        c->setMinimumWidth(260);
    lbNote->setObjectName(QStringLiteral("lbNote"));
    lbNote->setText(
        de(N_("Die Longitude und Latitude Signal müssen angegeben werden, die anderen Signale sind optional!")));
    lbNote->setWordWrap(true);

    auto* fields = new QFormLayout;
    fields->addRow(de(N_("Track-Name:")), tbTrackName);
    fields->addRow(de(N_("Beschreibung:")), tbTrackDesc);
    fields->addRow(de(N_("Longitude-Signal:")), cbSignalLongitude);
    fields->addRow(de(N_("Latitude-Signal:")), cbSignalLatitude);
    fields->addRow(de(N_("Höhen-Signal:")), cbSignalHeight);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(lbNote);
    qz::dataops::addOkCancelRow(this, layout, N_("Ok"), btnOk, btnCancel);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog frame
}

TFormGPXExport::~TFormGPXExport() = default;

void TFormGPXExport::SetYlfFiler(TqzDataFiler* Value)
{
    // Null is stored too: the old entries stay visible, but Chosen then finds no channel for them.
    // The channels picked by an earlier "Ok" are kept until the next one.
    FYlfFiler = Value;
    if (!Value)
        return;
    struct Pick {
        QComboBox* list;
        QStringList parts; // any of them
    };
    // The version-4 reader names the height "gps_altitude", older recordings "gps_height".
    const Pick picks[] = { { cbSignalLongitude, { QStringLiteral("longitude") } },
        { cbSignalLatitude, { QStringLiteral("latitude") } },
        { cbSignalHeight, { QStringLiteral("gps_height"), QStringLiteral("gps_altitude") } } };
    for (const Pick& p : picks) {
        p.list->clear();
        int chosen = -1;
        for (int i = 0; i < Value->Count(); ++i) {
            const QString name = Value->Channels(i)->Name();
            p.list->addItem(name, i);
            // No stop at the first hit: with "gps_height" at 3 and "gps_altitude" at 5, the height
            // list ends on 5.
            for (const QString& part : p.parts)
                if (name.contains(part, Qt::CaseSensitive))
                    chosen = i;
        }
        // Needed for -1 as well, because a QComboBox selects its first entry by itself when it is
        // filled from empty.
        p.list->setCurrentIndex(chosen);
    }
}

TqzChannelTuple* TFormGPXExport::Chosen(const QComboBox* list) const
{
    const int i = list->currentIndex();
    if (!FYlfFiler || i < 0 || i >= FYlfFiler->Count())
        return nullptr;
    // The cast gives null for a channel that is not a tuple channel, the same answer as for no
    // choice.
    return qobject_cast<TqzChannelTuple*>(FYlfFiler->Channels(list->itemData(i).toInt()));
}

// Closes whatever is chosen, so the caller has to test each channel for null. Cancelling leaves
// the channels of the previous "Ok" in place.
void TFormGPXExport::accept()
{
    FSignalLatitude = Chosen(cbSignalLatitude);
    FSignalLongitude = Chosen(cbSignalLongitude);
    FSignalHeight = Chosen(cbSignalHeight);
    QDialog::accept();
}
