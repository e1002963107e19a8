#pragma once

// The workstation in a journey: started as main starts it (its start-up function, then the main
// window, shown), with the real dialogs of the program. Discovery is pointed at loopback (the
// settings a site keeps in the settings dialog: the adapter 127.0.0.1, the broadcast address
// 127.255.255.255 and the port where the device simulator answers) before the window is first
// shown, which is when the program searches.

#include "programs/kavrel/kavrelStartup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QListWidgetItem;
class QTabWidget;
class QTreeWidget;
class TFormDataBase;
class QTreeWidgetItem;
class QWidget;
class TFormEditDevice;
class TFormMain;

namespace kavreljourney {

// Two loggers on 127.0.0.2 ("K1", "Pumpwerk West") and 127.0.0.3 ("K2", "Pumpwerk Nord"); their
// name, comment and first adapter's gateway are kept by the simulator as they are written.
// `faultOnK2`: a fault rule (JSON object) for K2's management port, or empty.
QByteArray twoDeviceScenario(const QByteArray& faultOnK2 = {});

class Workstation {
public:
    // `beforeShow` runs after the start-up and before the window first shows (files the user had
    // before this start).
    explicit Workstation(int discoveryPort, const std::function<void()>& beforeShow = {});
    ~Workstation();

    TFormMain& window() { return *m_window; }
    QTreeWidget* deviceTree() const;
    QTreeWidgetItem* deviceItem(const QString& serial) const;
    // Clicks the device's node and waits for its editor to show the device settings.
    TFormEditDevice* openDevice(QTreeWidgetItem* item);
    // The device editor when it is the shown document.
    TFormEditDevice* editor() const;
    // Clicks the caption of a group of the navigation bar ("Geräte", "Daten", ...).
    void openNavGroup(const QString& caption);
    QTreeWidget* navTree(const char* group) const;
    // Closes the main window as the user does (its close button).
    void closeMainWindow();
    // The texts of the logbook pane, and whether one of them contains `text`.
    QStringList logbookLines() const;
    bool logbookHas(const QString& text) const;

private:
    std::unique_ptr<kavrel::Services> m_services;
    std::unique_ptr<TFormMain> m_window;
};

// Clicks the tab of `page` on its tab bar.
void clickTab(QTabWidget* tabs, QWidget* page);

// The device editor's app-list entry whose caption contains `caption`, or nullptr.
QListWidgetItem* appEntry(TFormEditDevice* editor, const QString& caption);
// Clicks an entry of the device editor's app list, scrolled into view first.
void clickEntry(TFormEditDevice* editor, QListWidgetItem* item);

// The first node of `tree` whose caption contains `text`, or nullptr.
QTreeWidgetItem* findNode(QTreeWidget* tree, const QString& text);
// Waits up to 20 s for a node whose caption contains `text` (a file the explorer lists); nullptr
// when none came.
QTreeWidgetItem* waitForNode(QTreeWidget* tree, const QString& text);
// Opens the data group, clicks "Alle Daten" and waits for the archive document to list
// `rows` files; nullptr when it did not.
TFormDataBase* openAllData(Workstation& ws, int rows);
// Clicks the first file the archive document lists and gives its file name.
QString clickFirstFile(TFormDataBase* doc);
// Ticks every channel of a curve window's channel tree as the user does (a click on the row, then
// on its check box when the row is still unticked).
void tickAllChannels(QTreeWidget& channels);

} // namespace kavreljourney
