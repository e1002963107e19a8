/*
 * Sends one text command over a serial port and collects the reply while the thread's events keep
 * running. Send clears the receive state, writes the line and waits; onReadyRead, called from the
 * event loop, gathers the characters and sets m_dataReceived, which ends the wait. onError closes
 * an unusable port, which ends it as well. Send and the two handlers share their state without a
 * lock, so they rely on running in the same thread.
 */
#include "qz/qzDevices/core/pindle/qzPindleCommunication.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/pindle/qzPindleConsts.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiReply.h"

#include <QScopedValueRollback>

using namespace qz::pindle;

namespace {

const QLatin1String kCrLf("\r\n");

} // namespace

// ---------------------------------------------------------------------------------------------
// TPindleCommunication

TPindleCommunication::TPindleCommunication(QObject* parent)
    : TPersistent(parent)
{
}

TPindleCommunication::~TPindleCommunication() = default;

// ---------------------------------------------------------------------------------------------
// TPindleCommunicationSerialEx

TPindleCommunicationSerialEx::TPindleCommunicationSerialEx(QObject* parent)
    : TPindleCommunicationSerialEx(std::make_unique<QSerialPort>(), parent)
{
    // Only a port made here gets the line settings; one passed in to the other constructor or to
    // SetSerial keeps its own.
    SetLineDefaults(*m_serial);
}

TPindleCommunicationSerialEx::TPindleCommunicationSerialEx(std::unique_ptr<QSerialPort> serial, QObject* parent)
    : TPindleCommunication(parent)
    , m_serial(std::move(serial))
    , m_timeoutMs(kDefaultTimeoutMs)
{
    SetCommunicationType(comSERIAL);
    bind();
}

TPindleCommunicationSerialEx::~TPindleCommunicationSerialEx()
{
    if (m_serial && m_serial->isOpen())
        m_serial->close();
}

void TPindleCommunicationSerialEx::SetLineDefaults(QSerialPort& port)
{
    port.setBaudRate(kBaudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

void TPindleCommunicationSerialEx::bind()
{
    if (!m_serial)
        return;
    QObject::connect(m_serial.get(), &QSerialPort::readyRead, this,
        qz::guardedSlot(QStringLiteral("TPindleCommunicationSerialEx"), [this] { onReadyRead(); }));
    QObject::connect(m_serial.get(), &QSerialPort::errorOccurred, this,
        qz::guardedSlot(
            QStringLiteral("TPindleCommunicationSerialEx"), [this](QSerialPort::SerialPortError e) { onError(e); }));
}

void TPindleCommunicationSerialEx::SetSerial(std::unique_ptr<QSerialPort> serial)
{
    if (m_serial && m_serial->isOpen())
        m_serial->close();
    // The old port object is destroyed here and its signal connections go with it, so the new one
    // has to be bound again.
    m_serial = std::move(serial);
    bind();
}

QString TPindleCommunicationSerialEx::PortName() const
{
    return m_serial ? m_serial->portName() : QString();
}

bool TPindleCommunicationSerialEx::Open()
{
    if (!m_serial)
        return false;
    if (m_serial->isOpen())
        return true;
    bool opened;
    {
        // A failing open emits errorOccurred while still inside the call. The flag keeps onError
        // from logging it, so the failure is logged once, below.
        const QScopedValueRollback<bool> opening(m_opening, true);
        opened = m_serial->open(QIODevice::ReadWrite);
    }
    if (!opened)
        GlobalLogger()->Error(QString::fromLatin1(kLogPortException), qz::Args(m_serial->errorString()));
    return m_serial->isOpen();
}

bool TPindleCommunicationSerialEx::Close()
{
    if (!m_serial)
        return false;
    if (m_serial->isOpen())
        m_serial->close();
    return true;
}

bool TPindleCommunicationSerialEx::Connected() const
{
    return m_serial && m_serial->isOpen();
}

void TPindleCommunicationSerialEx::onReadyRead()
{
    if (!m_serial)
        return;
    // A reply may arrive in several pieces. Windows-1252 uses one byte per character, so decoding
    // each piece by itself cannot split a character.
    m_received += qz::fromWindows1252(m_serial->readAll());
    // The test looks at all the text gathered so far, so a CR at the end of one piece and the LF
    // at the start of the next still complete the reply.
    if (m_received.endsWith(kCrLf))
        m_dataReceived = true;
}

void TPindleCommunicationSerialEx::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        return;
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
    case QSerialPort::ResourceError:
        // The port is gone or cannot be used: later commands find it closed.
        if (!m_opening)
            GlobalLogger()->Error(QString::fromLatin1(kLogPortException), qz::Args(m_serial->errorString()));
        // Closing makes Connected false, which lets a waiting Send finish before its time-out.
        if (m_serial->isOpen())
            m_serial->close();
        return;
    default:
        // Other errors are only logged; the port stays open and a running wait goes on.
        GlobalLogger()->Error(QString::fromLatin1(kLogPortError));
        return;
    }
}

