#pragma once

// The builders of the device tree (devices found on the network and, when asked, serial I/O
// modules on the ports, then the devices the user added by address) and of the apps tree (one
// app object per registered app type). Each node opens its editor document with the device or
// app as edit and inspector object.

#include "shell/vrkShellTables.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;
class TBaseDocumentForm;
class TNuvoApp;
class TNuvoDeviceCustom;
class TNuvoDevices;

namespace qz::shell {
// The caption of a device node: first line, then the non-empty second line, then manufacturer
// and type, one a line.
QString DeviceCaption(
    const QString& First, const QString& Name, const QString& Second, const QString& Manufacturer, const QString& Type);
} // namespace qz::shell

class TNavDevices : public qz::shell::TvrkNavTreeBuilder {
public:
    using DocumentLookup = std::function<TBaseDocumentForm*(const QString&)>;
    explicit TNavDevices(DocumentLookup Documents);
    ~TNavDevices() override;

    void BuildNavTree(QTreeWidget* Tree, bool OnlyUpdate) override;
    void RetranslateNavTree(QTreeWidget* Tree) override;
    void OnEnterGroup(QWidget* Tree) override;

    // The discovery and the port scan (tests put fakes here).
    std::function<std::unique_ptr<TNuvoDevices>()> Discover;
    std::function<std::vector<std::unique_ptr<TNuvoDeviceCustom>>()> ScanPindles;
    TNuvoDevices* Devices() const { return FDevices.get(); }

private:
    DocumentLookup FDocuments;
    std::unique_ptr<TNuvoDevices> FDevices;
};

class TNavApps : public qz::shell::TvrkNavTreeBuilder {
public:
    explicit TNavApps(TBaseDocumentForm* Document);
    ~TNavApps() override;

    void BuildNavTree(QTreeWidget* Tree, bool OnlyUpdate) override;
    void OnEnterGroup(QWidget* Tree) override;
    int AppCount() const { return int(fApplist.size()); }

private:
    QPointer<TBaseDocumentForm> FDocument;
    std::vector<std::unique_ptr<TNuvoApp>> fApplist;
};
