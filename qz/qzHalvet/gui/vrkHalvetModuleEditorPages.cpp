/*
 * Decides which editor page belongs to a module by testing the module's runtime class against an
 * ordered table. Each row pairs a class test with a factory, so a page is created only when a
 * caller runs the row's make function. FindModuleEditorPage returns a pointer into the table, and
 * a null result leads to the raw JSON page, whose class name is supplied separately.
 */
#include "qz/qzHalvet/gui/vrkHalvetModuleEditorPages.h"

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorAccelerometer.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorCanBus.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorDBC.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorEventCounter.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorGPS.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorModbus.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorOdometer.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorSysInfos.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorYlfWriter.h"
#include "qz/qzHalvet/gui/vrkFormModuleEditorUptime.h"
#include "qz/qzHalvet/qzHalvetModuleAccelerometer.h"
#include "qz/qzHalvet/qzHalvetModuleCan.h"
#include "qz/qzHalvet/qzHalvetModuleEventCounter.h"
#include "qz/qzHalvet/qzHalvetModuleGps.h"
#include "qz/qzHalvet/qzHalvetModuleOdometer.h"
#include "qz/qzHalvet/qzHalvetModuleSystemInfos.h"
#include "qz/qzHalvet/qzHalvetModuleUptime.h"
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"

namespace {

// Builds a row from two types. Neither lambda captures anything, which is what lets them convert
// to the plain function pointers of the row. Module must be polymorphic for the dynamic_cast.
template <class Module, class Page> THalvetModuleEditorPageRow pageRow(const char* pageClass)
{
    return { QString::fromLatin1(pageClass),
        [](const THalvetModuleBase& m) { return dynamic_cast<const Module*>(&m) != nullptr; },
        [](QWidget* owner) -> std::unique_ptr<TFormHalvetModuleEditorBaseTemplate> {
            // The declared return type is needed: without it the lambda would return a pointer to
            // Page and no longer fit the signature of make.
            return std::make_unique<Page>(owner);
        } };
}

} // namespace

const std::vector<THalvetModuleEditorPageRow>& HalvetModuleEditorPageTable()
{
    // Built once on the first call and constant afterwards, so pointers to its rows stay valid
    // until the program ends.
    static const std::vector<THalvetModuleEditorPageRow> table {
        pageRow<THalvetModuleYlfWriterSettingsV2, TFormModuleEditorYlfWriter>("TFormModuleEditorYlfWriter"),
        pageRow<THalvetModuleGpsV2, TFormModuleEditorGPS>("TFormModuleEditorGPS"),
        pageRow<THalvetModuleSystemInfosV2, TFormModuleEditorSysInfos>("TFormModuleEditorSysInfos"),
        pageRow<THalvetModuleOdometerV2, TFormHalvetModuleEditorOdometer>("TFormHalvetModuleEditorOdometer"),
        pageRow<THalvetModuleDBCV2, TFormHalvetModuleEditorDBC>("TFormHalvetModuleEditorDBC"),
        pageRow<THalvetModuleCanBusV2, TFormHalvetModuleEditorCanbus>("TFormHalvetModuleEditorCanbus"),
        pageRow<THalvetModuleModbusSettingsV2, TFormHalvetModuleEditorModbus>("TFormHalvetModuleEditorModbus"),
        pageRow<THalvetModuleUptimeSettingsV2, TFormModuleEditorUptime>("TFormModuleEditorUptime"),
        pageRow<THalvetModuleAccelerometerSettingsV2, TFormHalvetModuleEditorAccelerometer>(
            "TFormHalvetModuleEditorAccelerometer"),
        pageRow<THalvetModuleEventCounterSettingsV2, TFormHalvetModuleEditorEventCounter>(
            "TFormHalvetModuleEditorEventCounter"),
    };
    return table;
}

const THalvetModuleEditorPageRow* FindModuleEditorPage(const THalvetModuleBase& aModule)
{
    // The loop variable must stay a reference, as the address of the row is returned. The first
    // match wins, so a base class placed earlier would hide the rows of its derived classes.
    for (const auto& row : HalvetModuleEditorPageTable())
        if (row.accepts(aModule))
            return &row;
    return nullptr;
}

// This name is in no row of the table; it has to be asked for here when no row accepts the module.
QString HalvetJsonPageClass()
{
    return QStringLiteral("TFormModuleJsonEditor");
}
