/*
 * Scans the data folder on a worker thread and builds the index of recordings, with one current
 * scan object for the process. Start launches run, which walks the tree through ScanFolder;
 * AddFoundFile unpacks a file where needed, fills an item and hands it to Publish, the one place
 * where results grow. At its end run queues Complete to the owning thread, which calls the
 * handler, sets the finished flag and emits scanFinished, in that order. The functions at the
 * bottom replace and free the scan object, and set it aside while a call further up the stack
 * still uses it.
 */
#include "qz/qzData/vrkDataFileSearchThread.h"

#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/qzGunzip.h"

#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzFormatSettings.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

namespace {

const QString ScanSender = QStringLiteral("TSearchYLFFilesThread");

QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Compares only the text after the last dot, and all of it, so "A.YLF" matches "ylf" while
// "a.ylfz" does not.
bool hasSuffix(const QString& name, const char* suffix)
{
    return QFileInfo(name).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

} // namespace

TSearchYLFFilesThread::TSearchYLFFilesThread(QObject* parent)
    : QThread(parent)
{
}

TSearchYLFFilesThread::~TSearchYLFFilesThread()
{
    // The stop request goes first, so that the wait lasts only until the scan reaches its next
    // check and not until the whole tree is done.
    Terminate();
    wait();
    std::lock_guard end(FEndLock);
}

void TSearchYLFFilesThread::Start()
{
    // The exchange lets exactly one call through, even if two arrive together. The root folder is
    // settled before the thread starts, so the scan can read it without a lock.
    if (FStarted.exchange(true))
        return;
    if (FRootFolder.isEmpty())
        FRootFolder = GlobalSettings()->Paths()->DataDir(); // read here, on the GUI thread
    // The format settings that the scan's messages use are made here, not on first use there.
    (void)qz::FormatSettings::current();
    start();
}

void TSearchYLFFilesThread::WaitFor()
{
    // Without a start there would be no scanFinished, and the loop below would not end.
    if (!Started())
        return;
    // Inside the handler a loop would wait for a signal that is emitted only after the handler has
    // returned, and once the scan is finished the signal is already gone. Both cases therefore
    // skip the loop and just wait for the thread.
    if (QThread::currentThread() == thread() && !FInHandler && QCoreApplication::instance() && !Finished()) {
        // Events handled in the loop may restart the scan. The count marks this object as in use,
        // so that it is set aside and not freed under this call; it is a count because waits can
        // nest.
        ++FWaiting;
        QEventLoop loop;
        connect(this, &TSearchYLFFilesThread::scanFinished, &loop, &QEventLoop::quit);
        loop.exec();
        --FWaiting;
    }
    wait();
    std::lock_guard end(FEndLock);
}

std::vector<TYLFFileItem*> TSearchYLFFilesThread::Results() const
{
    // The lock covers only the copying of the pointers. The items stay valid as long as this
    // thread object lives, also when the scan adds more.
    std::lock_guard lock(FResultsLock);
    std::vector<TYLFFileItem*> items;
    items.reserve(FResults.size());
    for (const auto& item : FResults)
        items.push_back(item.get());
    return items;
}

int TSearchYLFFilesThread::CountFiles() const
{
    std::lock_guard lock(FResultsLock);
    return int(FResults.size());
}

TYLFFileItem* TSearchYLFFilesThread::FindFileName(const QString& fName) const
{
    std::lock_guard lock(FResultsLock);
    for (const auto& item : FResults) {
        if (item->Fullname().compare(fName, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

double TSearchYLFFilesThread::MeanFileAccessTime() const
{
    // For example, 30 ms over 4 files gives 7.5 ms. While a scan runs the two numbers are no
    // snapshot: a file's time is added just before its item is published.
    const int count = CountFiles();
    return count == 0 ? 0.0 : double(SumFileAccessTime()) / count;
}

void TSearchYLFFilesThread::run()
{
    GlobalLogger()->Debug(qz::tr("Archiv Aktualisierung gestartet"), ScanSender);
    QElapsedTimer watch;
    watch.start();
    // An exception leaving run would end the program, so whatever gets past the guard around each
    // file stops here. The scan then ends normally with the items found so far.
    try {
        ScanFolder(FRootFolder);
    } catch (const std::exception& e) {
        // Every file is guarded on its own; this is what is left (a folder that cannot be listed).
        GlobalLogger()->Error(qz::exceptionMessage(e), ScanSender);
    }
    // Stored before the messages below, which read it back through SeekTime(); 2500 ms is logged
    // as 2.50 seconds.
    FSeekTime.store(int(watch.elapsed()));
    GlobalLogger()->Debug(qz::tr("Aktualisierung des Datenarchives abgeschlossen"), ScanSender);
    GlobalLogger()->Debug(
        qz::tr("Zeit für die Archivaktualsierung: %0.2f Sekunden"), qz::Args(double(SeekTime()) / 1000.0), ScanSender);
    GlobalLogger()->Debug(qz::tr("Durchschnittliche Zeit zum Lesen eines Datei-Headers: %f ms"),
        qz::Args(MeanFileAccessTime()), ScanSender);
    GlobalLogger()->Debug(qz::tr("Anzahl der gelesenen Dateien: %d"), qz::Args(CountFiles()), ScanSender);
    GlobalLogger()->Debug(qz::tr("Gesamtzeit zum lesen der Dateiinformation in Sekunden: %f"),
        qz::Args(double(SumFileAccessTime()) / 1000.0), ScanSender);
    // Asked once, so that the queued call and the direct call below cannot both happen or both be
    // left out. A scan stopped by Terminate passes here too, so its handler is also called.
    const bool handOver = QCoreApplication::instance() != nullptr;
    {
        // The end of the scan's work for every waiting thread. The queued call leaves inside the
        // lock that Complete takes first, so its event, made here, is ordered before its delivery
        // also for a thread sanitizer, which cannot see the event loop's own locks.
        std::lock_guard end(FEndLock);
        if (handOver)
            QMetaObject::invokeMethod(this, "Complete", Qt::QueuedConnection);
    }
    // Must stay outside the block above: Complete takes FEndLock itself, and locking a std::mutex
    // twice on one thread is not allowed.
    if (!handOver)
        Complete(); // no event loop to hand over to
}

void TSearchYLFFilesThread::Complete()
{
    {
        std::lock_guard end(FEndLock); // sees everything the scan did
    }
    // Set around the handler so that a WaitFor or a restart made from within it neither starts an
    // event loop nor frees this object.
    FInHandler = true;
    if (OnTerminate)
        qz::guarded(ScanSender, [this] { OnTerminate(this); });
    FInHandler = false;
    // The flag changes before the signal, so that whoever is woken by scanFinished already sees
    // Finished() as true.
    FFinished.store(true);
    emit scanFinished();
}

void TSearchYLFFilesThread::ScanFolder(const QString& folder)
{
    DebugLogFmt(this, QStringLiteral("Search in %s"), qz::Args(folder));
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return;
    const QString canonical = info.canonicalFilePath();
    if (FVisited.contains(canonical))
        return; // a link back into the tree
    FVisited.insert(canonical);

    // The listing is taken before anything is unpacked. A recording unpacked from "a.ylfz" is
    // therefore not met again as "a.ylf" in this pass; AddFoundFile indexes it directly.
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList subfolders;
    QStringList plain;
    QStringList packed;
    for (const QFileInfo& e : entries) {
        if (Terminated())
            return;
        const QString name = e.fileName();
        // Folders are sorted out first, so a folder named "x.ylf" is searched and not read as a
        // recording.
        if (e.isDir())
            subfolders << joinPath(folder, name);
        else if (hasSuffix(name, "ylf"))
            plain << name;
        else if (hasSuffix(name, "ylfz"))
            packed << name;
    }
    for (const QString& name : plain) {
        AddFoundFile(folder, name, false);
        if (Terminated())
            return;
    }
    for (const QString& name : packed) {
        AddFoundFile(folder, name, true);
        if (Terminated())
            return;
    }
    for (const QString& sub : subfolders) {
        ScanFolder(sub);
        if (Terminated())
            return;
    }
}

void TSearchYLFFilesThread::AddFoundFile(const QString& folder, const QString& name, bool packed)
{
    try {
        QString fileName = name;
        const QString full = joinPath(folder, name);
        if (packed) {
            const QString besideName = qz::GunzipTargetName(full, folder);
            if (QFileInfo::exists(besideName)) {
                // The unpacked name is taken (and indexed as it is): never overwritten here.
                DebugLogFmt(this, QStringLiteral("Packed file %s kept: %s exists"), qz::Args(full, besideName));
                return;
            }
            QString unpacked;
            if (!TqzDataUtils::UnzipYlfz(full, unpacked, false)) {
                // Checked only after unpacking has failed: a file changed a moment ago may just be
                // incomplete, so it is left under its name for a later scan and not quarantined.
                if (qz::archive::FileIsBusy(full)) {
                    GlobalLogger()->Debug(
                        qz::Format(qz::tr("Die Datei \"%s\" wird gerade geschrieben und wird später entpackt."), full),
                        ScanSender);
                    return;
                }
                if (qz::archive::QuarantineFile(full).isEmpty())
                    GlobalLogger()->Warning(
                        qz::Format(qz::tr("Die Datei \"%s\" konnte nicht entpackt und nicht umbenannt werden!"), full),
                        ScanSender);
                else
                    GlobalLogger()->Warning(qz::tr("Die Datei ") + QLatin1Char('"') + full + QLatin1Char('"')
                            + qz::tr(" konnte nicht entpackt werden! Datei wurde umbenannt."),
                        ScanSender);
                return;
            }
            fileName = QFileInfo(unpacked).fileName();
            // The packed file goes only after unpacking has succeeded. If it cannot be removed,
            // that is logged and the recording is indexed all the same.
            if (!QFile::remove(full))
                GlobalLogger()->Warning(
                    qz::tr("Die gepackte Datei „%1“ konnte nach dem Entpacken nicht gelöscht werden.").arg(full),
                    ScanSender);
        }
        auto item = std::make_unique<TYLFFileItem>();
        item->SetFilename(fileName);
        item->SetFilePath(folder);
        item->SetFullname(joinPath(folder, fileName));
        // Serial number and device name are defaults here; ReadMetaInfo replaces them when the
        // side file has its own. The full name must also be set before that call, as the side file
        // paths derive from it.
        item->SetSerialNumber(qz::archive::SerialFromPath(folder));
        item->SetDeviceName(QLatin1String(qz::archive::DefaultDeviceName));
        item->ReadMetaInfo(); // sets size and time stamp when the side files are not trusted
        FSumFileAccessTime.fetch_add(item->TimeForRead());
        Publish(std::move(item));
    } catch (const std::exception& e) {
        GlobalLogger()->Warning(
            qz::Format(QStringLiteral("%s: %s"), qz::exceptionMessage(e), joinPath(folder, name)), ScanSender);
    }
}

void TSearchYLFFilesThread::Publish(std::unique_ptr<TYLFFileItem> item)
{
    // Qt lets an object be moved only from the thread it currently belongs to, so the scan must do
    // this itself, and before the item becomes visible to others.
    item->moveToThread(thread()); // the item lives where its owner does
    std::lock_guard lock(FResultsLock);
    FResults.push_back(std::move(item));
}

namespace {

// Not locked, so it may be used on the GUI thread only.
std::unique_ptr<TSearchYLFFilesThread>& currentScan()
{
    static std::unique_ptr<TSearchYLFFilesThread> scan;
    return scan;
}

// Replaced thread objects that could not be freed at once: their completion handler or a wait
// for them was running when they were replaced.
std::vector<std::unique_ptr<TSearchYLFFilesThread>>& retiredScans()
{
    static std::vector<std::unique_ptr<TSearchYLFFilesThread>> retired;
    return retired;
}

// True while Complete or WaitFor of this object is still on the stack; both touch its members
// after their inner calls return.
bool busyOnThisThread(const TSearchYLFFilesThread& scan)
{
    return scan.InCompletionHandler() || scan.Waiting();
}

void freeRetired()
{
    auto& retired = retiredScans();
    std::erase_if(retired, [](const auto& scan) { return !busyOnThisThread(*scan); });
}

// Frees the thread object, or keeps it until it is no longer in use further up this thread's stack.
void retire(std::unique_ptr<TSearchYLFFilesThread>& scan)
{
    freeRetired();
    // After the move the pointer is empty and the reset does nothing. Otherwise the reset destroys
    // the object, which waits for a scan that is still running.
    if (scan && busyOnThisThread(*scan))
        retiredScans().push_back(std::move(scan));
    scan.reset();
}

} // namespace

TSearchYLFFilesThread* GetYlfSearchThread()
{
    auto& scan = currentScan();
    if (!scan)
        scan = std::make_unique<TSearchYLFFilesThread>();
    return scan.get();
}

TSearchYLFFilesThread* GetFreshYlfSearchThread()
{
    auto& scan = currentScan();
    // WaitFor lets the old scan's handler run before the object is replaced. An object that was
    // not started is returned as it is, with its root folder; a replacement starts with an empty
    // one and so scans DataDir.
    if (scan && scan->Started()) {
        scan->Terminate();
        scan->WaitFor();
        retire(scan);
    } else if (scan && scan->Finished()) {
        retire(scan);
    }
    return GetYlfSearchThread();
}

void StartYlfFileSearch(TSearchYLFFilesThread::TNotifyEvent Handler)
{
    TSearchYLFFilesThread* scan = GetFreshYlfSearchThread();
    // The handler is set before the start, because the scan may end at any time afterwards and the
    // member has no lock.
    scan->OnTerminate = std::move(Handler);
    scan->Start();
}

namespace qz {

void freeYlfSearchThread()
{
    auto& scan = currentScan();
    // There is no WaitFor here, so the handler of a scan still running is not called; the
    // destructor waits for the thread.
    if (scan)
        scan->Terminate();
    retire(scan);
    freeRetired();
}

} // namespace qz
