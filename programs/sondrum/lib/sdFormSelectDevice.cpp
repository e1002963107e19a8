/*
 * Lets the user pick a device from a table filled by a search, by the devices already known, or by
 * hand. The rows hold plain text and no device pointers: setRow writes a device into a row, and
 * OkClick builds a new device from the selected row's texts. The two must therefore agree on how
 * each column is formatted. The new device travels in its own list through FResult, and
 * SelectDevice collects it with TakeResult after the dialog is accepted. FDevices is the list
 * searched and cleared on the way.
 */
#include "programs/sondrum/lib/sdFormSelectDevice.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "programs/sondrum/lib/sdTexts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"

#include <QCoreApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using qz::N_;
using sondrum::de;

namespace {
constexpr const char* kContext = "TFormSelectDevice";

// Indexed by column number for the headers and the manual form, so the entries must follow the
// order of the column constants, one for each column. The texts are only marked here and
// translated where they are used.
const char* const kColumns[] = { N_("Seriennummer"), N_("Name"), N_("IP Adresse"), N_("Gerätetyp"), N_("Modell"),
    N_("Version"), N_("Hersteller"), N_("Firmware"), N_("Produktionsdatum"), N_("SCPIPort"), N_("Kommentar") };
} // namespace

TFormSelectDevice::TFormSelectDevice(TNuvoDevices* devices, QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , tmSearch(new QTimer(this))
    , lbCaption(new QLabel(this))
    , pbSearch(new QProgressBar(this))
    , btnRefresh(new QPushButton(de(N_("Aktualisieren")), this))
    , btnClear(new QPushButton(de(N_("Liste leeren")), this))
    , btnManual(new QPushButton(de(N_("Manuell hinzufügen")), this))
    , btnOk(new QPushButton(de(N_("Ok")), this))
    , btnCancel(new QPushButton(de(N_("Abbrechen")), this))
    , FDevices(devices ? devices : NuvoDevices())
    , lvDevices(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("FormSelectDevice"));
    setWindowTitle(de(N_("Geräteauswahl")));
    resize(900, 420);
    lvDevices->setObjectName(QStringLiteral("lvDevices"));
    lvDevices->setRootIsDecorated(false);
    lvDevices->setColumnCount(colCount);
    QStringList headers;
    for (const char* c : kColumns)
        headers << de(c);
    lvDevices->setHeaderLabels(headers);
    pbSearch->setRange(0, 0); // marquee
    pbSearch->setVisible(false);
    // Stays hidden until Ctrl+Shift+M is pressed.
    btnManual->setVisible(false);
    // One search per start. The constructor does not start the timer; SelectDevice does when a
    // search is wanted at once.
    tmSearch->setSingleShot(true);
    tmSearch->setInterval(500);

    auto* top = new QHBoxLayout;
    top->addWidget(lbCaption, 1);
    top->addWidget(pbSearch);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnClear);
    buttons->addWidget(btnManual);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lvDevices, 1);
    layout->addLayout(buttons);
    btnOk->setDefault(true);

    const QString ctx = QString::fromLatin1(kContext);
    // The context string is captured by value because the slot runs long after the constructor's
    // local has gone.
    connect(tmSearch, &QTimer::timeout, this, [this, ctx] { qz::guarded(ctx, [this] { Search(); }); });
    connect(btnRefresh, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { RefreshClick(); }));
    connect(btnClear, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { ClearClick(); }));
    connect(btnManual, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { ManualAddClick(); }));
    connect(btnOk, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { OkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lvDevices, &QTreeWidget::itemDoubleClicked, this,
        qz::guardedSlot(ctx, [this](QTreeWidgetItem*, int) { OkClick(); }));
    auto* manual = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), this);
    connect(manual, &QShortcut::activated, this, [this] {
        btnManual->setVisible(true);
        btnManual->setFocus();
    });

    lbCaption->setText(qz::_("Angemeldete Travenor Geräte"));
    // Shows what the list holds now, without searching. Later changes to the list do not reach
    // these rows.
    for (int i = 0; i < FDevices->Count(); ++i)
        setRow(new QTreeWidgetItem(lvDevices), FDevices->GetDevices(i));
}

TFormSelectDevice::~TFormSelectDevice() = default;

