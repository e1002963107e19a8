// The device document's jobs (files posted into the device's mailbox), the requests of recorded
// files and their download into the data archive.

#include "qz/qzCloud/gui/vrkFormCloudDevices.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzCloud/core/qzCloudRESTBase.h"
#include "qz/qzCloud/gui/vrkCloudGuiConsts.h"
#include "qz/qzCloud/gui/vrkDlgRequestFileList.h"
#include "qz/qzCloud/gui/vrkDlgTimeToLifeEdit.h"
#include "qz/qzData/gui/qzDataFileOpInfo.h"
#include "qz/qzData/gui/qzDataFileOpMath.h"
#include "qz/qzData/qzDataFileOperations.h"
#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/vrkDataFileSearchThread.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

using namespace qz::cloudgui;

namespace {

// A file name from the server as a plain name inside one folder: the part after the last
// separator, with every character but ASCII letters, digits, ".", "-" and "_" made "_", and never
// a name that starts with "." (so neither ".." nor a hidden file).
QString safeBaseName(const QString& name)
{
    // Both separators count, whatever system the server's name comes from: "a/b\x y.ylfz" gives "x
    // y.ylfz" here and "x_y.ylfz" after the loop. A name that ends in a separator leaves an empty
    // part.
    QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    for (QChar& c : base) {
        const char16_t u = c.unicode();
        // The ranges are compared by hand because QChar::isLetter would also accept umlauts and
        // other scripts. A character outside the basic plane is two QChars and becomes two
        // underscores.
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
            || u == '-' || u == '_';
        if (!ok)
            c = QLatin1Char('_');
    }
    // The empty name is caught as well, so the result is never empty and a path built from it
    // cannot denote the folder itself. ".." becomes "_..".
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
        base.prepend(QLatin1Char('_'));
    return base;
}

// The unpacked name of an archive file: its extension becomes ".ylf".
QString ylfName(const QString& path)
{
    // completeBaseName() cuts off only the last extension: "log.1.ylfz" gives "log.1.ylf". A path
    // that already ends in ".ylf" maps to itself.
    const QFileInfo fi(path);
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".ylf"));
}

} // namespace

// Downloading, the local check and the folder display all take their path from here, so a change
// to the folder or name scheme moves all three together. Files stored under the old scheme would
// then no longer be looked for.
QString TFormCloudDevices::ArchiveTarget(const TCloudDataItem& item) const
{
    TCloudDevice* d = Device();
    const QString serial = qz::cloud::SafeFileNamePart(d ? d->Serialnumber : QString());
    // An empty tag is handed on as empty and not sent through SafeFileNamePart, so no substitute
    // text can end up as a tag.
    const QString tag = item.Tag.isEmpty() ? QString() : qz::cloud::SafeFileNamePart(item.Tag);
    QString file;
    // A name that cannot be determined must not stop the caller's loop over the selection. An
    // exception is treated like an empty name, and the device's own file name takes its place.
    try {
        file = item.Filename();
    } catch (const std::exception&) {
        file.clear();
    }
    if (file.isEmpty())
        file = item.DeviceFileName;
    // The time goes in as UTC, so the PC's time zone has no influence on the folder: 00:30 local
    // time at UTC+1 is passed as 23:30 of the day before.
    const QString folder
        = GlobalSettings()->Paths()->DeviceDataDir(serial, qz::QDateTimeToDateTime(item.DateTime.toUTC()), tag);
    return QDir(folder).filePath(safeBaseName(file));
}

// Returns the path that the archive lookup reports in "real", not the target it was asked for. An
// empty string means that the entry is not in the archive, which is what IsLocal tests.
QString TFormCloudDevices::LocalFile(const TCloudDataItem& item) const
{
    QString real;
    return TvrkGlobalPaths::FileExistsInArchive(ArchiveTarget(item), real) ? real : QString();
}

// The answer is not remembered in the form, so each call asks the archive again and a file that
// has just been downloaded can be found at once.
bool TFormCloudDevices::IsLocal(const TCloudDataItem& item) const
{
    return !LocalFile(item).isEmpty();
}

