/*
 * Binds one recording callback to a fixed set of function signatures, so that running a compiled
 * script leaves a readable trace in calls instead of computing anything. The constructor registers
 * the functions; registerInputs has to follow before Compile for any text that names a Kanal. Run
 * then reaches record once per function call, and record can make the run fail through its ok
 * flag.
 */
#pragma once

// A host of the line script with the signatures of the seismic logger's math functions: it
// registers them, its analog inputs as channels, and records every call Run hands it (name as
// written, arguments as name=value or name=channel, result variable). Shared by the tests and the
// fuzz target.

#include "qz/qzApps/script/qzNuvoScriptParser.h"

#include <QStringList>

#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of QString and not move into scripttest.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace scripttest {

class Host {
public:
    Host()
    {
        // The callback keeps this, so a Host must stay where it was built: a copied script would
        // still record into the first object.
        const auto run = [this](TqzNuvoScriptFunction* f, bool& ok) { record(f, ok); };
        struct Sig {
            const char* name;
            const char* params;
            const char* result;
        };
        // Parameters are name:type pairs split by semicolons. A result of "void" makes a
        // procedure, which a script must call without assigning; the others must be assigned to a
        // variable.
        static const Sig sigs[] = {
            { "SetMathModeFrequency", "mode:text;frequency:int", "void" },
            { "COPY", "mode:text;inputchannel:channel;newindex:int", "channel" },
            { "DIFF", "mode:text;inputchannel:channel;newindex:int", "channel" },
            { "ABS", "mode:text;inputchannel:channel;newindex:int", "channel" },
            { "INT", "mode:text;inputchannel:channel;newindex:int", "channel" },
            { "STAMLTA", "mode:text;inputchannel:channel;sta_time:float;lta_time:float;newindex:int", "channel" },
            { "STADLTA", "mode:text;inputchannel:channel;sta_time:float;lta_time:float;newindex:int", "channel" },
            { "HP", "mode:text;inputchannel:channel;order:int;Eckfrequenz:float;newindex:int", "channel" },
            { "TP", "mode:text;inputchannel:channel;order:int;Eckfrequenz:float;newindex:int", "channel" },
            { "BP", "mode:text;inputchannel:channel;order:int;Mittelfrequenz:float;Bandbreite:float;newindex:int",
                "channel" },
            { "MAG2", "mode:text;inputchannelx:channel;inputchannely:channel;newindex:int", "channel" },
            { "ADDCONST", "mode:text;inputchannel1:channel;value:float;newindex:int", "channel" },
            { "DIV", "mode:text;inputchannel1:channel;inputchannel2:channel;div0default:float;newindex:int",
                "channel" },
        };
        for (const Sig& sig : sigs)
            script.RegisterFunction(QString::fromLatin1(sig.name), QString::fromLatin1(sig.params),
                QString::fromLatin1(sig.result), QStringLiteral("%1 Funktion").arg(QLatin1String(sig.name)), run);
    }

    // Names count from 0 but channel indexes from 1, so Kanal0 gets index 1. Clearing the script's
    // variables removes these too, and they must then be registered again.
    void registerInputs(int count)
    {
        for (int i = 0; i < count; ++i)
            script.RegisterChannel(QStringLiteral("Kanal%1").arg(i), i + 1, QStringLiteral("V"),
                QStringLiteral("Analoger Kanal%1").arg(i));
    }

    void record(TqzNuvoScriptFunction* f, bool& ok)
    {
        QStringList args;
        for (int i = 0; i < f->ParamCount(); ++i) {
            TqzNuvoScriptParam* p = f->Params(i);
            // A variable passed as an argument arrives as stVarRef, so the type is taken from its
            // target. Without this step Kanal1 in INT(m, Kanal1, 7) would miss the channel branch.
            TqzNuvoScriptType type = p->DataType() == stVarRef && p->VarRef() ? p->VarRef()->DataType() : p->DataType();
            if (type == stChannel)
                args << p->Name() + "=ch:" + p->AsChannel()->Name;
            else
                args << p->Name() + '=' + p->Value().toString();
        }
        QString result;
        // A procedure has no result variable and gets no suffix.
        if (TqzNuvoScriptVariable* r = f->FunctionResult())
            result
                = r->DataType() == stChannel ? QStringLiteral(" -> ") + r->AsChannel()->Name : QStringLiteral(" -> ?");
        // The call is stored before the failure check, so the failing call is also in the list.
        calls << f->Name() + '(' + args.join(u',') + ')' + result;
        if (f->Name().compare(QLatin1String(failName), Qt::CaseInsensitive) == 0)
            ok = false;
    }

    TqzNuvoScript script;
    QStringList calls;
    // Matched without regard to case, because scripts may write copy for COPY. Only the pointer is
    // kept, so the text must outlive the last Run.
    const char* failName = "";
};

} // namespace scripttest
