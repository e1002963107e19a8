// drabwick: reads, checks, edits and writes CAN databases (DBC files). The one command-line
// argument is the DBC file to open; the language comes from "LANG", else the user's language.

#include "base/gui/about/qzProgramInfo.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/candb/gui/qzNuvoRidEdeDlgDBCEditor.h"
#include "qz/qzLocalize/qzGettext.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drabwick"));
    QApplication::setApplicationVersion(QStringLiteral(QZ_PROGRAM_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Travenor"));

    qz::InstallTranslator();
    UseLanguage(QString()); // "LANG", else the user's language

    // Errors of the actions are logged and shown.
    GlobalLogger();
    qz::setErrorReporter([](const QString& context, const QString& message) {
        qz::logReportedError(context, message);
        qz::prompts().error(QApplication::activeWindow(), message);
    });

    qz::ProgramVersionInfo info;
    info.FileDescription = qz::_("DBC-Editor");
    qz::SetProgramVersionInfo(info);

    int rc = 0;
    {
        auto editor = qz::makeForm<TFrmDbcEditor>();
        editor->show();
        qz::guarded(QStringLiteral("drabwick"), [&] { editor->OpenCommandLineFile(app.arguments().mid(1)); });
        rc = app.exec();
    }
    qz::setErrorReporter(&qz::logReportedError);
    qz::freeGlobalLogger();
    return rc;
}
