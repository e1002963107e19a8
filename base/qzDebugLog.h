#pragma once

// The developer's trace: one time-stamped line per event in a text file per program, optionally
// tagged with the object that writes it and filtered by an allow-list of rules read from a rules
// file beside the trace. It is created switched off (GlobEnable) and then every call returns at
// once; DumpStream works regardless and keeps the bytes of unreadable records as ".blob" files.

#include "base/qzArgs.h"
#include "base/qzTypes.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <concepts>
#include <exception>
#include <mutex>
#include <type_traits>
#include <typeinfo>

class QFile;
class QIODevice;

namespace qz {

// The readable name of a C++ type (demangled where the compiler allows).
QString typeName(const std::type_info& type);

// What the trace knows of an object: its class name and its address. Built implicitly from a
// QObject, from an object with a ClassName() member, from any other polymorphic object, from an
// exception or from nullptr (no object: "nil").
class DebugObject {
public:
    DebugObject() = default;
    DebugObject(std::nullptr_t) { }
    DebugObject(const QObject* o)
        : m_className(o ? QString::fromLatin1(o->metaObject()->className()) : QString())
        , m_address(o)
    {
    }
    DebugObject(const std::exception& e);
    DebugObject(QString className, const void* address)
        : m_className(std::move(className))
        , m_address(address)
    {
    }
    template <typename T>
    requires(!std::is_base_of_v<QObject, T> && !std::is_base_of_v<std::exception, T> && (requires(const T& t) {
        {
            t.ClassName()
            } -> std::convertible_to<QString>;
    } || std::is_polymorphic_v<T>)) DebugObject(const T* p)
        : m_address(p)
    {
        if (!p)
            return;
        if constexpr (requires(const T& t) {
                          {
                              t.ClassName()
                              } -> std::convertible_to<QString>;
                      })
            m_className = p->ClassName();
        else
            m_className = typeName(typeid(*p));
    }

    bool isNil() const { return m_address == nullptr; }
    const QString& className() const { return m_className; }
    const void* address() const { return m_address; }

private:
    QString m_className;
    const void* m_address = nullptr;
};

// An address as the trace writes it: upper-case hex, at least 8 digits.
QString addressHex(const void* p);

} // namespace qz

enum TqzDebugLogFilter { dlfByClassName = 0, dlfByInstance = 1, dlfByThread = 2 };

class TqzDebugLogger {
public:
    // aPath: the trace folder (empty: "log/" below the program's folder).
    explicit TqzDebugLogger(const QString& aPath);
    ~TqzDebugLogger();
    TqzDebugLogger(const TqzDebugLogger&) = delete;
    TqzDebugLogger& operator=(const TqzDebugLogger&) = delete;

    QString ClassName() const { return QStringLiteral("TqzDebugLogger"); }

    void LogMessage(const QString& aMsg);
    void LogMessage(const qz::DebugObject& obj, const QString& aMsg);
    void LogMessage(const qz::DebugObject& obj, const QString& fmt, const qz::Args& args);
    void LogMessage(const QString& fmt, const qz::Args& args);
    void FlushLogFile();

    // Adds (enable) or removes one allow-list rule.
    void Filter(const qz::DebugObject& obj, TqzDebugLogFilter mode, bool enable);

    // Debug tables: name=value lists kept per class name of obj and table name.
    bool RegisterDebugTable(const qz::DebugObject& obj, const QString& tabName);
    QStringList& DebugTable(const qz::DebugObject& obj, const QString& tabName);
    void LogTableHeader(const qz::DebugObject& obj, const QString& tabName, const QString& colSep);
    void LogTableDataRow(
        const qz::DebugObject& obj, const QString& tabName, const qz::Args& args, const QString& colSep);

    // Copies the whole stream into "<LogPath><DebugObjectName(obj)>.blob" (also while the trace
    // is off), restores the stream's position and returns the file name. EFileError when the
    // file cannot be written.
    QString DumpStream(const qz::DebugObject& obj, QIODevice* stream);

    TDateTime LogStarted() const { return m_logStarted; }
    QString LogPath() const { return m_logPath; }
    void SetLogPath(const QString& v);
    QString LogFilename() const { return m_logFilename; }
    void SetLogFilename(const QString& v);
    QString IniFilename() const { return m_iniFilename; }
    void SetIniFilename(const QString& v);
    bool SysLogEnable() const { return m_sysLogEnable; }
    void SetSysLogEnable(bool v) { m_sysLogEnable = v; }
    bool BypassOmLog() const { return m_bypassOmLog; }
    void SetBypassOmLog(bool v) { m_bypassOmLog = v; }
    QStringList FilterList() const;
    void SetFilterList(const QStringList& v);

    // The process-wide switch (starts off). Switching it on opens the file and loads the rules.
    static bool GlobEnable();
    void SetGlobEnable(bool v);

    // Full names of the trace file and of the rules file.
    QString LogFileFullName() const;
    QString IniFileFullName() const;
    // "<year>_<month>_<day><ext>" of a date, without leading zeros.
    static QString DatedFileName(TDateTime day, const QString& ext);
    // The folder an empty LogPath stands for: "log/" below programDir, or the per-user log folder
    // when the program's folder cannot be written.
    static QString DefaultLogPath(const QString& programDir);

private:
    bool passes(const qz::DebugObject& obj) const;
    void openFile(); // raises EFileError
    void closeFile();
    void loadRules();
    void writeLine(const QString& line);

    mutable std::mutex m_mutex; // serialises line writes and the file's open state
    QFile* m_file = nullptr; // owned
    QString m_logFilename;
    QString m_logPath;
    bool m_fileIsOpen = false;
    QString m_iniFilename;
    TDateTime m_logStarted = 0;
    QStringList m_filterList;
    bool m_bypassOmLog = true;
    QMap<QString, QStringList> m_tabList; // key: lower-cased "<class>:<table>"
    bool m_sysLogEnable = false;
};

// The process-wide trace writer, created on first use in the per-user log folder.
TqzDebugLogger* GetDebugLogger();

// Class name and address ("TFoo(0x0012ABCD)"), or "nil".
QString DebugObjectName(const qz::DebugObject& obj);

void DebugLog(const qz::DebugObject& obj, const QString& text);
void DebugLog(const QString& text);
void DebugLogFmt(const qz::DebugObject& obj, const QString& fmt, const qz::Args& args);
void DebugLogFmt(const QString& fmt, const qz::Args& args);
// Writes "EXCEPTION: <class>\r\n<message>" for obj. Call it inside a catch block: with reraise
// set and the trace off, the exception being handled is raised again.
void DebugLogException(const qz::DebugObject& obj, const std::exception& e, bool reraise);

namespace qz {
// Frees the trace writer (closes the file); a later GetDebugLogger() creates a fresh one.
void freeDebugLogger();
inline void resetDebugLoggerForTests()
{
    freeDebugLogger();
}
// The per-user log folder ("de.Travenor.log/" below the local application data), created.
QString debugLogDir();
} // namespace qz
