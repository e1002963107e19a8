/*
 * Shows the live output of candump, run on the device over SSH, in a bounded list. Received text
 * is split into frames and gathered under a lock; the collector's thread passes them on in batches
 * at an interval, and a relay object hands each batch to the window on the window's own thread.
 * The window counts the frames and appends them to the list model. Toggling an interface button
 * connects, waits for the shell prompt and starts the collector; releasing it or closing the
 * dialog first joins the thread and then disconnects.
 */
#include "qz/qzHalvet/gui/vrkDlgCanDataTable.h"

#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzHalvet/gui/qzCanDumpLines.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <atomic>

// Held through shared pointers by the collector, the relay and the queued calls, so a call
// delivered after the collector is gone still finds valid memory. The lock guards pending, batches
// and reader; the callbacks are set before the thread starts and afterwards used on the window's
// thread.
struct TCanDataCollector::Shared {
    std::mutex lock;
    // Set at termination; the thread looks at it every few milliseconds while it waits (a plain
    // flag instead of a condition variable, whose timed wait the thread sanitizer cannot follow).
    std::atomic<bool> terminated { false };
    QStringList pending; // under lock
    std::deque<QStringList> batches; // under lock: taken by the reader, one per queued wake-up
    TCanDumpLineReader reader; // under lock
    // Set by Terminate on the GUI thread, read there by the queued hand-overs.
    bool detached = false;
    // The window: it terminates and waits for the reader before it goes, so it outlives the thread.
    QObject* context = nullptr;
    TNewCanFramesEvent onFrames;
    TNotifyEvent onDown;
};

// Lives on the window's thread and takes one batch of the reader per wake-up.
class TCanDataCollector::Relay : public QObject {
public:
    // Registered with Qt at run time, so the number collides with no other event type in the
    // process.
    static inline const QEvent::Type kBatch = QEvent::Type(QEvent::registerEventType());

