/*
 * Exchanges the rows of one analog input between the device and a channel object through SCPI
 * commands, and rounds nominal sample rates without the device. The row bits passed to Read and
 * Write choose which commands go out, and the results land in the channel, so nothing is cached
 * here. Read asks for the chosen rows even after an incomplete reply, while Write gives up at the
 * first failed command. The tara is read as a row but set through its own three commands.
 */
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"

#include "base/qzFormat.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

TNuvoDezOdiChannel::TNuvoDezOdiChannel(QObject* parent)
    : TNuvoChannel(parent)
{
}

// Finds the first band with low < v < high. For example, 700 lies between 450 and 950 and gives
// 500. NaN fails both comparisons in each band and so gives 0.
double TNuvoDezOdiChannel::RoundSampleRate(double v)
{
    struct Band {
        double low, high, rate;
    };
    static constexpr Band bands[] = { { 2600, 1e30, 5000 }, { 1500, 2600, 2000 }, { 950, 1500, 1000 },
        { 450, 950, 500 }, { 150, 450, 200 }, { 80, 150, 100 }, { 40, 80, 50 }, { 15, 40, 20 }, { 6, 15, 10 },
        { 3, 6, 5 }, { 1.5, 3, 2 }, { 0.8, 1.5, 1 } };
    for (const Band& b : bands)
        if (v > b.low && v < b.high)
            return b.rate;
    return 0;
}

void TNuvoDezOdiChannel::SetSampleRate(double v)
{
    m_sampleRate = RoundSampleRate(v);
}

TNuvoDezOdiCalculatedChannel::TNuvoDezOdiCalculatedChannel(QObject* parent)
    : TNuvoDezOdiChannel(parent)
{
}

namespace NuvoAnalogInput {

namespace {

QString textReply(const QString& reply)
{
    return qz::scpi::unquoteEscaped(reply);
}

// Parses field 0 of the reply; the caller's default stands in when that field is not a number.
double floatField(const QString& reply, double def)
{
    return TqzSCPI::StrToFloatDef(TqzSCPI::GetField(reply, 0), def);
}

} // namespace

int ReadCount(TqzNuvoTCPClient& client)
{
    return TqzSCPI::StrToIntDef(client.Send(QStringLiteral("AINput:Count?")).trimmed(), 0);
}

bool Read(TqzNuvoTCPClient& client, TNuvoChannel& channel, int number, unsigned rows)
{
    // Stays false once a single reply was incomplete, whatever the later queries return.
    bool complete = true;
    const auto ask = [&](const char* query) {
        const QString reply = client.Send(qz::Format(QString::fromLatin1(query), number));
        // LastReplyComplete describes the latest Send, so it must be taken before the next query
        // goes out.
        complete = complete && client.LastReplyComplete();
        return reply;
    };
    if (rows & Name) {
        const QString name = textReply(ask("AINput%d:NAME?"));
        if (!name.isEmpty())
            channel.SetName(name);
    }
    if (rows & Scale)
        channel.SetScalingFactor(floatField(ask("AINput%d:SENSor:SCALe?"), 1));
    if (rows & Offset)
        channel.SetOffset(floatField(ask("AINput%d:SENSor:OFFSet?"), 0));
    if (rows & Unit)
        channel.SetyUnit(textReply(ask("AINput%d:SENSor:UNIT?")));
    // A number other than 0 means active; the default of 1 keeps a channel active when its reply
    // cannot be parsed.
    if (rows & Active)
        channel.SetActive(TqzSCPI::StrToIntDef(ask("AINput%d:ACTIve?").trimmed(), 1) != 0);
    if (rows & Tara)
        if (auto* dezodi = qobject_cast<TNuvoDezOdiChannel*>(&channel))
            dezodi->SetTaraValue(floatField(ask("AINput%d:TARA?"), 0));
    // Set whatever rows were asked for, even when some replies were incomplete.
    channel.SetChannelType(qzDevices::sctAnalogInput);
    return complete;
}

// The row bit is tested before the send in each condition, so a row that was not chosen sends
// nothing and cannot fail. Commands sent before a failure are not taken back.
bool Write(TqzNuvoTCPClient& client, const TNuvoChannel& channel, int number, unsigned rows)
{
    const QString n = QString::number(number);
    if ((rows & Name)
        && !client.SendChecked(QStringLiteral("AINput%1:NAME %2").arg(n, TqzSCPI::Quoted(channel.Name()))))
        return false;
    if ((rows & Scale)
        && !client.SendChecked(
            QStringLiteral("AINput%1:SENSor:SCALe %2").arg(n, TqzSCPI::FloatToStr(channel.ScalingFactor()))))
        return false;
    if ((rows & Offset)
        && !client.SendChecked(
            QStringLiteral("AINput%1:SENSor:OFFSet %2").arg(n, TqzSCPI::FloatToStr(channel.Offset()))))
        return false;
    if ((rows & Unit)
        && !client.SendChecked(QStringLiteral("AINput%1:SENSor:UNIT %2").arg(n, TqzSCPI::Quoted(channel.yUnit()))))
        return false;
    if ((rows & Active)
        && !client.SendChecked(QStringLiteral("AINput%1:ACTIve %2").arg(n, TqzSCPI::BoolToStr(channel.Active()))))
        return false;
    return true;
}

bool TaraAuto(TqzNuvoTCPClient& client, int number)
{
    return client.SendChecked(QStringLiteral("AINPUT%1:TARA:AUTO 500").arg(number));
}

bool TaraSet(TqzNuvoTCPClient& client, int number, double value)
{
    return client.SendChecked(
        QStringLiteral("AINPUT%1:TARA %2").arg(QString::number(number), TqzSCPI::FloatToStr(value)));
}

bool TaraZero(TqzNuvoTCPClient& client, int number)
{
    return client.SendChecked(QStringLiteral("AINPUT%1:TARA:ZERO").arg(number));
}

} // namespace NuvoAnalogInput