namespace {

// The progress of a file transfer in the wait window: what has arrived of `name` (a reference: the
// caller names each file as it starts); "Abbruch" ends the running transfer, which then leaves no
// file behind.
std::function<bool(qint64, qint64)> transferProgress(
    const TOnSetWaitProgressEvent& progress, const bool& canceled, const QString& name)
{
    // All three captures are references, so the returned function may be called only while the
    // caller's variables live. Callers therefore unhook it with a scope guard before they leave.
    return [&progress, &canceled, &name](qint64 done, qint64 total) {
        // A total of zero or less means the size is unknown: the text then shows only the amount
        // received, and the percentage is -1. With 512000 of 2048000 bytes the text says 500 von
        // 2000 kB and the percentage is 25.
        const QString text = total > 0
            ? qz::Format(qz::_("%s: %d von %d kB"), { name, int(done / 1024), int(total / 1024) })
            : qz::Format(qz::_("%s: %d kB"), { name, int(done / 1024) });
        progress(nullptr, qz::_("Download"), text, total > 0 ? int(done * 100 / total) : -1, true);
        return !canceled;
    };
}

} // namespace

// Works through the selected rows in one wait window: each file that is on the server and not yet
// unpacked locally is saved to its archive path, unpacked if it is a ".ylfz", and its row gets the
// local icon. Afterwards the actions and the archive index are brought up to date.
void TFormCloudDevices::DownloadSelected()
{
    TCloudDevice* d = Device();
    if (!d)
        return;
    // The selection is copied before the wait window opens, so a later change of selection does
    // not alter what is loaded. The nodes must stay in the tree until the loop ends.
    const QList<QTreeWidgetItem*> nodes = FDataTree->selectedItems();
    (void)RunWait([&](QObject*, const TOnSetWaitProgressEvent& progress, bool&, bool& canceled) {
        progress(nullptr, qz::_("Download"), QString(), -1, true);
        // Declared outside the loop because the progress function holds a reference to it.
        // Assigning the next file's name below is enough to change the text shown.
        QString current;
        d->Devices->OnTransferProgress = transferProgress(progress, canceled, current);
        // The hook refers to variables of this lambda and must be cleared on every way out,
        // exceptions included. The guard is declared after "current" and so runs before that
        // string is destroyed.
        const auto unhook = qScopeGuard([d] { d->Devices->OnTransferProgress = nullptr; });
        for (QTreeWidgetItem* node : nodes) {
            if (canceled)
                break;
            // The row stores only an index into DataList, not a pointer. An index outside the list
            // is skipped.
            const int i = node->data(0, kItemIndexRole).toInt();
            if (i < 0 || i >= d->DataList.Count())
                continue;
            TCloudDataItem* item = d->DataList.Items(i);
            const QString target = ArchiveTarget(*item);
            // The test looks for the unpacked name: for "x.ylfz" it is "x.ylf" that must be
            // absent. A packed file without its unpacked partner is therefore loaded again.
            if (item->StatusAsEnum() == csfServer && !QFileInfo::exists(ylfName(target))) {
                const QString name = QFileInfo(target).fileName();
                GlobalLogger()->Debug(qz::Format(qz::_("Speichere %s von %s"), { name, item->BaseURL() }));
                current = name;
                progress(nullptr, qz::_("Download"), name, -1, true);
                QDir().mkpath(QFileInfo(target).absolutePath());
                if (item->SaveToFile(target)) {
                    QString unpacked;
                    // The suffix is tested first, so UnzipYlfz runs only for ".ylfz" files. If
                    // unpacking fails, the error is logged and the loop goes on, with the device
                    // still registered below.
                    if (QFileInfo(target).suffix().compare(QLatin1String("ylfz"), Qt::CaseInsensitive) == 0
                        && !TqzDataUtils::UnzipYlfz(target, unpacked, true))
                        GlobalLogger()->Write(
                            qz::Format(qz::_("Datei %s konnte nicht entpackt werden!"), { target }), lml_error);
                    // Uses the same reduced serial number as ArchiveTarget, so the device's name
                    // is registered under the key its folder was built from.
                    GlobalSettings()->Paths()->AddDataDevice(qz::cloud::SafeFileNamePart(d->Serialnumber), d->Name);
                }
            }
            // Outside the download branch on purpose: a row whose file was already in the archive
            // gets the right icon too.
            if (IsLocal(*item))
                SetFileIcon(node, fsLocal);
        }
    });
    // Runs after a cancel as well, since files completed before it stay in the archive and have to
    // show up in the actions and the index.
    UpdateDataActions();
    if (OnArchiveChanged)
        OnArchiveChanged();
    else
        StartYlfFileSearch({});
}

void TFormCloudDevices::RequestSelected()
{
    TCloudDevice* d = Device();
    if (!d)
        return;
    // One request per entry, with the fixed lifetime. An empty selection sends nothing.
    for (TCloudDataItem* item : SelectedItems())
        d->RequestDeviceFile(item->DeviceFileName, kJobTimeToLive, item->Tag);
}