    explicit Relay(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    {
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kBatch)
            return QObject::event(e);
        // The batch is moved out under the lock and the callback runs after its release. A
        // callback that ended the capture while the lock was held would wait for a thread that may
        // itself be waiting for this lock.
        QStringList frames;
        {
            const std::lock_guard<std::mutex> g(m_shared->lock);
            if (m_shared->batches.empty())
                return true;
            frames = std::move(m_shared->batches.front());
            m_shared->batches.pop_front();
        }
        // A batch still queued when the capture was stopped is dropped here.
        if (!m_shared->detached && m_shared->onFrames)
            m_shared->onFrames(frames);
        return true;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

TCanDataCollector::TCanDataCollector(TNuvoDeviceSSHClient* aClient, QObject* aContext, unsigned aInterval)
    : FShared(std::make_shared<Shared>())
    , FRelay(std::make_unique<Relay>(FShared))
    , FSSHClient(aClient)
    , FInterval(aInterval)
{
    FShared->context = aContext;
    // Qt delivers a posted event on the thread its receiver belongs to; this is what brings the
    // batches to the window's thread.
    if (aContext)
        FRelay->moveToThread(aContext->thread());
}

// Must join before the thread object goes, since Qt aborts when a running QThread is destroyed.
// After an earlier Terminate this call finds nothing left to wait for.
TCanDataCollector::~TCanDataCollector()
{
    Terminate();
}

// Takes copies of the callbacks, so they and Cmd must be set before. The receive handler is
// installed before the thread starts and sends the command, so no output comes too early for it.
void TCanDataCollector::Begin()
{
    FShared->onFrames = FOnNewCanFrames;
    FShared->onDown = OnCanInterfaceDown;
    if (FSSHClient) {
        // The client's handler must not keep the shared state alive. When the weak pointer has
        // expired or the capture is detached, self is not touched, as the collector may be gone.
        std::weak_ptr<Shared> weak = FShared;
        TCanDataCollector* self = this;
        FSSHClient->OnReceive = [self, weak](QObject*, const QString& text) {
            if (auto shared = weak.lock(); shared && !shared->detached)
                self->Receive(text);
        };
    }
    start();
}

// Silences the callbacks and the client first, then stops and joins the thread. The thread checks
// the flag between sleeps of at most 10 ms, so the wait is short unless SendCmd is still running.
// It must not be called with the lock held, which the thread needs to finish.
void TCanDataCollector::Terminate()
{
    FShared->detached = true;
    FShared->onFrames = nullptr;
    FShared->onDown = nullptr;
    if (FSSHClient)
        FSSHClient->OnReceive = nullptr;
    FShared->terminated = true;
    wait();
}

void TCanDataCollector::Receive(const QString& aText)
{
    std::shared_ptr<Shared> shared = FShared;
    std::lock_guard<std::mutex> g(shared->lock);
    // Feed adds the complete frames to pending and returns how many interface-down messages it
    // met. With none, the frames stay there for the thread's next round.
    const int down = shared->reader.Feed(aText, shared->pending);
    if (down == 0)
        return;
    // The frames before the message go first, so the window shows them in the device's order.
    // Posted under the lock, like the reader's hand-overs, so the queue keeps the order of taking.
    auto frames = std::make_shared<QStringList>();
    // Empties pending, so the thread cannot hand over the same frames again.
    frames->swap(shared->pending);
    QMetaObject::invokeMethod(
        shared->context,
        [shared, frames, down] {
            // The flag is tested before each callback, because the previous one may have ended the
            // capture.
            if (!shared->detached && shared->onFrames && !frames->isEmpty())
                shared->onFrames(*frames);
            for (int i = 0; i < down; ++i)
                if (!shared->detached && shared->onDown)
                    shared->onDown();
        },
        Qt::QueuedConnection);
}

// Sends the command, then moves the gathered frames into batches until it is terminated. Handing
// over at intervals gives the window one update for many frames instead of one for each received
// piece of text.
void TCanDataCollector::run()
{
    if (TNuvoDeviceSSHClient* client = FSSHClient.data()) {
        try {
            client->SendCmd(Cmd.trimmed());
        } catch (const std::exception&) {
            // The window sees no frames; a lost connection shows when the user stops the capture.
        }
    }
    std::shared_ptr<Shared> shared = FShared;
    Relay* relay = FRelay.get();
    constexpr unsigned kStep = 10;
    while (!shared->terminated) {
        // Sleeps the interval in short steps to notice termination early: an interval of 25 gives
        // sleeps of 10, 10 and 5 ms.
        for (unsigned waited = 0; waited < FInterval && !shared->terminated; waited += kStep)
            QThread::msleep(std::min(kStep, FInterval - waited));
        std::lock_guard<std::mutex> g(shared->lock);
        // Termination may have come while waiting for the lock. With nothing pending no batch is
        // made and no event is posted.
        if (shared->terminated || shared->pending.isEmpty())
            continue;
        // Swapping with a fresh empty list hands over the frames without copying and leaves
        // pending empty. Each batch gets one event, which Relay::event relies on.
        shared->batches.emplace_back();
        shared->batches.back().swap(shared->pending);
        // The wake-up is posted under the lock, so it queues behind the hand-overs of the receive
        // handler taken before and ahead of those taken after: the window shows the device's order.
        // Dropped by the flag once the window has terminated the reader.
        QCoreApplication::postEvent(relay, new QEvent(Relay::kBatch));
    }
}

// ---------------------------------------------------------------------------------------------

TCanFrameLines::TCanFrameLines(int aMaxLines, QObject* parent)
    : QAbstractListModel(parent)
    , FMaxLines(aMaxLines)
{
}

// Qt also asks for the children of a row; a flat list must answer 0 for a valid parent.
int TCanFrameLines::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FLines.size());
}

QVariant TCanFrameLines::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(FLines.size()))
        return {};
    return FLines[std::size_t(index.row())];
}

