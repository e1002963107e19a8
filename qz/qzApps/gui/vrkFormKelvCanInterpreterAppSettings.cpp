/*
 * Shows the app's bit rate in an editable box in whole kbit/s and writes a changed number to the
 * app object in bit/s. FillForm loads the box and points the app's two restart callbacks at this
 * page; Detach clears them before the page is hidden or destroyed. A text change passes the
 * guarded slot to TextChanged, which stores it at once, and ReadForm repeats the same test on the
 * text left in the box. FFilling keeps the load from counting as an edit.
 */
#include "qz/qzApps/gui/vrkFormKelvCanInterpreterAppSettings.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

const QString kContext = QStringLiteral("FormSetupKelvCanInterpreterApp");

// The kbit/s of the text, when it is a whole number of 1 to 1000 (a CAN bus runs at most at
// 1 Mbit/s; the box's validator lets "0" or "1005" stand while they are typed).
bool kbits(const QString& text, int& value)
{
    bool ok = false;
    // toInt reports failure for empty, non-numeric and overflowing text, so ok covers those and
    // the range test below covers the rest.
    value = text.trimmed().toInt(&ok);
    return ok && value >= 1 && value <= 1000;
}

} // namespace

TFormSetupKelvCanInterpreterApp::TFormSetupKelvCanInterpreterApp(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupKelvCanInterpreterApp"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    FBitrate = new QComboBox;
    FBitrate->setObjectName(QStringLiteral("cmbBitrate"));
    FBitrate->setEditable(true);
    // Without NoInsert, pressing Enter on a typed rate would add it to the list.
    FBitrate->setInsertPolicy(QComboBox::NoInsert);
    FBitrate->addItems({ QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("50"), QStringLiteral("125"),
        QStringLiteral("250"), QStringLiteral("500"), QStringLiteral("1000") });
    // Whole kbit/s only; the device takes at most 1 Mbit/s.
    FBitrate->lineEdit()->setValidator(new QIntValidator(1, 1000, FBitrate));
    form->addRow(qz::_("Bitrate (kbit/s):"), FBitrate);
    lay->addLayout(form);
    lay->addStretch(1);
    connect(FBitrate, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        qz::guarded(kContext, [&] {
            // currentTextChanged is also raised when FillForm sets the text, so the flag tells a
            // load from typing.
            if (!FFilling)
                TextChanged(text);
        });
    });
}

TFormSetupKelvCanInterpreterApp::~TFormSetupKelvCanInterpreterApp()
{
    Detach();
}

TqzKelvCanInterpreterApp* TFormSetupKelvCanInterpreterApp::GetApp() const
{
    QObject* obj = App() ? App()->SettingsObject() : nullptr;
    auto* app = qobject_cast<TqzKelvCanInterpreterApp*>(obj);
    if (!app)
        throw qz::Exception(
            qz::_("INTERN: App soll in TqzKelvCanInterpreterApp gewandelt werden - aber App ist vom Typ %1!")
                .arg(obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil")));
    return app;
}

void TFormSetupKelvCanInterpreterApp::Detach()
{
    // FHooked is a QPointer and turns null when the app is destroyed first; then there is nothing
    // left to clear.
    if (FHooked) {
        FHooked->OnAppRestartEnd = nullptr;
        FHooked->OnAppRestartStart = nullptr;
    }
    FHooked = nullptr;
}

void TFormSetupKelvCanInterpreterApp::BeforeHide()
{
    Detach();
    TBaseSettingsForm::BeforeHide();
}

void TFormSetupKelvCanInterpreterApp::FillForm()
{
    TqzKelvCanInterpreterApp* app = GetApp();
    // The page can be filled again for another app; the earlier one must not keep a callback that
    // captures this page.
    Detach();
    FHooked = app;
    app->OnAppRestartEnd = [this](QObject*) {
        qz::guarded(kContext, [this] {
            const QString text = qz::_("Die nuvoRIDEde App wurde erfolgreich neugestartet, die Änderungen an den "
                                       "Einstellungen sind nun aktiv.");
            GlobalLogger()->Write(text, lml_info);
            qz::prompts().information(this, text);
        });
    };
    app->OnAppRestartStart = [](QObject*) {};
    {
        FFilling = true;
        const auto done = qScopeGuard([this] { FFilling = false; });
        FBitrate->setEditText(QString::number(app->Bitrate() / 1000));
    }
    SetModified(false);
}

void TFormSetupKelvCanInterpreterApp::TextChanged(const QString& text)
{
    int kbit = 0;
    // Called on every keystroke, so a missing app or half-typed text is passed over quietly
    // instead of raising as GetApp does.
    auto* app = qobject_cast<TqzKelvCanInterpreterApp*>(App() ? App()->SettingsObject() : nullptr);
    if (!app || !kbits(text, kbit))
        return;
    // The number shown is the rate in whole kbit/s: only a different number is an edit, so a rate
    // such as 83333 is not cut to 83000 by showing it.
    if (kbit == app->Bitrate() / 1000)
        return;
    // Typing 500 digit by digit stores 5000, 50000 and then 500000.
    app->SetBitrate(kbit * 1000);
    SetModified(true);
}

void TFormSetupKelvCanInterpreterApp::ReadForm()
{
    TBaseSettingsForm::ReadForm();
    int kbit = 0;
    TqzKelvCanInterpreterApp* app = GetApp();
    // Normally TextChanged has stored the number already and nothing differs here; text that is no
    // valid rate leaves the app's value as it is.
    if (kbits(FBitrate->currentText(), kbit) && kbit != app->Bitrate() / 1000)
        app->SetBitrate(kbit * 1000);
}
