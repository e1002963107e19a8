/*
 * Hosts one settings form for the app named by the edit object and moves the settings between
 * form, app and file. BeforeShow creates or reuses the form through ShowDetailForm; BeforeHide and
 * the destructor release it through FreeDetailForm. Data flows in two directions: TakeFormEdits
 * brings the fields into the app before a save or export, and FillForm shows the app's values
 * after a load. Showing an app and saving it end in AnnounceConfigs, so that listeners know which
 * configurations to list, and hiding tells them to clear.
 */
#include "shell/vrkFormEditApp.h"

#include "base/gui/qzBaseSettingsForm.h"
#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataFolders.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "shell/vrkShellConsts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

using namespace qz::shell;
using qz::N_;

namespace {

// A configuration name must stay a file name inside the configuration folder.
bool validConfigName(const QString& name)
{
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "../x". A single dot
    // fails as a whole name but not inside one: "v1.2" passes. The loop then refuses separators,
    // the colon of a drive such as "C:x", and control characters.
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            return false;
    return true;
}

} // namespace

TFormEditApp::TFormEditApp(QWidget* AOwner)
    : TBaseDocumentForm(AOwner)
    , FBroadcastReceiver(this)
{
    setObjectName(QString::fromLatin1(kDocEditApp));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FBarDevices = new QToolBar(qz::_("Devices"), this);
    FBarDevices->setObjectName(QStringLiteral("Devices"));
    FBarDevices->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lay->addWidget(FBarDevices);
    addAction("actSaveConfig", N_("Konfiguration speichern"), &TFormEditApp::SaveConfigClick);
    addAction("actLoadConfig", N_("Konfiguration laden"), &TFormEditApp::LoadConfigClick);
    addAction("actExportScpi", N_("Als SCPI Datei exportieren"), &TFormEditApp::ExportScpiClick);

    auto* split = new QSplitter(Qt::Vertical, this);
    gbSettings = new QGroupBox(qz::_("Einstellungen"));
    gbSettings->setObjectName(QStringLiteral("gbSettings"));
    auto* groupLay = new QVBoxLayout(gbSettings);
    FSettingsPanel = new QWidget;
    FSettingsPanel->setObjectName(QStringLiteral("pnSettings"));
    auto* panelLay = new QVBoxLayout(FSettingsPanel);
    panelLay->setContentsMargins(0, 0, 0, 0);
    groupLay->addWidget(FSettingsPanel);
    split->addWidget(gbSettings);
    lay->addWidget(split, 1);

    // The handler is set before SetSignal joins the channel, so no signal arrives without it.
    // Other commands on the channel and calls with fewer than two arguments, app id and path, are
    // passed over.
    FBroadcastReceiver.SignalExEvent = [this](const QString& cmd, const TqzSignalArgs& args) {
        if (cmd.compare(QLatin1String(kCmdLoadAppConfigFile), Qt::CaseInsensitive) == 0 && args.size() >= 2)
            qz::guarded(objectName(), [&] { LoadAppConfigFile(args[0].toString(), args[1].toString()); });
    };
    FBroadcastReceiver.SetSignal(QString::fromLatin1(kSignalBroadcast));
}

TFormEditApp::~TFormEditApp()
{
    FreeDetailForm();
}

QAction* TFormEditApp::addAction(const char* key, const char* caption, void (TFormEditApp::*slot)())
{
    QAction* a = FBarDevices->addAction(qz::_(caption));
    a->setObjectName(QString::fromLatin1(key));
    a->setToolTip(qz::_(caption));
    connect(a, &QAction::triggered, this, qz::guardedSlot(objectName(), [this, slot](auto&&...) { (this->*slot)(); }));
    FActions.insert(QString::fromLatin1(key), a);
    return a;
}

TNuvoApp* TFormEditApp::GetApp() const
{
    return qobject_cast<TNuvoApp*>(EditObject());
}

void TFormEditApp::BeforeShow()
{
    TBaseDocumentForm::BeforeShow();
    TNuvoApp* app = GetApp();
    if (!app) {
        FreeDetailForm();
        return;
    }
    DebugLogFmt(QStringLiteral("BeforeShow App: %s(0x%p), ID: %s, Version: %d.%d"),
        qz::Args(QString::fromLatin1(app->metaObject()->className()), static_cast<const void*>(app), app->ID(),
            app->GetMainVersion(), app->Version()));
    ShowDetailForm(app);
    AnnounceConfigs();
}

void TFormEditApp::BeforeHide()
{
    TBaseDocumentForm::BeforeHide();
    FreeDetailForm();
    GetSignals()->Fire(QString::fromLatin1(kSignalConfigFiles), QString::fromLatin1(kCmdClear));
}

void TFormEditApp::AnnounceConfigs()
{
    if (TNuvoApp* app = GetApp())
        GetSignals()->Fire(QString::fromLatin1(kSignalConfigFiles), QString::fromLatin1(kCmdAppConfigs),
            { app->ID(), app->GetMainVersion() });
}

