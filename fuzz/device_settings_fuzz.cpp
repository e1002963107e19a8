// Fuzz target of the device settings read from a device's replies: the device manager's full read
// (name, version, network adapters, WLAN list, WAN settings and status, SSH service, hotspot,
// clock, apps, cloud targets, time server, VLAN) and a cloud app's communication settings. The
// replies come from the input through the SCPI client's reply source, so no network is involved.
//
// Input: one byte of switches (bit 0: the device offers SSH, bit 1: a hotspot), then one reply per
// line ("\n"), each sent as the device would, with CR LF after it. Once the lines run out the
// device answers nothing.
//
// Oracles: no error escapes the reads; however large a count a device names, the reads end after
// a bounded number of exchanges and hold a bounded number of entries.

#include "qz/qzDevices/core/devices/qzNuvoCloudApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include "fuzz/qzFuzzHome.h"

#include <QByteArrayView>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Far more exchanges than any device's settings take; a read that needs more does not end.
constexpr int kMaxExchanges = 20000;
// More entries of a list than any device has.
constexpr int kMaxEntries = 1000;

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)qzfuzz::fuzzHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView lines(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    {
        Replies replies(lines);
        TNuvoDevice device;
        device.SCPIClient()->SetReplySource(replies.source());
        TNuvoDeviceManager* manager = device.DeviceManager();
        manager->SetSupportSSH(data[0] & 1);
        manager->SetSupportHotSpot(data[0] & 2);
        (void)manager->ReadSettings();
        (void)manager->ReadWANStatusInfos();
        (void)manager->GetNTPServerStatus();
        TNuvoCloudItems items;
        (void)manager->ReadCloudSettings(items);
        if (manager->Adapters()->Count() > kMaxEntries || manager->WLANList()->Count() > kMaxEntries
            || device.Apps()->Count() > kMaxEntries || manager->CloudItems()->Count() > kMaxEntries
            || items.Count() > kMaxEntries)
            std::abort();
        (void)manager->Version();
        (void)manager->BspVersion();
        (void)manager->DeviceType();
    }
    {
        Replies replies(lines);
        TNuvoCloudApp app;
        app.SCPIClient()->SetReplySource(replies.source());
        (void)app.ReadSettings();
    }
    return 0;
}
