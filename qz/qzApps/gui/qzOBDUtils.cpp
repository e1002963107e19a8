/*
 * Builds OBD2 signals and shows them in a tree. CreateDefaultOBDSignalList turns each row of a
 * constant table into a signal and hands it over to the caller's list. FillTreeList shows a list
 * as one root with a node per signal; a node stores only a guarded pointer, which PIDOfNode reads
 * back, so tree and list share the same signal objects. The texts of a row are copies, so after a
 * signal is edited its row stays stale until UpdateTreeListRow writes it again.
 */
#include "qz/qzApps/gui/qzOBDUtils.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoOBDConfig.h"

#include <QPointer>
#include <QTreeWidget>

namespace {

// PIDOfNode looks under this role in column 0, so FillTreeList has to store the reference in
// exactly that place.
constexpr int kPidRole = Qt::UserRole + 1;

// Held by a node: a guarded pointer, so a node that outlives its signal carries nothing.
using PidRef = QPointer<TqzOBDPid>;

// The bit count is 8 where the value uses byte A alone and 16 where it uses A and B. The formula
// is passed on as text; factor and offset carry the scaling as numbers. ENGINE_COOLANT_TEMPERATURE
// has factor 1 and offset -40, so a raw 0 gives -40 and a raw 255 gives 215, the min and max of
// its row.
struct Predefined {
    int pid;
    const char* description;
    const char* alias; // nullptr: the name is the description
    const char* formula;
    const char* unit;
    double factor;
    double offset;
    float min;
    float max;
    uint bits;
};

// Scales one byte to percent: a raw 255 gives 100, a raw 51 gives 20.
constexpr double kPercent = 100.0 / 255.0;

// The mode 01 parameters most vehicles answer, with the scaling of the public PID tables.
const Predefined kPredefined[] = {
    { 4, "CALCULATED_ENGINE_LOAD_VALUE", nullptr, "A*100/255", "%", kPercent, 0, 0, 100, 8 },
    { 5, "ENGINE_COOLANT_TEMPERATURE", nullptr, "A-40", "\u00B0C", 1, -40, -40, 215, 8 },
    { 10, "FUEL_PRESSURE", nullptr, "3*A", "kPa", 3, 0, 0, 765, 8 },
    { 11, "Intake_manifold_absolute_pressure", nullptr, "A", "kPa", 1, 0, 0, 255, 8 },
    { 12, "ENGINE_RPM", nullptr, "((A*256)+B) / 4", "rpm", 0.25, 0, 0, 16383, 16 },
    { 13, "VEHICLE_SPEED", nullptr, "A", "km/h", 1, 0, 0, 255, 8 },
    { 16, "MAF_AIR_FLOW_RATE", nullptr, "((A*256)+B)/100", "grams/sec", 0.01, 0, 0, 655, 16 },
    { 17, "THROTTLE_POSITION", nullptr, "A*100/255", "%", kPercent, 0, 0, 100, 8 },
    { 31, "RUN_TIME_SINCE_ENGINE_START", nullptr, "256A + B", "secs", 1, 0, 0, 100, 16 },
    { 47, "FUEL_TANK_LEVEL_INPUT", nullptr, "A*100/255", "%", kPercent, 0, 0, 100, 8 },
    { 66, "MODULE_VOLTAGE", "CONTROL MODULE_VOLTAGE ", "256A+B/1000", "V", 0.001, 0, 0, 100, 16 },
    { 82, "ETHANOL_FUEL_PERCENT", nullptr, "100/255*A", "%", kPercent, 0, 0, 100, 8 },
    { 83, "ABSOLUTE_EVAP_SYSTEM_VAPOR_PRESSURE", nullptr, "256*A+B/200", "kPa", 0.005, 0, 0, 100, 16 },
    { 84, "EVAP_SYSTEM_VAPOR_PRESSURE", nullptr, "((A*256)+B)-32767", "Pa", 1, -32767, 0, 100, 16 },
    { 89, "FUEL_RAIL_PRESSURE_ABSOLUTE", nullptr, "10 (256 A + B)", "kPa", 10, 0, 0, 655, 16 },
    { 90, "RELATIVE_ACCELLERATOR_PEDAL_POSITION", nullptr, "A*100/255", "%", kPercent, 0, 0, 100, 8 },
    { 91, "HYBRID_BATTERY_PACK_REMAINING_LIFE", nullptr, "100/255*A", "%", kPercent, 0, 0, 100, 8 },
    { 92, "ENGINE_OIL_TEMPERATURE", nullptr, "A - 40", "\u00B0C", 1, -40, -40, 210, 8 },
    { 93, "FUEL_INJECTION_TIMING", nullptr, "256*A+B/128 - 210", "\u00B0", 1.0 / 128.0, -210, -210, 301, 16 },
    { 94, "ENGINE_FUEL_RATE", nullptr, "256*A+B/20", "L/h", 0.05, 0, 0, 3212, 16 },
    { 97, "DRIVERS_DEMAND_ENGINE", nullptr, "A-125", "%", 1, -125, -125, 125, 8 },
    { 98, "ACTUAL_ENGINE-PERCENT_TORQUE", nullptr, "A-125", "%", 1, -125, -125, 125, 8 },
    { 99, "ENGINE_REFERENCE_TORQUE", nullptr, "256A + B", "Nm", 1, 0, 0, 65535, 16 },
};

// An index past the end gives an empty icon, so the root at index 12 has an image only from 13
// images on. The index must not be negative.
QIcon imageAt(const QList<QIcon>& images, int index)
{
    return index < images.size() ? images.at(index) : QIcon();
}

} // namespace