void TFormCloudDevices::RequestSelectedWithLifetime()
{
    TCloudDevice* d = Device();
    const std::vector<TCloudDataItem*> items = SelectedItems();
    if (!d || items.empty())
        return;
    TFormMessageTimeToLife dialog(this);
    if (!(ExecTimeToLife ? ExecTimeToLife(dialog) : dialog.exec() == QDialog::Accepted))
        return;
    // Read once after the dialog was accepted, in seconds; the same lifetime applies to every
    // selected file.
    const int ttl = dialog.TimeToLiveSeconds();
    for (TCloudDataItem* item : items)
        d->RequestDeviceFile(item->DeviceFileName, ttl, QString());
}

void TFormCloudDevices::RequestFileList()
{
    TCloudDevice* d = Device();
    if (!d)
        return;
    TFormRequestList dialog(NowLocal(), this);
    if (!(ExecRequestList ? ExecRequestList(dialog) : dialog.exec() == QDialog::Accepted))
        return;
    // The pickers show local time; the job is written in UTC.
    const QDateTime start = dialog.StartUtc();
    const QDateTime end = dialog.EndUtc();
    // Equal times pass. Only an end before the start is refused, and then no job is posted.
    if (end < start) {
        qz::prompts().warning(this, qz::_("Startdatum darf nicht aktueller sein als das Enddatum!"));
        return;
    }
    QString result;
    // A reply consisting only of white space counts as empty. When the call returns false, nothing
    // is logged here.
    if (d->CreateRequestFileList(start, end, dialog.Tag(), kJobTimeToLive, result) && !result.trimmed().isEmpty())
        GlobalLogger()->Write(result.trimmed(), lml_error);
}

void TFormCloudDevices::ShowDataFolder()
{
    const std::vector<TCloudDataItem*> items = SelectedItems();
    if (items.empty())
        return;
    // Only the first selected entry counts, and it is looked up under its unpacked name. A ".ylfz"
    // that was never unpacked therefore leads to the warning, even if its folder exists.
    const QString target = ylfName(ArchiveTarget(*items.front()));
    const QString folder = QFileInfo(target).absolutePath();
    if (QFileInfo(folder).isDir() && QFileInfo::exists(target))
        (void)qz::desktopServices().openUrl(QUrl::fromLocalFile(folder));
    else
        GlobalLogger()->Warning(qz::_("Verzeichnis oder Datei nicht vorhanden!"));
}

void TFormCloudDevices::DownloadStatusFile()
{
    TCloudDevice* d = Device();
    QTreeWidgetItem* node = StatusTree()->currentItem();
    if (!d || !node)
        return;
    const int i = node->data(0, kItemIndexRole).toInt();
    if (i < 0 || i >= d->StatusList.Count())
        return;
    TCloudStatusItem* item = d->StatusList.Items(i);
    // The proposal is reduced as a whole, because the device's name may hold characters unfit for
    // a file name: the name "Kran 7" and a URL ending in "/a.tgz" give "Logs_Kran_7_a.tgz". The
    // path the user then picks is used as it is.
    const QString proposed = safeBaseName(
        QStringLiteral("Logs_") + d->Name + QLatin1Char('_') + item->DataURL.section(QLatin1Char('/'), -1));
    const QString path = qz::prompts().saveFileName(this, qz::_("Download"), proposed, QString());
    if (path.isEmpty())
        return;
    (void)RunWait([&](QObject*, const TOnSetWaitProgressEvent& progress, bool&, bool& canceled) {
        // The progress function keeps a reference to this string, so it has to be a named variable
        // that outlives the transfer, not a temporary.
        const QString name = QFileInfo(path).fileName();
        progress(nullptr, qz::_("Download"), name, -1, true);
        d->Devices->OnTransferProgress = transferProgress(progress, canceled, name);
        const auto unhook = qScopeGuard([d] { d->Devices->OnTransferProgress = nullptr; });
        (void)item->SaveToFile(path);
    });
}

void TFormCloudDevices::PostFile(const QString& path, TCloudServerMessageType kind)
{
    TCloudDevice* d = Device();
    if (!d)
        return;
    QString result;
    // A failed post is logged where it failed; a reply of the server is logged here.
    if (d->CreateServerMessage(path, kind, result, kJobTimeToLive) && !result.isEmpty())
        GlobalLogger()->Write(result, lml_error);
}

