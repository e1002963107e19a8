/*
 * Builds two pages that only display text: a fixed notice centred between two stretches, and a
 * summary label that stays empty until FillForm composes it. The summary is rebuilt as a whole on
 * each FillForm.
 */
#include "qz/qzDevices/forms/vrkFormSetupInactiveApp.h"

#include "base/qzTranslate.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <QLabel>
#include <QVBoxLayout>

TFormSetupInactiveApp::TFormSetupInactiveApp(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupInactiveApp"));
    auto* lay = new QVBoxLayout(this);
    FNote = new QLabel(qz::_("Diese App ist nicht aktiv. Um ihre Einstellungen zu bearbeiten, aktivieren Sie die "
                             "App bitte zuerst (\"App aktivieren\" oder Doppelklick auf den Eintrag)."));
    FNote->setWordWrap(true);
    FNote->setAlignment(Qt::AlignCenter);
    lay->addStretch();
    lay->addWidget(FNote);
    lay->addStretch();
}

TFormSetupGenericBasic::TFormSetupGenericBasic(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupGenericBasic"));
    auto* lay = new QVBoxLayout(this);
    FSummary = new QLabel;
    FSummary->setWordWrap(true);
    FSummary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // App and channel names go into this label, so plain text keeps Qt from interpreting markup
    // characters in them.
    FSummary->setTextFormat(Qt::PlainText);
    lay->addWidget(FSummary);
    lay->addStretch();
}

void TFormSetupGenericBasic::FillForm()
{
    // A missing app and a settings object of another class both end as null here, and the label is
    // then emptied so no earlier app's text remains.
    auto* app = App() ? qobject_cast<TNuvoApp*>(App()->SettingsObject()) : nullptr;
    if (!app) {
        FSummary->clear();
        return;
    }
    QStringList lines;
    lines << qz::_("App: %1 (%2), Version %3").arg(app->Name(), app->ID()).arg(app->GetMainVersion());
    lines << qz::_("Kanäle: %1").arg(app->GetChannelCount());
    // A null channel is skipped, so fewer names than the count above may be listed.
    for (int i = 0; i < app->GetChannelCount(); ++i)
        if (TNuvoChannel* ch = app->Channels()->Items(i))
            lines << QStringLiteral("  %1").arg(ch->Name());
    FSummary->setText(lines.join(QLatin1Char('\n')));
    SetModified(false);
}
