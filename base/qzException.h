#pragma once

// One exception base for the whole tree. Every error carries a German message (already
// translated and formatted); each user action and start-up step catches it at its boundary.

#include <QString>

#include <exception>
#include <functional>
#include <string>

namespace qz {

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

    // The class name as messages show it ("EConvertError").
    virtual QString className() const { return QStringLiteral("Exception"); }

private:
    QString m_message;
    std::string m_utf8;
};

#define QZ_DECLARE_EXCEPTION(Name, Base)                                                                               \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        QString className() const override { return QStringLiteral(#Name); }                                           \
    }

QZ_DECLARE_EXCEPTION(EConvertError, Exception); // text that is not a value of the wanted kind
QZ_DECLARE_EXCEPTION(ERangeError, Exception); // index or value outside its range
QZ_DECLARE_EXCEPTION(EArgumentException, Exception); // a bad argument from a caller
QZ_DECLARE_EXCEPTION(EArgumentOutOfRange, EArgumentException);
QZ_DECLARE_EXCEPTION(EStreamError, Exception); // stream and file content errors
QZ_DECLARE_EXCEPTION(EReadError, EStreamError); // a read past the end or of corrupt data
QZ_DECLARE_EXCEPTION(EWriteError, EStreamError);
QZ_DECLARE_EXCEPTION(EFileError, Exception); // a file or folder that cannot be opened or made
QZ_DECLARE_EXCEPTION(EInvalidOperation, Exception);
QZ_DECLARE_EXCEPTION(ENotSupported, Exception);

// The message of any exception, for logs and message boxes.
QString exceptionMessage(const std::exception& e);
QString currentExceptionMessage(); // inside a catch block: the message of what is being handled

// Where errors caught at a boundary go. Without a reporter they go to the program log when the
// process has one (GlobalLogger() was used), else to qWarning. A GUI program's start-up function
// installs a reporter that logs and shows a message box; nothing else installs one, tests aside.
//
// Thread rule: reportError may be called from any thread, and the reporter runs on the calling
// thread. A reporter may log there, but anything it shows (a message box, a prompt) belongs to the
// GUI thread: called from another thread, it hands the message to the GUI thread by a queued call
// instead of opening a dialog itself (qz::reportErrorInMessageBox of base/gui does that).
using ErrorReporter = std::function<void(const QString& context, const QString& message)>;
void setErrorReporter(ErrorReporter reporter);
void reportError(const QString& context, const QString& message);

// Runs fn and keeps every exception from crossing the event loop: it is reported through the error
// reporter with `context`. Returns true when fn ran without an exception.
bool guarded(const QString& context, const std::function<void()>& fn);

// Wraps a callable so that each call of it is guarded (for slots, timers and actions).
template <typename F> auto guardedSlot(QString context, F fn)
{
    return [context = std::move(context), fn = std::move(fn)](
               auto&&... args) { guarded(context, [&] { fn(std::forward<decltype(args)>(args)...); }); };
}

} // namespace qz
