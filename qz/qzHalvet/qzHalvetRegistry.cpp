/*
 * Keeps the process-wide list of module types and fills it from constant tables, in an order that
 * depends on the program. RegisterStaticModuleTypes turns table rows into RegisterModuleClass
 * calls, and that method asks FindModuleClassInfo whether the factory is known before it adds a
 * record. Access to the list goes through registry(), which builds it on demand. GetJSON has the
 * record's class function make a temporary module and returns that module's JSON as the starting
 * text.
 */
#include "qz/qzHalvet/qzHalvetRegistry.h"

#include "qz/qzHalvet/qzHalvetModuleAccelerometer.h"
#include "qz/qzHalvet/qzHalvetModuleCan.h"
#include "qz/qzHalvet/qzHalvetModuleGps.h"
#include "qz/qzHalvet/qzHalvetModuleModbus.h"
#include "qz/qzHalvet/qzHalvetModuleOdometer.h"
#include "qz/qzHalvet/qzHalvetModuleSystemInfos.h"
#include "qz/qzHalvet/qzHalvetModuleUptime.h"
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"
#include "qz/qzHalvet/qzHalvetTypesCirrova.h"
#include "qz/qzHalvet/qzHalvetTypesVandor.h"

namespace {

// Returns the owning pointer itself so that FreeModuleClassList can reset it. The null check runs
// on each call, so a call after the free gets a new, empty list instead of a null pointer.
std::unique_ptr<std::vector<std::unique_ptr<THalvetModulClassInfo>>>& registry()
{
    static std::unique_ptr<std::vector<std::unique_ptr<THalvetModulClassInfo>>> list;
    if (!list)
        list = std::make_unique<std::vector<std::unique_ptr<THalvetModulClassInfo>>>();
    return list;
}

struct StaticRow {
    const char* name;
    const char* factory;
    THalvetModuleClass (*classOf)();
};

// The core module types, in the order of the workstation's table (rows 5 to 10).
const StaticRow kRows[] = {
    { "Canbus", "canbus", &HalvetModuleClassOf<THalvetModuleCanBusV2> },
    { "Dbc", "dbc", &HalvetModuleClassOf<THalvetModuleDBCV2> },
    { "GPS", "gps", &HalvetModuleClassOf<THalvetModuleGpsV2> },
    { "Odometer", "odometer", &HalvetModuleClassOf<THalvetModuleOdometerV2> },
    { "Ylfwriter", "ylfwriter", &HalvetModuleClassOf<THalvetModuleYlfWriterSettingsV2> },
    { "Systeminfos", "systeminfos", &HalvetModuleClassOf<THalvetModuleSystemInfosV2> },
};

// Rows 1 to 4. The event counter type is not registered here: it joins when the device reports it.
const StaticRow kLeadRows[] = {
    { "Modbus", "modbus", &HalvetModuleClassOf<THalvetModuleModbusSettingsV2> },
    { "Uptime", "uptime", &HalvetModuleClassOf<THalvetModuleUptimeSettingsV2> },
    { "Accelerometer", "accelerometer", &HalvetModuleClassOf<THalvetModuleAccelerometerSettingsV2> },
    { "Cirrova", "cirrova", &HalvetModuleClassOf<THalvetModuleCirrovaSettingsV2> },
};

// Row 11, the workstation's only.
const StaticRow kVandorRow = { "Vandor", "vandor", &HalvetModuleClassOf<THalvetModuleVandorSettingsV2> };

} // namespace

THalvetModulClassInfo::THalvetModulClassInfo(
    QString aModuelName, QString aFactory, QString aDesc, THalvetModuleClass aClasstype)
    : FModuleName(std::move(aModuelName))
    , FFactoryName(std::move(aFactory))
    , FDescription(std::move(aDesc))
    , FClasstype(std::move(aClasstype))
{
}

QString THalvetModulClassInfo::GetJSON() const
{
    if (!FClasstype)
        return {};
    // The temporary module takes the display name as its instance name: the record for "canbus"
    // yields a module called "Canbus".
    const auto module = FClasstype(FModuleName, FFactoryName);
    return module->ToJSON();
}

const std::vector<std::unique_ptr<THalvetModulClassInfo>>& ModuleClassList()
{
    return *registry();
}

void FreeModuleClassList()
{
    registry().reset();
}

void RegisterModuleClass(
    const QString& aName, const QString& aFactory, const QString& aDescription, THalvetModuleClass aClass)
{
    if (FindModuleClassInfo(aFactory))
        return;
    QString name = aName;
    // Raises a first letter a to z to upper case, 32 being the distance in ASCII: "canbus" is
    // listed as "Canbus". A first character outside a to z stays as it is.
    if (!name.isEmpty() && name[0] >= u'a' && name[0] <= u'z')
        name[0] = QChar(static_cast<char16_t>(name[0].unicode() - 32));
    registry()->push_back(std::make_unique<THalvetModulClassInfo>(name, aFactory, aDescription, std::move(aClass)));
}

// Records are held by pointer, so a returned address outlasts later registrations that grow the
// vector. It ends with FreeModuleClassList.
const THalvetModulClassInfo* FindModuleClassInfo(const QString& aFactory)
{
    for (const auto& info : *registry()) {
        if (HalvetSameText(info->FactoryName(), aFactory))
            return info.get();
    }
    return nullptr;
}

// The order of the calls becomes the order of the list. On an empty list Kavrel ends with 4 + 6 +
// 1 = 11 records and Sondrum with 10. A second call adds nothing, because the factories are
// already known.
void RegisterStaticModuleTypes(THalvetProgram program)
{
    // The workstation lists the lead rows first, then this library's core rows, then vandor; the
    // file utility lists the core rows first, then the lead rows, and carries no vandor type.
    const auto reg = [](const StaticRow& row) {
        RegisterModuleClass(QString::fromLatin1(row.name), QString::fromLatin1(row.factory), QString(), row.classOf());
    };
    if (program == THalvetProgram::Kavrel) {
        for (const StaticRow& row : kLeadRows)
            reg(row);
    }
    for (const StaticRow& row : kRows)
        reg(row);
    if (program == THalvetProgram::Kavrel) {
        reg(kVandorRow);
    } else {
        for (const StaticRow& row : kLeadRows)
            reg(row);
    }
}
