#pragma once

// The line transport of the serial I/O modules. A module speaks text lines: a command goes out
// followed by CR LF, and its reply is one line that ends with CR LF; a query ends in "?", a set
// command is answered with a line that contains "ERR" when the module rejects it.
//
// TPindleCommunication is what a module needs of any transport; TPindleCommunicationSerialEx
// carries the lines over a serial port (Qt SerialPort). Send waits for the reply with the thread's
// event loop running (received characters arrive through it, timers and user input are served
// meanwhile) and without using the processor while nothing arrives. One transport carries one
// command at a time: a Send started while another waits is refused.

#include "base/qzPersistent.h"
#include "qz/qzDevices/core/pindle/qzPindleTypes.h"

#include <QSerialPort>
#include <QString>

#include <memory>

class TPindleCommunication : public TPersistent {
    Q_OBJECT

public:
    explicit TPindleCommunication(QObject* parent = nullptr);
    ~TPindleCommunication() override;

    EComunicationType CommunicationType() const { return m_type; }

    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool Connected() const = 0;
    // True when the module accepted the command: a whole reply arrived and holds no "ERR" in any
    // case. A command whose reply did not come in time counts as failed.
    virtual bool SendChecked(const QString& command) = 0;
    // The reply, trimmed of characters of code 32 and below.
    virtual QString Send(const QString& command) = 0;
    // Whether the last Send ended by its time-out before a whole reply arrived.
    virtual bool Cancled() const { return false; }

protected:
    void SetCommunicationType(EComunicationType v) { m_type = v; }

private:
    EComunicationType m_type = comUNKNOWN;
};

class TPindleCommunicationSerialEx : public TPindleCommunication {
    Q_OBJECT

public:
    // With a new port object set up for the modules' line (38400 baud, 8N1, no handshake).
    explicit TPindleCommunicationSerialEx(QObject* parent = nullptr);
    // With the given port object (may be null).
    explicit TPindleCommunicationSerialEx(std::unique_ptr<QSerialPort> serial, QObject* parent = nullptr);
    // Closes the port when it is open.
    ~TPindleCommunicationSerialEx() override;

    QSerialPort* Serial() const { return m_serial.get(); }
    // Frees the current port object (closing it) and takes the given one.
    void SetSerial(std::unique_ptr<QSerialPort> serial);
    // The port's name as it was given (a name such as ttyUSB0 or COM4, or a device path).
    QString PortName() const;

    int COMTimeOut() const { return m_timeoutMs; }
    void SetCOMTimeOut(int ms) { m_timeoutMs = ms; }
    bool Cancled() const override { return m_cancled; }

    // Opens the port; true when it is open afterwards (false without port object). A port that
    // cannot be opened is logged with the library's reason.
    bool Open() override;
    // Closes the port; false without port object.
    bool Close() override;
    bool Connected() const override;
    bool SendChecked(const QString& command) override;
    // Raises for a command that is empty after trimming and for a closed port. Appends CR LF
    // unless the command ends with it, writes it as 8-bit characters (Windows-1252) and waits up
    // to COMTimeOut ms for a reply that ends with CR LF. After the time-out, Cancled is set and
    // what has arrived is returned (often nothing).
    QString Send(const QString& command) override;

    // Sets up a port object for the modules' line.
    static void SetLineDefaults(QSerialPort& port);

private:
    void bind();
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);

    std::unique_ptr<QSerialPort> m_serial; // owned; no Qt parent
    int m_timeoutMs;
    QString m_received; // characters received since the last command
    bool m_dataReceived = false; // m_received ends with CR LF
    bool m_cancled = false;
    bool m_busy = false; // a Send waits for its reply
    bool m_opening = false; // Open reports its own failure
};
