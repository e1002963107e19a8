/*
 * Shows the devices of the edited list in a table and runs commands on that view. FillTable copies
 * the list into cells and leaves the device pointer in each of them; SelectedDevices later gets
 * the devices back from those cells, and UploadDynamicConfig posts one script to them in turn. The
 * Excel export reads the table's texts, not the list, so it writes what was filled last. The
 * toolbar actions run their methods through qz::guarded, while BeforeShow calls FillTable
 * directly.
 */
#include "qz/qzCloud/gui/vrkFormCloudBase.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/xlsx/qzXlsxWriter.h"
#include "qz/qzCloud/core/qzCloudRESTBase.h"
#include "qz/qzCloud/gui/vrkCloudGuiConsts.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

using namespace qz::cloudgui;

namespace {

// An invalid time gives an empty cell; a valid one is shown in local time in the short format of
// the user's locale.
QString dateText(const QDateTime& dt)
{
    return dt.isValid() ? QLocale().toString(dt.toLocalTime(), QLocale::ShortFormat) : QString();
}

} // namespace

// Members are initialised in the order of their declaration, so FToolBar has to stay declared
// before FRoot, which takes it as parent.
TFormCloudBase::TFormCloudBase(QWidget* AOwner)
    : TBaseDocumentForm(AOwner)
    , FToolBar(new QToolBar(this))
    , FRoot(new QLabel(FToolBar))
    , FTable(new QTableWidget(this))
{
    setObjectName(QStringLiteral("FormCloudBase"));
    setWindowTitle(qz::_("Cloud-Geräte"));
    FToolBar->setObjectName(QStringLiteral("barCloudBase"));
    FRoot->setObjectName(QStringLiteral("lbServer"));
    // The slot captures fn by value, because it runs long after this helper has returned. The
    // object name is what Action-like lookups and scripts can use, the text is translated here.
    const auto action = [this](const char* name, const char* text, QStyle::StandardPixmap icon, auto fn) {
        auto* a = FToolBar->addAction(QApplication::style()->standardIcon(icon), qz::_(text));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, fn] { qz::guarded(objectName(), [this, fn] { (this->*fn)(); }); });
        return a;
    };
    action("actRefresh", qz::N_("Aktualisieren"), QStyle::SP_BrowserReload, &TFormCloudBase::FillTable);
    action("actExportExcel", qz::N_("Ansicht als Excel-Datei exportieren"), QStyle::SP_DialogSaveButton,
        &TFormCloudBase::ExportToExcel);
    action("actDynamicConfig", qz::N_("Dynamische halvet Konfig (halvet_dynamic.json) auf Geräte laden"),
        QStyle::SP_ArrowUp, &TFormCloudBase::UploadDynamicConfig);
    FToolBar->addSeparator();
    FToolBar->addWidget(FRoot);

    FTable->setObjectName(QStringLiteral("gridDevices"));
    FTable->setColumnCount(6);
    FTable->setHorizontalHeaderLabels({ qz::_("Gerätename"), qz::_("Letzter Kontakt"), qz::_("Erster Kontakt"),
        qz::_("Seriennummer"), qz::_("Gerätetyp"), qz::_("Gerätemodell") });
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->verticalHeader()->setVisible(false);
    FTable->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FToolBar);
    layout->addWidget(FTable, 1);
}

TFormCloudBase::~TFormCloudBase() = default;

// Null when no edit object is set or when it is of another type; FillTable then leaves the table
// empty.
TCloudDevicesBase* TFormCloudBase::Devices() const
{
    return qobject_cast<TCloudDevicesBase*>(EditObject());
}

void TFormCloudBase::BeforeShow()
{
    TBaseDocumentForm::BeforeShow();
    FillTable();
}

void TFormCloudBase::FillTable()
{
    TCloudDevicesBase* list = Devices();
    FRoot->setText(list ? list->GetBaseURL() : QString());
    FTable->clearContents();
    // Dropping the rows before the null check keeps devices of a former list from staying on
    // screen.
    FTable->setRowCount(0);
    if (!list)
        return;
    // One time is taken for the whole fill, so that all rows are judged against the same moment.
    const QDateTime now = Clock ? Clock() : QDateTime::currentDateTimeUtc();
    FTable->setRowCount(list->Count());
    QStyle* style = QApplication::style();
    for (int row = 0; row < list->Count(); ++row) {
        TCloudDevice* d = list->Items(row);
        const QStringList texts { d->Name, dateText(d->LastContact), dateText(d->TimeAdded), d->Serialnumber, d->Family,
            d->Type_ };
        for (int col = 0; col < texts.size(); ++col) {
            auto* cell = new QTableWidgetItem(texts.at(col));
            // The cell holds a plain pointer that does not keep the device alive, so the table has
            // to be filled again once the list has replaced its devices. It is stored as QObject*
            // because SelectedDevices reads exactly that type back before casting.
            cell->setData(Qt::UserRole, QVariant::fromValue<QObject*>(d));
            FTable->setItem(row, col, cell);
        }
        // The icon by the whole minutes since the last contact (as the device's IsOnline counts).
        const qint64 minutes = d->LastContact.isValid() ? d->LastContact.secsTo(now) / 60 : -1;
        // Whole minutes are cut, not rounded: 959 seconds give 15 and still the first icon, 960
        // give 16 and the warning. The warning lasts to 10080 minutes, seven days. No contact at
        // all counts as -1 and gets the last icon, as does a contact a minute or more in the
        // future.
        const QStyle::StandardPixmap icon = minutes >= 0 && minutes <= 15 ? QStyle::SP_DialogApplyButton
            : minutes >= 0 && minutes <= 10080                            ? QStyle::SP_MessageBoxWarning
                                                                          : QStyle::SP_DialogCancelButton;
        FTable->item(row, 0)->setIcon(style->standardIcon(icon));
    }
    FTable->resizeColumnsToContents();
}

