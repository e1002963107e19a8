#include "shell/vrkNavDevices.h"

#include "base/gui/qzBaseDocumentForm.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/map/qzMapWidget.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesConsts.h"
#include "qz/qzDevices/core/pindle/qzPindleDevices.h"
#include "qz/qzDevices/core/pindle/qzPindleUtils.h"
#include "shell/vrkShellConsts.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QTreeWidget>

namespace qz::shell {

QString DeviceCaption(
    const QString& First, const QString& Name, const QString& Second, const QString& Manufacturer, const QString& Type)
{
    // One caption line a fact; a line break alone, so that every platform shows the lines.
    QStringList lines { First + QStringLiteral(" (") + Name + QLatin1Char(')') };
    if (!Second.isEmpty())
        lines << Second;
    lines << qz::_("Hersteller: ") + Manufacturer << qz::_("Typ: ") + Type;
    return lines.join(QLatin1Char('\n'));
}

} // namespace qz::shell

namespace {

QString nameOf(const TNuvoDeviceCustom* d)
{
    // A device without a name reports the German placeholder: it is shown in the UI language.
    const QString n = d->DeviceName();
    return n.isEmpty() || n == QLatin1String(devices::kUnnamed) ? qz::_("Unbenannt") : n;
}

// The caption of a device's node: an I/O module by its model and port, a device by its serial
// number and address (a device added by hand shows its address as "IP: ...", when it has one).
QString nodeCaption(TNuvoDeviceCustom* d, bool stored)
{
    if (auto* module = qobject_cast<TPindleDevice*>(d))
        return qz::shell::DeviceCaption(
            d->Model(), nameOf(d), module->InterfaceName(), d->Manufacturer(), d->DeviceType());
    const auto* net = qobject_cast<TNuvoDevice*>(d);
    const QString ip = net ? net->IPAdress() : QString();
    return qz::shell::DeviceCaption(d->Serialnumber(), nameOf(d),
        stored ? (ip.isEmpty() ? QString() : qz::_("IP: ") + ip) : ip, d->Manufacturer(), d->DeviceType());
}

// The picture of a node by its image index: a device found on the network (0), one added by
// address (2), an I/O module on a port (3). It keeps the devices apart in the multi-line list.
void setDeviceIcon(TvrkNavNode* node, int imageIndex)
{
    if (!node)
        return;
    const QStyle::StandardPixmap pixmap = imageIndex == 3 ? QStyle::SP_DriveHDIcon
        : imageIndex == 2                                 ? QStyle::SP_DriveNetIcon
                                                          : QStyle::SP_ComputerIcon;
    node->setIcon(0, QApplication::style()->standardIcon(pixmap));
}

} // namespace

TNavDevices::TNavDevices(DocumentLookup Documents)
    : FDocuments(std::move(Documents))
{
    // The maps (the device map pane among them) download their tiles through the proxy of the
    // settings; without an active proxy, through none.
    const TvrkGlobalSettings* settings = GlobalSettings()->Settings();
    if (settings->ProxyActive())
        qzmap::MapWidget::SetDefaultProxy(QNetworkProxy(QNetworkProxy::HttpProxy, settings->ProxyServer(),
            static_cast<quint16>(settings->ProxyPort()), settings->ProxyUsername(), settings->ProxyPassword()));
    else
        qzmap::MapWidget::SetDefaultProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    Discover = [] { return NuvoDevices()->FindDevices(); };
    ScanPindles = [] {
        std::vector<std::unique_ptr<TNuvoDeviceCustom>> found;
        std::unique_ptr<TPindleDeviceList> list = TPindleUtils::ScanForPindles();
        // From the last to the first, as the scan's list is emptied.
        for (int i = list ? list->Count() - 1 : -1; i >= 0; --i)
            found.push_back(list->ExtractDevice(i));
        return found;
    };
}

TNavDevices::~TNavDevices() = default;