// Common path of the generated jobs: the text is written to a file first, because PostFile and the
// server call behind it take a path, not the contents.
void TFormCloudDevices::PostJob(
    const QString& folder, const QString& file, const QByteArray& text, TCloudServerMessageType kind, bool keepExisting)
{
    const QString path = QDir(qz::GetProcessTempDir(folder)).filePath(file);
    // keepExisting only leaves out this removal; the file is written below in either case.
    if (!keepExisting)
        QFile::remove(path);
    qz::writeFileAtomic(path, text);
    PostFile(path, kind);
}

QByteArray TFormCloudDevices::GetLogsScript()
{
    // The copy under /opt takes precedence over the one under /sdi, and if neither exists the
    // script does nothing. Lines must end in a bare "\n", since bash would take a "\r" as part of
    // the command.
    return QByteArrayLiteral("#!/bin/bash\n"
                             "\n"
                             "sdiFile=/sdi/devicemanager/cirrova_get_logs\n"
                             "optFile=/opt/devicemanager/cirrova_get_logs\n"
                             "\n"
                             "if [[ -f \"$optFile\" ]]; then\n"
                             "   /opt/devicemanager/cirrova_get_logs\n"
                             "else\n"
                             "   if [[ -f \"$sdiFile\" ]]; then\n"
                             "      /sdi/devicemanager/cirrova_get_logs\n"
                             "   fi\n"
                             "fi\n");
}

// Yields two commands, each on its own line ended by CR LF. UTF-8 keeps umlauts in the name and
// the comment intact.
QByteArray TFormCloudDevices::DescriptionScpi(const QString& name, const QString& comment)
{
    // Both texts go escaped inside their quotes, so a quote or a line break in a name cannot end
    // the command and start another one.
    return (QStringLiteral("SYST:NAME ") + TqzSCPI::Quoted(name) + QStringLiteral("\r\n")
        + QStringLiteral("SYST:COMMENT ") + TqzSCPI::Quoted(comment) + QStringLiteral("\r\n"))
        .toUtf8();
}

void TFormCloudDevices::JobScpiConfig()
{
    // Asked before the file dialog, so nobody picks a file that could not be posted.
    if (!Device())
        return;
    const QString path
        = qz::prompts().openFileName(this, qz::_("Konfiguration auswählen"), {}, qz::_("SCPI Dateien (*.scpi)"));
    if (!path.isEmpty())
        PostFile(path, csmSCPIApp);
}

void TFormCloudDevices::JobCanConfig()
{
    TCloudDevice* d = Device();
    if (!d || !d->Devices)
        return;
    if (!qz::prompts().confirm(this,
            qz::_("Sind Sie sicher dass es sich bei dem Gerät um einen nuvoCan-Logger handelt und Sie die "
                  "Konfiguration ändern möchten?")))
        return;
    const QString path = qz::prompts().openFileName(
        this, qz::_("CAN-Konfiguration auswählen"), {}, qz::_("CAN-Konfig Dateien (*.can)"));
    if (path.isEmpty())
        return;
    // The whole path is searched, not just the file name: a folder such as "My Files" is refused
    // too.
    if (path.contains(QLatin1Char(' '))) {
        qz::prompts().error(this,
            qz::_("Der Dateiname enthält ungültige Zeichen wie z.B. Leerzeichen!\r\n\r\nBitte entfernen Sie diese "
                  "Zeichen."));
        return;
    }
    // Goes straight to the device list's CreateServerMessage instead of PostFile, because the
    // message needs its own target, "addconfig/" plus the serial number. The reply is written to
    // the debug log whatever it says.
    QString result;
    (void)d->Devices->CreateServerMessage(
        QStringLiteral("addconfig/") + d->Serialnumber, path, result, kJobTimeToLive, csmFileUpload, d->Serialnumber);
    GlobalLogger()->Debug(result);
}

void TFormCloudDevices::JobGetLogs()
{
    TCloudDevice* d = Device();
    // The device is tested first, so without one the question does not appear.
    if (!d || !qz::prompts().confirm(this, qz::_("Wollen Sie wirklich die Log-Dateien des Gerätes anfordern?")))
        return;
    // The serial number in the name keeps the jobs of different devices in separate files. The
    // content is a bash script, so the kind is csmBash despite the ".scpi" extension.
    PostJob(QStringLiteral("scpi"),
        QStringLiteral("getlogs_device_") + qz::cloud::SafeFileNamePart(d->Serialnumber) + QStringLiteral(".scpi"),
        GetLogsScript(), csmBash);
}

