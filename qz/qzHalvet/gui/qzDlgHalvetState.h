#pragma once

// The dialog shown when the framework is not running: the state, the likely causes, and four
// answers (edit the configuration, show the current log file, delete or reset the configuration,
// close). One instance per process, made on first use.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TFormHalvetStateMsg : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormHalvetStateMsg)
public:
    // The answers, as ShowHalvetStateDialog returns them.
    enum Answer { ShowLog = 0, EditConfig = 1, DeleteConfig = 2, CloseDialog = 3 };

    explicit TFormHalvetStateMsg(QWidget* AOwner = nullptr);

    void SetStateText(const QString& aState);
    QLabel* StateLabel() const { return FState; }
    QPushButton* Button(Answer a) const { return FButtons[a]; }

private:
    QLabel* FState;
    QPushButton* FButtons[4];
};

// Sets the state label, shows the dialog modally and returns the answer (0 to 3; closing the
// window is 3).
int ShowHalvetStateDialog(int aState);
// The process-wide dialog (made on first use) and its release at program end.
TFormHalvetStateMsg* HalvetStateDialog();
void FreeHalvetStateDialog();