void TFormSelectDevice::setRow(QTreeWidgetItem* item, const TNuvoDeviceCustom* device)
{
    item->setText(colSerial, device->Serialnumber());
    item->setText(colName, device->DeviceName());
    item->setText(colType, device->DeviceType());
    item->setText(colModel, device->Model());
    item->setText(colVersion, QString::number(device->Version()));
    item->setText(colManufacturer, device->Manufacturer());
    item->setText(colFirmware, device->FirmwareVersion());
    const TDateTime production = device->ProductionDate();
    // A date of 0 means none is known and leaves the cell empty instead of showing the zero date.
    item->setText(colProduction, production != 0 ? qz::DateToStr(production) : QString());
    item->setText(colComment, device->DeviceComment());
    if (const auto* d = qobject_cast<const TNuvoDevice*>(device)) {
        // Several addresses share one cell, one per line; OkClick splits them again. Devices of
        // other types leave the address and port cells as they are.
        item->setText(colIP, d->IPAdresses().isEmpty() ? d->IPAdress() : d->IPAdresses().join(QLatin1Char('\n')));
        item->setText(colPort, QString::number(d->SCPIPort()));
    }
}

QTreeWidgetItem* TFormSelectDevice::findRow(const QString& serial, const QString& ip) const
{
    for (int i = 0; i < lvDevices->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvDevices->topLevelItem(i);
        // Both texts must match exactly. The same serial number with a different set of addresses
        // counts as another row.
        if (item->text(colSerial) == serial && item->text(colIP) == ip)
            return item;
    }
    return nullptr;
}

int TFormSelectDevice::Search()
{
    lbCaption->setText(qz::_("Suche nach Travenor Geräten..."));
    lvDevices->clear();
    pbSearch->setVisible(true);
    // Lets the caption and the progress bar be painted before the search begins. User input is
    // held back so that a click cannot start a second search or close the dialog at this point.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    int count = 0;
    try {
        std::unique_ptr<TNuvoDevices> found = FDevices->FindDevices();
        // Counts the devices reported, not the rows: three finds of which two share serial number
        // and address give 3 here but two rows.
        count = found->Count();
        for (int i = 0; i < found->Count(); ++i) {
            const TNuvoDeviceCustom* d = found->GetDevices(i);
            // A temporary row outside the table, used to get the serial and address texts in the
            // form findRow compares. A match is overwritten in place; otherwise a new row is
            // added.
            QTreeWidgetItem row;
            setRow(&row, d);
            QTreeWidgetItem* item = findRow(row.text(colSerial), row.text(colIP));
            setRow(item ? item : new QTreeWidgetItem(lvDevices), d);
        }
    } catch (...) {
        // The busy display has to be taken back before the exception goes on to the caller, or the
        // dialog would still appear to be searching.
        pbSearch->setVisible(false);
        lbCaption->setText(qz::_("Gefundene Travenor Geräte"));
        throw;
    }
    pbSearch->setVisible(false);
    lbCaption->setText(qz::_("Gefundene Travenor Geräte"));
    // Selects the first row so that pressing Ok straight away has a device to take.
    if (lvDevices->topLevelItemCount() > 0 && !lvDevices->currentItem())
        lvDevices->setCurrentItem(lvDevices->topLevelItem(0));
    return count;
}

void TFormSelectDevice::RefreshClick()
{
    // If the search throws, the message with the count is not shown.
    const int n = Search();
    qz::prompts().information(this, qz::Format(qz::_("Insgesamt %d Geräte gefunden."), n));
}

void TFormSelectDevice::ClearClick()
{
    FDevices->ClearDevices();
    lvDevices->clear();
}

