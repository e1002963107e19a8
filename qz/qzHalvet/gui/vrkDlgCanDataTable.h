#pragma once

// The CAN frame capture: runs the device's dump tool ("candump -ta can1" for the first button,
// "can0" for the second) in the login shell of the SSH client and shows its lines while they
// arrive, counting them.
//
// Threads. The SSH client delivers shell output on the GUI thread (its owner thread hands it over
// queued); the receive handler splits it into lines (TCanDumpLineReader) and appends the dump lines
// to the pending list under one lock. The reader thread TCanDataCollector sends the command and,
// every 200 ms, takes the pending lines out under that lock as a batch for the window and wakes the
// window's thread by a queued event that carries nothing; there the batch is taken under the lock
// (Qt's event queue orders nothing that a thread checker can see, the lock does). Once the window
// has terminated the reader, a hand-over still queued is dropped, and one queued to a window that
// is gone never runs. The memo (a list of lines) keeps at most
// MaxMemoLines lines; the counter counts every frame.

#include "base/localize/gui/qzLocalizedForm.h"

#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>

#include <QAbstractListModel>

#include <deque>

class QAction;
class QLabel;
class QListView;

class TCanDataCollector : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCanDataCollector)

public:
    using TNewCanFramesEvent = std::function<void(QStringList& Frames)>;
    using TNotifyEvent = std::function<void()>;

    // `aContext` is the object on whose thread the events run (the window); not owned.
    TCanDataCollector(TNuvoDeviceSSHClient* aClient, QObject* aContext, unsigned aInterval = 200);
    ~TCanDataCollector() override;

    QString Cmd;
    TNewCanFramesEvent FOnNewCanFrames;
    TNotifyEvent OnCanInterfaceDown;

    // GUI thread: installs the receive handler on the client and starts the thread.
    void Begin();
    // GUI thread: detaches the events and the receive handler, ends the thread and waits for it
    // (a few milliseconds).
    void Terminate();

    // The receive handler (GUI thread): feeds a chunk of shell output.
    void Receive(const QString& aText);

protected:
    void run() override;

private:
    struct Shared;
    class Relay;
    std::shared_ptr<Shared> FShared;
    std::unique_ptr<Relay> FRelay; // on the window's thread: shows the reader's batches
    QPointer<TNuvoDeviceSSHClient> FSSHClient; // not owned
    unsigned FInterval;
};

// The lines the capture shows: the newest `aMaxLines`, in arrival order. Lines enter and leave in
// whole batches, so a full buffer costs no more per frame than an empty one.
class TCanFrameLines : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TCanFrameLines(int aMaxLines, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void Append(QStringList lines);
    void Clear();
    int Count() const { return int(FLines.size()); }
    const QString& Line(int i) const { return FLines[std::size_t(i)]; }
    // The lines, each ended by a line break but the last.
    QString Text() const;

private:
    std::deque<QString> FLines;
    int FMaxLines;
};

class TFormCanDataTable : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormCanDataTable)

public:
    static constexpr int MaxMemoLines = 50000;

    explicit TFormCanDataTable(QWidget* parent = nullptr);
    ~TFormCanDataTable() override;

    void SetSSHClient(TNuvoDeviceSSHClient* aClient) { FSSHClient = aClient; }
    void SetCounter(quint64 aCounter);
    quint64 Counter() const { return FCounter; }
    bool Capturing() const { return FCanDataCollector != nullptr; }

    // The toggle buttons (1: "candump -ta can1", 2: "candump -ta can0").
    void ToggleInterface(int aButton, bool aChecked);
    void ClearClick();
    void SaveClick();

    QAction* btnInterface1() const { return FBtn1; }
    QAction* btnInterface2() const { return FBtn2; }
    QListView* Memo() const { return FMemo; }
    TCanFrameLines* Lines() const { return FLines; }
    QString StatusText() const;

    // The window's handlers (GUI thread).
    void NewCanFrames(QStringList& Frames);
    void CanInterfaceDown();

protected:
    void done(int r) override;

private:
    void StopCapture();
    void ShowCount();

    QPointer<TNuvoDeviceSSHClient> FSSHClient; // not owned
    std::unique_ptr<TCanDataCollector> FCanDataCollector;
    quint64 FCounter = 0;
    TCanFrameLines* FLines;
    QListView* FMemo;
    QLabel* FCount;
    QAction* FBtn1;
    QAction* FBtn2;
    bool FClosed = false; // done() ran (also while a connect was waiting)
};

// Shows the capture for one showing with the client, modally, and frees it afterwards.
void ShowCanFrameDialog(TNuvoDeviceSSHClient* aClient, QWidget* parent = nullptr);
