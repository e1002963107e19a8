/*
 * Shows one of several groups according to the type of the bound app, which is cast anew on each
 * call instead of being stored. Edits travel back by two routes: the checkbox writes the app as it
 * is toggled, while the editor text stays in the widget until ReadForm hands it over, which
 * WriteConfig does before sending. FillForm sets m_halvet, and while it is set ReadForm leaves the
 * app alone and WriteConfig refuses. FillForm therefore has to run again whenever the app or its
 * device changes.
 */
#include "qz/qzApps/gui/vrkFormSetupGenericLogSettings.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoGenericLogApp.h"
#include "qz/qzApps/core/qzNuvoSentApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormSetupGenericlog::TFormSetupGenericlog(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupGenericlog"));
    auto* lay = new QVBoxLayout(this);

    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setWordWrap(true);
    m_summary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Plain text keeps Qt from reading app or channel names that contain markup characters as rich
    // text.
    m_summary->setTextFormat(Qt::PlainText);
    lay->addWidget(m_summary);

    m_groupScript = new QGroupBox(qz::_("Einstellungen (SCPI)"));
    m_groupScript->setObjectName(QStringLiteral("grpSCPI"));
    auto* scriptLay = new QVBoxLayout(m_groupScript);
    m_memo = new QsciScintilla;
    m_memo->setObjectName(QStringLiteral("memoSCPI"));
    m_memo->setMarginType(0, QsciScintilla::NumberMargin);
    // The margin takes the width of this sample text, enough for five-digit line numbers.
    m_memo->setMarginWidth(0, QStringLiteral("00000"));
    m_memo->setUtf8(true);
    scriptLay->addWidget(m_memo);
    lay->addWidget(m_groupScript, 1);

    m_groupOther = new QGroupBox(qz::_("Sonstiges"));
    auto* otherLay = new QVBoxLayout(m_groupOther);
    m_breakOnError = new QCheckBox(qz::_("Bei Fehler die Bearbeitung unterbrechen"));
    m_breakOnError->setObjectName(QStringLiteral("cbBreakOnError"));
    otherLay->addWidget(m_breakOnError);
    lay->addWidget(m_groupOther);

    m_groupSent = new QGroupBox(qz::_("SENT-Konfiguration"));
    auto* sentLay = new QHBoxLayout(m_groupSent);
    m_loadSent = new QPushButton(qz::_("SENT-Konfiguration laden..."));
    m_loadSent->setObjectName(QStringLiteral("btnLoadSentConfig"));
    m_sentPath = new QLabel;
    m_sentPath->setTextFormat(Qt::PlainText);
    sentLay->addWidget(m_loadSent);
    sentLay->addWidget(m_sentPath, 1);
    lay->addWidget(m_groupSent);
    lay->addStretch();

    connect(m_memo, &QsciScintilla::textChanged, this, [this] {
        // Text edits are settings edits: they are offered for saving like any other.
        if (!m_filling)
            SetModified(true);
    });
    connect(m_breakOnError, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        // The option reaches the app here and nowhere else; ReadForm collects only the editor
        // lines.
        if (TNuvoGenericLogApp* app = scriptApp())
            app->SetBreakOnError(on);
        SetModified(true);
    });
    connect(m_loadSent, &QPushButton::clicked, this,
        [this] { qz::guarded(QStringLiteral("TFormSetupGenericlog"), [this] { loadSentConfigClicked(); }); });
}

TNuvoApp* TFormSetupGenericlog::nuvoApp() const
{
    // Null both when no app is bound and when the settings object is of another type, so callers
    // need only one check.
    return App() ? qobject_cast<TNuvoApp*>(App()->SettingsObject()) : nullptr;
}

TNuvoGenericLogApp* TFormSetupGenericlog::scriptApp() const
{
    // qobject_cast passes a null pointer through, so a missing app needs no test of its own here
    // or in sentApp.
    return qobject_cast<TNuvoGenericLogApp*>(nuvoApp());
}

TNuvoSentApp* TFormSetupGenericlog::sentApp() const
{
    return qobject_cast<TNuvoSentApp*>(nuvoApp());
}

void TFormSetupGenericlog::fillSummary(TNuvoApp* app)
{
    QStringList lines;
    lines << qz::_("App: %1 (%2), Version %3").arg(app->Name(), app->ID()).arg(app->GetMainVersion());
    // The number counts slots, while the loop below skips null channels: four slots with one null
    // give "Kanäle: 4" and three names.
    lines << qz::_("Kanäle: %1").arg(app->GetChannelCount());
    for (int i = 0; i < app->GetChannelCount(); ++i)
        if (TNuvoChannel* ch = app->Channels()->Items(i))
            lines << QStringLiteral("  %1").arg(ch->Name());
    m_summary->setText(lines.join(QLatin1Char('\n')));
}

