/*
 * Shows the files of one device in an embedded explorer and opens recordings from it, downloading
 * them first when no local copy exists. A device arrives through ChooseDevice, which runs the
 * selection, the fallback to a typed address and the login prompts, and then hands the list to
 * TakeDevice. FDeviceList owns the device while FExplorer only points to it, so the explorer has
 * to be switched over or detached before the list is released. The login is held both in the
 * window, to prefill the next prompts, and on the device. Paths on this computer come from
 * LocalFileName, which the explorer calls back for its downloads.
 */
#include "programs/sondrum/lib/sdDataExplorerWindow.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/os/qzSpecialFolders.h"
#include "platform/widgets/qzPrompts.h"
#include "programs/sondrum/lib/sdFormSelectDevice.h"
#include "programs/sondrum/lib/sdTexts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/gui/qzDataExplorerPaths.h"
#include "qz/qzDevices/gui/vrkFormDataExplorer.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using qz::N_;
using sondrum::de;

namespace {
constexpr const char* kContext = "TDataExplorerWindow";
}

TDataExplorerWindow::TDataExplorerWindow(QWidget* parent)
    : TLocalizedFormOf<QWidget>(parent)
    , FExplorer(new TFormDataExplorer(this))
    , FExplorerRoot(QStringLiteral("/sde"))
    , FDataDir(QDir(qz::os::documentsDir()).filePath(QStringLiteral("DeviceView/Data")))
    , lbDevice(new QLabel(de(N_("Device: ")), this))
{
    setObjectName(QStringLiteral("DataExplorerWindow"));
    setWindowTitle(de(N_("Geräte Explorer")));
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FExplorer);
    FExplorer->SetExplorerRoot(FExplorerRoot);
    FExplorer->RecordDownloads = false;
    // The callback reads FDataDir at the time of each call, so a later SetDataDir takes effect
    // without setting it again.
    FExplorer->LocalFileNameProvider
        = [this](const QString& serial, const QString& file) { return LocalFileName(serial, file); };

    const QString ctx = QString::fromLatin1(kContext);
    QToolBar* bar = FExplorer->ToolBar();
    const QList<QAction*> existing = bar->actions();
    auto* close = new QAction(de(N_("Fenster Schließen")), bar);
    // value(0) is null for an empty tool bar, and insertAction then appends the action instead of
    // putting it first.
    bar->insertAction(existing.value(0), close);
    // Hiding keeps the device and the login for the next time the window is shown.
    connect(close, &QAction::triggered, this, [this] { hide(); });
    bar->addSeparator();
    QAction* choose = bar->addAction(de(N_("Gerät auswählen")));
    bar->addWidget(lbDevice);
    // The tree is filled whatever ChooseDevice returns, so after a cancelled choice the earlier
    // device is listed again.
    connect(choose, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) {
        ChooseDevice();
        FExplorer->FillTree();
    }));
    acShowFile = new QAction(de(N_("Datei anzeigen")), this);
    addAction(acShowFile);
    connect(acShowFile, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { ShowFileClick(); }));
    // In the tree's pop-up menu after a separator, enabled only for a file with a local copy.
    QMenu* menu = FExplorer->TreeMenu();
    menu->addSeparator();
    menu->addAction(acShowFile);
    connect(menu, &QMenu::aboutToShow, this, [this] {
        const QTreeWidgetItem* item = FExplorer->Tree()->currentItem();
        bool local = false;
        // The check uses the same name and extension as ShowFileClick, so the entry is enabled for
        // the very file that would be opened. Double-clicking does not depend on this state and
        // may start a download.
        if (item && Device() && !qz::devgui::isFolderImage(TFormDataExplorer::Image(item))) {
            const QString l = FExplorer->LocalFileName(item->text(TFormDataExplorer::colName));
            local = !l.isEmpty() && QFileInfo::exists(qz::devgui::WithYlfExtension(l));
        }
        acShowFile->setEnabled(local);
    });
    // A login that failed is not offered again.
    FExplorer->OnConnectFailed = [this] {
        FUser.clear();
        FPassword.clear();
        if (TNuvoDevice* d = Device()) {
            d->SetUsername({});
            d->SetPassword({});
        }
    };
    connect(FExplorer->Tree(), &QTreeWidget::itemDoubleClicked, this,
        qz::guardedSlot(ctx, [this](QTreeWidgetItem* item, int) {
            if (item && !qz::devgui::isFolderImage(TFormDataExplorer::Image(item)))
                ShowFileClick();
        }));
    OnSelectDevice = [this] {
        // Set before SelectDevice because the dialog's search runs inside that call, on the same
        // process-wide list.
        NuvoDevices()->SetUseAllAdaptersForBroadcast(true);
        return SelectDevice(true, this);
    };
}

TDataExplorerWindow::~TDataExplorerWindow()
{
    // Members are destroyed before the QWidget base deletes its children, so FDeviceList frees the
    // device while the explorer still exists. Detaching first keeps the explorer from holding a
    // dangling pointer.
    FExplorer->SetDevice(nullptr);
}

TNuvoDevice* TDataExplorerWindow::Device() const
{
    return FExplorer->Device();
}

void TDataExplorerWindow::SetExplorerRoot(const QString& v)
{
    FExplorerRoot = v;
    FExplorer->SetExplorerRoot(v);
}

