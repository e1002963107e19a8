#pragma once

// The settings-form registry: which settings page the device editor shows. The editor knows the
// pages only by their base class; the libraries of the pages add their rows through one
// registration function each, called from the program's start-up function.
//
// App forms: an ordered class table of {row number, class test, factory}. The first row whose test
// accepts the app gives the form. Rows are kept sorted by their row number, whatever the order of
// the registration calls, so that descendants stay before their bases (a row of a descendant class
// carries a smaller number than the row of its base). An app no row accepts gets the "otherwise"
// form.
//
// Device pages: the page of a connected device (device settings), of a device that cannot be
// connected (network base) and of an installed app that is not active.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;
class TBaseSettingsForm;

namespace qz::forms {

using SettingsFormFactory = std::function<std::unique_ptr<TBaseSettingsForm>(QWidget* owner)>;

struct SettingsFormRow {
    int row = 0; // place in the class table; smaller first
    QString appClass; // the class the test accepts, with its descendants (for listings and tests)
    QString formClass; // the form the factory makes
    std::function<bool(const QObject* app)> test;
    SettingsFormFactory make;
};

// The rows of the class table: a descendant's row comes before its base's (the seismic logger of
// main version 11 before that of 9; the CAN logger versions 6, 5 and the locomotive monitor, and 4
// before the version 1 class). Form libraries add their rows under these numbers.
enum SettingsFormRowNumber : int {
    rowKolvane = 1,
    rowDezOdi11 = 2,
    rowDezOdi9 = 3,
    rowDezOdi = 4,
    rowZaveriDav = 5,
    rowRidEdeV6 = 6,
    rowRidEdeV5 = 7,
    rowSarvikLocoMon = 8,
    rowRidEdeV4 = 9,
    rowRidEde = 10,
    rowGenericLog = 11,
    rowCanOpenGatewayLog = 12,
    rowWendalVms = 13,
    rowTrafficLight = 14,
    rowSignalGenerator = 15,
    rowVaveradirIri = 16,
    rowZadavidevIderor = 17,
    rowDIN4150 = 18,
    rowKelvCanInterpreter = 19,
    rowNuvoAnalog = 20,
    rowTarnolt = 21,
    rowHalvetV2 = 22,
};

// The rows of the app configuration editor's own, shorter class table (an app edited without a
// device). It differs from the device editor's: the seismic logger of main versions 1 to 7 and that
// of main versions 9 and later are tested at different places, and the analog logger, the
// framework app and every app not listed get no form (the table has no "otherwise" form).
enum AppConfigFormRowNumber : int {
    appRowKolvane2 = 1,
    appRowKolvane = 2,
    appRowDezOdi = 3,
    appRowZaveriDav = 4,
    appRowRidEdeV6 = 5,
    appRowRidEdeV5 = 6,
    appRowRidEdeV4 = 7,
    appRowRidEde = 8,
    appRowGenericLog = 9,
    appRowCanOpenGatewayLog = 10,
    appRowWendalVms = 11,
    appRowTrafficLight = 12,
    appRowSignalGenerator = 13,
    appRowVaveradirIri = 14,
    appRowZadavidevIderor = 15,
    appRowDIN4150 = 16,
    appRowDezOdi9 = 17,
    appRowDezOdi11 = 18,
    appRowKelvCanInterpreter = 19,
    appRowTarnolt = 20,
};

// The device pages the editor asks for by kind.
enum class DevicePage { DeviceSettings, NetworkBase, InactiveApp };

// Dialogs of the form libraries that the device editor opens: the choice of a stored app
// configuration to save under (app id, main version) or to load (app id), each the file's path or
// empty on cancel; and the modal editor of a framework configuration's JSON text (true with the
// edited text when the user confirmed; `dynamic` for the dynamic configuration).
using SaveConfigFileDialog = std::function<QString(QWidget* parent, const QString& appId, quint32 mainVersion)>;
using LoadConfigFileDialog = std::function<QString(QWidget* parent, const QString& appId)>;
using ConfigTextEditor = std::function<bool(QWidget* owner, QString& text, bool dynamic)>;

class SettingsFormRegistry {
public:
    // Adds a row. A row whose number is already taken replaces the earlier one (a later library
    // that brings the real form of a row replaces a stand-in).
    void add(SettingsFormRow row);
    // A row accepting instances of the QObject class `appClass` and its descendants.
    void addClass(int row, const char* appClass, const QString& formClass, SettingsFormFactory make);
    // The form for apps no row accepts; a later call replaces the earlier one.
    void setOtherwise(const QString& formClass, SettingsFormFactory make);
    void setDevicePage(DevicePage page, const QString& formClass, SettingsFormFactory make);

    // The rows in table order.
    const std::vector<SettingsFormRow>& rows() const { return m_rows; }
    // The form class chosen for the app: the first accepting row's, else the otherwise form's;
    // empty when nothing is registered.
    QString formClassFor(const QObject* app) const;
    // A new form for the app (nullptr when nothing is registered).
    std::unique_ptr<TBaseSettingsForm> makeFor(const QObject* app, QWidget* owner) const;
    std::unique_ptr<TBaseSettingsForm> makeDevicePage(DevicePage page, QWidget* owner) const;
    QString devicePageClass(DevicePage page) const;

    void setConfigFileDialogs(SaveConfigFileDialog save, LoadConfigFileDialog load);
    const SaveConfigFileDialog& saveConfigFileDialog() const { return m_saveConfig; }
    const LoadConfigFileDialog& loadConfigFileDialog() const { return m_loadConfig; }
    void setConfigTextEditor(ConfigTextEditor editor) { m_configEditor = std::move(editor); }
    const ConfigTextEditor& configTextEditor() const { return m_configEditor; }

    void clear();

private:
    const SettingsFormRow* rowFor(const QObject* app) const;

    struct Named {
        QString formClass;
        SettingsFormFactory make;
    };
    std::vector<SettingsFormRow> m_rows;
    Named m_otherwise;
    Named m_pages[3];
    SaveConfigFileDialog m_saveConfig;
    LoadConfigFileDialog m_loadConfig;
    ConfigTextEditor m_configEditor;
};

// The process-wide registry (filled by the program's start-up function).
SettingsFormRegistry& settingsForms();
// The app configuration editor's class table (AppConfigFormRowNumber; filled the same way).
SettingsFormRegistry& appConfigForms();

} // namespace qz::forms