void TFormSelectDevice::OkClick()
{
    // Clearing comes before Assign, so the devices held so far are not there to be carried into
    // the new list. It happens even when no row is selected; the rows survive because they are
    // only text.
    FDevices->ClearDevices();
    // Drops a result left from an earlier Ok, so that without a usable row the dialog yields null.
    FResult.reset();
    if (QTreeWidgetItem* row = lvDevices->currentItem()) {
        auto list = std::make_unique<TNuvoDevices>();
        list->Assign(FDevices);
        TNuvoDeviceCustom* device
            = list->CreateDevice(row->text(colType), row->text(colModel), row->text(colVersion).toInt());
        // When no device can be created for the type, model and version, FResult stays null. The
        // dialog is still accepted, and the caller sees the same null as after a cancel.
        if (device) {
            device->SetManufacturer(row->text(colManufacturer));
            device->SetDeviceName(row->text(colName));
            device->SetSerialnumber(row->text(colSerial));
            device->SetFirmwareVersion(row->text(colFirmware));
            TDateTime production = 0;
            if (qz::TryStrToDateTime(row->text(colProduction), production))
                device->SetProductionDate(production);
            device->SetDeviceComment(row->text(colComment));
            if (auto* d = qobject_cast<TNuvoDevice*>(device)) {
                // Splits at line breaks, as setRow writes them, and at semicolons, which can be
                // typed by hand. "A; B" gives "A" and "B" after trimming, and the first becomes
                // the main address. Empty parts are dropped.
                QStringList ips
                    = row->text(colIP).split(QRegularExpression(QStringLiteral("[\\r\\n;]+")), Qt::SkipEmptyParts);
                for (QString& ip : ips)
                    ip = ip.trimmed();
                d->SetIPAdresses(ips);
                if (!ips.isEmpty())
                    d->SetIPAdress(ips.first());
                // Text that is not a number gives port 0, as toInt reports no error here.
                d->SetSCPIPort(row->text(colPort).toInt());
            }
            device->SetActive(true);
            FResult = std::move(list);
        }
    }
    accept();
}

QStringList TFormSelectDevice::ManualPreset()
{
    QStringList v;
    // The list is filled to full length first, because the assignments below write by index.
    for (int c = 0; c < colCount; ++c)
        v << QString();
    v[colIP] = QStringLiteral("127.0.0.0");
    v[colType] = QStringLiteral("nuvodevice");
    v[colModel] = QStringLiteral("nuvokolvane");
    v[colPort] = QStringLiteral("5025");
    v[colManufacturer] = QStringLiteral("Travenor");
    v[colFirmware] = QStringLiteral("1");
    // Today at midnight, written with the same DateToStr as in setRow, so OkClick parses both
    // kinds of row alike.
    v[colProduction] = qz::DateToStr(qz::QDateTimeToDateTime(QDateTime(QDate::currentDate(), QTime(0, 0))));
    v[colSerial] = QStringLiteral("00000000001");
    v[colName] = QStringLiteral("Testdevice");
    v[colVersion] = QStringLiteral("1");
    return v;
}

void TFormSelectDevice::AddManualRow(const QStringList& values)
{
    auto* item = new QTreeWidgetItem(lvDevices);
    // A short list leaves the remaining cells empty and surplus values are ignored. The comment
    // column is skipped whatever the list contains.
    for (int c = 0; c < colCount && c < values.size(); ++c)
        if (c != colComment)
            item->setText(c, values[c]);
    // Becomes the current row, so the next Ok takes it. Unlike Search, no check for an equal row
    // is made, and a later search removes it with the rest.
    lvDevices->setCurrentItem(item);
}

void TFormSelectDevice::ManualAddClick()
{
    QDialog dlg(this);
    dlg.setWindowTitle(qz::_("Gerät manuell anmelden"));
    auto* form = new QFormLayout(&dlg);
    const QStringList preset = ManualPreset();
    QList<QLineEdit*> edits;
    for (int c = 0; c < colCount; ++c) {
        if (c == colComment)
            continue;
        auto* edit = new QLineEdit(preset[c], &dlg);
        edit->setObjectName(QString::fromLatin1(kColumns[c]));
        form->addRow(qz::_(kColumns[c]), edit);
        edits << edit;
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QStringList values;
    // The comment column has no edit field, so e moves on only for the other columns. Using c as
    // the index would shift the values after a skipped column and run past the end of edits.
    int e = 0;
    for (int c = 0; c < colCount; ++c)
        values << (c == colComment ? QString() : edits[e++]->text());
    AddManualRow(values);
}

std::unique_ptr<TNuvoDevices> TFormSelectDevice::TakeResult()
{
    // Ownership passes to the caller; a second call returns null until OkClick has produced
    // another result.
    return std::move(FResult);
}

std::unique_ptr<TNuvoDevices> SelectDevice(bool searchAtOnce, QWidget* parent)
{
    // The null list makes the dialog work on the process-wide NuvoDevices().
    auto dlg = qz::makeForm<TFormSelectDevice>(nullptr, parent);
    dlg->tmSearch->setInterval(500);
    if (searchAtOnce)
        dlg->tmSearch->start();
    if (dlg->exec() != QDialog::Accepted)
        return nullptr;
    // Can be null even though the dialog was accepted, so callers have to test the pointer.
    return dlg->TakeResult();
}
