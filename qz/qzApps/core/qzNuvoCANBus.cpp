/*
 * Converts the eight heartbeat bytes between array, QByteArray and 64-bit number, and copies a
 * whole bus configuration into another object. The two number conversions use shifts, so the
 * result does not depend on the byte order of the machine.
 */
#include "qz/qzApps/core/qzNuvoCANBus.h"

TNuvoCANBus::TNuvoCANBus(QObject* parent)
    : TPersistent(parent)
{
}

QByteArray TNuvoCANBus::HeartBeatDataBytes() const
{
    // The size is passed explicitly, so zero bytes in the data do not end the copy early.
    return QByteArray(reinterpret_cast<const char*>(m_heartbeatData.data()), int(m_heartbeatData.size()));
}

uint64_t TNuvoCANBus::HeartBeatDataValue() const
{
    uint64_t v = 0;
    // Starts at byte 7 so that byte 0 ends lowest: bytes 02 01 and six zeros give 0x0102.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | m_heartbeatData[std::size_t(i)];
    return v;
}

void TNuvoCANBus::SetHeartBeatDataValue(uint64_t v)
{
    for (std::size_t i = 0; i < 8; ++i) {
        m_heartbeatData[i] = uint8_t(v & 0xff);
        v >>= 8;
    }
}

void TNuvoCANBus::AssignTo(TPersistent* dest) const
{
    // A destination of another type goes to the base class.
    auto* d = qobject_cast<TNuvoCANBus*>(dest);
    if (!d) {
        TPersistent::AssignTo(dest);
        return;
    }
    d->m_bitRate = m_bitRate;
    d->m_name = m_name;
    d->m_fileSize = m_fileSize;
    d->m_logFormat = m_logFormat;
    d->m_oneFile = m_oneFile;
    d->m_dbcName = m_dbcName;
    d->m_dbcConfig = m_dbcConfig;
    d->m_obdConfig = m_obdConfig;
    d->m_saveDI = m_saveDI;
    d->m_saveGPS = m_saveGPS;
    d->m_savePT100 = m_savePT100;
    d->m_pt100Name = m_pt100Name;
    d->m_splitTime = m_splitTime;
    d->m_splitMode = m_splitMode;
    d->m_obdPollFreq = m_obdPollFreq;
    d->m_obdExtended = m_obdExtended;
    d->m_listenOnly = m_listenOnly;
    d->m_burst = m_burst;
    d->m_sendHeartbeat = m_sendHeartbeat;
    d->m_heartbeatId = m_heartbeatId;
    d->m_heartbeatLength = m_heartbeatLength;
    d->m_heartbeatData = m_heartbeatData;
    d->m_counterExists = m_counterExists;
    d->m_sendCounter = m_sendCounter;
    d->m_counterId = m_counterId;
}
