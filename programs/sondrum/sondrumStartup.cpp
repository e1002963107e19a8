/*
 * Sets up and takes down the process-wide services of the program and joins the main window to the
 * single-instance guard. startUp asks the guard first and returns early when the running instance
 * has answered; otherwise it installs the hooks and leaves the command line's file in Impl.
 * MakeMainWindow then builds the window, connects the guard's paths to it and opens that file. The
 * Services object has to outlive the windows, since the hooks point into it.
 */
#include "programs/sondrum/sondrumStartup.h"

#include "base/gui/about/qzProgramInfo.h"
#include "base/gui/qzErrorMessageBox.h"
#include "base/localize/qzGettext.h"
#include "base/localize/qzLocalize.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzFormatSettings.h"
#include "base/qzKeyState.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/curvekit/qzcError.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzWidgetKit.h"
#include "programs/sondrum/lib/FormCurve.h"
#include "programs/sondrum/lib/FormYlfInfos.h"
#include "programs/sondrum/lib/FormYlfUtilMain.h"
#include "programs/sondrum/lib/plwGlobals.h"
#include "programs/sondrum/lib/qzWhitelabeling.h"
#include "programs/sondrum/lib/sdDataExplorerWindow.h"
#include "programs/sondrum/lib/sdSingleInstance.h"
#include "qz/qzViews/qzFormTable.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>

namespace sondrum {

// prompts and desktop are registered by address in startUp, so Impl must not go before the
// destructor has cleared those pointers.
struct Services::Impl {
    qz::QtPrompts prompts;
    qz::QtDesktopServices desktop;
    std::unique_ptr<TSingleInstance> instance;
    std::unique_ptr<TDataExplorerWindow> explorer;
    bool exit = false;
    int exitCode = 0;
    QString file;
};

Services::Services()
    : m_impl(std::make_unique<Impl>())
{
}

// Also runs for a start that ended early, when the hooks were never installed. Windows and forms
// go first, while the settings, prompts and log they may use still exist.
Services::~Services()
{
    m_impl->explorer.reset();
    FreeFrmCurve();
    qz::freeFrmTable();
    FreeWhitelabelSettings();
    FreePlwGlobalSettings();
    // Gives up the lock and the socket; from here on another start can become the first instance.
    m_impl->instance.reset();
    qz::setCtrlKeyStateProvider({});
    qz::setDesktopServices(nullptr);
    qz::setPrompts(nullptr);
    qzc::setErrorSink({});
    qz::setWidgetKitHooks({});
    qz::setErrorReporter({});
    qz::freeGlobalLogger();
    qz::RemoveProcessTempDir();
}

bool Services::ShouldExit() const
{
    return m_impl->exit;
}

// Stays 0 in a start that ends early: a completed hand-over counts as success.
int Services::ExitCode() const
{
    return m_impl->exitCode;
}

// "/wle" needs a test of its own because it looks like an absolute path. From "-l=de", "/WLE",
// "a.ylf", "b.ylf" the result is "a.ylf"; later names are not looked at. Empty when there is no
// file.
QString CommandLineFile(const QStringList& arguments)
{
    for (const QString& a : arguments) {
        if (a.startsWith(QLatin1Char('-')) || a.compare(QStringLiteral("/wle"), Qt::CaseInsensitive) == 0)
            continue;
        return a;
    }
    return {};
}

std::unique_ptr<TMainYlfUtilForm> Services::MakeMainWindow()
{
    auto window = qz::makeForm<TMainYlfUtilForm>(PlwGlobalSettings());
    TMainYlfUtilForm* w = window.get();
    w->OnShowFileInfo = [w](TqzDataFilerZerinStreaming* reader) { TFrmYlfInfos::Show(reader, w); };
    w->OnShowDeviceExplorer = [this, w] {
        // Made on the first request and then kept in Impl, so later requests raise the same
        // window.
        if (!m_impl->explorer) {
            m_impl->explorer = qz::makeForm<TDataExplorerWindow>();
            m_impl->explorer->OnLoadYlfFile = [w](const QString& file) {
                w->OpenHandedOverFile(file);
                w->raise();
                w->activateWindow();
            };
        }
        m_impl->explorer->show();
        m_impl->explorer->raise();
    };
    w->UpdateCommands();
    // Paths that arrived during the start are delivered inside this call, before the command
    // line's own file is opened. The receiver keeps a bare pointer to the window, so events may
    // only be processed while the window lives, as main arranges.
    m_impl->instance->SetReceiver(
        [w](const QString& path) { qz::guarded(QStringLiteral("sondrum"), [&] { w->OpenHandedOverFile(path); }); });
    // A name that is no existing regular file is passed over and the window starts without it.
    if (!m_impl->file.isEmpty() && QFileInfo(m_impl->file).isFile())
        qz::guarded(QStringLiteral("sondrum"), [&] { w->OpenHandedOverFile(m_impl->file); });
    return window;
}

std::unique_ptr<Services> startUp(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("sondrum"));
    QApplication::setApplicationDisplayName(QStringLiteral("Travenor YLF - Tool"));
    QApplication::setApplicationVersion(QStringLiteral(QZ_PROGRAM_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Travenor"));

    // make_unique cannot reach the private constructor; startUp can, as a friend.
    std::unique_ptr<Services> services(new Services);
    const QStringList arguments = app.arguments().mid(1);
    services->m_impl->file = CommandLineFile(arguments);
    // The running instance may have another working directory: "data/a.ylf" started in /home/x has
    // to travel as "/home/x/data/a.ylf". An empty name stays empty, which makes Arrange probe
    // only.
    if (!services->m_impl->file.isEmpty())
        services->m_impl->file = QFileInfo(services->m_impl->file).absoluteFilePath();
    services->m_impl->instance = std::make_unique<TSingleInstance>(QStringLiteral("sondrum"));
    // May block for the default 5000 ms when the lock is held but the socket does not answer. Log
    // and translation are not set up yet, so the warning about an own window waits until further
    // below.
    const TSingleInstance::StartRole role = services->m_impl->instance->Arrange(services->m_impl->file);
    if (role == TSingleInstance::StartRole::End) {
        services->m_impl->exit = true;
        return services;
    }

    qz::InstallTranslator();
    InitLocalization();
    qz::FormatSettings::setCurrent(UILanguageFormatSettings());

    GlobalLogger();
    qz::setErrorReporter(&qz::reportErrorInMessageBox);
    qz::setWidgetKitHooks({ &qz::_, &qz::reportError });
    qzc::setErrorSink(&qz::reportError);

    qz::setPrompts(&services->m_impl->prompts);
    qz::setDesktopServices(&services->m_impl->desktop);
    // queryKeyboardModifiers asks for the state of the keys at this moment; keyboardModifiers
    // would give the state as of the last event received.
    qz::setCtrlKeyStateProvider([] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); });

    // The running instance takes no hand-over: this start goes on with a window of its own.
    if (role == TSingleInstance::StartRole::OwnWindow)
        GlobalLogger()->Warning(qz::Format(qz::_("Die laufende Instanz ist nicht erreichbar (%s); dieser Start "
                                                 "öffnet ein eigenes Fenster."),
            services->m_impl->instance->ErrorText()));

    PlwGlobalSettings()->SetEnableWhitelabelingEdit(TPlwGlobalSettings::CommandLineEnablesWhitelabeling(arguments));
    qz::ProgramVersionInfo info;
    info.FileDescription = qz::_("Datei-Werkzeug für Travenor YLF-Dateien");
    qz::SetProgramVersionInfo(info);
    return services;
}

} // namespace sondrum
