/*
 * Writes a debug trace to a text file while a process-wide switch is on. The free functions test
 * the switch and pass the call to one shared writer, created on first use. There a line logged for
 * an object must also pass the filter list, is formatted, and ends in writeLine(), which adds the
 * time and flushes. Switching on opens the file first and loads the filter rules second, so that
 * loading can itself be traced. m_mutex guards the file and its open flag; it is released before
 * anything is logged, because writeLine() takes it itself.
 */
#include "base/qzDebugLog.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzUtils.h"
#include "platform/os/qzSpecialFolders.h"
#include "platform/os/qzTextCodec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QThread>

#include <atomic>
#include <memory>

#if __has_include(<cxxabi.h>)
#include <cstdlib>
#include <cxxabi.h>
#define QZ_HAVE_CXXABI 1
#endif

namespace qz {

QString typeName(const std::type_info& type)
{
#ifdef QZ_HAVE_CXXABI
    int status = 0;
    // __cxa_demangle() returns memory from malloc(), hence std::free as the deleter. If it fails,
    // the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled)
        return QString::fromLatin1(demangled.get());
#endif
    return QString::fromLatin1(type.name());
}

DebugObject::DebugObject(const std::exception& e)
    : m_address(&e)
{
    // Exceptions of this code base supply their own class name. For others typeid(e) yields the
    // dynamic type, because std::exception is polymorphic.
    if (auto* qe = dynamic_cast<const Exception*>(&e))
        m_className = qe->className();
    else
        m_className = typeName(typeid(e));
}

QString addressHex(const void* p)
{
    // Eight digits are the minimum width, not a limit: 0x1A2B becomes 00001A2B, and a longer
    // 64-bit address keeps all its digits.
    return QString::number(reinterpret_cast<quintptr>(p), 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QString debugLogDir()
{
    try {
        return GetLogDir();
    } catch (const Exception&) {
        return {}; // no per-user folder to be had: the trace stays closed, DumpStream reports it
    }
}

} // namespace qz

namespace {

// Process-wide rather than per writer, so the free functions can test it without creating a writer
// or taking a lock.
std::atomic<bool> g_globEnable { false };

constexpr int kNameWidth = 50;
const QChar kPadChar(0x00B7); // middle dot

QString programFilePath()
{
    // Without an application object there is no path. The log and ini names then stay empty and
    // fall back to DatedFileName().
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

// The program's file name with its extension replaced by ext.
QString programNameWithExt(const QString& ext)
{
    QString name = QFileInfo(programFilePath()).fileName();
    if (name.isEmpty())
        return {};
    // Only the last extension goes, so "tool.v2.exe" gives "tool.v2". A dot in first place is part
    // of the name and stays.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name + ext;
}

QString threadKey()
{
    // Identifies the calling thread, so a thread rule made by Filter() applies to the thread that
    // calls it. An id of 0x1F4 gives "th:0x000001F4".
    const auto id = reinterpret_cast<quintptr>(QThread::currentThreadId());
    return QStringLiteral("th:0x") + QString::number(id, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QString instanceKey(const qz::DebugObject& obj)
{
    return QStringLiteral("op:")
        + (obj.isNil() ? QStringLiteral("nil") : QStringLiteral("0x") + qz::addressHex(obj.address()));
}

QString tableKey(const qz::DebugObject& obj, const QString& tabName)
{
    // Keyed by class name and not by address, so all objects of a class share a table; lower case
    // makes the lookup ignore case.
    const QString cls = obj.isNil() ? QStringLiteral("nil") : obj.className();
    return (cls + QLatin1Char(':') + tabName).toLower();
}

// "dd/mm hh:nn:ss.zzz" of the local time.
QString lineTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return two(d.day()) + QLatin1Char('/') + two(d.month()) + QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':')
        + two(t.minute()) + QLatin1Char(':') + two(t.second()) + QLatin1Char('.')
        + QString::number(t.msec()).rightJustified(3, QLatin1Char('0'));
}

QString splitFolder(const QString& v, QString* name)
{
    // "a/b/x.log" splits into "a/b/" and "x.log". Without a slash the folder is empty, which the
    // callers take as "keep the present path".
    const int slash = v.lastIndexOf(QLatin1Char('/'));
    *name = slash >= 0 ? v.mid(slash + 1) : v;
    return slash >= 0 ? v.left(slash + 1) : QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString DebugObjectName(const qz::DebugObject& obj)
{
    if (obj.isNil())
        return QStringLiteral("nil");
    return obj.className() + QStringLiteral("(0x") + qz::addressHex(obj.address()) + QLatin1Char(')');
}

TqzDebugLogger::TqzDebugLogger(const QString& aPath)
    : m_logFilename(programNameWithExt(QStringLiteral(".log")))
    , m_logPath(aPath.isEmpty() ? DefaultLogPath(qz::os::programDir()) : qz::os::withTrailingSlash(aPath))
    , m_iniFilename(programNameWithExt(QStringLiteral(".ini")))
    , m_logStarted(qz::nowAsDateTime(false))
{
    // The file stays closed until the trace is switched on.
}

TqzDebugLogger::~TqzDebugLogger()
{
    std::lock_guard lock(m_mutex);
    closeFile();
}

bool TqzDebugLogger::GlobEnable()
{
    // Relaxed order is enough, as the flag publishes no other data: writeLine() checks the file
    // state again under m_mutex.
    return g_globEnable.load(std::memory_order_relaxed);
}

QString TqzDebugLogger::DefaultLogPath(const QString& programDir)
{
    const QString dir = qz::os::withTrailingSlash(programDir);
    if (!dir.isEmpty()) {
        // An existing log folder must be writable itself; a missing one only needs a writable
        // parent. Nothing is created here, that is left to the mkpath() calls before a file is
        // opened.
        const QFileInfo logDir(dir + QStringLiteral("log"));
        const bool writable = logDir.exists() ? (logDir.isDir() && logDir.isWritable())
                                              : (QFileInfo(dir).isDir() && QFileInfo(dir).isWritable());
        if (writable)
            return dir + QStringLiteral("log/");
    }
    // Installed programs sit in folders an ordinary user cannot write.
    return qz::debugLogDir();
}

QString TqzDebugLogger::DatedFileName(TDateTime day, const QString& ext)
{
    // The cast drops the time of day: 45292.75 becomes 45292 days, which is 2024-01-01 and gives
    // "2024_1_1" with month and day unpadded.
    const QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(day));
    return QStringLiteral("%1_%2_%3").arg(d.year()).arg(d.month()).arg(d.day()) + ext;
}

QString TqzDebugLogger::LogFileFullName() const
{
    // A dated name uses the time the writer was made, not the current day, so it does not change
    // at midnight.
    return m_logPath + (m_logFilename.isEmpty() ? DatedFileName(m_logStarted, QStringLiteral(".log")) : m_logFilename);
}

QString TqzDebugLogger::IniFileFullName() const
{
    return m_logPath + (m_iniFilename.isEmpty() ? DatedFileName(m_logStarted, QStringLiteral(".ini")) : m_iniFilename);
}

void TqzDebugLogger::SetLogPath(const QString& v)
{
    const QString path = v.isEmpty() ? DefaultLogPath(qz::os::programDir()) : qz::os::withTrailingSlash(v);
    // An unchanged path must return here, because openFile() truncates and would wipe the trace
    // written so far.
    if (path == m_logPath)
        return;
    m_logPath = path;
    if (GlobEnable()) {
        QDir().mkpath(m_logPath);
        openFile();
    }
}

void TqzDebugLogger::SetLogFilename(const QString& v)
{
    QString name;
    const QString folder = splitFolder(v, &name);
    if (!folder.isEmpty())
        m_logPath = folder;
    m_logFilename = name;
    {
        // The closing line goes straight to the old file, since writeLine() would take m_mutex
        // again. m_logFilename is already set, so the line names the new file. The block ends the
        // lock before openFile() takes it.
        std::lock_guard lock(m_mutex);
        if (m_fileIsOpen) {
            m_file->write((
                lineTime() + QStringLiteral(": =====>>> continue log file in ") + LogFileFullName() + QLatin1Char('\n'))
                              .toUtf8());
            closeFile();
        }
    }
    if (GlobEnable())
        openFile();
}

void TqzDebugLogger::SetIniFilename(const QString& v)
{
    QString name;
    const QString folder = splitFolder(v, &name);
    if (!folder.isEmpty())
        m_logPath = folder;
    m_iniFilename = name;
    // Loading replaces the whole filter list, including rules added through Filter() or
    // SetFilterList().
    if (GlobEnable())
        loadRules();
}

QStringList TqzDebugLogger::FilterList() const
{
    return m_filterList;
}

void TqzDebugLogger::SetFilterList(const QStringList& v)
{
    m_filterList = v;
}

void TqzDebugLogger::SetGlobEnable(bool v)
{
    // exchange() sets the flag and returns the former value in one step, so only the call that
    // really changes it goes on.
    if (g_globEnable.exchange(v) == v)
        return;
    // Switching off leaves the file open; lines are merely dropped until the trace is on again.
    if (!v)
        return;
    bool open;
    {
        std::lock_guard lock(m_mutex);
        open = m_fileIsOpen;
    }
    // Only a closed file is opened. Reopening would truncate it, so a second switch-on continues
    // the same file and keeps the current rules.
    if (!open) {
        QDir().mkpath(m_logPath);
        openFile();
        loadRules();
    }
}

// The caller holds m_mutex. Calling it with no file open does no harm.
void TqzDebugLogger::closeFile()
{
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }
    m_fileIsOpen = false;
}

void TqzDebugLogger::openFile()
{
    const QString name = LogFileFullName();
    QDir().mkpath(m_logPath);
    {
        std::lock_guard lock(m_mutex);
        closeFile();
        // Until the open succeeds the unique_ptr owns the file, so the exception below frees it
        // and leaves the writer in its closed state.
        auto file = std::make_unique<QFile>(name);
        // The trace is a log that grows line by line and must survive a crash: written in place.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw qz::EFileError(QStringLiteral("Failed to open Debug-Logfile at %1.\r\nCheck access rights for parent "
                                                "directory.")
                                     .arg(name));
        }
        m_file = file.release();
        m_fileIsOpen = true;
    }
    // Logged after the block above has released m_mutex, which writeLine() needs.
    LogMessage(QStringLiteral("Neue Logdatei (%1) für Programm <%2> erzeugt ...").arg(name, programFilePath()));
}

