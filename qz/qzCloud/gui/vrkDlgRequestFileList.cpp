/*
 * Asks for a file tag and a time range, edited in local time and handed out in UTC. The
 * constructor presets all three fields, and the getters read the current state of the controls.
 */
#include "qz/qzCloud/gui/vrkDlgRequestFileList.h"

#include "base/qzTranslate.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

TFormRequestList::TFormRequestList(const QDateTime& nowLocal, QWidget* parent)
    : QDialog(parent)
    , FTag(new QComboBox(this))
    , FStart(new QDateTimeEdit(this))
    , FEnd(new QDateTimeEdit(this))
{
    setObjectName(QStringLiteral("FormRequestList"));
    setWindowTitle(qz::_("Daten neu anfordern"));
    FTag->setObjectName(QStringLiteral("cbTag"));
    FTag->addItems(
        { QStringLiteral("can0"), QStringLiteral("can1"), QStringLiteral("fast"), QStringLiteral("preview") });
    // The box is not editable, so Tag() can only give one of the four entries above.
    FTag->setCurrentText(QStringLiteral("preview"));
    for (QDateTimeEdit* e : { FStart, FEnd }) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        e->setCalendarPopup(true);
        // The pickers must hold local time for toUTC() in the getters to shift the values
        // correctly.
        e->setTimeSpec(Qt::LocalTime);
    }
    FStart->setObjectName(QStringLiteral("dtStart"));
    FEnd->setObjectName(QStringLiteral("dtEnd"));
    // Goes back 86400 elapsed seconds, so across a daylight saving change the two clock times
    // differ by 23 or 25 hours.
    FStart->setDateTime(nowLocal.addSecs(-24 * 3600));
    FEnd->setDateTime(nowLocal);
    auto* form = new QFormLayout(this);
    form->addRow(qz::_("Datei-Tag:"), FTag);
    form->addRow(qz::_("Start:"), FStart);
    form->addRow(qz::_("Ende:"), FEnd);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(qz::_("Ok"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(qz::_("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

TFormRequestList::~TFormRequestList() = default;

QString TFormRequestList::Tag() const
{
    return FTag->currentText();
}

// With a local offset of +2 hours, 14:00 in the picker becomes 12:00 UTC.
QDateTime TFormRequestList::StartUtc() const
{
    return FStart->dateTime().toUTC();
}

QDateTime TFormRequestList::EndUtc() const
{
    return FEnd->dateTime().toUTC();
}
