#pragma once

// The curve view: measurement channels drawn as curves over absolute time by the curve widget,
// with a channel pane (filter, check boxes, units, lengths, data types) and the editor tool bar
// (remove data, table, clipboard, marker, line and gap toggles, zoom, duplicate, play, exports).
// Other components drive a view through the signal bus on the signal named after the view; the
// view publishes the time of its play cursor on "MapTrack" / "SetTime".
//
// Signal commands run synchronously and never run the event queue inside the caller's firing, so
// a nested event can neither clear nor free the view under its caller; "UpdateData" schedules the
// repaint (coalesced by the widget) instead of painting at once.
//
// TFormCurveViewBaseManaged is the free-floating view of recorded files and duplicates: a managed
// object container holds it; showing adds a reference, closing releases it, and the program's
// managed-object sweep frees it.

#include "qz/qzViews/vrkCurveViewChannels.h"

#include "base/qzSignals.h"
#include "base/qzTypes.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TManagedObjectContainer;
class TFormCurveViewBaseManaged;
class TqzVarList;

enum TCurvePlayState { cpsStop = 0, cpsPlay = 1, cpsPause = 2, cpsFastForward = 3 };

class TFormCurveViewBase : public QWidget {
    Q_OBJECT
public:
    explicit TFormCurveViewBase(QWidget* parent = nullptr, const QString& Name = {});
    ~TFormCurveViewBase() override;

    // The number of views ever constructed in this process.
    static int ViewCounter();

    // The component name: without an owner, or when the owner already holds a child of that name,
    // the view counter is appended. The signal receiver then listens to the new name.
    void SetViewName(const QString& Name);
    QString ViewName() const { return objectName(); }
    // The signal the view listens to (the device editor's view listens to "LiveData").
    void SetSignalName(const QString& Signal);
    QString SignalName() const;

    TCurveViewChannels& DataChannels() { return *FDataChannels; }
    qzc::CurveWidget& Curve() { return *FCurve; }
    QTreeWidget& ChannelTree() { return *FTree; }
    QLineEdit& FilterEdit() { return *FFilter; }
    QToolBar& EditorBar() { return *FBar; }
    // The actions by their object names ("actRemoveAll", "actPlay", ...), for hosts and tests.
    QAction* Action(const QString& Key) const;

    int NumCursors() const { return FNumCursors; }
    void SetNumCursors(int Value);
    int UpdateFrame() const { return FUpdateFrame; }
    TDateTime LastZoomLeft() const { return FLastZoomLeft; }
    TDateTime LastZoomRight() const { return FLastZoomRight; }
    TDateTime CurZoomLeft() const { return FCurZoomLeft; }
    TDateTime CurZoomRight() const { return FCurZoomRight; }
    TDateTime LastCursorLeft() const { return FLastCursorLeft; }
    TDateTime LastCursorRight() const { return FLastCursorRight; }
    bool ContainsData = false;
    bool AllowMultipleFiles = false;
    bool AutoAdaptScaling = false;
    bool AutoAdaptCurveType = false;
    bool ChannelsVisible() const;
    void SetChannelsVisible(bool Value);

    TCurvePlayState PlayState() const { return FPlayState; }
    TDateTime PlayTime() const { return FPlayTime; }
    bool PlayTimerActive() const { return FPlayTimer.isActive(); }
    // The millisecond tick of the play machine (tests inject their own clock).
    std::function<uint32_t()> TickSource;

    virtual void RelocateCursors();
    virtual void HandleSignals(const QString& Command, const TqzSignalArgs& Args);
    virtual void Clear();
    virtual void BeginUpdate();
    virtual void EndUpdate();
    virtual void UpdateCurve();
    virtual void Rezoom();
    virtual void ZoomX(TDateTime Left, TDateTime Right);
    // A saved view: a zip of the channel-reference text and the curve widget's settings.
    virtual void SaveToFile(const QString& FileName);
    // False (view unchanged) when the file is missing or nothing could be unpacked.
    virtual bool LoadFromFile(const QString& FileName);
    virtual void DefaultPrint() { DefaultPrintPrepare(); }
    virtual void DefaultPrintPreview() { }
    virtual void DefaultPrintPrepare() { }

