// Fuzz target of the cloud server's XML replies: the device list, the file, message, status and
// event lists, a status message's content, and the job and return files read back. Each reader
// ends with a list no longer than the reply has elements, or with our conversion error; a device
// list read twice keeps its count.

#include "qz/qzCloud/core/qzCloudRESTBase.h"

#include "base/qzException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const int bound = int(size); // every record is at least one element of the text

    TCloudDevicesV1 list;
    (void)list.ReadDeviceList(xml);
    if (list.Count() > bound)
        std::abort();
    TCloudDevice* device = list.Add(std::make_unique<TCloudDevice>(&list));

    try {
        qz::cloud::ReadDataList(device, xml, device->DataList);
        for (const auto& item : device->DataList) {
            try {
                (void)item->Filename();
            } catch (const qz::EConvertError&) {
            }
        }
    } catch (const qz::EConvertError&) {
    }
    try {
        qz::cloud::ReadMessageList(device, xml, device->MessageList);
    } catch (const qz::EConvertError&) {
    }
    try {
        qz::cloud::ReadStatusList(device, xml, device->StatusList);
        device->StatusList.SortDescending();
    } catch (const qz::EConvertError&) {
    }
    try {
        qz::cloud::ReadEventList(device, xml, device->EventList);
    } catch (const qz::EConvertError&) {
    }
    if (device->DataList.Count() > bound || device->MessageList.Count() > bound || device->StatusList.Count() > bound
        || device->EventList.Count() > bound)
        std::abort();

    try {
        TCloudStatusItem status(device);
        status.ReadContentText(xml);
    } catch (const qz::EConvertError&) {
    }

    QString name, tag;
    (void)TCloudUtils::ReadRequestFileMsgValues(xml, name, tag);
    QDateTime start, end;
    (void)TCloudUtils::ReadRequestListMsgValues(xml, start, end, tag);
    TCloudReturnListItemArray items;
    (void)TCloudUtils::ReadReturnListValues(xml, items);
    if (items.size() > size_t(bound))
        std::abort();
    QDateTime stamp;
    (void)TCloudUtils::ParseTimestampFromFileName(xml, stamp);

    // Reading the same reply again updates the listed devices in place: the same count, and every
    // device still belongs to the list.
    TCloudDevicesV1 again;
    (void)again.ReadDeviceList(xml);
    const int first = again.Count();
    (void)again.ReadDeviceList(xml);
    if (again.Count() != first)
        std::abort();
    for (int i = 0; i < again.Count(); ++i)
        if (again.Items(i)->Devices != &again)
            std::abort();
    return 0;
}
