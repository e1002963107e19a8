#pragma once

// The player's logbook: the messages of the process-wide logger from a chosen level on, with
// number, level, time and text; following new rows or paused; copied, saved (text, HTML, XML,
// Excel) or cleared. A message of level "Fehler" brings the window up.

#include "base/localize/gui/qzLocalizedForm.h"
#include "base/qzLog.h"

#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QTreeWidget;

class TvrkFormLogbook : public TLocalizedForm {
    Q_OBJECT
public:
    // Columns of the list.
    enum Column { colNr = 0, colTyp = 1, colZeit = 2, colText = 3 };
    // Formats of "Logbuch speichern", in the order of the dialog's filters.
    enum class ExportFormat { Text = 1, Html = 2, Xml = 3, Excel = 4 };
    // The rows kept; beyond them the oldest go (their numbers stay with the others).
    static constexpr int MaxRows = 10000;

    explicit TvrkFormLogbook(QWidget* parent = nullptr);
    ~TvrkFormLogbook() override;

    TqzLoggerListener* Listener() const { return FListener; }
    QTreeWidget* List() const { return FList; }
    QComboBox* LevelChooser() const { return FLevel; }
    int RowCount() const;
    // "Start" down: new rows are scrolled into view.
    bool Following() const;
    void SetFollowing(bool on);

    // One message of the logger (the listener's handler).
    void AddMessage(const QString& text, TqzLogMessageLevel level, TDateTime timeStamp);
    void GoToFirst(); // "Anfang"
    void GoToLast(); // "Ende"
    void CopyToClipboard(); // "Kopieren"
    void Clear(); // "Leeren"
    // "Logbuch speichern": asks for the file and writes it in the chosen format.
    void SaveLog();
    // Writes the list in a format; raises qz::Exception when the file cannot be written.
    void ExportTo(const QString& fileName, ExportFormat format) const;

    // The texts of the level column, index = level.
    static QString LevelDescription(int level);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QStringList rowTexts(int row) const;

    TqzLoggerListener* FListener; // child
    QComboBox* FLevel; // child
    QTreeWidget* FList; // child
    QAction* FStart; // child
    QAction* FPause; // child
    bool FDestroying = false;
    int FNumber = 0; // of the last row added
};
