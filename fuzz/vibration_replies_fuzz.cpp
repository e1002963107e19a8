// Fuzz target of the settings reads of the vibration monitor (main versions 1 and 2) and the
// analog logger from a device's replies. The replies come from the input through the SCPI
// client's reply source, so no network is involved.
//
// Input: one reply per line ("\n"), each sent as the device would, with CR LF after it. Once the
// lines run out the device answers nothing.
//
// Oracles: no error escapes the reads; however large a count or channel number a device names,
// the reads end after a bounded number of exchanges, the channel and cloud lists keep their bounds,
// and a write of what was read records one command per line.

#include "base/qzWireFormat.h"
#include "qz/qzApps/core/qzNuvoAnalogApp.h"
#include "qz/qzApps/core/qzNuvoDIN4150App.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include "fuzz/qzFuzzHome.h"

#include <QByteArrayView>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kMaxExchanges = 20000;

class Replies {
public:
    explicit Replies(QByteArrayView bytes)
        : m_lines(bytes.toByteArray().split('\n'))
    {
    }
    TqzReplySource source()
    {
        return [this](const QString&) {
            if (++m_exchanges > kMaxExchanges)
                std::abort();
            if (m_next >= m_lines.size())
                return QByteArray();
            return m_lines[m_next++] + "\r\n";
        };
    }

private:
    QList<QByteArray> m_lines;
    qsizetype m_next = 0;
    int m_exchanges = 0;
};

void check(TNuvoApp& app, QByteArrayView lines)
{
    Replies replies(lines);
    app.SCPIClient()->SetReplySource(replies.source());
    (void)app.ReadSettings();
    if (app.GetChannelCount() > NuvoVibration::kMaxChannels)
        std::abort();
    // What was read goes out again as single lines.
    TqzNuvoTCPClient* client = app.SCPIClient();
    client->SetSendToStream(true);
    try {
        (void)app.WriteSettings();
    } catch (const qz::EWireNumberError&) {
        return; // a value the device cannot take as a fixed-point text is refused with its message
    }
    for (const QString& line : client->StreamedData())
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)qzfuzz::fuzzHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView lines(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        TNuvoDIN4150App app;
        check(app, lines);
        if (app.CloudServices()->Count() != NuvoVibration::kCloudServices)
            std::abort();
    }
    {
        TNuvoDIN4150AppV2 app;
        check(app, lines);
    }
    {
        TNuvoAnalogApp app;
        check(app, lines);
    }
    return 0;
}