void TNavDevices::BuildNavTree(QTreeWidget* Tree, bool OnlyUpdate)
{
    if (!Tree)
        return;
    SetActiveNode(nullptr);
    Tree->clear();
    if (!OnlyUpdate) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        FDevices.reset();
        FDevices = Discover();
        if (FDevices && SearchForPindles)
            for (auto& module : ScanPindles())
                FDevices->AddDeviceCustom(std::move(module));
    }
    TBaseDocumentForm* deviceEditor = FDocuments ? FDocuments(QString::fromLatin1(qz::shell::kDocEditDevice)) : nullptr;
    TBaseDocumentForm* moduleEditor = FDocuments ? FDocuments(QString::fromLatin1(qz::shell::kDocEditPindle)) : nullptr;
    int count = 0;
    for (int i = 0; FDevices && i < FDevices->Count(); ++i, ++count) {
        TNuvoDeviceCustom* d = FDevices->GetDevices(i);
        const int image = qobject_cast<TPindleDevice*>(d) ? 3 : 0;
        setDeviceIcon(
            AddNode(Tree, nullptr, image, nodeCaption(d, false), image == 3 ? moduleEditor : deviceEditor, d, d),
            image);
    }
    if (auto* stored = qobject_cast<TNuvoDevices*>(GlobalSettings()->Settings()->StoredDevices())) {
        for (int i = 0; i < stored->Count(); ++i, ++count) {
            TNuvoDeviceCustom* d = stored->GetDevices(i);
            setDeviceIcon(AddNode(Tree, nullptr, 2, nodeCaption(d, true), deviceEditor, d, d), 2);
        }
    }
    GlobalLogger()->Write(qz::_("Gefundene und verfügbare Geräte: %d"), qz::Args(count), lml_info);
    Tree->resizeColumnToContents(0);
}

void TNavDevices::RetranslateNavTree(QTreeWidget* Tree)
{
    if (!Tree)
        return;
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = Tree->topLevelItem(i);
        const TvrkNavInfoData* data = NodeData(node);
        auto* d = data ? qobject_cast<TNuvoDeviceCustom*>(data->DataClass()) : nullptr;
        if (d)
            node->setText(0, nodeCaption(d, node->data(0, qz::NavImageIndexRole).toInt() == 2));
    }
}

void TNavDevices::OnEnterGroup(QWidget* Tree)
{
    auto* tree = qobject_cast<QTreeWidget*>(Tree);
    if (!tree)
        return;
    int position = 0;
    if (QTreeWidgetItem* node = ActiveNode()) {
        const int at = tree->indexOfTopLevelItem(node);
        position = at >= 0 ? at : 0;
    }
    if (tree->topLevelItemCount() > 0 && position < tree->topLevelItemCount())
        SetActiveNode(tree->topLevelItem(position));
    TNavBase::OnEnterGroup(Tree);
}

TNavApps::TNavApps(TBaseDocumentForm* Document)
    : FDocument(Document)
{
}

TNavApps::~TNavApps()
{
    // The nodes point to the apps: the tree goes first.
    fApplist.clear();
}

void TNavApps::BuildNavTree(QTreeWidget* Tree, bool OnlyUpdate)
{
    (void)OnlyUpdate;
    if (!Tree)
        return;
    GlobalLogger()->Debug(QStringLiteral("BuildNavTree... to tree 0x%p, %s"),
        qz::Args(static_cast<const void*>(Tree), Tree->objectName()));
    SetActiveNode(nullptr);
    Tree->clear();
    fApplist.clear();
    if (Tree->columnCount() < 2)
        Tree->setColumnCount(2);
    for (const TNuvoAppClassInfo& info : NuvoAppClasses()) {
        if (!info.AppClass)
            continue;
        std::unique_ptr<TNuvoApp> app = info.AppClass();
        app->SetMainVersion(info.MainVersion);
        app->SetID(info.AppID);
        const QIcon icon(QStringLiteral(":/appicons/") + app->IconName() + QStringLiteral(".png"));
        if (icon.isNull())
            GlobalLogger()->Write(qz::Format(qz::_("Symbol der App %s fehlt"), app->ID()), lml_error);
        TvrkNavNode* node = AddNode(Tree, nullptr, -1, app->Name(), FDocument, app.get(), app.get());
        if (node) {
            node->setIcon(0, icon);
            node->setText(1, QStringLiteral("V%1").arg(app->MainVersion()));
        }
        fApplist.push_back(std::move(app));
    }
    Tree->resizeColumnToContents(0);
    Tree->resizeColumnToContents(1);
}

void TNavApps::OnEnterGroup(QWidget* Tree)
{
    auto* tree = qobject_cast<QTreeWidget*>(Tree);
    if (tree && !ActiveNode() && tree->topLevelItemCount() > 1)
        SetActiveNode(tree->topLevelItem(1));
    TNavBase::OnEnterGroup(Tree);
}