void TqzDebugLogger::loadRules()
{
    // An empty list means no filter, so without a rule file every object is traced.
    m_filterList.clear();
    const QString ini = IniFileFullName();
    QFile f(ini);
    if (!f.exists())
        return;
    LogMessage(this, QStringLiteral("=====??? Adding Filter rules from file ") + ini);
    if (!f.open(QIODevice::ReadOnly)) {
        LogMessage(this, QStringLiteral("=====??? Filter rules cannot be read: ") + f.errorString());
        return;
    }
    // A line of the file is one rule in the form passes() compares: a class name, an "op:0x..."
    // instance key or a "th:0x..." thread key.
    for (const QString& rule : qz::textLines(QString::fromUtf8(f.readAll()))) {
        if (rule.trimmed().isEmpty())
            continue;
        m_filterList << rule;
        LogMessage(this, QStringLiteral("=====??? Filter rule added for ") + rule);
    }
}

void TqzDebugLogger::writeLine(const QString& line)
{
    std::lock_guard lock(m_mutex);
    if (!m_fileIsOpen)
        return;
    const QByteArray bytes = (lineTime() + QStringLiteral(": ") + line + QLatin1Char('\n')).toUtf8();
    // Flushing after each line hands it to the system at once, so it outlives a crash of the
    // program. A failed write raises in the code that logged the line.
    if (m_file->write(bytes) != bytes.size() || !m_file->flush())
        throw qz::EWriteError(QStringLiteral("Fehler beim Schreiben der Debug-Logdatei %1: %2")
                                  .arg(m_file->fileName(), m_file->errorString()));
}

