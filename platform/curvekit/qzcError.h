#pragma once

// The curve kit's errors and where the errors of its callbacks go. An error carries a message for
// the user (German, ready to show); what() gives the same text in UTF-8. The kit knows nothing of
// the program around it: a program hands in the sink for errors that a callback (cursor moved,
// something dropped) raises inside the event loop.

#include <QString>

#include <exception>
#include <functional>
#include <string>

namespace qzc {

class Error : public std::exception {
public:
    explicit Error(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toStdString())
    {
    }

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

#define QZC_DECLARE_ERROR(Name)                                                                                        \
    class Name : public Error {                                                                                        \
    public:                                                                                                            \
        using Error::Error;                                                                                            \
    }

QZC_DECLARE_ERROR(ReadError); // a container whose bytes cannot be read (corrupt, cut short, too large)
QZC_DECLARE_ERROR(WriteError); // data that the container cannot hold
QZC_DECLARE_ERROR(FileError); // a file that cannot be opened or written
QZC_DECLARE_ERROR(RangeError); // an index outside its range
QZC_DECLARE_ERROR(ArgumentError); // a bad argument from a caller
QZC_DECLARE_ERROR(ConvertError); // a value that is no valid date or time
QZC_DECLARE_ERROR(InvalidOperation); // a call that the object's state does not allow

// Receives (context, message) of an error that a callback raised. Set by a program's start-up
// function; without one the error goes to qWarning.
using ErrorSink = std::function<void(const QString& context, const QString& message)>;
void setErrorSink(ErrorSink sink);

// Runs fn and hands every exception it raises to the error sink with `context`. Returns true when
// fn ran without an exception.
bool runGuarded(const QString& context, const std::function<void()>& fn);

} // namespace qzc
