/*
 * Supplies the serial port names: those Qt reports, then those found only in the registry. A
 * lister function in one process-wide slot replaces both sources while it is set.
 */
#include "qz/qzDevices/core/pindle/qzSerialPorts.h"

#include "platform/os/qzRegistry.h"
#include "qz/qzDevices/core/pindle/qzPindleConsts.h"

#include <QSerialPortInfo>

namespace qz::pindle {

namespace {

// Being a local static, the slot is created on first use, whatever the order of static
// initialisation. An empty function selects the default list.
SerialPortLister& lister()
{
    static SerialPortLister current;
    return current;
}

// Keeps the order of first appearance; the comparison is case-sensitive.
void appendOnce(QStringList& list, const QString& name)
{
    if (!name.isEmpty() && !list.contains(name))
        list << name;
}

} // namespace

QStringList configuredSerialPortNames()
{
    using qz::os::RegistryRoot;
    const QString key = QString::fromLatin1(kSerialPortsKey);
    QStringList out;
    for (const QString& valueName : qz::os::ReadRegistryValueNames(RegistryRoot::LocalMachine, key)) {
        QString port;
        if (qz::os::ReadRegistryText(RegistryRoot::LocalMachine, key, valueName, port))
            appendOnce(out, port.trimmed());
    }
    return out;
}

QStringList defaultSerialPortNames()
{
    QStringList out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        appendOnce(out, info.portName());
    for (const QString& port : configuredSerialPortNames())
        appendOnce(out, port);
    return out;
}

QStringList serialPortNames()
{
    return lister() ? lister()() : defaultSerialPortNames();
}

void setSerialPortLister(SerialPortLister l)
{
    lister() = std::move(l);
}

// The previous lister is saved before the body overwrites it, so nested objects must end in
// reverse order.
ScopedSerialPortLister::ScopedSerialPortLister(SerialPortLister l)
    : m_saved(lister())
{
    lister() = std::move(l);
}

ScopedSerialPortLister::~ScopedSerialPortLister()
{
    lister() = std::move(m_saved);
}

} // namespace qz::pindle
