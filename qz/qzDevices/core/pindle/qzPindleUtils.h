#pragma once

// Finding serial I/O modules and making objects of their model classes: the scan asks every
// serial port of the machine (qzSerialPorts.h) for the module identification ("*idn?"), the
// factory picks the model class by the model code of the reply and fills the identity, and the DBC
// tools give the default DBC text of a model class without any module attached.
//
// The scan runs on the GUI thread; each probe waits up to one second with the event loop running,
// so N silent ports take about N seconds.

#include "qz/qzDevices/core/pindle/qzPindleModels.h"

#include <QSerialPort>
#include <QStringList>

#include <memory>

// The modules a scan found (owned; freeing the list frees the modules it still holds).
class TPindleDeviceList : public TObjectList<TPindleDevice> {
    Q_OBJECT

public:
    using TObjectList<TPindleDevice>::TObjectList;

    // Takes a module out of the list; the caller owns it.
    std::unique_ptr<TPindleDevice> ExtractDevice(int index);
};

class TPindleUtils {
public:
    TPindleUtils() = delete;

    // The serial ports of the machine, in the order of the port list.
    static QStringList GetSystemCOMPorts();
    // One module object per port that answers the identification with a known model; each module
    // gets its own transport on a copy of the port's settings (port left closed). The handshake
    // flags are accepted and not applied.
    static std::unique_ptr<TPindleDeviceList> ScanComPorts(QSerialPort::BaudRate baudrate,
        QSerialPort::DataBits dataBits, QSerialPort::Parity parity, QSerialPort::StopBits stopBits,
        bool handshakeRtsCts, bool handshakeXOnXOff);
    // ScanComPorts with the modules' line: 38400 baud, 8N1, no handshake.
    static std::unique_ptr<TPindleDeviceList> ScanForPindles();
    // The module object of the model that the identification reply names, with its identity filled
    // and no transport; null when the reply is invalid (logged unless shorter than two characters)
    // or the model is unknown (logged).
    static std::unique_ptr<TPindleDevice> CreateIODevice(const QString& idnStr);
    // A new port object with the name and line settings of `source`; null without source.
    static std::unique_ptr<QSerialPort> CopySerialComm(const QSerialPort* source);
};

class TPindleDBCTools {
public:
    TPindleDBCTools() = delete;

    // The default DBC text (with header) of a model class; false, with `dbc` unchanged, when the
    // class is no module model or gives no text.
    static bool GetDBC(const QMetaObject& modelClass, QString& dbc);
    template <typename T> static bool GetDBC(QString& dbc) { return GetDBC(T::staticMetaObject, dbc); }
};

namespace qz::pindle {

// The bytes of a settings script file: UTF-8 without byte order mark, so that texts such as a
// comment "Prüfstand" survive the way back.
QByteArray ScriptFileBytes(const QString& script);
// The command lines of a settings script file: a byte order mark wins, else UTF-8 when the bytes
// are valid UTF-8, else Windows-1252 (scripts of older programs); each line trimmed, blank lines
// left out.
QStringList ScriptFileCommands(QByteArrayView bytes);

} // namespace qz::pindle
