// Fuzz target of the line script language: the input (UTF-8) is a script for a host with the
// seismic logger's function set, three input channels and two variables. Compiling never raises;
// its result agrees with the error line, the error is reported once through the event with the
// same values, a failing line lies within the text and its message is one of the language's;
// running a compiled script hands every call to the host and succeeds, and on fresh variables
// the text compiles again.

#include "tests/qz/qzApps/script/script_host.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

bool knownMessage(const QString& m)
{
    static const char* const fixed[] = { "Bezeichner vor einer Zeichenkette", "Ungültige Procedur",
        "Ungültiger Funktionsaufruf. Die Funktion sollte einen Rückgabewert haben.", "Ungültige Funktion",
        "Ungültige Zuweisung. Die Funktion hat keinen Rückgabewert.", "Syntaxfehler beim Funktionsaufruf",
        "Ungültige Wertzuweisung", "Syntax Fehler bei Funktionsparameter", "Zu viele Parameter in der Funktion" };
    for (const char* f : fixed)
        if (m == QString::fromUtf8(f))
            return true;
    return m.startsWith(QLatin1String("Zu wenig Parameter: "))
        || m.contains(QString::fromUtf8(": Falscher Datentype für "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    scripttest::Host host;
    host.registerInputs(3);
    host.script.RegisterVariable(QStringLiteral("f"), stFloat, 2.5);
    host.script.RegisterVariable(QStringLiteral("m"), stText, QStringLiteral("FAST"));
    int events = 0;
    host.script.OnParseError = [&](TqzNuvoScript*, const QString&, int line, int pos, const QString& msg) {
        ++events;
        if (line != host.script.ErrorLine() || pos != host.script.ErrorPos() || msg != host.script.ErrorText())
            std::abort();
    };
    host.script.SetText(text);
    const bool ok = host.script.Compile();
    if (ok != (host.script.ErrorLine() == -1) || events != (ok ? 0 : 1))
        std::abort();
    if (!ok) {
        if (host.script.ErrorLine() < 1 || !knownMessage(host.script.ErrorText()))
            std::abort();
        return 0;
    }
    for (int i = 0; i < host.script.Count(); ++i)
        if (host.script.Lines(i)->LineType() == sltError)
            std::abort();
    if (!host.script.Run())
        std::abort();
    // Variables accumulate (a second compilation may see them and differ); on fresh variables the
    // same text compiles the same way again.
    host.script.Variables().Clear();
    if (host.script.Count() != 0)
        std::abort();
    host.registerInputs(3);
    host.script.RegisterVariable(QStringLiteral("f"), stFloat, 2.5);
    host.script.RegisterVariable(QStringLiteral("m"), stText, QStringLiteral("FAST"));
    if (!host.script.Compile())
        std::abort();
    return 0;
}