bool TPindleCommunicationSerialEx::SendChecked(const QString& command)
{
    // Send must run first, because it sets m_cancled for this command. An incomplete reply without
    // an error text would otherwise pass as success.
    const QString reply = Send(command);
    return !m_cancled && !TqzSCPI::IsError(reply);
}

QString TPindleCommunicationSerialEx::Send(const QString& command)
{
    if (command.trimmed().isEmpty())
        throw qz::Exception(qz::_("Leerstring als SCPI-Kommando nicht zulässig!"));
    if (!Connected())
        throw qz::Exception(qz::_("Keine Verbindung zu Pindle vorhanden! Bitte Gerätesuche ausführen."));
    // The wait below runs the event loop, so a timer or a click can call Send again before the
    // first call has returned. Going on would clear the reply still being gathered.
    if (m_busy) {
        GlobalLogger()->Error(qz::_("Die Schnittstelle %s wartet noch auf eine Antwort. Kommando <%s> abgewiesen"),
            qz::Args(PortName(), command.trimmed()));
        m_cancled = true;
        return {};
    }
    // Resets the flag on every way out, exceptions included; otherwise all later commands would be
    // refused.
    const QScopedValueRollback<bool> busy(m_busy, true);

    // What is left of an earlier reply belongs to no command of ours.
    m_serial->readAll();
    m_received.clear();
    m_cancled = false;
    // The flag must be cleared before the write, or an earlier reply would count as the answer to
    // this command.
    m_dataReceived = false;

    const QByteArray bytes = qz::toWindows1252(command.endsWith(kCrLf) ? command : command + kCrLf);
    if (m_serial->write(bytes) != bytes.size()) {
        GlobalLogger()->Error(m_serial->errorString());
        m_cancled = true;
        return {};
    }
    GlobalLogger()->Debug(QString::fromLatin1(kLogSend), qz::Args(command));
    // May already bring in the reply or an error that closes the port, hence both checks before
    // the wait starts.
    qz::net::processPendingEvents();

    if (!m_dataReceived && Connected()) {
        qz::net::EventWait wait(m_timeoutMs);
        // bind connected onReadyRead and onError to these signals earlier, and Qt calls slots in
        // the order of connection. The received text and the port state are therefore up to date
        // when the condition is checked.
        wait.wakeOn(m_serial.get(), &QSerialPort::readyRead);
        wait.wakeOn(m_serial.get(), &QSerialPort::errorOccurred);
        wait.wait([this] { return m_dataReceived || !Connected(); });
    }
    // Reached without a whole reply after the time-out and also when the port was closed
    // meanwhile; both count as cancelled.
    if (!m_dataReceived) {
        m_cancled = true;
        GlobalLogger()->Debug(QString::fromLatin1(kLogTimeout), qz::Args(command));
    }
    GlobalLogger()->Debug(QString::fromLatin1(kLogReceived), qz::Args(m_received));
    // Removes the closing CR LF too, so callers get the bare text: "OK" for a received "OK" with
    // its line end.
    return qz::scpi::trimControls(m_received);
}