void TqzDebugLogger::LogMessage(const QString& aMsg)
{
    if (!GlobEnable())
        return;
    writeLine(aMsg);
}

bool TqzDebugLogger::passes(const qz::DebugObject& obj) const
{
    if (!GlobEnable())
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_fileIsOpen)
            return false;
    }
    // The list names what may pass: empty lets everything through, and with one or more rules a
    // single match by class, instance or thread is enough.
    if (m_filterList.isEmpty())
        return true;
    // Lets the writer's own messages, such as those about rules, through a list that does not name
    // it.
    if (m_bypassOmLog && obj.address() == this)
        return true;
    const auto has = [this](const QString& key) { return m_filterList.contains(key, Qt::CaseInsensitive); };
    // A nil object has no class to compare but can still match "op:nil" or its thread.
    return (!obj.isNil() && has(obj.className())) || has(instanceKey(obj)) || has(threadKey());
}

void TqzDebugLogger::LogMessage(const qz::DebugObject& obj, const QString& aMsg)
{
    if (!passes(obj))
        return;
    QString name = DebugObjectName(obj);
    // Cut or padded to 50 characters so that the messages line up: "TFoo(0x00001234)" has 16 and
    // gets 34 dots.
    if (name.size() > kNameWidth)
        name.truncate(kNameWidth);
    else
        name = name.leftJustified(kNameWidth, kPadChar);
    writeLine(name + aMsg);
}

