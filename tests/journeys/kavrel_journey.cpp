/*
 * Runs the program inside a journey against simulated devices and operates it through its widgets.
 * The scenario text goes to the simulator, whose discovery port is then handed to Workstation;
 * that starts the services, builds the main window on them and takes both down in reverse order.
 * Lookups for devices, nodes and apps read what the widgets hold at that moment and give null when
 * nothing fits. Actions send real mouse clicks, and where the program reacts later they poll until
 * the result shows, so callers must still check what comes back.
 */
#include "journeys/kavrel_journey.h"

#include "journeys/journey.h"

#include "base/gui/qzBaseSettingsForm.h"
#include "base/gui/vrkToolWindow.h"
#include "shell/vrkFormDataBase.h"
#include "shell/vrkFormEditDevice.h"
#include "shell/vrkLogbookModel.h"
#include "shell/vrkMain.h"
#include "shell/vrkNavBar.h"
#include "shell/vrkShellConsts.h"
#include "shell/vrktoolLogbook.h"
#include "tools/demo/kavrelDemo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace kavreljourney {

namespace {

// One device as JSON, made from a template with four placeholders. The faults are the inside of a
// JSON array without its brackets, so an empty value gives a valid empty list. The name lands
// inside an escaped string and must not contain quotes or backslashes of its own.
QByteArray device(const char* serial, const char* address, const char* name, const QByteArray& faults)
{
    QByteArray d = R"({"serial":"@S","address":"@A","acceptSets":true,
  "idn":"Sim,nuvodevice,kolvane,2,{serial},{address},{port},1.2.3,20230415,Halle,",
  "values":{"SYSTem:NAME":"\"@N\"","SYSTem:COMMent":"\"\"",
    "SYSTem:COMMunicate:NETwork:DEVice0:GATE":""},
  "replies":{
    "SYSTem:VERSION?":"\"devicemanager=6.2.1\",\"bsp=yocto-dunfell-3.1.20\",\"hwid=brastel-a\"",
    "SYSTem:COMMunicate:NETwork:LOAD":"OK","SYSTem:COMMunicate:NETwork:SAVE":"OK",
    "SYSTem:COMMunicate:NETwork:DEVice:COUNt?":"1",
    "SYSTem:COMMunicate:NETwork:DEVice0:TYPE?":"LAN","SYSTem:COMMunicate:NETwork:DEVice0:NAME?":"eth0",
    "SYSTem:COMMunicate:NETwork:DEVice0:STATus?":"up","SYSTem:COMMunicate:NETwork:DEVice0:CONNected?":"1",
    "SYSTem:COMMunicate:NETwork:DEVice0:IP?":"@A","SYSTem:COMMunicate:NETwork:DEVice0:MASK?":"255.0.0.0",
    "SYSTem:COMMunicate:NETwork:DEVice0:DHCP?":"0","SYSTem:COMMunicate:NETwork:DEVice0:ENable?":"1",
    "SYSTem:COMMunicate:NETwork:WAN:ENABLE?":"0",
    "SYSTem:COMMunicate:NETwork:WANSETTINGS:APN?":"\"\"","SYSTem:COMMunicate:NETwork:WANSETTINGS:PHONE?":"\"\"",
    "SYSTem:COMMunicate:NETwork:WANSETTINGS:USERNAME?":"\"\"","SYSTem:COMMunicate:NETwork:WANSETTINGS:PASSWORD?":"\"\"",
    "SYSTem:COMMunicate:NETwork:AP:COUNt?":"0",
    "SYSTem:APPS:COUNt?":"1",
    "SYSTem:APPS0:VERSion?":"2","SYSTem:APPS0:MAINversion?":"1","SYSTem:APPS0:ID?":"genericlog",
    "SYSTem:APPS0:NAME?":"\"Generic Logger\"","SYSTem:APPS0:DESC?":"\"\"",
    "SYSTem:APPS:ACTIvate?":"GENERICLOG",
    "SYSTem:CLOCK:SOURCE?":"NTP","SYSTem:CLOCK:NTP:INTerval?":"60","SYSTem:CLOCK:NTP:HOSTname?":"\"127.0.0.1\"",
    "SYSTem:SERVICE:HOST?":"\"127.0.0.1\"","SYSTem:SERVICE:PORT?":"2222","SYSTem:SERVICE:KEY?":"\"\"",
    "SYSTem:SERVICE:STATUS?":"0"},
  "faults":[@F],
  "apps":[{"id":"genericlog","acceptSets":true,"replies":{"STAT:OPER:COND?":"0"}}]})";
    // Each replace covers every occurrence, so the device's address and the IP it reports for eth0
    // are the same. The faults go in last, which keeps the earlier replacements from touching
    // their text.
    d.replace("@S", serial).replace("@A", address).replace("@N", name).replace("@F", faults);
    return d;
}

} // namespace

