#pragma once

// The settings page of the generic script app and the CANopen gateway, and the page the device
// editor shows for every app without a page of its own.
// - Script apps: the SCPI lines in an editor with line numbers and the option "Bei Fehler die
//   Bearbeitung unterbrechen". Every edit marks the page; writing sends the lines (the app stops at
//   the first refused one) and reports a refusal as failure, the mark kept.
// - On a device of the module framework the editor shows the framework's dynamic configuration
//   (JSON) read-only; writing is refused with a message, so the JSON never goes out as SCPI.
// - Other apps: their identity and channels, read-only. A SENT monitor app also gets the button
//   "SENT-Konfiguration laden...", which loads a SENT configuration file into the app (the app keeps
//   its path).

#include "base/gui/qzBaseSettingsForm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QsciScintilla;
class TNuvoApp;
class TNuvoGenericLogApp;
class TNuvoSentApp;

class TFormSetupGenericlog : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupGenericlog(QWidget* AOwner = nullptr);

    void FillForm() override;
    void ReadForm() override;
    [[nodiscard]] bool WriteConfig() override;

    // Loads the SENT configuration file into the SENT monitor app; false (with a message) when the
    // file is missing or cannot be read.
    bool LoadSentConfig(const QString& path);

    QsciScintilla* memoSCPI() const { return m_memo; }
    QCheckBox* cbBreakOnError() const { return m_breakOnError; }
    QGroupBox* groupScript() const { return m_groupScript; }
    QLabel* summary() const { return m_summary; }
    QPushButton* btnLoadSentConfig() const { return m_loadSent; }
    QLabel* sentConfigPath() const { return m_sentPath; }
    // Whether the editor shows the framework configuration.
    bool ShowsHalvetConfig() const { return m_halvet; }

private:
    TNuvoApp* nuvoApp() const;
    TNuvoGenericLogApp* scriptApp() const;
    TNuvoSentApp* sentApp() const;
    void fillSummary(TNuvoApp* app);
    void loadSentConfigClicked();

    QGroupBox* m_groupScript;
    QsciScintilla* m_memo;
    QGroupBox* m_groupOther;
    QCheckBox* m_breakOnError;
    QLabel* m_summary;
    QGroupBox* m_groupSent;
    QPushButton* m_loadSent;
    QLabel* m_sentPath;
    bool m_halvet = false;
    bool m_filling = false;
};
