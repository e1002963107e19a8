/*
 * Keeps the bitrate setting of a CAN app in m_bitrate: reading queries it from the device, writing
 * sends it and restarts the app. Both run the base class's part first, outside their own try
 * block.
 */
#include "qz/qzApps/core/qzKelvCanInterpreterApp.h"

#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <exception>

TqzKelvCanInterpreterApp::TqzKelvCanInterpreterApp(QObject* parent)
    : TNuvoApp(parent)
{
    SetID(QStringLiteral("QovCanInterpreter"));
    SetName(QStringLiteral("QovCanInterpreter"));
    SetMainVersion(1);
    SetVersion(0);
}

bool TqzKelvCanInterpreterApp::ReadSettings()
{
    TNuvoApp::ReadSettings();
    try {
        const QString reply = Send(QStringLiteral("QOV:BITRATE?"));
        // An error reply is logged but still goes through the conversion, which has
        // kDefaultBitrate as its fallback. The method returns true even so; only the log tells of
        // the failure.
        if (TqzSCPI::IsError(reply))
            GlobalLogger()->Error(qz::Format(qz::_("%s: Failed to read bitrate."), Name()));
        m_bitrate = TqzSCPI::StrToIntDef(TqzSCPI::Dequote(reply.trimmed()), kDefaultBitrate);
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        m_bitrate = kDefaultBitrate;
    }
    return true;
}

bool TqzKelvCanInterpreterApp::WriteSettings()
{
    const bool result = TNuvoApp::WriteSettings();
    try {
        // A refused bitrate returns before Restart. A failed base write does not stop the sending,
        // but is what the caller gets back.
        if (!SendChecked(QStringLiteral("QOV:BITRATE %1").arg(m_bitrate))) {
            GlobalLogger()->Error(qz::Format(qz::_("%s: Failed to set bitrate."), Name()));
            return false;
        }
        Restart();
        return result;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}
