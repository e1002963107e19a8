/*
 * Shows the position and time a device reports above the settings of its GPS module. LoadModule
 * accepts a module only if the page also has an app, refreshes the settings grid and then asks the
 * device once; the button repeats that query. Settings rows read and write FGpsModule directly and
 * mark it modified, while the value rows are read-only views of FLocation and FDateTime. Those two
 * strings change in RefreshGpsValues alone, which must refresh the matching row after storing a
 * reply.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorGPS.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzHalvet/qzHalvetModuleGps.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

using qz::PropertyKind;
using qz::PropertyRow;

TFormModuleEditorGPS::TFormModuleEditorGPS(QWidget* parent)
    : TFormHalvetModuleEditorBaseTemplate(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* upper = new QGroupBox(qz::tr("Aktuelle GPS-Werte abfragen"), this);
    auto* ul = new QVBoxLayout(upper);
    FValues = new qz::PropertyGrid(upper);
    FValues->tree()->setColumnWidth(0, 169);
    // source points to a string member of this page and is read each time the row refreshes, so
    // storing a new reply and refreshing the row is enough to show it.
    const auto valueRow = [this](const QString& name, const QString& caption, const QString* source) {
        PropertyRow r;
        r.name = name;
        r.caption = caption;
        r.readOnly = true;
        if (source)
            r.getter = [source]() -> QVariant { return *source; };
        FValues->addRow(std::move(r));
    };
    valueRow(QStringLiteral("Location"), qz::tr("GPS Location"), &FLocation);
    valueRow(QStringLiteral("DateTime"), qz::tr("GPS Uhrzeit"), &FDateTime);
    valueRow(QStringLiteral("Satellites"), qz::tr("GPS Satelliten"), nullptr);
    valueRow(QStringLiteral("Dop"), qz::tr("Parameter zur Genauigkeit der Ortbestimmung"), nullptr);
    ul->addWidget(FValues, 1);
    FRefresh = new QPushButton(qz::tr("Aktualisieren"), upper);
    FRefresh->setEnabled(false);
    ul->addWidget(FRefresh, 0, Qt::AlignLeft);
    connect(FRefresh, &QPushButton::clicked, this, [this] { RefreshGpsValues(); });
    lay->addWidget(upper, 2);

    auto* lower = new QGroupBox(qz::tr("GPS-Einstellungen"), this);
    auto* ll = new QVBoxLayout(lower);
    FSettings = new qz::PropertyGrid(lower);
    FSettings->tree()->setColumnWidth(0, 245);
    FSettings->setErrorContext(qz::tr("GPS-Einstellungen"));
    ll->addWidget(FSettings);
    lay->addWidget(lower, 3);

    // Adds a row for one text field of the module, named by a pointer to member. The module is
    // looked up when the row is read or written, so the rows stay valid across LoadModule calls
    // and do nothing while no module is set.
    const auto text = [this](const QString& name, const QString& caption, QString THalvetModuleGpsV2::*field) {
        PropertyRow r;
        r.name = name;
        r.caption = caption;
        r.getter = [this, field]() -> QVariant { return FGpsModule ? QVariant(FGpsModule->*field) : QVariant(); };
        r.setter = [this, field](const QVariant& v) {
            if (!FGpsModule)
                return;
            FGpsModule->*field = v.toString();
            FGpsModule->SetModified(true);
        };
        FSettings->addRow(std::move(r));
    };
    // Same scheme for whole numbers. The limits travel as double, which holds any 32-bit int
    // exactly, so the upper limit of int passes unchanged.
    const auto number = [this](const QString& name, const QString& caption, int THalvetModuleGpsV2::*field,
                            double minimum, double maximum, double step) {
        PropertyRow r;
        r.name = name;
        r.caption = caption;
        r.kind = PropertyKind::Integer;
        r.minimum = minimum;
        r.maximum = maximum;
        r.step = step;
        r.getter = [this, field]() -> QVariant { return FGpsModule ? QVariant(FGpsModule->*field) : QVariant(); };
        r.setter = [this, field](const QVariant& v) {
            if (!FGpsModule)
                return;
            FGpsModule->*field = v.toInt();
            FGpsModule->SetModified(true);
        };
        FSettings->addRow(std::move(r));
    };
    {
        PropertyRow r;
        r.name = QStringLiteral("ModuleName");
        r.caption = qz::tr("Instanzname:");
        r.getter = [this]() -> QVariant { return FGpsModule ? QVariant(FGpsModule->ModuleName()) : QVariant(); };
        r.setter = [this](const QVariant& v) {
            if (!FGpsModule)
                return;
            FGpsModule->SetModuleName(v.toString());
            FGpsModule->SetModified(true);
        };
        FSettings->addRow(std::move(r));
    }
    number(QStringLiteral("ProductionInterval_Ms"), qz::tr("Production Interval (ms):"),
        &THalvetModuleGpsV2::ProductionInterval_Ms, 0, std::numeric_limits<int>::max(), 1);
    {
        PropertyRow r;
        r.name = QStringLiteral("Process2dFixes");
        r.caption = qz::tr("GPS-Daten auch bei 2D Fix erfassen:");
        r.kind = PropertyKind::Check;
        r.getter = [this]() -> QVariant { return FGpsModule ? QVariant(FGpsModule->Process2dFixes) : QVariant(); };
        r.setter = [this](const QVariant& v) {
            if (!FGpsModule)
                return;
            FGpsModule->Process2dFixes = v.toBool();
            FGpsModule->SetModified(true);
        };
        FSettings->addRow(std::move(r));
    }
    // The row runs from 100 to 10000 ms in steps of 100, so one step up from 100 gives 200.
    number(QStringLiteral("UpdateInterval_Ms"), qz::tr("Abtast-Frequenz (ms) GPS-Signale:"),
        &THalvetModuleGpsV2::UpdateInterval_Ms, 100, 10000, 100);
    text(QStringLiteral("GpsLocationChannelName"), qz::tr("Kanalname GPS-Location:"),
        &THalvetModuleGpsV2::GpsLocationChannelName);
    text(QStringLiteral("GpsSatcountChannelName"), qz::tr("Kanalname Satellitenanzahl:"),
        &THalvetModuleGpsV2::GpsSatcountChannelName);
    text(QStringLiteral("GpsSpeedovergroundChannelName"), qz::tr("Kanalname Geschwindigkeit (km/h):"),
        &THalvetModuleGpsV2::GpsSpeedovergroundChannelName);
    text(QStringLiteral("GpsPosfixmodeChannelName"), qz::tr("Kanalname 3D PositionFix Mode:"),
        &THalvetModuleGpsV2::GpsPosfixmodeChannelName);
    FSettings->setEnabled(false);
}

// Returns false, with the settings and the button disabled, for an item of another class and also
// for a GPS module without an app. FGpsModule is set before the grid refresh because the getters
// read it. A device that is not connected does not make loading fail: the settings show and the
// query is skipped.
bool TFormModuleEditorGPS::LoadModule(THalvetBaseItem* AModule)
{
    auto* gps = dynamic_cast<THalvetModuleGpsV2*>(AModule);
    FGpsModule = (gps && FApp) ? gps : nullptr;
    FSettings->refresh();
    FSettings->setEnabled(FGpsModule != nullptr);
    FRefresh->setEnabled(FGpsModule != nullptr && FApp);
    if (!FGpsModule)
        return false;
    RefreshGpsValues();
    return true;
}

// Asks the device for position and time. Without a connected app it returns before touching the
// strings, so the values read earlier stay on show.
void TFormModuleEditorGPS::RefreshGpsValues()
{
    TNuvoApp* app = FApp.data();
    if (!app || !app->Connected())
        return;
    try {
        // Each row is refreshed right after its own reply. If the second query throws, the new
        // position is already visible and the old time remains.
        FLocation = app->Send(QStringLiteral("GPS:LOCation? FALSE"));
        FValues->refreshRow(QStringLiteral("Location"));
        FDateTime = app->Send(QStringLiteral("GPS:DATEtime?"));
        FValues->refreshRow(QStringLiteral("DateTime"));
    } catch (const std::exception& e) {
        // A lost connection must not stop the page from showing the module.
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
    }
}