QList<TCloudDevice*> TFormCloudBase::SelectedDevices() const
{
    QList<TCloudDevice*> out;
    std::set<int> seen;
    for (const QModelIndex& index : FTable->selectionModel()->selectedRows()) {
        // A row is taken once, even if the selection model reports it again.
        if (!seen.insert(index.row()).second)
            continue;
        const QTableWidgetItem* cell = FTable->item(index.row(), 0);
        if (auto* d = cell ? qobject_cast<TCloudDevice*>(cell->data(Qt::UserRole).value<QObject*>()) : nullptr)
            out << d;
    }
    return out;
}

void TFormCloudBase::ExportToExcel()
{
    // The local time leads the name, so a proposal looks like
    // 20240131_090500_cloud_devicelist.xlsx and exports sort by age.
    const QString proposed = qz::Format(QStringLiteral("%s_cloud_devicelist.xlsx"),
        { QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) });
    const QString file = qz::prompts().saveFileNameWithSuffix(
        this, qz::_("Ansicht als Excel-Datei exportieren"), proposed, qz::_("Excel (*.xlsx)"), QStringLiteral("xlsx"));
    if (!file.isEmpty())
        WriteWorkbook(file);
}

// Writes the table's header and cell texts without asking anything; icons are not exported.
// Whatever the workbook throws as a std::exception reaches the caller as qz::EFileError.
void TFormCloudBase::WriteWorkbook(const QString& fileName) const
{
    try {
        qzxlsx::Workbook book(fileName);
        const int sheet = book.AddSheet(QStringLiteral("Devices"));
        for (int col = 0; col < FTable->columnCount(); ++col) {
            book.WriteString(sheet, 0, std::uint16_t(col), FTable->horizontalHeaderItem(col)->text(), true);
            book.SetColumnWidth(sheet, std::uint16_t(col), 22);
        }
        // Sheet row 0 holds the captions, so table row 0 goes to sheet row 1.
        for (int row = 0; row < FTable->rowCount(); ++row)
            for (int col = 0; col < FTable->columnCount(); ++col)
                if (const QTableWidgetItem* cell = FTable->item(row, col))
                    book.WriteString(sheet, std::uint32_t(row + 1), std::uint16_t(col), cell->text());
        // Closed inside the try block, so that an error while finishing the file is converted too.
        book.Close();
    } catch (const std::exception& e) {
        throw qz::EFileError(QString::fromUtf8(e.what()));
    }
}

// All checks come before the first request: no selection or no chosen file ends quietly for the
// devices, an invalid configuration throws. After that each device is handled by itself, and a
// failed post does not stop the rest.
void TFormCloudBase::UploadDynamicConfig()
{
    const QList<TCloudDevice*> devices = SelectedDevices();
    if (devices.isEmpty()) {
        qz::prompts().warning(this, qz::_("Es sind keine Geräte selektiert!"));
        return;
    }
    const QString path = qz::prompts().openFileName(this, qz::_("Halvet Konfiguration auswählen"),
        QStringLiteral("halvet_dynamic.json"), qz::_("JSON files (*.json)"));
    if (path.isEmpty())
        return;
    if (!THalvetUtils::IsValidHalvetConfig(path))
        throw qz::Exception(qz::Format(qz::_("Datei \"%s\" ist keine gültige Halvet Konfiguration!"), { path }));
    const QString script
        = QDir(qz::GetProcessTempDir(QStringLiteral("bash"))).filePath(QStringLiteral("halvetDynConfig.sh"));
    // Clears a script left by an earlier upload; the result is ignored, since having no such file
    // is the usual case. The script is written once and the same file is posted to every device.
    QFile::remove(script);
    qz::writeFileAtomic(script, THalvetUtils::CreateHalvetDynamicConfigBashScript(path, true).toUtf8());
    // The devices are held by guarded pointers: a request lets events run.
    QList<QPointer<TCloudDevice>> guarded;
    for (TCloudDevice* d : devices)
        guarded << d;
    for (const QPointer<TCloudDevice>& d : guarded) {
        // The device was deleted while an earlier one was being served.
        if (!d)
            continue;
        QString result;
        // Only an accepted post with an empty reply is a success. A failed post has been logged as
        // an error where it failed; a reply of the server is one.
        if (!d->CreateServerMessage(script, csmBash, result, kJobTimeToLive))
            continue;
        if (result.isEmpty())
            GlobalLogger()->Write(
                qz::Format(qz::_("Neue Konfig für Gerät \"%s\" hochgeladen!"), { d->Name }), lml_info);
        else
            GlobalLogger()->Write(result, lml_error);
    }
}