void TFormEditApp::ShowDetailForm(TNuvoApp* app)
{
    const auto& table = qz::forms::appConfigForms();
    const QString formClass = table.formClassFor(app);
    if (formClass.isEmpty()) {
        FreeDetailForm();
        return;
    }
    // A form of the same class is kept and only given the new app below, which saves building it
    // again. The class name is stored after makeFor has succeeded, so a failed creation leaves
    // both form and name empty and the next call tries again.
    if (!FDetailForm || FDetailFormClass != formClass) {
        FreeDetailForm();
        FDetailForm = table.makeFor(app, FSettingsPanel);
        if (!FDetailForm)
            return;
        FDetailFormClass = formClass;
        FDetailForm->setParent(FSettingsPanel);
        FSettingsPanel->layout()->addWidget(FDetailForm.get());
        FDetailForm->SetOwnerForm(this);
        FDetailForm->setVisible(true);
    }
    FDetailForm->SetApp(app);
    FDetailForm->FillForm();
}

void TFormEditApp::FreeDetailForm()
{
    if (!FDetailForm)
        return;
    FDetailForm->hide();
    // The form lets go of the app before it is destroyed. Taking it out of the panel leaves the
    // unique_ptr as its one owner, and the cleared class name makes the next ShowDetailForm build
    // a new form.
    FDetailForm->SetApp(nullptr);
    FDetailForm->setParent(nullptr);
    FDetailForm.reset();
    FDetailFormClass.clear();
}

void TFormEditApp::TakeFormEdits()
{
    if (FDetailForm)
        FDetailForm->ReadForm();
}

void TFormEditApp::SaveConfigClick()
{
    TNuvoApp* app = GetApp();
    if (!app)
        return;
    QString name;
    if (!qz::prompts().inputText(this, qz::_("Konfiguration speichern"),
            qz::_("Geben Sie bitte einen Namen für die Konfiguration ein"), name))
        return;
    name = name.trimmed();
    if (!validConfigName(name))
        throw qz::Exception(qz::_("Ungültiger Name der Konfiguration: %1").arg(name));
    const QString path = GetAppConfigFile(name, app->ID(), app->GetMainVersion());
    if (QFileInfo::exists(path)) {
        if (!qz::prompts().confirm(
                this, qz::_("Die Konfigurationsdatei existiert schon. Wollen Sie die Datei überschreiben?")))
            return;
        QFile old(path);
        if (!old.remove()) {
            GlobalLogger()->Error(qz::_("Die Datei %1 konnte nicht gelöscht werden: %2").arg(path, old.errorString()));
            return;
        }
    }
    // The edits are taken after the questions for name and overwriting, so a cancelled save leaves
    // the app object as it was. They must come before SaveToFile, which writes the app and knows
    // nothing of the form's fields.
    TakeFormEdits();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!app->SaveToFile(path))
        throw qz::EFileError(qz::_("Die Konfiguration konnte nicht gespeichert werden: %1").arg(path));
    // App and file now agree with the form, so a later load has no reason to ask about discarding
    // changes.
    if (FDetailForm)
        FDetailForm->SetModified(false);
    AnnounceConfigs();
}

void TFormEditApp::LoadConfigClick()
{
    TNuvoApp* app = GetApp();
    if (!app)
        return;
    // The stored configurations of the app id, whatever their main version.
    const QString path = qz::prompts().openFileName(
        this, qz::_("Konfiguration laden"), GetAppConfigDir(app->ID()), qz::_("Konfigurationen (*.xml)"));
    if (!path.isEmpty())
        LoadAppConfigFile(app->ID(), path);
}

void TFormEditApp::LoadAppConfigFile(const QString& appId, const QString& path)
{
    TNuvoApp* app = GetApp();
    // The broadcast also reaches this document while it is hidden or shows another app. Such calls
    // end here without a message; the id is compared without regard to case.
    if (!isVisible() || !app || app->ID().compare(appId, Qt::CaseInsensitive) != 0)
        return;
    // Agreeing clears the modified mark and the load goes on. Refusing leaves it set, and the next
    // check ends the call before the app is touched.
    if (FDetailForm && FDetailForm->Modified()
        && qz::prompts().confirm(this, qz::_("Die Einstellungen wurden geändert. Änderungen verwerfen?")))
        FDetailForm->SetModified(false);
    if (FDetailForm && FDetailForm->Modified())
        return;
    if (!app->LoadFromFile(path))
        throw qz::EFileError(qz::_("Die Konfiguration konnte nicht geladen werden: %1").arg(path));
    if (FDetailForm)
        FDetailForm->FillForm();
}

void TFormEditApp::ExportScpiClick()
{
    TNuvoApp* app = GetApp();
    if (!app)
        return;
    QString file = qz::prompts().saveFileNameWithSuffix(
        this, qz::_("Als SCPI Datei speichern"), QString(), qz::_("SCPI Dateien (*.scpi)"), QStringLiteral("scpi"));
    if (file.isEmpty())
        return;
    TakeFormEdits();
    TqzNuvoTCPClient* client = app->SCPIClient();
    // Recording answers every command "OK" without a device; it ends however the export ends.
    struct Recording {
        // The destructor ends the recording after the file is saved and also when the exception
        // below is thrown. Without it the client would go on answering later commands itself. The
        // buffer is cleared before WriteSettings so that the file holds the commands of this
        // export alone.
        TqzNuvoTCPClient* c;
        ~Recording() { c->SetSendToStream(false); }
    } recording { client };
    client->SetSendToStream(true);
    client->StreamedData().clear();
    if (!app->WriteSettings())
        throw qz::Exception(qz::_("Die Einstellungen konnten nicht als SCPI Datei geschrieben werden."));
    client->SaveStreamedData(file);
}