// K1 never has faults, so a journey can compare a disturbed K2 with a healthy neighbour. An empty
// argument makes both healthy.
QByteArray twoDeviceScenario(const QByteArray& faultOnK2)
{
    return R"({"udp":{},"devices":[)" + device("K1", "127.0.0.2", "Pumpwerk West", {}) + ","
        + device("K2", "127.0.0.3", "Pumpwerk Nord", faultOnK2) + "]}";
}

Workstation::Workstation(int discoveryPort, const std::function<void()>& beforeShow)
{
    m_services = kavrel::startUp(*qApp);
    // The window works on tables that belong to the services, so the services are started first
    // and have to outlive it.
    m_window = qz::makeForm<TFormMain>(m_services->Tables());
    qz::demo::pointDiscoveryAtSimulator(discoveryPort);
    // An empty std::function must not be called, as that throws. The hook runs when the window is
    // built and discovery points at the simulator, but nothing is visible yet.
    if (beforeShow)
        beforeShow();
    // A fixed size keeps the layout, and with it the screenshots, alike from run to run.
    m_window->resize(1280, 820);
    m_window->show();
    journey::waitFor([this] { return m_window->isVisible(); });
}

Workstation::~Workstation()
{
    // A journey that failed half way may leave edits: the question on closing is answered No.
    journey::ModalAnswer leave(QStringLiteral("leaving"), journey::clickStandardButton(QMessageBox::No), 3000);
    // After closeMainWindow() the window is hidden, so it is not closed a second time here.
    if (m_window && m_window->isVisible())
        m_window->close();
    // The window goes first because it was built on the tables of the services.
    m_window.reset();
    m_services.reset();
}

QTreeWidget* Workstation::deviceTree() const
{
    return navTree(qz::shell::kGroupDevices);
}

QTreeWidget* Workstation::navTree(const char* group) const
{
    // The group must exist: the result of the search is used at once, without a check for null.
    return m_window->NavBar()->FindGroup(QString::fromLatin1(group))->tree;
}

void Workstation::openNavGroup(const QString& caption)
{
    // Captions are compared without the ampersand that marks a shortcut letter, and hidden buttons
    // are passed over. If none fits, nothing is clicked and nothing reported; the caller notices
    // when the expected tree entry does not come.
    for (QAbstractButton* b : m_window->NavBar()->findChildren<QAbstractButton*>())
        if (b->text().remove(QLatin1Char('&')) == caption && b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
}

QTreeWidgetItem* Workstation::deviceItem(const QString& serial) const
{
    QTreeWidget* tree = deviceTree();
    // The space after the serial makes the match exact: "K1 " does not fit an entry that starts
    // with "K10 ".
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0).startsWith(serial + QLatin1Char(' ')))
            return tree->topLevelItem(i);
    return nullptr;
}

TFormEditDevice* Workstation::openDevice(QTreeWidgetItem* item)
{
    // Lets the result of deviceItem() be passed on unchecked: no item gives no editor.
    if (!item)
        return nullptr;
    journey::clickItem(deviceTree(), item);
    TFormEditDevice* e = nullptr;
    // The editor can be there before its detail form, so both are awaited. If the wait runs out,
    // the last editor seen is still returned, possibly without a detail form.
    journey::waitFor([&] {
        e = editor();
        return e && e->DetailForm();
    });
    return e;
}

TFormEditDevice* Workstation::editor() const
{
    // The cast gives null for another kind of document as well as for none, and an editor that is
    // not visible does not count.
    auto* e = qobject_cast<TFormEditDevice*>(m_window->ActiveDocument());
    return e && e->isVisible() ? e : nullptr;
}

// Unlike the destructor, this prepares no answer to a question about unsaved edits. A journey has
// to write them first or set up its own answer.
void Workstation::closeMainWindow()
{
    m_window->close();
    journey::waitFor([this] { return !m_window->isVisible(); });
}