// Drops the oldest lines so that no more than FMaxLines remain. With a limit of 1000, 998 lines
// held and 5 new ones, excess is 3: rows 0 to 2 go, 995 remain, and the new lines become rows 995
// to 999.
void TCanFrameLines::Append(QStringList lines)
{
    // More new lines than the limit: the last FMaxLines of them are kept, and the step below then
    // removes all the old ones.
    if (lines.size() > FMaxLines)
        lines.erase(lines.begin(), lines.end() - FMaxLines);
    const int excess = int(FLines.size()) + int(lines.size()) - FMaxLines;
    if (excess > 0) {
        beginRemoveRows({}, 0, excess - 1);
        FLines.erase(FLines.begin(), FLines.begin() + excess);
        endRemoveRows();
    }
    // An insert range with its end before its start is not allowed in Qt's model protocol.
    if (lines.isEmpty())
        return;
    const int first = int(FLines.size());
    beginInsertRows({}, first, first + int(lines.size()) - 1);
    for (QString& l : lines)
        FLines.push_back(std::move(l));
    endInsertRows();
}

void TCanFrameLines::Clear()
{
    beginResetModel();
    FLines.clear();
    endResetModel();
}

// Line breaks stand between the lines and not after the last: "a" and "b" give "a\nb", an empty
// list an empty text.
QString TCanFrameLines::Text() const
{
    QString out;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        if (i)
            out += QLatin1Char('\n');
        out += FLines[i];
    }
    return out;
}

