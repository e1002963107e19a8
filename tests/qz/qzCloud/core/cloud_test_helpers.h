#pragma once

// Helpers of the cloud tests: a device-list XML of n devices and a client set up for the shared
// loopback server (no proxy, a fixed agent, a short time-out: nothing from the settings).

#include "qz/qzCloud/http/qzHttpClient.h"

#include <QString>

#include <functional>
#include <string>

namespace cloudtest {

inline std::function<void(qz::http::THttpClient&)> loopbackClient()
{
    return [](qz::http::THttpClient& c) {
        c.setProxy({});
        c.setUserAgent(QStringLiteral("qz-test"));
        c.setTimeoutMs(10000);
    };
}

// One <Device> element; without `withStatus` the mandatory Status is left out.
inline std::string deviceXml(const std::string& id, const std::string& name, bool withStatus = true)
{
    std::string s = "<Device><ID>" + id
        + "</ID><Manufacturer>M</Manufacturer><Family>F</Family><Type>T1</Type>"
          "<ProtocolVersion>v1.2</ProtocolVersion><MAC>00:11</MAC><IPList>127.0.0.1</IPList>"
          "<DeviceManagerPort>8000</DeviceManagerPort><FirmwareVersion>1.0</FirmwareVersion>"
          "<TimeAdded>1700000000</TimeAdded>";
    if (withStatus)
        s += "<Status>1</Status>";
    s += "<Name>" + name + "</Name><Location>50.25,8.64</Location><LastStatusTime>1700000600</LastStatusTime></Device>";
    return s;
}

inline std::string deviceListXml(int n)
{
    std::string s = "<?xml version=\"1.0\"?><DeviceList>";
    for (int i = 0; i < n; ++i)
        s += deviceXml("SN" + std::to_string(i), "Gerät " + std::to_string(i));
    return s + "</DeviceList>";
}

} // namespace cloudtest