void TqzDebugLogger::LogMessage(const qz::DebugObject& obj, const QString& fmt, const qz::Args& args)
{
    // Tested before formatting, so a line that is filtered out costs no expansion and cannot raise
    // EConvertError. The overload called below tests again.
    if (!passes(obj))
        return;
    LogMessage(obj, qz::FormatArgs(fmt, args));
}

void TqzDebugLogger::LogMessage(const QString& fmt, const qz::Args& args)
{
    // Goes through the filter as a nil object and gets the name column, unlike the plain text
    // overload, which checks only the switch.
    LogMessage(qz::DebugObject(), fmt, args);
}

void TqzDebugLogger::FlushLogFile()
{
    std::lock_guard lock(m_mutex);
    if (m_fileIsOpen)
        m_file->flush();
}

void TqzDebugLogger::Filter(const qz::DebugObject& obj, TqzDebugLogFilter mode, bool enable)
{
    QString key;
    switch (mode) {
    case dlfByClassName:
        if (obj.isNil())
            return;
        key = obj.className();
        break;
    case dlfByInstance:
        key = instanceKey(obj);
        break;
    case dlfByThread:
        key = threadKey();
        break;
    }
    int at = -1;
    for (int i = 0; i < m_filterList.size() && at < 0; ++i)
        if (m_filterList[i].compare(key, Qt::CaseInsensitive) == 0)
            at = i;
    // Adding a rule twice or removing an absent one changes nothing. The first rule narrows the
    // trace from everything to the matches; removing the last one opens it again.
    if (enable && at < 0) {
        m_filterList << key;
        LogMessage(this, QStringLiteral("=====??? Filter rule added for ") + key);
    } else if (!enable && at >= 0) {
        m_filterList.removeAt(at);
        LogMessage(this, QStringLiteral("=====??? Filter rule removed for ") + key);
    }
}

bool TqzDebugLogger::RegisterDebugTable(const qz::DebugObject& obj, const QString& tabName)
{
    const QString key = tableKey(obj, tabName);
    // A table registered before keeps its columns; the false result tells the caller not to add
    // them again.
    if (m_tabList.contains(key))
        return false;
    m_tabList.insert(key, QStringList());
    return true;
}

QStringList& TqzDebugLogger::DebugTable(const qz::DebugObject& obj, const QString& tabName)
{
    // An unknown table is created empty by operator[]. The reference is to the stored list, so the
    // caller fills in columns through it, as "name=format" entries.
    return m_tabList[tableKey(obj, tabName)];
}

void TqzDebugLogger::LogTableHeader(const qz::DebugObject& obj, const QString& tabName, const QString& colSep)
{
    if (!GlobEnable())
        return;
    QString line = tabName;
    for (const QString& entry : DebugTable(obj, tabName))
        line += colSep + entry.section(QLatin1Char('='), 0, 0);
    LogMessage(obj, line);
}

void TqzDebugLogger::LogTableDataRow(
    const qz::DebugObject& obj, const QString& tabName, const qz::Args& args, const QString& colSep)
{
    if (!GlobEnable())
        return;
    QString fmt = tabName;
    for (const QString& entry : DebugTable(obj, tabName)) {
        // Split at the first '=', so the format part may contain more of them: "Time=%d" adds "%d"
        // here and "Time" in the header. An entry without '=' adds an empty column that takes no
        // argument.
        const int eq = entry.indexOf(QLatin1Char('='));
        fmt += colSep + (eq >= 0 ? entry.mid(eq + 1) : QString());
    }
    LogMessage(obj, fmt, args);
}