QStringList Workstation::logbookLines() const
{
    QStringList out;
    auto* logbook = qobject_cast<TvrkFormLogbook*>(
        ToolWindows()->GetToolWindowByName(QString::fromLatin1(qz::shell::kToolLogbook)));
    // A logbook window that does not exist reads as an empty logbook, not as an error.
    if (!logbook)
        return out;
    for (int i = 0; i < logbook->Model()->rowCount(); ++i)
        out << logbook->Model()->At(i).Text;
    return out;
}

bool Workstation::logbookHas(const QString& text) const
{
    // The lines are read afresh on each call, so this can be polled until an entry arrives.
    for (const QString& line : logbookLines())
        if (line.contains(text))
            return true;
    return false;
}

QListWidgetItem* appEntry(TFormEditDevice* editor, const QString& caption)
{
    QListWidget* apps = editor->AppList();
    for (int i = 0; i < apps->count(); ++i)
        if (apps->item(i)->text().contains(caption))
            return apps->item(i);
    return nullptr;
}

// The item must not be null and must belong to this editor's app list. It is scrolled into view
// because the click uses viewport coordinates.
void clickEntry(TFormEditDevice* editor, QListWidgetItem* item)
{
    QListWidget* apps = editor->AppList();
    apps->scrollToItem(item);
    QTest::mouseClick(apps->viewport(), Qt::LeftButton, {}, apps->visualItemRect(item).center());
}

void clickTab(QTabWidget* tabs, QWidget* page)
{
    // The tab is found by its page and not by its caption or position. A page that is not in the
    // widget gives -1, and then no click is made.
    const int index = tabs->indexOf(page);
    if (index < 0)
        return;
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    journey::waitFor([&] { return tabs->currentIndex() == index; }, 2000);
}

QTreeWidgetItem* findNode(QTreeWidget* tree, const QString& text)
{
    // The iterator visits a parent before its children, so the first match in that order wins even
    // if a deeper node fits better.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).contains(text))
            return *it;
    return nullptr;
}

QTreeWidgetItem* waitForNode(QTreeWidget* tree, const QString& text)
{
    QTreeWidgetItem* node = nullptr;
    journey::waitFor(
        [&] {
            // The search is repeated on each poll, as the tree may be filled or rebuilt meanwhile.
            // On a timeout node is null from the last search.
            node = findNode(tree, text);
            return node != nullptr;
        },
        20000);
    return node;
}

// Opens the node of the data group and waits until the list has exactly the given number of rows.
// A list that ends up with more or fewer gives null.
TFormDataBase* openAllData(Workstation& ws, int rows)
{
    ws.openNavGroup(QStringLiteral("Daten"));
    QTreeWidget* data = ws.navTree(qz::shell::kGroupData);
    QTreeWidgetItem* all = nullptr;
    if (!journey::waitFor([&] { return (all = findNode(data, QStringLiteral("Alle Daten"))) != nullptr; })) {
        // The fatal gtest macros work only in functions returning void, so the failure is added
        // and null returned by hand.
        ADD_FAILURE() << "no node \"Alle Daten\" in the data group";
        return nullptr;
    }
    journey::clickItem(data, all);
    TFormDataBase* doc = nullptr;
    const bool listed = journey::waitFor(
        [&] {
            doc = qobject_cast<TFormDataBase*>(ws.window().ActiveDocument());
            return doc && doc->Model().rowCount() == rows;
        },
        20000);
    // doc may be set although its row count never fitted, so the result of the wait decides and
    // not the pointer.
    return listed ? doc : nullptr;
}

QString clickFirstFile(TFormDataBase* doc)
{
    QTreeView& list = doc->DataList();
    const QModelIndex row = doc->Model().index(0, 2);
    // The name is read before the click, so it belongs to the row that is clicked even if the
    // click changes the list. With no rows it is empty.
    const QString name = row.data().toString();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(row).center());
    return name;
}

// Expects the channels to be unticked at the start, since a click on a ticked box clears it.
void tickAllChannels(QTreeWidget& channels)
{
    for (int i = 0; i < channels.topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = channels.topLevelItem(i);
        const QRect r = channels.visualItemRect(item);
        QTest::mouseClick(channels.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
        // Where the box sits depends on the style, so the second click goes 6 pixels further
        // right, and only if the first missed; on a box already ticked it would take the tick away
        // again.
        if (item->checkState(0) != Qt::Checked)
            QTest::mouseClick(channels.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 14, r.center().y()));
    }
}

} // namespace kavreljourney
