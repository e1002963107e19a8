/*
 * Keeps one reusable status dialog and translates the way it was closed into an answer number.
 * ShowHalvetStateDialog fetches the instance, sets the state text, runs it modally and decodes the
 * result. FreeHalvetStateDialog deletes the instance.
 */
#include "qz/qzHalvet/gui/qzDlgHalvetState.h"

#include "base/qzTranslate.h"
#include "qz/qzHalvet/qzHalvetEnums.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The buttons end the dialog with their answer above this, so that the answer 0 is not taken for
// the window's close box (whose result is 0).
constexpr int kAnswerBase = 100;

// The QPointer does not own the dialog but turns null when it is deleted, so a later
// HalvetStateDialog call makes a new one instead of using a dangling pointer.
QPointer<TFormHalvetStateMsg>& instance()
{
    static QPointer<TFormHalvetStateMsg> dlg;
    return dlg;
}

} // namespace

TFormHalvetStateMsg::TFormHalvetStateMsg(QWidget* AOwner)
    : qz::TLocalizedFormOf<QDialog>(AOwner)
{
    setObjectName(QStringLiteral("FormHalvetStateMsg"));
    setWindowTitle(qz::_("Halvet Status"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto* lay = new QVBoxLayout(this);
    auto* head = new QLabel(qz::_("Der Halvet Status ist nicht \"Running\"!"));
    QFont f = head->font();
    f.setBold(true);
    head->setFont(f);
    lay->addWidget(head);
    FState = new QLabel;
    lay->addWidget(FState);
    for (const char* cause :
        { qz::N_("- Konfiguration verwendet Modul, dass in aktueller Halvet Version nicht enthalten ist."),
            qz::N_("- Fehlerhafte Konfiguration."),
            qz::N_("- Halvet befindet sich noch im Start-Prozess. Dann bitte kurz warten.") })
        lay->addWidget(new QLabel(qz::_(cause)));
    lay->addSpacing(8);
    lay->addWidget(new QLabel(qz::_("Bitte einen Button drücken, um forzufahren!")));
    auto* row = new QHBoxLayout;
    // Listed in display order, which differs from the numeric order of Answer. The answer value is
    // also the index into FButtons, so the values must stay within 0 to 3.
    const std::pair<Answer, const char*> buttons[]
        = { { EditConfig, qz::N_("Konfig bearbeiten?") }, { ShowLog, qz::N_("Aktuelle Log-Datei anschauen?") },
              { DeleteConfig, qz::N_("Konfig löschen/zurücksetzen?") }, { CloseDialog, qz::N_("Schliessen") } };
    for (const auto& [answer, text] : buttons) {
        auto* b = new QPushButton(qz::_(text));
        FButtons[answer] = b;
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, a = answer] { done(kAnswerBase + a); });
    }
    lay->addLayout(row);
    // Ties the window size to the layout's size hint, so the dialog follows the length of each new
    // state text and the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormHalvetStateMsg::SetStateText(const QString& aState)
{
    FState->setText(qz::_("Aktueller Status ist \"%1\"! Mögliche Ursachen sind:").arg(aState));
}

TFormHalvetStateMsg* HalvetStateDialog()
{
    if (!instance())
        instance() = new TFormHalvetStateMsg;
    return instance();
}

void FreeHalvetStateDialog()
{
    // Deleting null is harmless, so this may be called when the dialog was never made or is
    // already gone.
    delete instance().data();
}

int ShowHalvetStateDialog(int aState)
{
    TFormHalvetStateMsg* dlg = HalvetStateDialog();
    dlg->SetStateText(THalvetTypeHelpers::StateToString(aState));
    // ShowLog ends the dialog with 100 and gives 0, DeleteConfig ends it with 102 and gives 2; the
    // close box yields 0, which is below the base, and gives 3.
    const int r = dlg->exec();
    // Closing the window (the dialog's reject, 0) counts as "Schliessen".
    return r >= kAnswerBase ? r - kAnswerBase : TFormHalvetStateMsg::CloseDialog;
}
