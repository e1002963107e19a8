/*
 * Builds the property rows for a system information module and its sections, and routes edits back
 * into the loaded module. AddRows adds the general rows first and then goes through the sections:
 * AddSectionRows generates the rows the sections share, and rows special to one section follow
 * under the same category text. The closures keep no pointer to a module or section but go through
 * FModule on every call, so LoadModule can switch modules without rebuilding anything. Setters
 * mark the module modified; the meta data pairs have no setter and are changed through EditPairs.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorSysInfos.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/gui/vrkDlgKeyValueList.h"
#include "qz/qzHalvet/qzHalvetModuleSystemInfos.h"

#include <QAction>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using qz::PropertyKind;
using qz::PropertyRow;

namespace {

PropertyRow makeRow(const QString& name, const QString& caption, const QString& category, PropertyKind kind)
{
    PropertyRow r;
    r.name = name;
    r.caption = caption;
    r.category = category;
    r.kind = kind;
    return r;
}

} // namespace

TFormModuleEditorSysInfos::TFormModuleEditorSysInfos(QWidget* parent)
    : TFormHalvetModuleEditorBaseTemplate(parent)
    , FGrid(new qz::PropertyGrid(this))
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(FGrid);
    FGrid->tree()->setColumnWidth(0, 240);
    FGrid->setErrorContext(qz::tr("Systeminfos"));
    // Both actions belong to the tree. With the ActionsContextMenu policy Qt builds the context
    // menu from the widget's own action list, so no menu code is needed here.
    auto* expand = new QAction(qz::tr("Alles aufklappen"), FGrid->tree());
    auto* collapse = new QAction(qz::tr("Alles zusammenklappen"), FGrid->tree());
    connect(expand, &QAction::triggered, this, [this] { ExpandAll(); });
    connect(collapse, &QAction::triggered, this, [this] { CollapseAll(); });
    FGrid->tree()->addActions({ expand, collapse });
    FGrid->tree()->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The rows are built while FModule is still null, so their getters have to cope with that. The
    // grid stays disabled until LoadModule succeeds.
    AddRows();
    FGrid->setEnabled(false);
}

// Row names must be distinct, as they identify a row in the grid; section rows therefore carry a
// prefix such as "Filesystem.". A row joins a section by using the same translated category text,
// so both places have to be changed together.
void TFormModuleEditorSysInfos::AddRows()
{
    // Helper for plain text rows: the text is trimmed before it reaches the set function, so the
    // individual setters below don't have to do it.
    auto text = [this](const QString& name, const QString& caption, const QString& category,
                    std::function<QString(THalvetModuleSystemInfosV2&)> get,
                    std::function<void(THalvetModuleSystemInfosV2&, const QString&)> set) {
        PropertyRow r = makeRow(name, caption, category, PropertyKind::Text);
        r.getter = [this, get]() -> QVariant { return FModule ? QVariant(get(*FModule)) : QVariant(); };
        r.setter = [this, set](const QVariant& v) {
            if (!FModule)
                return;
            set(*FModule, v.toString().trimmed());
            FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    };
    text(
        QStringLiteral("ModuleName"), qz::tr("Instanzname:"), QString(),
        [](THalvetModuleSystemInfosV2& m) { return m.ModuleName(); },
        [](THalvetModuleSystemInfosV2& m, const QString& v) { m.SetModuleName(v); });
    text(
        QStringLiteral("BaseModuleNamespace"), qz::tr("Basis-Namespace:"), QString(),
        [](THalvetModuleSystemInfosV2& m) { return m.BaseModuleNamespace; },
        [](THalvetModuleSystemInfosV2& m, const QString& v) { m.BaseModuleNamespace = v; });
    {
        PropertyRow r = makeRow(QStringLiteral("TimeoutMs"), qz::tr("Timeout/Ausführungs-Frequenz (ms):"), QString(),
            PropertyKind::Integer);
        // The limits are milliseconds, 1000 to 1000000, which is 1 second to 1000 seconds. The
        // intervals of the sections further down are in seconds.
        r.minimum = 1000;
        r.maximum = 1000000;
        r.step = 1000;
        r.getter = [this]() -> QVariant { return FModule ? QVariant(FModule->TimeoutMs) : QVariant(); };
        r.setter = [this](const QVariant& v) {
            if (!FModule)
                return;
            FModule->TimeoutMs = v.toInt();
            FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    }
    // The explicit return type is needed: the section objects are returned as pointers to their
    // common base, and only with exactly this signature does the captureless lambda convert to the
    // function pointer AddSectionRows takes. The number is the smallest interval in seconds, the
    // flag asks for the "OnChange" row.
    AddSectionRows(
        qz::tr("Hardware"), QStringLiteral("Hardware"),
        [](THalvetModuleSystemInfosV2& m) -> THalvetSystemInfosSection* { return &m.Hardware; }, 30, true);
    AddSectionRows(
        qz::tr("Filesystem"), QStringLiteral("Filesystem"),
        [](THalvetModuleSystemInfosV2& m) -> THalvetSystemInfosSection* { return &m.Filesystem; }, 30, true);
    {
        // Added right after the shared rows and with the same category text, so that it belongs to
        // the file system group.
        PropertyRow r = makeRow(QStringLiteral("Filesystem.MonitorSdeCard"),
            qz::tr("Status von SD-Karte (sde) überwachen:"), qz::tr("Filesystem"), PropertyKind::Check);
        r.getter = [this]() -> QVariant { return FModule ? QVariant(FModule->Filesystem.MonitorSdeCard) : QVariant(); };
        r.setter = [this](const QVariant& v) {
            if (!FModule)
                return;
            FModule->Filesystem.MonitorSdeCard = v.toBool();
            FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    }
    AddSectionRows(
        qz::tr("Modem"), QStringLiteral("Modem"),
        [](THalvetModuleSystemInfosV2& m) -> THalvetSystemInfosSection* { return &m.Modem; }, 0, true);
    AddSectionRows(
        qz::tr("CPU-Informationen"), QStringLiteral("CpuInfos"),
        [](THalvetModuleSystemInfosV2& m) -> THalvetSystemInfosSection* { return &m.CpuInfos; }, 1, true);
    AddSectionRows(
        qz::tr("Geräteinformationen"), QStringLiteral("Device"),
        [](THalvetModuleSystemInfosV2& m) -> THalvetSystemInfosSection* { return &m.Device; }, 0, false);
    const QString config = qz::tr("Informationen zu Halvet Konfiguration");
    // The category text is kept in a variable because the extra row below has to use exactly the
    // same one.
    AddSectionRows(
        config, QStringLiteral("Config"),
        [](THalvetModuleSystemInfosV2& m) -> THalvetSystemInfosSection* { return &m.Config; }, 0, false);
    text(
        QStringLiteral("Config.VersionStr"), qz::tr("Konfig-Beschreibung (Version): "), config,
        [](THalvetModuleSystemInfosV2& m) { return m.Config.VersionStr; },
        [](THalvetModuleSystemInfosV2& m, const QString& v) { m.Config.VersionStr = v; });
    const QString meta = qz::tr("Optionale Metadaten - Benutzerdefinierte statische Informationen");
    AddSectionRows(
        meta, QStringLiteral("MetaInfo"),
        [](THalvetModuleSystemInfosV2& m) -> THalvetSystemInfosSection* { return &m.MetaInfo; }, 0, false);
    {
        PropertyRow r = makeRow(QStringLiteral("MetaInfo.KeyValues"), qz::tr("Werte-Paare:"), meta, PropertyKind::Text);
        // Read-only with a button: the row shows just the number of pairs, for three pairs "Anzahl
        // Wertepaare: 3" in the untranslated text, and has no setter. The pairs themselves are
        // edited in the dialog behind the button.
        r.readOnly = true;
        r.hint = qz::tr("Zusätzliche Informationen eitnragen, die an die Cloud gesendet werden.");
        r.buttonText = qz::tr("Liste bearbeiten...");
        r.getter = [this]() -> QVariant {
            if (!FModule)
                return QVariant();
            return qz::tr("Anzahl Wertepaare: %1").arg(FModule->MetaInfo.KeyValues.size());
        };
        r.onClick = [this] { EditPairs(); };
        FGrid->addRow(std::move(r));
    }
    const QString network = qz::tr("Netzwerk");
    // The last argument leaves out the interval row, so the minimum of 0 passed here has no
    // effect.
    AddSectionRows(
        network, QStringLiteral("Network"),
        [](THalvetModuleSystemInfosV2& m) -> THalvetSystemInfosSection* { return &m.Network; }, 0, false, false);
    {
        PropertyRow r = makeRow(QStringLiteral("Network.UploadMinFileSize"), qz::tr("Mindest-Dateigröße (kByte):"),
            network, PropertyKind::Float);
        r.minimum = 0.5;
        // The setter narrows the value to float, so the upper bound is the largest float; a bigger
        // double could not be converted.
        r.maximum = std::numeric_limits<float>::max();
        r.step = 0.1;
        r.decimals = -1;
        // A stored 0.7f widens to about 0.69999999; times 100 and rounded that is 70, and divided
        // by 100 the row shows 0.7.
        r.getter = [this]() -> QVariant {
            // The two decimals the module reads, without the digits of single precision.
            return FModule ? QVariant(std::round(double(FModule->Network.UploadMinFileSize()) * 100) / 100)
                           : QVariant();
        };
        r.setter = [this](const QVariant& v) {
            if (!FModule)
                return;
            FModule->Network.SetUploadMinFileSize(float(v.toDouble()));
            FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    }
    // Opened with only the hardware expanded.
    QTreeWidget* t = FGrid->tree();
    // Has to run after the last row was added, since the category nodes exist only then. General
    // rows are top-level items without children and are skipped. The comparison uses the same
    // translation as the category passed for the hardware section; with another text that group
    // would open collapsed.
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = t->topLevelItem(i);
        if (it->childCount() > 0)
            it->setExpanded(it->text(0) == qz::tr("Hardware"));
    }
}

// Adds the rows the sections have in common, with names made from the key, such as "Modem.Enabled"
// and "Modem.Name". The section is handed over as a function and not as a pointer, because no
// module exists when the rows are built and a later LoadModule changes the object. minTimeout
// matters only when timeout is true.
void TFormModuleEditorSysInfos::AddSectionRows(const QString& category, const QString& key,
    THalvetSystemInfosSection* (*section)(THalvetModuleSystemInfosV2&), int minTimeout, bool onChange, bool timeout)
{
    // Yields null while no module is loaded. A non-null result implies that FModule is set, which
    // is why the setters below use FModule without a check of their own.
    auto sec = [this, section]() { return FModule ? section(*FModule) : nullptr; };
    {
        PropertyRow r = makeRow(key + QStringLiteral(".Enabled"), qz::tr("Aktiv:"), category, PropertyKind::Check);
        r.getter = [sec]() -> QVariant { return sec() ? QVariant(sec()->Enabled) : QVariant(); };
        r.setter = [this, sec](const QVariant& v) {
            if (auto* s = sec()) {
                s->Enabled = v.toBool();
                FModule->SetModified(true);
            }
        };
        FGrid->addRow(std::move(r));
    }
    {
        PropertyRow r = makeRow(key + QStringLiteral(".Name"), qz::tr("Namespace:"), category, PropertyKind::Text);
        r.getter = [sec]() -> QVariant { return sec() ? QVariant(sec()->Name) : QVariant(); };
        r.setter = [this, sec](const QVariant& v) {
            if (auto* s = sec()) {
                s->Name = v.toString().trimmed();
                FModule->SetModified(true);
            }
        };
        FGrid->addRow(std::move(r));
    }
    if (timeout) {
        PropertyRow r = makeRow(key + QStringLiteral(".ReproductionTimeout_Sec"),
            qz::tr("Datenerfassungsintervall (s):"), category, PropertyKind::Integer);
        // Only the lower end depends on the section; no maximum is set here, so the default of
        // PropertyRow applies.
        r.minimum = minTimeout;
        r.getter = [sec]() -> QVariant { return sec() ? QVariant(sec()->ReproductionTimeout_Sec) : QVariant(); };
        r.setter = [this, sec](const QVariant& v) {
            if (auto* s = sec()) {
                s->ReproductionTimeout_Sec = v.toInt();
                FModule->SetModified(true);
            }
        };
        FGrid->addRow(std::move(r));
    }
    if (onChange) {
        PropertyRow r = makeRow(
            key + QStringLiteral(".OnChange"), qz::tr("Daten OnChange produzieren:"), category, PropertyKind::Check);
        r.getter = [sec]() -> QVariant { return sec() ? QVariant(sec()->OnChange) : QVariant(); };
        r.setter = [this, sec](const QVariant& v) {
            if (auto* s = sec()) {
                s->OnChange = v.toBool();
                FModule->SetModified(true);
            }
        };
        FGrid->addRow(std::move(r));
    }
}

// The pointer is replaced first, as refresh() makes the rows read through it. An item of another
// type, or null, leaves the page empty and disabled and returns false, which tells the caller that
// this page does not fit.
bool TFormModuleEditorSysInfos::LoadModule(THalvetBaseItem* AModule)
{
    FModule = dynamic_cast<THalvetModuleSystemInfosV2*>(AModule);
    FGrid->refresh();
    FGrid->setEnabled(FModule != nullptr);
    return FModule != nullptr;
}

// The dialog works on the pair list of the module itself, and its return value decides whether the
// module counts as modified.
void TFormModuleEditorSysInfos::EditPairs()
{
    if (!FModule)
        return;
    if (EditKeyValueList(FModule->MetaInfo.KeyValues, this))
        FModule->SetModified(true);
}

void TFormModuleEditorSysInfos::ExpandAll()
{
    FGrid->tree()->expandAll();
}

void TFormModuleEditorSysInfos::CollapseAll()
{
    FGrid->tree()->collapseAll();
}