void TFormSetupGenericlog::FillForm()
{
    // Setting text and check state below fires the same signals as typing; the flag keeps them
    // from marking the page or writing the app.
    m_filling = true;
    // Reset on each fill, since the previous app may have sat on a framework device.
    m_halvet = false;
    TNuvoApp* app = nuvoApp();
    TNuvoGenericLogApp* script = scriptApp();
    TNuvoSentApp* sent = sentApp();
    // Without an app, the summary and all three groups end up hidden.
    m_summary->setVisible(app && !script);
    if (app && !script)
        fillSummary(app);
    m_groupScript->setVisible(script != nullptr);
    m_groupOther->setVisible(script != nullptr);
    m_groupSent->setVisible(sent != nullptr);
    // Cleared for every app, so no text of a previous script app lingers in the hidden editor.
    m_memo->clear();
    if (script) {
        m_memo->setText(script->SCPIConfig().join(QLatin1Char('\n')));
        m_breakOnError->setChecked(script->BreakOnError());
        m_groupScript->setTitle(qz::_("Einstellungen (SCPI)"));
        // Undoes the read-only state an earlier fill may have left behind.
        m_memo->setReadOnly(false);
        TNuvoDevice* device = script->Device();
        if (device && THalvetUtils::IsHalvetDevice(*device)) {
            // The framework's configuration is shown, never edited here.
            m_halvet = true;
            m_memo->setReadOnly(true);
            m_memo->clear();
            QString local;
            // The download hands back the path of a local copy in "local". If it fails or the copy
            // cannot be opened, the editor stays empty and read-only under the SCPI title, and
            // m_halvet still blocks writing.
            if (THalvetUtils::DownloadHalvetDynamicConfigFromDevice(
                    *device, qz::GetProcessTempDir(QStringLiteral("genericlog")), local)) {
                QFile f(local);
                if (f.open(QIODevice::ReadOnly)) {
                    m_groupScript->setTitle(qz::_("Halvet Konfiguration"));
                    m_memo->setText(QString::fromUtf8(f.readAll()));
                }
            }
        }
    }
    if (sent)
        m_sentPath->setText(QDir::toNativeSeparators(sent->SentConfigFile()));
    m_filling = false;
    // Comes last, so a freshly filled page counts as unmodified.
    SetModified(false);
}

void TFormSetupGenericlog::ReadForm()
{
    TNuvoGenericLogApp* script = scriptApp();
    if (!script || m_halvet)
        return;
    // Example: "A\r\nB\r\n" becomes "A\nB\n", splits into "A", "B" and "", and loses the last
    // entry, leaving two lines. An empty editor splits into one empty string and so yields an
    // empty list. Blank lines in the middle are kept.
    QString text = m_memo->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The editor's last line break leaves no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    script->SetSCPIConfig(lines);
}

bool TFormSetupGenericlog::WriteConfig()
{
    TNuvoGenericLogApp* script = scriptApp();
    // Apps without a script have nothing of this page to send, so the base class decides the
    // result.
    if (!script)
        return TBaseSettingsForm::WriteConfig();
    if (m_halvet) {
        const QString text = qz::_("Die Konfiguration des Halvet-Geräts wird hier nur angezeigt; sie wird nicht "
                                   "als SCPI-Befehle an das Gerät geschickt.");
        GlobalLogger()->Error(text);
        qz::prompts().message(this, qz::MessageKind::Warning, windowTitle(), text);
        return false;
    }
    // WriteSettings works on the app, so the editor text has to be moved there first. After a
    // refusal the app keeps these lines.
    ReadForm();
    if (!script->WriteSettings())
        return false;
    SetModified(false);
    return true;
}

bool TFormSetupGenericlog::LoadSentConfig(const QString& path)
{
    TNuvoSentApp* sent = sentApp();
    if (!sent || path.isEmpty())
        return false;
    const bool ok = sent->LoadSentConfigFile(path);
    // The label is read back from the app after a failure too, so it shows the path the app holds
    // and not the one that was asked for.
    m_sentPath->setText(QDir::toNativeSeparators(sent->SentConfigFile()));
    if (!ok)
        qz::prompts().message(this, qz::MessageKind::Error, windowTitle(),
            qz::_("Die SENT-Konfiguration \"%1\" konnte nicht geladen werden.").arg(QDir::toNativeSeparators(path)));
    return ok;
}

void TFormSetupGenericlog::loadSentConfigClicked()
{
    TNuvoSentApp* sent = sentApp();
    if (!sent)
        return;
    // The dialog starts in the folder of the current file, or without a preset folder when none is
    // set.
    const QString dir = sent->SentConfigFile().isEmpty() ? QString() : QFileInfo(sent->SentConfigFile()).path();
    const QString path = qz::prompts().openFileName(
        this, qz::_("SENT-Konfiguration laden..."), dir, qz::_("SENT-Konfiguration (*.xml);;Alle Dateien (*)"));
    // The result can be dropped because LoadSentConfig reports a failure itself; an empty path
    // means the dialog was cancelled.
    if (!path.isEmpty())
        (void)LoadSentConfig(path);
}
