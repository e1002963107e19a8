#pragma once

// The serial ports of the machine, in place of the system registry's list of serial devices.
// The default list is what Qt's serial port enumeration finds (QSerialPortInfo), followed by the
// ports named in the machine's registry values below "\HARDWARE\DEVICEMAP\SERIALCOMM"
// (platform/os/qzRegistry.h): one value per port, its text the port name or device path. That
// second part names the ports the enumeration cannot see, such as pseudo terminals and virtual
// ports. A name appears once, at its first place.
//
// The lister is a seam: a program keeps the default; tests put in a list of their own so that no
// test ever talks to a real port of the machine it runs on.

#include <QStringList>

#include <functional>

namespace qz::pindle {

using SerialPortLister = std::function<QStringList()>;

// The ports of the current lister.
QStringList serialPortNames();

// The ports the enumeration finds and those the registry names, as described above.
QStringList defaultSerialPortNames();
// Only the ports the registry names, in the order of their value names.
QStringList configuredSerialPortNames();

// An empty lister restores the default.
void setSerialPortLister(SerialPortLister lister);

// Puts a lister in place for a scope and the previous one back afterwards (tests).
class ScopedSerialPortLister {
public:
    explicit ScopedSerialPortLister(SerialPortLister lister);
    ~ScopedSerialPortLister();
    ScopedSerialPortLister(const ScopedSerialPortLister&) = delete;
    ScopedSerialPortLister& operator=(const ScopedSerialPortLister&) = delete;

private:
    SerialPortLister m_saved;
};

} // namespace qz::pindle
