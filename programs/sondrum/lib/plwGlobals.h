#pragma once

// The settings of the file utility: one object per process, stored as an object-store file
// "ylftool.settings.xml" under the path "ylftool_globals" in the program's settings folder, which
// also holds the favourite folders ("favdirs.txt").

#include "qz/qzData/qzDataFilerCSV.h"

#include "base/qzPersistent.h"

#include <QString>
#include <QStringList>

inline constexpr const char* kPlwProgramFolder = "sondrum";
inline constexpr const char* kPlwSettingsFile = "ylftool.settings.xml";
inline constexpr const char* kPlwSettingsPath = "ylftool_globals";
inline constexpr const char* kPlwFavouritesFile = "favdirs.txt";

class TPlwGlobalSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool ShowYlfOnly READ ShowYlfOnly WRITE SetShowYlfOnly)
    Q_PROPERTY(bool SearchInSubfolders READ SearchInSubfolders WRITE SetSearchInSubfolders)
    Q_PROPERTY(QString SkinName READ SkinName WRITE SetSkinName)
    Q_PROPERTY(bool PreViewActive READ PreViewActive WRITE SetPreViewActive)
    Q_PROPERTY(bool ExcludeZeroLengthSignals READ ExcludeZeroLengthSignals WRITE SetExcludeZeroLengthSignals)
    Q_PROPERTY(bool FixedDeltaX READ FixedDeltaX WRITE SetFixedDeltaX)
    Q_PROPERTY(double DeltaX READ DeltaX WRITE SetDeltaX)
    Q_PROPERTY(bool CSVAbsTime READ CSVAbsTime WRITE SetCSVAbsTime)
    Q_PROPERTY(QString CSVUserTimeFormat READ CSVUserTimeFormat WRITE SetCSVUserTimeFormat)
    Q_PROPERTY(TqzDataFilerCSV::TqzDataFilerCSVAbsTimeFormatType CSVAbsTimeFormatType READ CSVAbsTimeFormatType WRITE
            SetCSVAbsTimeFormatType)
    Q_PROPERTY(
        QStringList ShowSignalsWithYUnitAsSteps READ ShowSignalsWithYUnitAsSteps WRITE SetShowSignalsWithYUnitAsSteps)
    Q_PROPERTY(QString AnalysisCommand READ AnalysisCommand WRITE SetAnalysisCommand)

public:
    explicit TPlwGlobalSettings(QObject* parent = nullptr);
    ~TPlwGlobalSettings() override;

    bool ShowYlfOnly() const { return FShowYlfOnly; }
    void SetShowYlfOnly(bool v) { FShowYlfOnly = v; }
    bool SearchInSubfolders() const { return FSearchInSubfolders; }
    void SetSearchInSubfolders(bool v) { FSearchInSubfolders = v; }
    // A Qt style name; empty: the platform's own look.
    const QString& SkinName() const { return FSkinName; }
    void SetSkinName(const QString& v) { FSkinName = v; }
    bool PreViewActive() const { return FPreViewActive; }
    void SetPreViewActive(bool v) { FPreViewActive = v; }
    bool ExcludeZeroLengthSignals() const { return FExcludeZeroLengthSignals; }
    void SetExcludeZeroLengthSignals(bool v) { FExcludeZeroLengthSignals = v; }
    bool FixedDeltaX() const { return FFixedDeltaX; }
    void SetFixedDeltaX(bool v) { FFixedDeltaX = v; }
    double DeltaX() const { return FDeltaX; }
    void SetDeltaX(double v) { FDeltaX = v; }
    bool CSVAbsTime() const { return FCSVAbsTime; }
    void SetCSVAbsTime(bool v) { FCSVAbsTime = v; }
    const QString& CSVUserTimeFormat() const { return FCSVUserTimeFormat; }
    void SetCSVUserTimeFormat(const QString& v) { FCSVUserTimeFormat = v; }
    TqzDataFilerCSV::TqzDataFilerCSVAbsTimeFormatType CSVAbsTimeFormatType() const { return FCSVAbsTimeFormatType; }
    void SetCSVAbsTimeFormatType(TqzDataFilerCSV::TqzDataFilerCSVAbsTimeFormatType v) { FCSVAbsTimeFormatType = v; }
    const QStringList& ShowSignalsWithYUnitAsSteps() const { return FShowSignalsWithYUnitAsSteps; }
    void SetShowSignalsWithYUnitAsSteps(const QStringList& v) { FShowSignalsWithYUnitAsSteps = v; }
    // The outside analysis program that "In imc-Famos öffnen" starts: a program and its fixed
    // arguments; each file follows as an argument of its own. Empty: none is set.
    const QString& AnalysisCommand() const { return FAnalysisCommand; }
    void SetAnalysisCommand(const QString& v) { FAnalysisCommand = v; }
    // Whether the unit is one of the step units (ignoring case).
    bool IsStepUnit(const QString& unit) const;

    // Not stored: the command line holds "-wle" or "/wle" (any case).
    bool EnableWhitelabelingEdit() const { return FEnableWhitelabelingEdit; }
    void SetEnableWhitelabelingEdit(bool v) { FEnableWhitelabelingEdit = v; }
    static bool CommandLineEnablesWhitelabeling(const QStringList& arguments);

    // The settings folder ("/" at the end) and the settings file.
    static QString SettingsDir();
    static QString SettingsFileName();
    // A missing file keeps the defaults; an empty step-unit list becomes "bit", "bool".
    [[nodiscard]] bool LoadFromFile();
    [[nodiscard]] bool SaveToFile();

private:
    bool FShowYlfOnly = false;
    bool FSearchInSubfolders = true;
    QString FSkinName;
    bool FPreViewActive = true;
    bool FExcludeZeroLengthSignals = true;
    bool FFixedDeltaX = false;
    double FDeltaX = 1.0;
    bool FCSVAbsTime = true;
    QString FCSVUserTimeFormat = QStringLiteral("dd.mm.yyyy hh:nn:ss,zzz");
    TqzDataFilerCSV::TqzDataFilerCSVAbsTimeFormatType FCSVAbsTimeFormatType = TqzDataFilerCSV::tftSystem;
    QStringList FShowSignalsWithYUnitAsSteps;
    QString FAnalysisCommand;
    bool FEnableWhitelabelingEdit = false;
};

// The process's settings, created on first use (not loaded), and freed at program end.
TPlwGlobalSettings* PlwGlobalSettings();
void FreePlwGlobalSettings();

// The favourite folders: one path a line in the settings folder; empty lines are skipped.
QStringList LoadFavourites(const QString& fileName);
[[nodiscard]] bool SaveFavourites(const QString& fileName, const QStringList& folders);
