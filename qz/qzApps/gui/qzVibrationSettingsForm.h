#pragma once

// What the settings forms of the DIN 4150 vibration monitor and of the analog logger share: the
// pages "Kanäle" (channel list, inspector, tara), "Trigger und Aufzeichnung" (event trigger, the
// three trace files and the total of their quotas), "e-Mail-Benachrichtigung", "Internet" and
// "Diagnose", and the stream-mode box on the host's tool bar. Each form names the app's objects
// it edits (Model); an object it leaves out (nullptr) is neither filled nor written, and its
// controls do nothing.
//
// Every edit goes into the model at once and marks the form modified, the trace, quota, mail and
// option switches included, so that closing the page offers them for saving. The buttons that talk
// to the device (tara, test mail, GPS, stream mode) leave the mark alone.

#include "qz/qzApps/core/qzNuvoVibrationParts.h"
#include "qz/qzApps/gui/qzSeismicSettingsForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TCollection;
class TNuvoApp;

namespace qz {
class ObjectInspector;
namespace apps {
class GpsDiagnosis;
class StreamModeBox;
class TaraGroup;
} // namespace apps
} // namespace qz

class TVibrationSettingsForm : public TSeismicSettingsForm {
    Q_OBJECT
public:
    // The controls of one trace file.
    struct TraceControls {
        QGroupBox* group = nullptr;
        QCheckBox* enable = nullptr;
        QLineEdit* dirMask = nullptr;
        QLineEdit* fileMask = nullptr;
        QLineEdit* lastFile = nullptr;
        QSpinBox* quota = nullptr;
    };

    explicit TVibrationSettingsForm(QWidget* AOwner = nullptr);
    ~TVibrationSettingsForm() override;

    void BeforeShow() override;
    void BeforeHide() override;

    qz::apps::StreamModeBox* StreamMode() const { return FStreamMode.get(); }
    QTableWidget* ChannelTable() const { return FChannels; }
    qz::ObjectInspector* Inspector() const { return FInspector; }
    qz::apps::TaraGroup* Tara() const { return FTara; }
    QSpinBox* NumActive() const { return FNumActive; }
    QSpinBox* NumStop() const { return FNumStop; }
    QDoubleSpinBox* PreRec() const { return FPreRec; }
    QDoubleSpinBox* PostRec() const { return FPostRec; }
    const TraceControls& Trace(TNuvoVibrationTrace trace) const { return FTrace[int(trace)]; }
    // "Max. Belegung der SD-Karte (extern) / %": red above 95, yellow above 90.
    QLineEdit* Total() const { return FTotal; }
    QCheckBox* MailEnable() const { return FMailEnable; }
    QLineEdit* MailServer() const { return FMailServer; }
    QSpinBox* MailPort() const { return FMailPort; }
    QComboBox* MailSecurity() const { return FMailSecurity; }
    QLineEdit* MailUser() const { return FMailUser; }
    QLineEdit* MailPassword() const { return FMailPassword; }
    QLineEdit* MailSubject() const { return FMailSubject; }
    QPushButton* MailTest() const { return FMailTest; }
    // The check box of an option word ("DEBUG", "SMTP", "VPEER", "VHOST", "SUBJ8").
    QCheckBox* OptionBox(const QString& word) const;
    QLineEdit* OptionText() const { return FOptionText; }
    QListWidget* CloudList() const { return FCloud; }
    QCheckBox* CloudActive() const { return FCloudActive; }
    QSpinBox* CloudInterval() const { return FCloudInterval; }
    QLineEdit* CloudUrl() const { return FCloudUrl; }
    QLineEdit* CloudStatus() const { return FCloudStatus; }
    qz::apps::GpsDiagnosis* Gps() const { return FGps; }

protected:
    // The app's objects this form edits.
    struct Model {
        TNuvoApp* app = nullptr;
        TNuvoVibrationTraceFileEvent* event = nullptr;
        TNuvoVibrationTraceFile* history = nullptr;
        TNuvoVibrationTraceFile* day = nullptr;
        TNuvoVibrationEmailConfig* mail = nullptr;
        TCollection* cloud = nullptr;
    };
    // Raises when the app is not of the form's class.
    virtual Model model() const = 0;

    void fillChannels();
    void fillCloud();
    void fillGps();
    void fillMail();
    // The event trigger and the trace files of the model, then the total.
    void fillTraces();
    void updateTotal();

    // The window caption, with the app's name.
    QString Caption() const;

private:
    TNuvoVibrationTraceFile* traceFile(TNuvoVibrationTrace trace) const;
    void traceSwitched(TNuvoVibrationTrace trace);
    void activeCountChanged();
    void mailSwitched();
    void optionBoxToggled(const QString& word, bool ticked);
    void optionTextEdited();
    // Drops empty options, shows the rest in the text (unless `keepText`) and in the boxes.
    void syncOptions(bool keepText = false);
    void cloudRowChosen(int row);
    qzVibration::TNuvoCloudServiceItem* focusedCloudItem() const;
    void channelEdited(const QString& property);

    std::unique_ptr<qz::apps::StreamModeBox> FStreamMode;
    // Channels.
    QTableWidget* FChannels;
    qz::ObjectInspector* FInspector;
    qz::apps::TaraGroup* FTara;
    // Trigger and traces.
    QSpinBox* FNumActive;
    QSpinBox* FNumStop;
    QDoubleSpinBox* FPreRec;
    QDoubleSpinBox* FPostRec;
    TraceControls FTrace[3];
    QLineEdit* FTotal;
    // Mail.
    QCheckBox* FMailEnable;
    QLineEdit* FMailServer;
    QSpinBox* FMailPort;
    QComboBox* FMailSecurity;
    QLineEdit* FMailUser;
    QLineEdit* FMailPassword;
    QLineEdit* FMailFrom;
    QLineEdit* FMailReplyTo;
    QLineEdit* FMailTo;
    QLineEdit* FMailSubject;
    QPushButton* FMailTest;
    QGroupBox* FOptionsGroup;
    QList<std::pair<QString, QCheckBox*>> FOptionBoxes;
    QLineEdit* FOptionText;
    bool FSyncingOptions = false;
    // Cloud services.
    QListWidget* FCloud;
    QCheckBox* FCloudActive;
    QSpinBox* FCloudInterval;
    QLineEdit* FCloudUrl;
    QLineEdit* FCloudStatus;
    bool FFillingCloud = false;
    // Diagnosis.
    qz::apps::GpsDiagnosis* FGps;
};
