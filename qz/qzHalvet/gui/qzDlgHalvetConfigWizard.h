#pragma once

// The configuration wizard: eight standard module types to start a new configuration with. The
// odometer needs the GPS module and the DBC module the CAN bus module: each can be checked only
// while the other is, and unchecking the other unchecks it. The chosen registry records are kept
// in item order; a factory the registry does not hold is left out.

#include "base/localize/gui/qzLocalizedForm.h"
#include "qz/qzHalvet/qzHalvetRegistry.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QPushButton;

class TFormConfigWizard : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormConfigWizard)

public:
    static constexpr int kItemCount = 8;
    explicit TFormConfigWizard(QWidget* parent = nullptr);

    const THalvetModulClassInfoArray& SelectedModules() const { return FModules; }
    QCheckBox* Item(int i) const { return FItems[size_t(i)]; }
    QPushButton* btnCreate() const { return FCreate; }
    // The factory each item stands for.
    static QString ItemFactory(int i);

private:
    void Update();

    std::array<QCheckBox*, kItemCount> FItems {};
    QPushButton* FCreate;
    THalvetModulClassInfoArray FModules;
    bool FUpdating = false;
};
