#pragma once

// The data-archive index: a background scan of the data folder (DataDir of the global paths) and
// all its subfolders that unpacks every packed recording in place and collects one TYLFFileItem
// per recorded file, reading headers only for files whose side files are missing or out of date
// (vrkYLFFileItem.h).
//
// Threads: one scan thread exists at a time, process-wide, owned here and made, started, waited
// for and freed on the GUI thread. The scan reads and writes only the files of the archive; each
// header read uses a reader of its own and makes no data-model variables. Items are complete
// when they enter the results, under a lock, so that look-ups (FindFileName, Results, CountFiles)
// are safe while a scan runs; the scan never changes an item it has published. The completion
// handler runs on the GUI thread by a queued call once the scan has ended; Running is still true
// while it runs. Items belong to their thread object: a restart frees them, so they are not kept
// across one.
//
// Stop requests are honoured between files and folders. One file that cannot be read or whose
// side files are damaged never ends the scan: it is logged and the scan goes on.

#include "qz/qzData/vrkYLFFileItem.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TSearchYLFFilesThread : public QThread {
    Q_OBJECT
public:
    // Receives the thread as sender.
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    // Created not started, with no results and SumFileAccessTime 0.
    explicit TSearchYLFFilesThread(QObject* parent = nullptr);
    // A running scan is asked to stop and waited for (without running its completion handler);
    // then the results are freed.
    ~TSearchYLFFilesThread() override;

    // The folder to scan. Empty (the default): DataDir of the global paths, read when the scan is
    // started.
    const QString& RootFolder() const { return FRootFolder; }
    void SetRootFolder(const QString& Value) { FRootFolder = Value; }

    // Runs on the GUI thread, with this thread as sender, when the scan has ended.
    TNotifyEvent OnTerminate;

    // Starts the scan once (a second call does nothing).
    void Start();
    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    bool Started() const { return FStarted.load(); }
    // True once the scan has ended and its completion handler has run.
    bool Finished() const { return FFinished.load(); }
    bool Running() const { return Started() && !Finished(); }
    // On the GUI thread: lets events flow (so that the completion handler runs) until the scan
    // has finished. Elsewhere, or inside the completion handler, only waits for the thread.
    void WaitFor();

    // The items found so far, in the order found (owned by this thread object).
    std::vector<TYLFFileItem*> Results() const;
    int CountFiles() const;
    // The first item whose Fullname equals fName ignoring case, or null.
    TYLFFileItem* FindFileName(const QString& fName) const;

    // Duration of the last scan, sum of the header-read times of its items (ms), and their mean
    // per item (0 when nothing was found).
    int SeekTime() const { return FSeekTime.load(); }
    int SumFileAccessTime() const { return FSumFileAccessTime.load(); }
    double MeanFileAccessTime() const;

    // Whether the completion handler, or a WaitFor, is running now (on the GUI thread).
    bool InCompletionHandler() const { return FInHandler; }
    bool Waiting() const { return FWaiting > 0; }

signals:
    // After the completion handler, on the GUI thread.
    void scanFinished();

protected:
    void run() override;

private:
    void ScanFolder(const QString& folder);
    void AddFoundFile(const QString& folder, const QString& name, bool packed);
    void Publish(std::unique_ptr<TYLFFileItem> item);
    // On the GUI thread, by the queued call of the scan's end (or at its end without an event loop).
    Q_INVOKABLE void Complete();

    QString FRootFolder;
    std::atomic<bool> FStarted { false };
    std::atomic<bool> FFinished { false };
    std::atomic<bool> FTerminated { false };
    std::atomic<int> FSeekTime { 0 };
    std::atomic<int> FSumFileAccessTime { 0 };
    bool FInHandler = false; // GUI thread only
    int FWaiting = 0; // GUI thread only: WaitFor calls running

    mutable std::mutex FResultsLock; // guards FResults
    std::vector<std::unique_ptr<TYLFFileItem>> FResults;
    // Taken at the end of the scan and by every wait for it, so that all the scan wrote is seen by
    // the waiting thread whatever way the thread library signals the end.
    std::mutex FEndLock;

    // Scan thread only: the folders already visited (canonical), so that links cannot loop.
    QSet<QString> FVisited;
};

// (Re)starts the scan: a running scan is stopped and its thread object and results are freed; the
// handler becomes the new scan's completion handler (it may be empty).
void StartYlfFileSearch(TSearchYLFFilesThread::TNotifyEvent Handler);
// The current scan thread; one is made (not started) when there is none.
TSearchYLFFilesThread* GetYlfSearchThread();
// The current scan thread in a state in which it can be started (algorithm of a restart: a
// thread that was started is stopped, waited for and replaced).
TSearchYLFFilesThread* GetFreshYlfSearchThread();

namespace qz {
// Program end: asks the current scan to stop and frees its thread object (waits for the scan).
void freeYlfSearchThread();
} // namespace qz