void TqzOBDUtils::CreateDefaultOBDSignalList(TqzOBDConfigBase* list)
{
    if (!list)
        return;
    // Only the first row, PID 4, gets the text "mask" as its bit mask; the later rows get an empty
    // one.
    bool first = true;
    for (const Predefined& p : kPredefined) {
        const QString description = QString::fromUtf8(p.description);
        const QString name = p.alias ? QString::fromUtf8(p.alias) : description;
        list->AddPID(std::make_unique<TqzOBDPid>(uint16_t(1), p.pid, p.bits, p.min, p.max, QString::fromUtf8(p.unit),
            false, first ? QStringLiteral("mask") : QString(), p.factor, p.offset, QString::fromUtf8(p.formula), name,
            description));
        first = false;
    }
}

// The constructor takes several neighbouring arguments of the same type, such as name and
// description, so a swapped pair would still compile. The copy belongs to the caller and is in no
// list yet.
std::unique_ptr<TqzOBDPid> TqzOBDUtils::CopyPID(const TqzOBDPid& item)
{
    return std::make_unique<TqzOBDPid>(item.ModeID(), item.PID(), item.BitCount(), item.MinValue(), item.MaxValue(),
        item.PIDUnit(), item.BitEncoded(), item.BitMask(), item.ScaleFactor(), item.Offset(), item.Formula(),
        item.Name(), item.DescriptionName());
}

// The order is tied to the column numbers 0 to 7 that UpdateTreeListRow writes; a column added or
// moved here has to change there too.
QStringList TqzOBDUtils::TreeColumns()
{
    return { QString::fromUtf8(qz::N_("Mode")), QString::fromUtf8(qz::N_("PID (Dezimal)")),
        QString::fromUtf8(qz::N_("PID (Hex)")), QString::fromUtf8(qz::N_("Name")),
        QString::fromUtf8(qz::N_("OBD-Name")), QString::fromUtf8(qz::N_("Unit")), QString::fromUtf8(qz::N_("Offset")),
        QString::fromUtf8(qz::N_("Factor")) };
}

void TqzOBDUtils::FillTreeList(const TqzOBDConfigBase* list, QTreeWidget* tree, const QList<QIcon>& images)
{
    if (!tree)
        return;
    // Emptied first: whatever happens below, no node keeps a signal of an earlier list.
    tree->clear();
    // A tree that already has eight columns keeps the captions it has.
    if (tree->columnCount() != int(TreeColumns().size()))
        tree->setHeaderLabels(TreeColumns());
    // The cast gives nullptr for a null list as well, so this one test also protects the loop
    // below.
    if (!qobject_cast<const TqzOBDConfigV1*>(list))
        throw qz::Exception(qz::_("Unknown OBD config file!"));
    auto* root = new QTreeWidgetItem(tree, QStringList { qz::_("OBD-Signals") });
    root->setIcon(0, imageAt(images, RootImageIndex));
    for (int i = 0; i < list->GetPIDCount(); ++i) {
        TqzOBDPid* pid = list->GetPID(i);
        auto* node = new QTreeWidgetItem(root);
        node->setIcon(0, imageAt(images, SignalImageIndex));
        node->setData(0, kPidRole, QVariant::fromValue(PidRef(pid)));
        UpdateTreeListRow(node, *pid);
    }
}

void TqzOBDUtils::UpdateTreeListRow(QTreeWidgetItem* node, const TqzOBDPid& item)
{
    if (!node)
        return;
    node->setText(0, QString::number(item.ModeID()));
    node->setText(1, QString::number(item.PID()));
    node->setText(2, qz::IntToHex(item.PID(), 2));
    node->setText(3, item.Name());
    node->setText(4, item.DescriptionName());
    node->setText(5, item.PIDUnit());
    node->setText(6, qz::FloatToStr(item.Offset()));
    node->setText(7, qz::FloatToStr(item.ScaleFactor()));
}

// The root never got data under the role, so its variant is invalid and does not convert. For a
// signal deleted since the fill the guarded pointer itself has become null.
TqzOBDPid* TqzOBDUtils::PIDOfNode(const QTreeWidgetItem* node)
{
    if (!node)
        return nullptr;
    const QVariant v = node->data(0, kPidRole);
    return v.canConvert<PidRef>() ? v.value<PidRef>().data() : nullptr;
}