void TFormCloudDevices::JobReboot()
{
    TCloudDevice* d = Device();
    if (!d
        || !qz::prompts().confirm(
            this, qz::_("Wollen Sie wirklich das Gerät über den Server per SCPI-Befehl neustarten?")))
        return;
    PostJob(QStringLiteral("scpi"),
        QStringLiteral("reboot_device_") + qz::cloud::SafeFileNamePart(d->Serialnumber) + QStringLiteral(".scpi"),
        QByteArrayLiteral("SYST:POWER:REBOOT"), csmSCPIDeviceManager);
}

void TFormCloudDevices::JobRestartApp()
{
    TCloudDevice* d = Device();
    if (!d
        || !qz::prompts().confirm(
            this, qz::_("Wollen Sie wirklich die laufende App über den Server per SCPI-Befehl neustarten?")))
        return;
    // Same route as the reboot job, but with a file name of its own, so the two jobs never
    // overwrite each other's file.
    PostJob(QStringLiteral("scpi"),
        QStringLiteral("restart_app_") + qz::cloud::SafeFileNamePart(d->Serialnumber) + QStringLiteral(".scpi"),
        QByteArrayLiteral("SYST:APPS:RESTART"), csmSCPIDeviceManager);
}

// Has three outcomes: a valid path, an empty string when the dialog was cancelled, and an
// exception for a file that is no Halvet configuration. Callers test only for the empty string;
// the exception leaves them before anything is posted.
QString TFormCloudDevices::AskHalvetConfig(const QString& proposedName)
{
    const QString path = qz::prompts().openFileName(
        this, qz::_("Halvet Konfiguration auswählen"), proposedName, qz::_("JSON Dateien (*.json)"));
    if (path.isEmpty())
        return {};
    if (!THalvetUtils::IsValidHalvetConfig(path))
        throw qz::Exception(qz::Format(qz::_("Datei \"%s\" ist keine gültige Halvet Konfiguration!"), { path }));
    return path;
}

void TFormCloudDevices::JobStaticConfig()
{
    TCloudDevice* d = Device();
    if (!d)
        return;
    // Only "Ja" goes on: closing the question or "Abbrechen" sends nothing.
    if (qz::prompts().question(this, {},
            qz::_("Wollen Sie wirklich die statische Konfiguration \"halvet.json\" anpassen?"),
            qz::pbYes | qz::pbNo | qz::pbCancel, qz::pbNo)
        != qz::pbYes)
        return;
    const QString path = AskHalvetConfig(QStringLiteral("halvet.json"));
    if (path.isEmpty())
        return;
    // What is posted is a script generated from the chosen JSON file, not the JSON file itself.
    PostJob(QStringLiteral("bash"),
        QStringLiteral("halvetStaticConfig_") + qz::cloud::SafeFileNamePart(d->Serialnumber) + QStringLiteral(".sh"),
        THalvetUtils::CreateHalvetStaticConfigBashScript(path, true).toUtf8(), csmBash);
}

void TFormCloudDevices::JobDynamicConfig()
{
    TCloudDevice* d = Device();
    if (!d)
        return;
    // Unlike the static configuration, no question comes first; cancelling this file dialog is the
    // way to back out.
    const QString path = AskHalvetConfig(QStringLiteral("halvet_dynamic.json"));
    if (path.isEmpty())
        return;
    PostJob(QStringLiteral("bash"),
        QStringLiteral("halvetConfig_") + qz::cloud::SafeFileNamePart(d->Serialnumber) + QStringLiteral(".sh"),
        THalvetUtils::CreateHalvetDynamicConfigBashScript(path, true).toUtf8(), csmBash);
}

void TFormCloudDevices::JobCanDump(int itemInterface)
{
    TCloudDevice* d = Device();
    if (!d)
        return;
    // The two items name the interfaces the other way round, as the devices in the field expect.
    const QString iface = itemInterface == 0 ? QStringLiteral("can1") : QStringLiteral("can0");
    // The interface is not part of the file name, so a job for the other interface of the same
    // device replaces the earlier local file.
    PostJob(QStringLiteral("bash"),
        QStringLiteral("candump_") + qz::cloud::SafeFileNamePart(d->Serialnumber) + QStringLiteral(".py"),
        THalvetUtils::CreateGetCanDump(iface).toUtf8(), csmBash);
}