QString TqzDebugLogger::DumpStream(const qz::DebugObject& obj, QIODevice* stream)
{
    const QString fileName = m_logPath + DebugObjectName(obj) + QStringLiteral(".blob");
    QDir().mkpath(m_logPath);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an earlier
    // dump of the same name survives a failure. The dump is made even with the trace off; only the
    // log line depends on the switch.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw qz::EFileError(
            QStringLiteral("Die Datei %1 kann nicht erstellt werden: %2").arg(fileName, file.errorString()));

    const qint64 oldPos = stream ? stream->pos() : 0;
    qint64 size = 0;
    if (stream) {
        // A seekable stream is dumped from its start, a sequential one from where it stands. A
        // null stream gives an empty file.
        if (!stream->isSequential())
            stream->seek(0);
        constexpr qint64 kPiece = 1048576;
        QByteArray buffer;
        for (;;) {
            buffer = stream->read(kPiece);
            if (buffer.isEmpty())
                break;
            if (file.write(buffer) != buffer.size())
                break; // commit() below reports the error
            size += buffer.size();
        }
    }
    if (!file.commit())
        throw qz::EFileError(
            QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(fileName, file.errorString()));

    LogMessage(obj,
        QStringLiteral("spooled blob to \"%1\" @ %2/%3 bytes")
            .arg(fileName, QString::number(oldPos), QString::number(size)));
    // Puts a seekable stream back where the caller had it.
    if (stream && !stream->isSequential())
        stream->seek(oldPos);
    return fileName;
}

// ---------------------------------------------------------------------------------------------
// The process-wide writer and the free functions

namespace {
std::mutex g_debugLoggerMutex;
std::unique_ptr<TqzDebugLogger>& debugLoggerSlot()
{
    static std::unique_ptr<TqzDebugLogger> writer;
    return writer;
}
} // namespace

TqzDebugLogger* GetDebugLogger()
{
    std::unique_lock lock(g_debugLoggerMutex);
    if (!debugLoggerSlot()) {
        // A new writer has no open file, so the switch starts off with it. SetGlobEnable(true)
        // then sees a change and opens the file.
        g_globEnable.store(false);
        debugLoggerSlot() = std::make_unique<TqzDebugLogger>(qz::debugLogDir());
        TqzDebugLogger* writer = debugLoggerSlot().get();
        lock.unlock();
        writer->LogMessage(QStringLiteral("Debugger started..."));
        return writer;
    }
    // The slot keeps ownership; the pointer is valid until freeDebugLogger() runs.
    return debugLoggerSlot().get();
}

namespace qz {
void freeDebugLogger()
{
    // Declared before the lock and therefore destroyed after it: the writer closes its file once
    // g_debugLoggerMutex is free again.
    std::unique_ptr<TqzDebugLogger> old;
    std::lock_guard lock(g_debugLoggerMutex);
    old = std::move(debugLoggerSlot());
    g_globEnable.store(false);
}
} // namespace qz

void DebugLog(const qz::DebugObject& obj, const QString& text)
{
    // With the trace off this costs one atomic load and creates no writer.
    if (TqzDebugLogger::GlobEnable())
        GetDebugLogger()->LogMessage(obj, text);
}

void DebugLog(const QString& text)
{
    if (TqzDebugLogger::GlobEnable())
        GetDebugLogger()->LogMessage(text);
}

void DebugLogFmt(const qz::DebugObject& obj, const QString& fmt, const qz::Args& args)
{
    if (TqzDebugLogger::GlobEnable())
        GetDebugLogger()->LogMessage(obj, fmt, args);
}

void DebugLogFmt(const QString& fmt, const qz::Args& args)
{
    if (TqzDebugLogger::GlobEnable())
        GetDebugLogger()->LogMessage(fmt, args);
}

void DebugLogException(const qz::DebugObject& obj, const std::exception& e, bool reraise)
{
    if (TqzDebugLogger::GlobEnable()) {
        GetDebugLogger()->LogMessage(obj,
            QStringLiteral("EXCEPTION: %1\r\n%2").arg(DebugObjectName(qz::DebugObject(e)), qz::exceptionMessage(e)));
        return;
    }
    if (reraise) {
        // Rethrowing the current exception keeps its real type, where throwing e would cut it down
        // to std::exception. Outside a catch block there is none, and the function just returns.
        if (std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
    }
}