TFormCanDataTable::TFormCanDataTable(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
{
    setWindowTitle(qz::tr("CAN Frames"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* lay = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    QAction* close = tools->addAction(qz::tr("Schließen"));
    tools->addSeparator();
    FBtn1 = tools->addAction(qz::tr("1. CAN-Interface: Daten anzeigen"));
    FBtn1->setCheckable(true);
    FBtn2 = tools->addAction(qz::tr("2. CAN-Interface: Daten anzeigen"));
    FBtn2->setCheckable(true);
    tools->addSeparator();
    QAction* save = tools->addAction(qz::tr("In Textdatei speichern"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Added to the dialog too, so the shortcut does not depend on the tool bar alone.
    addAction(save);
    tools->addSeparator();
    QAction* clear = tools->addAction(qz::tr("Ausgabe löschen"));
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    addAction(clear);
    lay->addWidget(tools);
    FLines = new TCanFrameLines(MaxMemoLines, this);
    FMemo = new QListView(this);
    FMemo->setModel(FLines);
    // Lets the view measure a single row and take its size for all, which keeps a long list quick
    // to lay out.
    FMemo->setUniformItemSizes(true);
    FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FMemo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FMemo->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lay->addWidget(FMemo, 1);
    auto* status = new QStatusBar(this);
    FCount = new QLabel(status);
    status->addWidget(FCount);
    lay->addWidget(status);
    ShowCount();

    // reject ends in done, which stops the capture and disconnects.
    connect(close, &QAction::triggered, this, &QDialog::reject);
    connect(FBtn1, &QAction::toggled, this, [this](bool on) { ToggleInterface(1, on); });
    connect(FBtn2, &QAction::toggled, this, [this](bool on) { ToggleInterface(2, on); });
    connect(save, &QAction::triggered, this, &TFormCanDataTable::SaveClick);
    connect(clear, &QAction::triggered, this, &TFormCanDataTable::ClearClick);
    resize(900, 560);
}

// Covers a dialog destroyed without having been closed; after done the client pointer is already
// null. The capture must stop first, because its callbacks use this window.
TFormCanDataTable::~TFormCanDataTable()
{
    StopCapture();
    if (FSSHClient && FSSHClient->Connected())
        FSSHClient->Disconnect();
}

void TFormCanDataTable::SetCounter(quint64 aCounter)
{
    FCounter = aCounter;
    ShowCount();
}

void TFormCanDataTable::ShowCount()
{
    FCount->setText(QStringLiteral("Message count: ") + QString::number(FCounter));
}

QString TFormCanDataTable::StatusText() const
{
    return FCount->text();
}

// A null collector means that no capture runs, which ToggleInterface tests before it starts one.
void TFormCanDataTable::StopCapture()
{
    if (FCanDataCollector) {
        FCanDataCollector->Terminate();
        FCanDataCollector.reset();
    }
}

namespace {

// Waits (events flowing, at most 5 s) until the shell output ends in a prompt ("$ ", "# ", "> ")
// or `cancelled` gives true.
bool waitForShellPrompt(TNuvoDeviceSSHClient* client, QAction* button, QDialog* dialog, const QString& output,
    const std::function<bool()>& cancelled)
{
    // New output, a toggled button and a finished dialog are the events that can fulfil the
    // condition. The caller ignores the result, so a shell with another prompt delays the capture
    // by up to 5 s but does not prevent it.
    qz::net::EventWait wait(5000);
    wait.wakeOn(client, &TNuvoDeviceSSHClient::Received);
    wait.wakeOn(button, &QAction::toggled);
    wait.wakeOn(dialog, &QDialog::finished);
    return wait.wait([&output, &cancelled] {
        if (cancelled())
            return true;
        // The blank belongs to the prompt: "user:~$ " ends the wait, "user:~$" does not yet.
        const QString tail = output.right(2);
        return tail == QLatin1String("$ ") || tail == QLatin1String("# ") || tail == QLatin1String("> ");
    });
}

} // namespace

// Runs on each change of a button, by the user or by setChecked. Code that resets a button
// therefore blocks its signals, otherwise it would come back in here.
void TFormCanDataTable::ToggleInterface(int aButton, bool aChecked)
{
    QAction* self = aButton == 1 ? FBtn1 : FBtn2;
    QAction* other = aButton == 1 ? FBtn2 : FBtn1;
    // One capture at a time.
    if (other->isChecked()) {
        if (aChecked) {
            const QSignalBlocker block(self);
            self->setChecked(false);
        }
        return;
    }
    if (!aChecked) {
        // The thread is joined before the disconnect, so it no longer uses the client by then.
        StopCapture();
        if (FSSHClient && FSSHClient->Connected())
            FSSHClient->Disconnect();
        return;
    }
    if (FCanDataCollector)
        return;
    if (FSSHClient && !FSSHClient->Connected()) {
        // The connect keeps events flowing: the dialog may be closed or the button released
        // meanwhile. The client is kept here, so that it is disconnected again then.
        const QPointer<TNuvoDeviceSSHClient> client = FSSHClient;
        QString greeting;
        // Connected before Connect, so a prompt that arrives during it is not missed. It also
        // comes before the hooks of the wait: Qt calls slots in the order of connection, so
        // greeting holds the new text when the condition is tested.
        const auto received = connect(
            client.data(), &TNuvoDeviceSSHClient::Received, this, [&greeting](const QString& t) { greeting += t; });
        bool failed = false;
        try {
            client->Connect();
            // A command sent before the shell's prompt has its first output line behind the
            // prompt, where it is no dump line: the first frame would be lost.
            if (client && client->Connected())
                (void)waitForShellPrompt(
                    client.data(), self, this, greeting, [this, self] { return FClosed || !self->isChecked(); });
        } catch (const qz::Exception& e) {
            failed = true;
            if (!FClosed && self->isChecked())
                qz::prompts().error(this, e.message());
        }
        disconnect(received);
        // Closed, released or failed: the connection is given up in all three cases. A closed
        // dialog has already reset its buttons in done; otherwise the button is reset here without
        // a signal.
        if (FClosed || !self->isChecked() || failed) {
            if (client && client->Connected())
                client->Disconnect();
            if (!FClosed) {
                const QSignalBlocker block(self);
                self->setChecked(false);
            }
            return;
        }
    }
    if (!FSSHClient || !FSSHClient->Connected()) {
        qz::prompts().error(this, qz::tr("Es konnte keine Verbindung zum Gerät aufgebaut werden!"));
        return;
    }
    // The count starts again with each capture, while the lines of the previous one stay in the
    // list.
    FCounter = 0;
    ShowCount();
    // Passing the window as context makes the hand-overs run on its thread, where the callbacks
    // below may touch widgets.
    FCanDataCollector = std::make_unique<TCanDataCollector>(FSSHClient.data(), this);
    FCanDataCollector->FOnNewCanFrames = [this](QStringList& frames) { NewCanFrames(frames); };
    FCanDataCollector->OnCanInterfaceDown = [this] { CanInterfaceDown(); };
    // Button 1 reads can1 and button 2 reads can0. The command must be set before Begin, which
    // starts the thread that sends it.
    FCanDataCollector->Cmd = aButton == 1 ? QStringLiteral("candump -ta can1") : QStringLiteral("candump -ta can0");
    FCanDataCollector->Begin();
}

void TFormCanDataTable::NewCanFrames(QStringList& Frames)
{
    if (Frames.isEmpty())
        return;
    // Counts the frames received, not the lines held, so the number can exceed what the list
    // shows.
    FCounter += quint64(Frames.size());
    // The buttons tell the interface, so its name is cut out of the line; the blanks around it
    // stay: "  can1  123" becomes "    123".
    for (QString& f : Frames)
        f.remove(QLatin1String("can0")).remove(QLatin1String("can1"));
    // Must be read before the append, which changes the maximum. The view follows new frames when
    // it stood at the end; a user who has scrolled up keeps the position.
    const bool atEnd = FMemo->verticalScrollBar()->value() == FMemo->verticalScrollBar()->maximum();
    FLines->Append(std::move(Frames));
    // A moved-from list has no specified content; clearing it gives the caller a definite empty
    // one.
    Frames.clear();
    if (atEnd)
        FMemo->scrollToBottom();
    ShowCount();
}

void TFormCanDataTable::CanInterfaceDown()
{
    // Shown as a line among the frames but not counted. The capture goes on, so later frames
    // follow below it.
    FLines->Append({ QStringLiteral("Network is down") });
}

void TFormCanDataTable::ClearClick()
{
    FLines->Clear();
    FCounter = 0;
    ShowCount();
}

void TFormCanDataTable::SaveClick()
{
    const QString proposed = QStringLiteral("%1_CanFrames.txt")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")));
    const QString path = qz::prompts().saveFileNameWithSuffix(this, qz::tr("CAN Messages in Textdatei speichern..."),
        proposed, qz::tr("Text file (*.txt)"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    try {
        // Writes the lines the list still holds, so frames dropped at the limit are not in the
        // file.
        qz::writeFileAtomic(path, FLines->Text().toUtf8());
    } catch (const qz::EFileError& e) {
        qz::prompts().error(this, e.message());
    }
}

void TFormCanDataTable::done(int r)
{
    // Set first: ToggleInterface may still be waiting inside its connect further up the call
    // stack, and it backs out when it sees this flag.
    FClosed = true;
    StopCapture();
    {
        // Without the blockers, unchecking a button would run ToggleInterface in the middle of the
        // closing.
        const QSignalBlocker b1(FBtn1), b2(FBtn2);
        FBtn1->setChecked(false);
        FBtn2->setChecked(false);
    }
    if (FSSHClient && FSSHClient->Connected())
        FSSHClient->Disconnect();
    // The client is not deleted here; a null pointer keeps the destructor from disconnecting it
    // again.
    FSSHClient = nullptr;
    // Comes last, because it emits finished, which wakes a pending prompt wait; by then the flag
    // is set and the connection is down.
    TLocalizedFormOf<QDialog>::done(r);
}

void ShowCanFrameDialog(TNuvoDeviceSSHClient* aClient, QWidget* parent)
{
    // The dialog lives on the stack, so its capture is stopped and its thread joined before this
    // function returns to the owner of the client.
    TFormCanDataTable dlg(parent);
    dlg.SetSSHClient(aClient);
    dlg.SetCounter(0);
    dlg.exec();
}
