#pragma once

// Pieces the app settings forms share:
// - the host's measurement tool bar, found by its object name "barMeasure";
// - the stream-mode box ("FAST"/"SLOW") placed on that tool bar, disabled while measuring;
// - channel pick lists (one item per channel: its name, its position counted from 1 as data);
// - the GPS diagnosis block with the map signal ("onlinebrower"/"navigate");
// - the tara group of the analog inputs;
// - the channel inspector with German captions and the read-only sets of the channel kinds.
// Every slot runs through qz::guarded; questions and messages go through qz::prompts().

#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <utility>

class QAction;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class TNuvoCloudServiceItem;
class TNuvoDezOdiFiles;

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QToolBar;

namespace qz {
class ObjectInspector;
}

namespace qz::apps {

// The object name of the host's tool bar "Messung".
inline constexpr const char* kMeasureBarName = "barMeasure";

// The measurement tool bar of the host form (searched among its children), or nullptr.
QToolBar* measureBar(QWidget* owner);

// Fills a pick list with the app's channels; keeps the chosen position when it still exists.
void fillChannelPickList(QComboBox* box, const TNuvoApp& app);
// Chooses the item whose data is the position counted from 1 (none when missing).
void setChannelPick(QComboBox* box, int position);

// The stream-mode box. Created on the first attach (which asks the device for its mode), placed on
// the tool bar on every attach and taken off it on detach.
class StreamModeBox : public QObject {
    Q_OBJECT
public:
    explicit StreamModeBox(QObject* parent = nullptr);
    ~StreamModeBox() override;

    // The modes offered: the device's list ("MEAS:DATA:LIST?", its first field skipped) instead
    // of "FAST" and "SLOW"; a device that reports the mode "0" is switched to "FAST" first. Set
    // before the first attach.
    void setModesFromDevice(bool fromDevice) { m_fromDevice = fromDevice; }
    // False (and an error message) when the owner has no measurement tool bar.
    bool attach(QWidget* owner, TNuvoApp* app);
    void detach();
    // Shows a reply of "MEAS:DATA:STREAM?" unless it is an error.
    void showReply(const QString& reply);
    void setMeasuring(bool measuring);
    QComboBox* box() const { return m_box; }

private:
    void changed(int index);

    QPointer<QComboBox> m_box; // owned (deleted in the destructor)
    QPointer<QToolBar> m_bar;
    QAction* m_action = nullptr; // owned by m_bar while linked
    QPointer<TNuvoApp> m_app;
    bool m_filling = false;
    bool m_fromDevice = false;
};

// The GPS values of a connected app and the map signal.
class GpsDiagnosis : public QWidget {
    Q_OBJECT
public:
    explicit GpsDiagnosis(QWidget* parent = nullptr);
    void setApp(TNuvoApp* app) { m_app = app; }
    // The satellites query ("GPS:SATellites?" unless set).
    void setSatellitesQuery(const QString& query) { m_satellites = query; }
    // Sends the four queries (when connected), shows the replies and fires the map signal.
    void refresh();
    QTableWidget* table() const { return m_table; }

private:
    QPointer<TNuvoApp> m_app;
    QTableWidget* m_table;
    QString m_satellites = QStringLiteral("GPS:SATellites?");
};

// The tara of the analog inputs: list, values and the buttons that talk to the device at once.
// The inputs are the seismic logger's analog input channels and the vibration apps' channels of
// the type analog input. For an app without a device (edited as a stored configuration) the
// buttons stay disabled.
class TaraGroup : public QWidget {
    Q_OBJECT
public:
    explicit TaraGroup(QWidget* parent = nullptr);
    // The first `inputs` channels of the app are its analog inputs.
    void fill(TNuvoApp* app, int inputs);
    QListWidget* list() const { return m_list; }
    QLabel* taraLabel() const { return m_tara; }
    QDoubleSpinBox* newValue() const { return m_newValue; }
    QPushButton* autoButton() const { return m_auto; }
    QPushButton* setButton() const { return m_set; }
    QPushButton* resetButton() const { return m_reset; }
    // How long "Auto Tara" lets the device measure before it asks for the new value.
    void setAutoWaitMs(int ms) { m_autoWaitMs = ms; }

private:
    void chosen();
    void autoTara();
    void setTara();
    void resetTara();
    // Stores the tara of the input at `row` (the input the command went to) and shows it when that
    // input is still the selected one.
    void show(int row, double value);

    QPointer<TNuvoApp> m_app;
    QListWidget* m_list;
    QLabel* m_channel;
    QLabel* m_tara;
    QDoubleSpinBox* m_newValue;
    QPushButton* m_auto;
    QPushButton* m_set;
    QPushButton* m_reset;
    int m_autoWaitMs = 3000;
};

// Shows a channel in the inspector with the German captions; ChannelType is read only, and for a
// computed channel also its name, comment, unit, scaling, offset and active flag.
void showChannel(qz::ObjectInspector& inspector, QObject* channel);

// Settings pages known by their object name: a new page, showing or hiding one, and whether one
// is shown (false for an unknown name).
QWidget* addNamedPage(QTabWidget* pages, const char* objectName, const QString& caption);
void setNamedPageVisible(QTabWidget* pages, const QString& objectName, bool visible);
bool namedPageVisible(const QTabWidget* pages, const QString& objectName);

// Runs `read` (the settings read from the device). When it fails or throws, says why in
// `errorLabel` (an exception is logged too) and returns false; the label is hidden first.
bool readShowingError(QLabel* errorLabel, const std::function<bool()>& read);

// The channel table: one row per channel with its number counted from 1 and its name (no signals
// while filling).
void fillChannelTable(QTableWidget* table, const TNuvoApp& app);

// The controls of the chosen cloud service: activated, address, interval and status; address and
// interval are enabled only while it is activated.
void showCloudService(
    const TNuvoCloudServiceItem& item, QCheckBox* active, QLineEdit* url, QSpinBox* interval, QLineEdit* status);

// A settings table: one row selected at a time, columns stretched, no row numbers. A
// `minimumSection` above 0 keeps each column at least that wide.
QTableWidget* newSettingsTable(const QStringList& headers, const char* name, int minimumSection = 0);
// A number box that shows a value with the digits it needs, in the user's format (0.0025 as
// "0,0025", 1.5e-6 as "0,0000015"), and takes such values as input: it keeps every decimal of the
// value it is given, so a box the user does not touch holds the stored value exactly.
class DecimalBox : public QDoubleSpinBox {
public:
    explicit DecimalBox(QWidget* parent = nullptr);
    QString textFromValue(double value) const override;
};
QDoubleSpinBox* newDecimalBox(double min, double max);
// The row whose cell holds `cell`, or -1. Table widgets look their row up when their value
// changes, so that rows added or deleted meanwhile do not matter.
int rowOfCellWidget(const QTableWidget* table, const QWidget* cell);

// A measurement file's table: one row per entry with the channel pick list and the rate box
// (`rates` holds each rate's device value and its caption). A choice writes the entry and calls
// `edited`, unless `*filling` is set at that moment; `context` owns the connections and
// `slotOwner` names them in error reports.
void fillFileTable(QTableWidget* table, TNuvoDezOdiFiles* files, const TNuvoApp& app,
    const QList<std::pair<QString, QString>>& rates, QObject* context, const QString& slotOwner, const bool* filling,
    const std::function<void()>& edited);

} // namespace qz::apps
