#pragma once

// The main window of the MQTT player ("MQTT Player"): the profiles and their settings grid, the
// telemetry and attribute lists, the channels of the loaded data file and the internal values,
// the commands and the status lights. The running side (data file, connection, play clock,
// publishing) is TPellquinPlayer; the window edits its profiles and follows its events.

#include "base/localize/gui/qzLocalizedForm.h"
#include "programs/pellquin/core/pellquinConsts.h"
#include "programs/pellquin/core/qzPellquinPlayer.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class QAction;
class QLabel;
class QListWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFormMQTTInfo;
class TvrkFormLogbook;
namespace qz {
class PropertyGrid;
}

// The MIME type of channel names dragged from the channel list or the internal value list.
inline constexpr char kPellquinChannelsMime[] = "application/x-qz-pellquin-channels";

class TFormPellquin : public qz::TLocalizedFormOf<QMainWindow> {
    Q_OBJECT
public:
    // Where dragged names come from.
    enum class DropSource { FileChannels, InternalChannels };

    // `setupFile`: the settings file to use instead of the player's default one.
    explicit TFormPellquin(const QString& setupFile = {}, QWidget* parent = nullptr);
    // Disconnects and saves the settings file.
    ~TFormPellquin() override;

    TPellquinPlayer& Player() { return FPlayer; }
    QString SettingsFile() const { return FSettingsFile; }
    TFormMQTTInfo* InfoWindow() const { return FInfo; }
    TvrkFormLogbook* Logbook() const { return FLogbook; }

    // Widgets, for the tests and the screenshots.
    QListWidget* ProfileList() const { return FProfiles; }
    qz::PropertyGrid* Grid() const { return FGrid; }
    QTreeWidget* TelemetryList() const { return FTelemetry; }
    QTreeWidget* AttributeList() const { return FAttributes; }
    QTreeWidget* ChannelList() const { return FChannels; }
    QTreeWidget* InternalList() const { return FInternals; }
    QTabWidget* Pages() const { return FPages; }
    QLabel* ConnectionLight() const { return FLight1; }
    QLabel* SignalLight() const { return FLight2; }
    // The commands by their German caption ("Verbinden", ...); null for an unknown one.
    QAction* Action(const QString& caption) const;

    // Profiles.
    void SelectSetting(int row);
    void NewSetting();
    void DeleteSelectedSettings();
    void ExportSetting();
    void ImportSetting();
    // Data file.
    void OpenDataFile();
    bool LoadDataFile(const QString& fileName, pellquin::DataFileType type);
    void DropFiles(const QStringList& paths);
    void SaveDataAs();
    // The cut dialog on the loaded file (without its save step); the cuts stay in the loaded channels.
    void EditData();
    void RenameChannel();
    // Output lists.
    void DropChannels(QTreeWidget* target, DropSource source, const QStringList& names);
    void AddManualAttribute();
    void EditManualAttribute(QTreeWidgetItem* item);
    void DeleteEntries(QTreeWidget* list);
    // Running.
    void ConnectCmd();
    void DisconnectCmd();
    void StartCmd();
    void StopCmd();
    void RestartCmd();
    // Other commands.
    void ShowStatus();
    void CopyCommandLine();
    void ShowLogbook();
    void ShowLanguageDialog();
    // The automatic start of the command line (see TPellquinPlayer::AutoStart).
    bool AutoStart(const QStringList& parameters);

    // Enables the commands and lists by the player's state and sets the lights.
    void UpdateControls();
    // Fills the lists from the current profile and the loaded file.
    void FillOutputLists();
    void FillChannelList();
    void FillInternalList();
    void RefreshValues();

private:
    // False, with a message, for a topic that cannot be published to.
    bool acceptTopic(const QString& topic);
    void buildActions();
    void buildLayout();
    void fillProfileList();
    void fillGrid();
    void fillOutputList(QTreeWidget* list, TMQTTChannels* entries);
    TMQTTChannels* entriesOf(QTreeWidget* list) const;
    QAction* makeAction(const char* caption, void (TFormPellquin::*slot)());

    TPellquinPlayer FPlayer;
    QString FSettingsFile;
    std::map<QString, QAction*> FActions; // by German caption; children
    QTabWidget* FPages; // child
    QListWidget* FProfiles; // child
    qz::PropertyGrid* FGrid; // child
    QTreeWidget* FTelemetry; // child
    QTreeWidget* FAttributes; // child
    QTreeWidget* FChannels; // child
    QTreeWidget* FInternals; // child
    QLabel* FLight1; // child
    QLabel* FLight2; // child
    TFormMQTTInfo* FInfo; // child window, hidden until asked for
    TvrkFormLogbook* FLogbook = nullptr; // child window, made on first use
    bool FFilling = false;
};
