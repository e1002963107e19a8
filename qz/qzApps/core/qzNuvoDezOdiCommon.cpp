/*
 * Checks what the device reports and what is about to be sent to it, and turns violations into
 * EDezOdiConfig or a false result. The check functions raise the exception with a message for the
 * user, and Guarded is the outer frame that logs it and gives false. WriteTracker covers the other
 * kind of failure, a checked send that returns false without raising anything.
 */
#include "qz/qzApps/core/qzNuvoDezOdiCommon.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzApps/core/qzNuvoDezOdiMath.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

namespace dezodi {

int ReadInputCount(TqzNuvoTCPClient& client)
{
    // ReadCount gives 0 for a reply that is no number, so such a reply passes this check as a
    // device without inputs.
    const int n = NuvoAnalogInput::ReadCount(client);
    if (n < 0 || n > kMaxChannels)
        throw EDezOdiConfig(qz::Format(
            qz::_("Das Gerät meldet %d analoge Eingänge; die Kanalliste fasst höchstens %d."), n, kMaxChannels));
    return n;
}

int EntryInt(const QString& field, const QString& entry, const QString& command)
{
    bool ok = false;
    const int v = field.trimmed().toInt(&ok);
    if (!ok)
        throw EDezOdiConfig(
            qz::Format(qz::_("Der Eintrag \"%s\" der Antwort auf \"%s\" ist ungültig: \"%s\" ist keine ganze Zahl."),
                entry, command, field));
    return v;
}

// Control characters are looked for first, and the message shows the text escaped so that a line
// break in it does not split the message. Separators are left to CheckConfigText.
QString CheckListText(const QString& what, const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return qz::Format(qz::_("%s \"%s\" darf keine Steuerzeichen (etwa Zeilenumbrüche) enthalten."), what,
                TqzSCPI::StringToStrEscaped(text));
    return TNuvoDezOdiMathFunction::CheckConfigText(what, text);
}

void RequireListTexts(const QString& name, const QString& unit)
{
    // Both texts are checked before the loop starts; the name comes first, so its message wins
    // when both are refused.
    for (const QString& msg :
        { CheckListText(qz::_("Der Kanalname"), name), CheckListText(qz::_("Die Einheit"), unit) })
        if (!msg.isEmpty())
            throw EDezOdiConfig(msg);
}

void RequireListText(const QString& what, const QString& text)
{
    if (const QString msg = CheckListText(what, text); !msg.isEmpty())
        throw EDezOdiConfig(msg);
}

void TooFewFields(const QString& entry, const QString& command)
{
    throw EDezOdiConfig(
        qz::Format(qz::_("Der Eintrag \"%s\" der Antwort auf \"%s\" hat zu wenige Felder."), entry, command));
}

// False means either that the body returned false or that it raised a std::exception. Anything
// thrown that is not derived from std::exception passes through to the caller.
bool Guarded(const std::function<bool()>& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return false;
    }
}

// The failure mark is only ever set here: after one failed and one successful send Failed() is
// still true, until Reset.
bool WriteTracker::Checked(const QString& command)
{
    const bool ok = m_client.SendChecked(command);
    if (!ok)
        m_failed = true;
    return ok;
}

} // namespace dezodi
