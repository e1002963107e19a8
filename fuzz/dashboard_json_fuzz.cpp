// Fuzz target of the dashboard server's JSON replies: roles, device groups, the devices of a group,
// attributes and telemetry. A reply either fills the lists or raises a std::exception (the JSON
// library's errors for a missing or mistyped member, our conversion errors).

#include "qz/qzCloud/core/qzDashboardREST.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    const int bound = int(size);
    TDashboardRoleList roles;
    TQzDashboardDeviceGroupList groups;
    TQzDashboardDeviceList devices;
    TQzAttributeList attributes;
    std::vector<TQzTelemetryItem> telemetry;
    try {
        qz::cloud::ReadRoles(json, roles);
    } catch (const std::exception&) {
    }
    try {
        qz::cloud::ReadGroups(json, groups);
    } catch (const std::exception&) {
    }
    try {
        qz::cloud::ReadGroupDevices(json, groups.Count() > 0 ? groups.Items(0) : nullptr, devices);
        for (const auto& d : devices) {
            (void)d->CreatedTimeAsDateTime();
            (void)d->Active();
        }
    } catch (const std::exception&) {
    }
    try {
        qz::cloud::ReadAttributes(json, attributes);
        for (const auto& a : attributes) {
            (void)a->AsInt();
            (void)a->AsDouble();
        }
    } catch (const std::exception&) {
    }
    try {
        qz::cloud::ReadTelemetry(json, telemetry);
        for (const auto& t : telemetry)
            (void)t.LastTimestampAsDt();
    } catch (const std::exception&) {
    }
    if (roles.Count() > bound || groups.Count() > bound || devices.Count() > bound || attributes.Count() > bound
        || int(telemetry.size()) > bound)
        std::abort();
    return 0;
}
