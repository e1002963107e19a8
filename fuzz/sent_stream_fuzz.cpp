// Fuzz target of the SENT monitor app's frame handler: any bytes as one reply of the "SENT?"
// stream, handed over through the live-data buffer to the handler of an app whose configuration
// has a secure and a plain sensor, one channel switched off. A frame gives each data channel of
// the handler one value at most.
//
// Input: one control byte (bit 0 the zero rule, bit 1 the plain sensor's fast channel switched
// off), then the reply.

#include "qz/qzApps/core/qzNuvoSentApp.h"
#include "qz/qzApps/core/qzNuvoSentDataHandler.h"
#include "qz/qzData/qzChannelFIFO.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QString configFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        TqzSentConfig c;
        for (int id : { 1, 4 }) {
            auto s = std::make_unique<TqzSentSensor>();
            s->SensorID = id;
            s->SetSecure(id == 1);
            for (int f = 0; f < 2; ++f) {
                auto fc = std::make_unique<TqzSentFastChannel>();
                auto sub = std::make_unique<TqzSentFastSubChannel>(fc.get());
                sub->Name = QStringLiteral("F%1_%2").arg(id).arg(f);
                sub->StartBit = f * 4;
                sub->BitCount = 12;
                sub->PrefixSign = f ? SIGNED : UNSIGNED;
                fc->SubChannels.push_back(std::move(sub));
                s->ChannelList.push_back(std::move(fc));
            }
            auto slow = std::make_unique<TqzSentSlowChannel>();
            slow->Name = QStringLiteral("S%1").arg(id);
            slow->ChannelID = 5;
            s->ChannelList.push_back(std::move(slow));
            c.SensorList.push_back(std::move(s));
        }
        const QString p = dir.filePath(QStringLiteral("sent.xml"));
        if (!TqzSentConfig::SaveToFile(p, c))
            std::abort();
        return p;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);

    // One app for the whole run (its rings are large); each input starts on emptied channels.
    static TNuvoSentApp sent;
    static const bool loaded = sent.LoadSentConfigFile(configFile());
    if (!loaded)
        std::abort();
    sent.SetReplaceZeroValues(data[0] & 1);
    for (int i = 0; i < sent.SentChannels()->Count(); ++i)
        if (sent.SentChannels()->Items(i)->Name() == QLatin1String("Sensor4_FAST_F4_0"))
            sent.SentChannels()->Items(i)->SetActive(!(data[0] & 2));
    TNuvoSentDataHandler& handler = *sent.SentDataHandler();
    handler.UpdateChannels();
    handler.ClearData();
    handler.ResetDecoder();
    handler.SetStartNs(0);

    TNuvoDevicesBuffer buffer(1 << 21);
    buffer.Append(reinterpret_cast<const char*>(data + 1), int(size - 1));
    handler.AppendBufferToChannel(buffer);

    for (int i = 0; i < handler.Count(); ++i) {
        auto* ch = qobject_cast<TqzChannelXYFIFO*>(handler.GetChannels(i));
        if (!ch)
            std::abort();
        if (ch->GetCount() > int64_t((size - 1) / TqzSentTelegram::kSize))
            std::abort();
    }
    return 0;
}