QString TDataExplorerWindow::LocalFileName(const QString& serial, const QString& fileName) const
{
    // Names from the device become part of a local path only when they stay in their folder.
    if (!qz::IsSafePathElement(fileName) || (!serial.isEmpty() && !qz::IsSafePathElement(serial)))
        return {};
    // With serial "123" and a name dated 6 May 2024 the result is FDataDir/123/20240506/name. An
    // empty serial adds no folder, and neither does a date up to and including 1 January 2000.
    QString dir = QDir(FDataDir).filePath(serial);
    const TDateTime date = qz::devgui::DateOfDeviceFileName(fileName);
    if (date > qz::EncodeDate(2000, 1, 1))
        dir = QDir(dir).filePath(qz::FormatDateTime(QStringLiteral("yyyymmdd"), date));
    return QDir(dir).filePath(fileName);
}

bool TDataExplorerWindow::ChooseDevice()
{
    // A null list, an empty list and an unset callback are treated alike: each leads to the
    // question about typing an address.
    std::unique_ptr<TNuvoDevices> list = OnSelectDevice ? OnSelectDevice() : nullptr;
    if (!list || list->Count() == 0) {
        list.reset();
        if (qz::prompts().confirm(this,
                qz::_("Es wurde kein Gerät ausgewählt. Wollen Sie das Gerät manuell über die Eingabe einer "
                      "IP-Adresse auswählen?")
                    + QLatin1Char('\n')
                    + qz::_("Dies ist möglicherweise erforderlich, wenn Sie sich in einem VPN oder größeren "
                            "Firmennetzen befinden."))) {
            QString ip = FLastIP;
            if (qz::prompts().inputText(this, qz::_("Gerät über IP-Adresse hinzufügen"), qz::_("IP-Adresse:"), ip)
                && !ip.trimmed().isEmpty()) {
                // Remembered before the connection is tried, so an address that failed is offered
                // again next time.
                FLastIP = ip.trimmed();
                auto typed = std::make_unique<TNuvoDevices>();
                typed->Assign(NuvoDevices());
                auto device = std::make_unique<TNuvoDevice>();
                device->SetIPAdress(FLastIP);
                device->SetSCPIPort(5025);
                // The list takes ownership, but the object stays where it is, so the raw pointer
                // remains valid. If the connection fails, the local list frees the device and the
                // method ends with false.
                TNuvoDevice* raw = device.get();
                typed->AddDevice(std::move(device));
                if (raw->TryToConnect())
                    list = std::move(typed);
            }
        }
    }
    if (!list || list->Count() == 0)
        return false;
    auto* device = qobject_cast<TNuvoDevice*>(list->GetDevices(0));
    if (!device)
        return false;
    const QString title
        = qz::Format(qz::_("Gerät: %s (%s,%s)"), device->DeviceName(), device->Serialnumber(), device->IPAdress());
    // The prompts edit copies. Cancelling the second one therefore leaves the stored user name
    // unchanged, even if another was typed in the first.
    QString user = FUser;
    QString password = FPassword;
    if (!qz::prompts().inputText(
            this, qz::_("Device-Login") + QStringLiteral(" – ") + title, qz::_("Benutzername"), user))
        return false;
    if (!qz::prompts().inputText(
            this, qz::_("Device-Login") + QStringLiteral(" – ") + title, qz::_("Passwort"), password, true))
        return false;
    TakeDevice(std::move(list), user, password);
    return true;
}

void TDataExplorerWindow::TakeDevice(std::unique_ptr<TNuvoDevices> list, const QString& user, const QString& password)
{
    // Checked before anything is changed: a null or empty list, or a first entry of another type,
    // leaves the present device and login in place.
    auto* device = list && list->Count() > 0 ? qobject_cast<TNuvoDevice*>(list->GetDevices(0)) : nullptr;
    if (!device)
        return;
    FUser = user;
    FPassword = password;
    // The login is set before the explorer receives the device, so its first access already has
    // the credentials.
    device->SetUsername(user);
    device->SetPassword(password);
    FExplorer->SetDevice(device);
    // The earlier device is freed only now that the explorer no longer shows it.
    FDeviceList = std::move(list);
    lbDevice->setText(
        qz::Format(qz::_("Gerät: %s (%s,%s)"), device->DeviceName(), device->Serialnumber(), device->IPAdress()));
}

void TDataExplorerWindow::ShowFileClick()
{
    QTreeWidgetItem* item = FExplorer->Tree()->currentItem();
    if (!item || qz::devgui::isFolderImage(TFormDataExplorer::Image(item)) || !Device())
        return;
    // Gives the expected local path, or an empty string when LocalFileName refuses the name. It is
    // evaluated again after the download.
    auto local = [&] {
        const QString l = FExplorer->LocalFileName(item->text(TFormDataExplorer::colName));
        return l.isEmpty() ? QString() : qz::devgui::WithYlfExtension(l);
    };
    QString file = local();
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        FExplorer->DoFileDownload({}, {});
        file = local();
    }
    // Success is judged by the file being on disk, not by a result of the download call.
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        qz::prompts().error(this, qz::_("Die Datei konnte nicht geladen werden!"));
        return;
    }
    if (OnLoadYlfFile)
        OnLoadYlfFile(file);
}

void TDataExplorerWindow::showEvent(QShowEvent* e)
{
    TLocalizedFormOf<QWidget>::showEvent(e);
    // FAsked is set before the prompts open, because they run their own event loop in which
    // another show event could arrive. It is not reset, so after a cancelled first choice the user
    // has to use the tool bar.
    if (!Device() && !FAsked) {
        FAsked = true;
        qz::guarded(QString::fromLatin1(kContext), [this] { ChooseDevice(); });
    }
    // Tested again because ChooseDevice may just have supplied a device. The listing is refreshed
    // on every show.
    if (Device())
        qz::guarded(QString::fromLatin1(kContext), [this] { FExplorer->FillTree(); });
}
