#pragma once

// The logbook tool window: the logger's messages as rows (number, level icon, time, text) with
// level colours, Start/Pause of the automatic scrolling, Anfang/Ende, copy, clear, the level
// filter "Logbuch Ebene" (which is also the logger's level) and the export as text, HTML, XML and
// Excel workbook. An error message shows the window.
//
// Messages arrive through its logger listener when the main window drains the queued logger; the
// main window brackets a drain with BeginUpdate/EndUpdate, so a whole batch is one insertion and
// one repaint. Rows are bounded (TvrkLogbookModel).

#include "base/gui/vrkToolWindow.h"
#include "base/qzLog.h"

class QAction;
class QComboBox;
class QTableView;
class QToolBar;
class TvrkLogbookModel;

class TvrkFormLogbook : public TvrkToolWindow {
    Q_OBJECT
public:
    explicit TvrkFormLogbook(QWidget* AOwner = nullptr);
    ~TvrkFormLogbook() override;

    void BeginUpdate();
    void EndUpdate();
    // With "Start" down and rows present: brings the last row into view.
    void ScrollToEnd();

    // The listener's event: one message (also called by tests).
    void AddMessage(const QString& s, TqzLogMessageLevel Level, TDateTime TimeStamp);

    // Writes the rows to a file in the format of its extension; false (with the message
    // "Format konnte nicht geschrieben werden!") for another extension.
    bool SaveToFile(const QString& fileName);
    // All rows as tab-separated lines.
    QString AllRowsText() const;
    void SetLevelIndex(int index);

    TvrkLogbookModel* Model() const { return FModel; }
    QTableView* List() const { return tlLog; }
    TqzLoggerListener* Listener() const { return FListener; }
    QComboBox* LevelBox() const { return cbLevel; }
    QAction* ActStart() const { return actStart; }
    QAction* ActPause() const { return actPause; }
    QAction* ActFirst() const { return actFirst; }
    QAction* ActLast() const { return actLast; }
    QAction* ActSave() const { return actSave; }

private:
    void DoSave();
    void DoCopy();
    void DoGoTo(bool last);

    TvrkLogbookModel* FModel; // owned (child)
    QTableView* tlLog; // owned (child)
    QToolBar* tbLog;
    QAction* actStart;
    QAction* actPause;
    QAction* actFirst;
    QAction* actLast;
    QAction* actCopy;
    QAction* actSave;
    QAction* actClear;
    QComboBox* cbLevel;
    TqzLoggerListener* FListener; // owned (child)
    bool FDestroying = false;
};