    void UpdateChannelList();
    void SetCursor(int Index, TDateTime Time);
    void FillDefault(int Max);
    bool ChannelVisible(const QString& Name) const;
    void ShowChannel(const QString&) { }
    void HideChannel(const QString&) { }
    // A new free-floating view with the same channels and curve settings (the caller shows it;
    // a managed object container owns it).
    TFormCurveViewBaseManaged* Duplicate(const QString& NewName);

    // The drop of recorded files on the curve.
    void DropFiles(const QStringList& FileNames);
    // Pane check boxes (what a click on a box does).
    void SetChannelChecked(const QString& Name, bool Checked);
    bool ChannelChecked(const QString& Name) const;

    // Commands of the tool bar.
    void Play();
    void FastForward();
    void Pause();
    void StopPlay();
    void PlayTick();
    void ToggleMarkers(bool Down);
    void ToggleLineStyle(bool Down);
    void ToggleGaps(bool Down);
    void RezoomCommand();
    void ZoomIn();
    void ZoomOut();
    void LastZoom();
    void RemoveData();
    void RemoveAllData();
    void ShowSelectedInTable();
    void CopyToClipboard();
    void AddExternalData();
    // "Daten speichern...": asks for the file; the format follows its extension (.ged, .dat,
    // .txt). Nothing happens with two cursors on.
    void SaveData();
    // Writes the drawn channels' data as .ged, .dat or .txt (by the extension); false for another.
    bool SaveDataTo(const QString& FileName);
    // Writes the .dat file into the process temporary folder and starts the analysis program of
    // the settings on it; an error box names the reason when that fails.
    void TransferToAnalysis();
    void DuplicateCommand();

    // The caption of the hosting dock (none: unchanged); empty list: "Kurvenfenster".
    void SetHostCaption(const QStringList& FileNames);

    // The tuple channels of the list in order (what the exports write).
    std::vector<TqzChannelBase*> TupleChannels() const;

protected:
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void ApplyCurveStyle(qzc::Plot& Plot) const;

private:
    friend class TCurveViewChannels;
    void buildUi();
    QAction* addAction(QToolBar* bar, const char* key, const QString& text, bool checkable = false);
    void updatePlayButtons();
    void setPlayState(TCurvePlayState s);
    void publishPlayTime();
    void onItemChanged(QTreeWidgetItem* item, int column);
    void applyFilter();
    void setAllChecked(bool checked);
    void globalListChanged(TqzVariableBase* Item, TqzListChangeAction Action);
    void cursorMovedByUser();
    void channelLeft(TqzVariableBase* Item);
    TqzVariableBase* nodeChannel(QTreeWidgetItem* item) const;
    QTreeWidgetItem* findNode(const QString& Name) const;
    void checkChannelNode(QTreeWidgetItem* item, bool checked);

    std::unique_ptr<TCurveViewChannels> FDataChannels;
    TqzSignalReceiver FReceiver;
    qzc::CurveWidget* FCurve = nullptr; // children of the form
    QTreeWidget* FTree = nullptr;
    QLineEdit* FFilter = nullptr;
    QWidget* FPane = nullptr;
    QSplitter* FSplitter = nullptr;
    QToolBar* FBar = nullptr;
    QTimer FPlayTimer;

    int FNumCursors = 0;
    int FUpdateFrame = 0;
    TDateTime FLastZoomLeft = 0, FLastZoomRight = 0;
    TDateTime FCurZoomLeft = 0, FCurZoomRight = 0;
    TDateTime FLastCursorLeft = 0, FLastCursorRight = 0;
    TCurvePlayState FPlayState = cpsStop;
    TDateTime FPlayTime = 0;
    uint32_t FTickCount = 0;
    bool FFillingPane = false;
};

class TFormCurveViewBaseManaged : public TFormCurveViewBase {
    Q_OBJECT
public:
    // Creates the view inside a managed object container that the program's managed-object list
    // holds; the container frees the view.
    static TFormCurveViewBaseManaged* Create(const QString& Name = {});
    ~TFormCurveViewBaseManaged() override;

    TManagedObjectContainer* ManagedObjectContainer() const { return FContainer; }

protected:
    explicit TFormCurveViewBaseManaged(const QString& Name);
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    TManagedObjectContainer* FContainer = nullptr; // owns this view
    bool FReferenced = false;
};