void TFormCloudDevices::JobWriteDescription()
{
    TCloudDevice* d = Device();
    if (!d)
        return;
    QString comment;
    // The row is found by the key in its user data and not by its caption, so translated captions
    // do no harm. Without such a row the comment stays empty and is sent as an empty text.
    for (QTreeWidgetItemIterator it(OverviewGrid()); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == QLatin1String("Comment"))
            comment = (*it)->text(1);
    PostJob(QStringLiteral("scpi"),
        QStringLiteral("deviceman_") + qz::cloud::SafeFileNamePart(d->Serialnumber) + QStringLiteral(".scpi"),
        DescriptionScpi(DeviceNameText(), comment), csmSCPIDeviceManager, true);
}

void TFormCloudDevices::JobRequestInfo()
{
    TCloudDevice* d = Device();
    if (!d)
        return;
    // "*IDN?" is the standard SCPI query for a device's identification.
    PostJob(QStringLiteral("scpi"),
        QStringLiteral("app_") + qz::cloud::SafeFileNamePart(d->Serialnumber) + QStringLiteral(".scpi"),
        QByteArrayLiteral("*IDN?\r\n"), csmSCPIDeviceManager, true);
}

void TFormCloudDevices::FillDataMenu()
{
    // The operation entries added below belong to the menu, so clear() deletes them along with
    // their connections and repeated filling does not pile them up.
    FDataMenu->clear();
    const std::vector<TCloudDataItem*> items = SelectedItems();
    for (const char* name : { "actLoadData", "actRequestData", "actRequestDataLifetime" }) {
        QAction* a = Action(QString::fromLatin1(name));
        FDataMenu->addAction(a);
        // Without a selection the three entries stay visible but disabled.
        a->setEnabled(!items.empty());
    }
    // all_of is true for an empty range, so the selection has to be tested for emptiness
    // separately.
    const bool allLocal = !items.empty()
        && std::all_of(items.begin(), items.end(), [this](const TCloudDataItem* i) { return IsLocal(*i); });
    if (!allLocal)
        return;
    FDataMenu->addSeparator();
    TqzDataFileOperationList* ops = DataFileOperations();
    for (int i = 0; i < ops->Count(); ++i) {
        TqzDataFileOperation* op = ops->Items(i);
        QPixmap image;
        image.loadFromData(op->Image(), "PNG");
        QAction* a = FDataMenu->addAction(QIcon(image), op->Name());
        // The class name gives each entry a stable object name that does not depend on the
        // displayed, translatable text: class X becomes "actDataOp_X".
        a->setObjectName(QStringLiteral("actDataOp_") + op->metaObject()->className());
        // The menu entry may outlive the operation. QPointer turns null when the object is
        // destroyed, and a click then does nothing.
        QPointer<TqzDataFileOperation> guardedOp(op);
        connect(a, &QAction::triggered, this, [this, guardedOp] {
            if (guardedOp)
                qz::guarded(objectName(), [this, guardedOp] { RunDataOperation(guardedOp); });
        });
    }
}

void TFormCloudDevices::RunDataOperation(TqzDataFileOperation* op)
{
    QStringList files;
    // The selection is read afresh and filtered again, since it or the archive may have changed
    // after the menu was filled.
    for (TCloudDataItem* item : SelectedItems())
        if (IsLocal(*item))
            files << LocalFile(*item);
    // The order matters: input files first, then Execute, and only then the error text, output
    // text or output file, which belong to that run.
    op->SetInputFiles(files);
    if (!op->Execute()) {
        qz::prompts().error(this, op->ErrorText());
        return;
    }
    // An output text ends the run here, so a merger that reports one does not go on to offer its
    // file.
    if (!op->OutputText().isEmpty()) {
        qz::prompts().information(this, op->OutputText());
        return;
    }
    // The cast gives null for every operation that is not a merger; these finish without a
    // message.
    auto* merger = qobject_cast<TqzDataFileMerger*>(op);
    if (!merger)
        return;
    if (!qz::prompts().confirm(this,
            qz::Format(qz::_("Das Verbinden der %d Dateien war erfolgreich! Soll Datei angezeigt werden?"),
                { int(files.size()) })))
        return;
    const QString output = merger->OutputFile();
    if (output.isEmpty() || !QFileInfo::exists(output))
        return;
    // A separate local operation shows the merged file, so the input files of "op" stay as they
    // were set.
    TqzDataFileShowData show;
    show.SetInputFiles({ output });
    if (!show.Execute())
        qz::prompts().error(this, show.ErrorText());
}
