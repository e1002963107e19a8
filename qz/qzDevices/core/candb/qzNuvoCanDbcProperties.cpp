/*
 * Puts name checks in front of the model's setters and picks the view class for a model object.
 * Each checked setter runs its check first and writes to the model after it, so a check that
 * throws leaves the old value. The factories choose the view from the object they are given.
 */
#include "qz/qzDevices/core/candb/qzNuvoCanDbcProperties.h"

#include "base/qzTranslate.h"

namespace {

// A transmitter or receiver: a DBC name, or blank for the default node.
void checkNodeName(const QString& v, const char* what)
{
    // Trimming only decides blankness: "  " skips the check, while " ECU" is checked with its
    // space.
    if (!v.trimmed().isEmpty())
        qzCanDbc::CheckDbcName(v, qz::tr(what));
}

} // namespace

TCanMessageProperties::TCanMessageProperties(TCanMessage* message, QObject* parent)
    : QObject(parent)
    , m_message(message)
{
}

void TCanMessageProperties::SetName(const QString& v)
{
    qzCanDbc::CheckDbcName(v, qz::_("die Botschaft"));
    m_message->SetName(v);
}

void TCanMessageProperties::SetTransmitter(const QString& v)
{
    checkNodeName(v, qz::N_("den Sender"));
    m_message->SetTransmitter(v);
}

TCanSignalProperties::TCanSignalProperties(TCanSignal* signal, QObject* parent)
    : QObject(parent)
    , m_signal(signal)
{
}

void TCanSignalProperties::SetName(const QString& v)
{
    qzCanDbc::CheckDbcName(v, qz::_("das Signal"));
    m_signal->SetName(v);
}

void TCanSignalProperties::SetReciever(const QString& v)
{
    checkNodeName(v, qz::N_("den Empfänger"));
    m_signal->SetReciever(v);
}

// The parameter type is what makes the static_cast in mux() valid.
TCanSignalMultiplexedProperties::TCanSignalMultiplexedProperties(TCanSignalMultiplexed* signal, QObject* parent)
    : TCanSignalProperties(signal, parent)
{
}

namespace qzCanDbc {

std::unique_ptr<QObject> MakeProperties(TCanMessage* message)
{
    // The view's getters dereference the pointer unchecked, so null stops here.
    if (!message)
        return nullptr;
    return std::make_unique<TCanMessageProperties>(message);
}

std::unique_ptr<QObject> MakeProperties(TCanSignal* signal)
{
    if (!signal)
        return nullptr;
    // Tested first because the plain view would also accept this signal, without its multiplex
    // properties.
    if (TCanSignalMultiplexed* mux = signal->AsMultiplexed())
        return std::make_unique<TCanSignalMultiplexedProperties>(mux);
    return std::make_unique<TCanSignalProperties>(signal);
}

} // namespace qzCanDbc
