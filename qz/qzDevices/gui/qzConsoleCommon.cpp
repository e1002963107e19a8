/*
 * Provides stateless helpers for console windows: they work on the console, listener or history
 * passed in and keep nothing between calls. Command tests compare the whole string without regard
 * to case and do not trim it.
 */
#include "qz/qzDevices/gui/qzConsoleCommon.h"

#include "base/qzTranslate.h"
#include "qz/qzDevices/gui/qzConsole.h"
#include "qz/qzDevices/gui/qzDevicesGuiTexts.h"

#include <QColor>

namespace qz::devgui {

void writeLogLine(TConsole* console, const QString& s, TqzLogMessageLevel level)
{
    const QColor red(255, 0, 0);
    const QColor yellow(255, 255, 0);
    const QColor silver(0xC0, 0xC0, 0xC0);
    const QColor grey(0x80, 0x80, 0x80);
    QString text;
    QColor color;
    switch (level) {
    case lml_fatalerror:
    case lml_error:
        text = qz::_("Fehler");
        color = red;
        break;
    case lml_alarm:
        color = red;
        break;
    case lml_warning:
        color = yellow;
        break;
    case lml_service:
        text = qz::_("Service");
        color = yellow;
        break;
    case lml_user:
        text = qz::_("Benutzereingabe");
        color = silver;
        break;
    case lml_info:
        color = silver;
        break;
    default:
        text = qz::_("Debugmeldung");
        color = grey;
        break;
    }
    // Levels without a caption start with the bare separator: an error gives "Fehler :text", an
    // info " :text". Style 0 switches off the console's current style for this line, and at the
    // prompt Writeln drops the message.
    console->Writeln(text + QStringLiteral(" :") + s, color, 0);
}

bool toggleInternalLog(const QString& command, TConsole* console, TqzLoggerListener* listener)
{
    if (command.compare(QLatin1String(kConsoleDebugCommand), Qt::CaseInsensitive) != 0)
        return false;
    // The listener's own level serves as the switch state: anything above lml_user counts as on.
    if (listener->MessageLevel() > lml_user) {
        console->Writeln(qz::_("Interne Logbuchausgaben AUS"));
        listener->SetMessageLevel(lml_warning);
    } else {
        console->Writeln(qz::_("Interne Logbuchausgaben EIN"));
        listener->SetMessageLevel(lml_debuglowest);
    }
    return true;
}

bool isExitWord(const QString& command)
{
    for (const char* word : kConsoleExitWords)
        if (command.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void rememberCommand(QStringList& history, int& lastIndex, const QString& command)
{
    // Only the newest entry is compared, so a, a is stored once while a, b, a keeps all three.
    if (history.isEmpty() || history.last() != command)
        history << command;
    // One past the last index, so with three entries it is 3 and one step back reaches the newest.
    lastIndex = int(history.size());
}

QString consoleText(const TConsole* console)
{
    QStringList lines;
    // Exports stored lines, not wrapped rows, and only their text; prompts are not included.
    console->ExportLines(lines);
    return lines.join(QLatin1Char('\n'));
}

} // namespace qz::devgui
