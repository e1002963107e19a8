#pragma once

// Enumerations of the vibration monitor and analog logger apps. Settings files keep the value
// names; on the wire a value travels as its name without the type's prefix ("cpBUILDING" is
// "BUILDING"). The analog logger uses the same types under its own names.

#include <QMetaEnum>
#include <QObject>
#include <QString>

namespace qzVibration {
Q_NAMESPACE

// The device's filter set: for buildings or for railways.
enum TNuvoDIN4150CorePreset { cpBUILDING, cpRAILWAY };
Q_ENUM_NS(TNuvoDIN4150CorePreset)

// How the device synchronises its measurement data: once at the app's start, continuously to the
// system time, to its GPS receiver or to a DCF77 signal.
enum TNuvoDIN4150TimebaseSync { tbOFF, tbSWC, tbGPS, tbDCF };
Q_ENUM_NS(TNuvoDIN4150TimebaseSync)

enum TNuvoDIN4150ChannelInputType { citGENERIC, citACCEL, citSPEED, citDISPL };
Q_ENUM_NS(TNuvoDIN4150ChannelInputType)

enum TNuvoDIN4150ChannelTriggerSlope { sglsNEG, sglsNONE, sglsPOS };
Q_ENUM_NS(TNuvoDIN4150ChannelTriggerSlope)

enum TNuvoDIN4150EmailServerSecurity { mssNONE, mssSSL, mssTLS };
Q_ENUM_NS(TNuvoDIN4150EmailServerSecurity)

// The wire word of a value: its name without the prefix.
template <typename E> QString wireWord(E value, int prefixLength)
{
    const char* key = QMetaEnum::fromType<E>().valueToKey(int(value));
    return key ? QString::fromLatin1(key).mid(prefixLength) : QString();
}

// The value whose name is the prefix followed by the word (compared without regard to case);
// false when no value has that name.
template <typename E> bool fromWireWord(const QString& word, const char* prefix, E& value)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    const QString wanted = QString::fromLatin1(prefix) + word.trimmed();
    for (int i = 0; i < meta.keyCount(); ++i) {
        if (wanted.compare(QLatin1String(meta.key(i)), Qt::CaseInsensitive) == 0) {
            value = E(meta.value(i));
            return true;
        }
    }
    return false;
}

} // namespace qzVibration

using qzVibration::TNuvoDIN4150ChannelInputType;
using qzVibration::TNuvoDIN4150ChannelTriggerSlope;
using qzVibration::TNuvoDIN4150CorePreset;
using qzVibration::TNuvoDIN4150EmailServerSecurity;
using qzVibration::TNuvoDIN4150TimebaseSync;

using TNuvoAnalogCorePreset = TNuvoDIN4150CorePreset;
using TNuvoAnalogTimebaseSync = TNuvoDIN4150TimebaseSync;
using TNuvoAnalogChannelInputType = TNuvoDIN4150ChannelInputType;
using TNuvoAnalogChannelTriggerSlope = TNuvoDIN4150ChannelTriggerSlope;
using TNuvoAnalogEmailServerSecurity = TNuvoDIN4150EmailServerSecurity;
