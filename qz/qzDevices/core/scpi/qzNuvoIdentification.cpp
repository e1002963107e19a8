/*
 * Takes an identification reply apart by position: TqzSCPI splits it, seven fields are required,
 * and each later field is read only when the count reaches it, so shorter replies keep the
 * struct's defaults.
 */
#include "qz/qzDevices/core/scpi/qzNuvoIdentification.h"

#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

namespace qz::scpi {

std::optional<TqzNuvoIdentification> ParseIdentification(const QString& reply)
{
    const QStringList f = TqzSCPI::SplitReply(reply);
    if (f.size() < 7)
        return std::nullopt;
    TqzNuvoIdentification id;
    id.FieldCount = int(f.size());
    id.Manufacturer = f[0];
    id.DeviceType = f[1];
    id.Model = f[2];
    id.Version = TqzSCPI::StrToIntDef(f[3], -1);
    id.Serialnumber = f[4];
    // Splitting an empty text would give a list with one empty address, so the list stays empty
    // instead.
    if (!f[5].isEmpty())
        id.IPAdresses = f[5].split(QLatin1Char(';'));
    id.SCPIPort = TqzSCPI::StrToIntDef(f[6], 0);
    if (f.size() > 7)
        id.FirmwareVersion = f[7];
    if (f.size() > 8)
        id.ProductionDate = TqzSCPI::StrToDate(f[8]);
    if (f.size() > 9) {
        id.HasName = true;
        id.DeviceName = f[9];
    }
    if (f.size() > 10)
        id.DeviceComment = f[10];
    return id;
}

} // namespace qz::scpi
