/*
 * Builds a list of checkboxes from a fixed table and turns the checked ones into registry records.
 * Each toggle runs Update, which first settles the dependencies between items, then rebuilds
 * FModules from scratch and enables the create button. The caller reads SelectedModules after the
 * dialog was accepted.
 */
#include "qz/qzHalvet/gui/qzDlgHalvetConfigWizard.h"

#include "base/qzTranslate.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct WizardItem {
    const char* caption;
    const char* factory;
    bool checked;
};

// The position in this table is the item number used by Item, ItemFactory and the enum below, so
// reordering or inserting an entry means adapting the enum and kItemCount.
const WizardItem kItems[TFormConfigWizard::kItemCount] = {
    { qz::N_("System-Infos Modul"), "systeminfos", true },
    { qz::N_("YlfWriter Modul"), "ylfwriter", true },
    { qz::N_("GPS Modul"), "gps", true },
    { qz::N_("Odometer Modul"), "odometer", false },
    { qz::N_("Cirrova Modul"), "cirrova", true },
    { qz::N_("Canbus Modul"), "canbus", false },
    { qz::N_("DBC Modul"), "dbc", false },
    { qz::N_("Modbus Modul"), "modbus", false },
};

enum { kGps = 2, kOdometer = 3, kCanbus = 5, kDbc = 6 };

} // namespace

// The index is not checked: it must lie between 0 and kItemCount - 1.
QString TFormConfigWizard::ItemFactory(int i)
{
    return QString::fromLatin1(kItems[i].factory);
}

TFormConfigWizard::TFormConfigWizard(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
{
    setWindowTitle(qz::tr("Halvet Konfigurations-Assistent"));
    auto* lay = new QVBoxLayout(this);
    auto* text = new QLabel(qz::tr("Mit dem Konfigurations-Assistent kann eine komplett neue Halvet Konfigurations "
                                   "erstellt und direkt auf dem Gerät gespeichert werden. Dazu einfach die "
                                   "gewünschten Standard-Module auswählen und den \"Erstellen\"-Button drücken."),
        this);
    text->setWordWrap(true);
    lay->addWidget(text);
    auto* group = new QGroupBox(qz::tr("Standard Halvet Module"), this);
    auto* gl = new QVBoxLayout(group);
    for (int i = 0; i < kItemCount; ++i) {
        auto* box = new QCheckBox(qz::tr(kItems[i].caption), group);
        box->setChecked(kItems[i].checked);
        gl->addWidget(box);
        FItems[size_t(i)] = box;
    }
    lay->addWidget(group);
    auto* note = new QLabel(qz::tr("Für das Modbus- und DBC-Modul muss noch eine Signalkonfiguration erstellt werden! "
                                   "Eine bereits auf dem Gerät vorhandene Konfiguration wird überschrieben!"),
        this);
    note->setWordWrap(true);
    lay->addWidget(note);
    auto* buttons = new QDialogButtonBox(this);
    FCreate = buttons->addButton(qz::tr("Konfiguration erstellen"), QDialogButtonBox::AcceptRole);
    FCreate->setDefault(true);
    buttons->addButton(qz::tr("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    // Connected only after all boxes exist and have their initial state, because Update reads the
    // whole array; the call at the end of the constructor then sets the first selection.
    for (QCheckBox* box : FItems)
        connect(box, &QCheckBox::toggled, this, [this] { Update(); });
    setFixedWidth(520);
    Update();
}

void TFormConfigWizard::Update()
{
    // Unchecking a dependant below emits toggled and enters Update again; the flag makes that
    // inner call return at once, and the outer one finishes the work.
    if (FUpdating)
        return;
    FUpdating = true;
    // The dependants first, so that an automatic uncheck is part of this change.
    const auto depend = [this](int master, int dependant) {
        // With GPS and odometer checked, unchecking GPS unchecks and disables the odometer, so
        // neither reaches the list built below. Checking GPS again only enables the odometer; it
        // stays unchecked.
        const bool on = FItems[size_t(master)]->isChecked();
        if (!on)
            FItems[size_t(dependant)]->setChecked(false);
        FItems[size_t(dependant)]->setEnabled(on);
    };
    depend(kGps, kOdometer);
    depend(kCanbus, kDbc);
    FModules.clear();
    for (int i = 0; i < kItemCount; ++i)
        if (FItems[size_t(i)]->isChecked())
            if (const THalvetModulClassInfo* info = FindModuleClassInfo(ItemFactory(i)))
                FModules.push_back(info);
    // Depends on the records found, not on the boxes: if no checked factory is in the registry,
    // the button stays disabled.
    FCreate->setEnabled(!FModules.empty());
    FUpdating = false;
}
