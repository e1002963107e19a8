// The script functions of the seismic logger app from main version 9 on: their registration, the
// run handler that turns each call into one entry of the fast or slow math matrix, and RunScript.

#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzWireFormat.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp9.h"

#include <cmath>
#include <vector>

namespace {

// A parameter as the device reads it: a number as its exact wire text ("." whatever the user's
// format settings, no exponent), a text as it stands.
QString paramText(const TqzNuvoScriptFunction& call, const char* name)
{
    // An absent parameter gives an empty text, and the callers rely on that: an empty index
    // converts to 0 and is refused, and an empty frequency selects the default rate.
    const TqzNuvoScriptParam* p = call.ParamByName(QString::fromLatin1(name));
    if (!p)
        return QString();
    // A channel parameter goes straight to AsString and its Value is not consulted. Of the other
    // types only floating-point values need the wire format; integers and texts take the plain way
    // below.
    if (p->DataType() != stChannel) {
        const QVariant v = p->Value();
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return qz::WireNumberShortest(v.toDouble());
    }
    return p->AsString();
}

// Unlike paramText, this raises EqzNuvoScript when the parameter is absent, because there is no
// usable default for an input channel. The returned pointer is owned elsewhere and must not be
// deleted.
TqzNuvoScriptChannel* paramChannel(const TqzNuvoScriptFunction& call, const char* name)
{
    TqzNuvoScriptParam* p = call.ParamByName(QString::fromLatin1(name));
    if (!p)
        throw EqzNuvoScript(qz::Format(qz::_("Der Parameter \"%s\" fehlt."), QString::fromLatin1(name)));
    TqzNuvoScriptChannel* ch = p->AsChannel();
    // Inputs count from 1; a channel without a position (a result not yet computed, or an alias
    // of one) would send input 0.
    if (ch->ChannelIndex < 1)
        throw EqzNuvoScript(
            qz::Format(qz::_("%s: Der Eingangskanal \"%s\" hat keine Kanalposition (Kanäle zählen ab 1)."), call.Name(),
                ch->Name));
    return ch;
}

QString channelIndexText(const TqzNuvoScriptFunction& call, const char* name)
{
    return QString::number(paramChannel(call, name)->ChannelIndex);
}

// Halves to the even neighbour. The device takes a decimal 64-bit integer: a value whose rounded
// form lies outside that range (or is no number) is refused, so the run fails and nothing is sent.
QString roundedText(const TqzNuvoScriptFunction& call, const char* name)
{
    // An absent parameter counts as 0 and is sent as "0".
    const TqzNuvoScriptParam* p = call.ParamByName(QString::fromLatin1(name));
    const double v = p ? p->Value().toDouble() : 0.0;
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The result stays a double,
    // so the range can be tested before the conversion to an integer.
    const double r = std::nearbyint(v);
    // 2^63 is exact as a double; every double below it converts without overflow.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw EqzNuvoScript(
            qz::Format(qz::_("%s: Der Wert %s für \"%s\" liegt außerhalb des Bereichs einer 64-Bit-Ganzzahl."),
                call.Name(), qz::FloatToStr(v), QString::fromLatin1(name))); // not toward a device
    return QString::number(qint64(r));
}

// Case is ignored, so "copy" and "COPY" select the same row of the function tables.
bool is(const TqzNuvoScriptFunction& call, const char* name)
{
    return call.Name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Only logs. It sets neither m_runError nor the success flag, so a wrong mode word makes the call
// add nothing but does not by itself mark it as failed.
void logModeError(const QString& mode)
{
    GlobalLogger()->Error(
        qz::_("Laufzeitfehler: SetMathModeFrequence - Mode darf nur \"FAST\" oder \"SLOW\" sein - ist aber \"%s\"!"),
        qz::Args(mode));
}

} // namespace

QString TNuvoDezOdiApp9::UsageText(const QString& first, const QString& second)
{
    return first + QStringLiteral("\r\n") + second;
}

// Gives every function the same handler; which function was called is worked out later from the
// call's name. The handler captures this app, so the app must live as long as the script can call
// it, and m_script must exist before the first registration.
void TNuvoDezOdiApp9::RegisterScriptFunction(
    const char* name, const char* params, const char* result, const QString& usage)
{
    m_script->RegisterFunction(QString::fromLatin1(name), QString::fromLatin1(params), QString::fromLatin1(result),
        usage, [this](TqzNuvoScriptFunction* f, bool& succeeded) { ExecuteScriptFunction(f, succeeded); });
}

void TNuvoDezOdiApp9::RegisterScriptFunctions()
{
    registerFunctions9();
}

// The parameter names in these signatures are the keys with which ExecuteScriptFunction fetches
// the values. A name changed only here would no longer be found there: a text or number would come
// out empty, and a channel would raise an exception.
void TNuvoDezOdiApp9::registerFunctions9()
{
    const char* const one = "mode:text;inputchannel:channel;newindex:int";
    const char* const sta = "mode:text;inputchannel:channel;sta_time:float;lta_time:float;newindex:int";
    const char* const filter = "mode:text;inputchannel:channel;order:int;Eckfrequenz:float;newindex:int";
    RegisterScriptFunction("SetMathModeFrequency", "mode:text;frequency:int", "void",
        UsageText(qz::_("Diese Script-Funktion setzt die Frequenz für einen MathMatrix; mode = FAST (frequency = 500 "
                        "oder 1000 / SLOW (frequency = 50, 20, 10, 5 oder 2); "),
            QStringLiteral("SetMathModeFrequency(\"<mode>\", <frequency>)")));
    RegisterScriptFunction("COPY", one, "channel",
        UsageText(qz::_("Das ist die COPY Funktion. Verwendung:"),
            QStringLiteral("<channelname>=COPY(\"<mode>\", <inputchannelname>, <newchannelindex>)")));
    RegisterScriptFunction("DIFF", one, "channel",
        UsageText(qz::_("Das ist die DIFF Funktion. Verwendung:"),
            QStringLiteral("<channelname>=DIFF(\"<mode>\", <inputchannelname>, <newchannelindex>)")));
    RegisterScriptFunction("ABS", one, "channel",
        UsageText(qz::_("ABS Funktion. Verwendung:"),
            QStringLiteral("<channelname>=ABS(\"<mode>\", <inputchannelname>, <newchannelindex>)")));
    RegisterScriptFunction("INT", one, "channel",
        UsageText(qz::_("INT Funktion. Verwendung:"),
            QStringLiteral("<channelname>=INT(\"<mode>\", <inputchannelname>, <newchannelindex>)")));
    RegisterScriptFunction("STAMLTA", sta, "channel",
        UsageText(qz::_("STAMLTA Funktion. Verwendung:"),
            QStringLiteral(
                "<channelname>=STAMLTA(\"<mode>\", <inputchannelname>, <sta_time>, <lta_time>, <newchannelindex>)")));
    RegisterScriptFunction("STADLTA", sta, "channel",
        UsageText(qz::_("STADLTA Funktion. Verwendung:"),
            QStringLiteral(
                "<channelname>=STADLTA(\"<mode>\", <inputchannelname>, <sta_time>, <lta_time>, <newchannelindex>)")));
    RegisterScriptFunction("HP", filter, "channel",
        UsageText(qz::_("HP Funktion. Verwendung:"),
            QStringLiteral("<channelname>=HP(\"<mode>\", <inputchannelname>, <order>, <cutoff>, <newchannelindex>)")));
    RegisterScriptFunction("TP", filter, "channel",
        UsageText(qz::_("TP Funktion. Verwendung:"),
            QStringLiteral("<channelname>=TP(\"<mode>\", <inputchannelname>, <order>, <cutoff>, <newchannelindex>)")));
    // The band filter has three values of its own between input and index, so it cannot share the
    // signature of HP and TP.
    RegisterScriptFunction("BP",
        "mode:text;inputchannel:channel;order:int;Mittelfrequenz:float;Bandbreite:float;newindex:int", "channel",
        UsageText(qz::_("BP Funktion. Verwendung:"),
            QStringLiteral("<channelname>=BP(\"<mode>\", <inputchannelname>, <order>, <middlefrequency>, <band>, "
                           "<newchannelindex>)")));
}

// Returns null after logging when the word is neither FAST nor SLOW in any case, so callers must
// test the result before using it.
TNuvoDezOdiMathMatrix9* TNuvoDezOdiApp9::MatrixOfMode(const QString& mode)
{
    if (mode.compare(QLatin1String("FAST"), Qt::CaseInsensitive) == 0)
        return MathMatrixFast();
    if (mode.compare(QLatin1String("SLOW"), Qt::CaseInsensitive) == 0)
        return MathMatrixSlow();
    logModeError(mode);
    return nullptr;
}

// Makes all its checks before it touches the matrix, so a refused call adds nothing. On refusal it
// stores the reason in m_runError and returns null, and the caller then has to clear the success
// flag. On success only output index, name and unit are set; operation, input and parameters are
// the caller's part.
TNuvoDezOdiMathFunction* TNuvoDezOdiApp9::AddOutputEntry(
    TNuvoDezOdiMathMatrix9& matrix, TqzNuvoScriptFunction& call, const QString& unit)
{
    // A text that is no integer converts to 0 and is caught by the range check. With 24 channels
    // the positions 1 to 24 pass.
    const int index = paramText(call, "newindex").toInt();
    // The output channel is named after the call's result, the left side of "name=COPY(...)". A
    // call without a result gives an empty name, which the text check below lets through.
    const QString name = call.FunctionResult() ? call.FunctionResult()->Name() : QString();
    if (index < 1 || index > Channels()->Count()) {
        m_runError = qz::Format(qz::_("%s: Die Kanalposition %d liegt außerhalb der Kanalliste (1 bis %d)."),
            call.Name(), index, Channels()->Count());
        return nullptr;
    }
    // Checking here reports a bad name or unit while the script runs, rather than later when
    // ConfigString builds the list to send. This check also refuses control characters, which
    // ConfigString does not look for.
    for (const QString& msg :
        { dezodi::CheckListText(qz::_("Der Kanalname"), name), dezodi::CheckListText(qz::_("Die Einheit"), unit) }) {
        if (!msg.isEmpty()) {
            m_runError = msg;
            return nullptr;
        }
    }
    TNuvoDezOdiMathFunction* entry = matrix.Add();
    entry->SetOutputIndex(index);
    entry->SetOutputName(name);
    entry->SetOutputUnit(unit);
    return entry;
}

// Copies the result's name and unit to the channel list and registers it with the script under its
// new position, so that a later call can take it as input. It must come after AddOutputEntry,
// which has checked the index used here.
void TNuvoDezOdiApp9::PublishOutput(const TNuvoDezOdiMathFunction& entry, const TqzNuvoScriptFunction& call)
{
    // Positions count from 1 and the list from 0, so output 5 is item 4.
    TNuvoChannel* ch = Channels()->Items(entry.OutputIndex() - 1);
    ch->SetName(entry.OutputName());
    ch->SetyUnit(entry.OutputUnit());
    m_script->RegisterChannel(entry.OutputName(), entry.OutputIndex(), entry.OutputUnit(),
        qz::Format(QStringLiteral("Ergebniskanal von: %s"), call.Name()));
}

// Handles one call of the version 9 functions. A failure leaves in one of two ways: with a message
// in m_runError and the success flag cleared, or as an exception from paramChannel. In both cases
// RunScript undoes what the call may have changed. A plain return leaves the flag as the caller
// set it.
void TNuvoDezOdiApp9::ExecuteScriptFunction(TqzNuvoScriptFunction* call, bool& succeeded)
{
    const QString mode = paramText(*call, "mode");
    if (is(*call, "SetMathModeFrequency")) {
        const QString freq = paramText(*call, "frequency");
        // An integer literal beyond 32 bits reads as 0: a rate of 0 or below is no rate.
        bool ok = true;
        // An empty text skips the conversion and keeps ok true, because it stands for the default
        // rate and not for an error.
        const int rate = freq.isEmpty() ? 0 : freq.toInt(&ok);
        if (!freq.isEmpty() && (!ok || rate <= 0)) {
            m_runError = qz::Format(
                qz::_(
                    "SetMathModeFrequency: Die Frequenz \"%s\" ist ungültig, sie muss eine ganze Zahl größer 0 sein."),
                freq);
            succeeded = false;
            return;
        }
        // The rate has been checked by now, so a bad frequency fails the call even if the mode
        // word is wrong too. Without a frequency the fast matrix gets 1000 and the slow one 100.
        if (mode.compare(QLatin1String("FAST"), Qt::CaseInsensitive) == 0)
            MathMatrixFast()->SetSampleRate(freq.isEmpty() ? 1000 : rate);
        else if (mode.compare(QLatin1String("SLOW"), Qt::CaseInsensitive) == 0)
            MathMatrixSlow()->SetSampleRate(freq.isEmpty() ? 100 : rate);
        else
            logModeError(mode);
        return;
    }
    struct Row {
        const char* name;
        TNuvoDezOdiMathOperation op;
        const char* unitSuffix; // null: no unit
        const char* p1;
        const char* p2;
        const char* p3;
    };
    // The suffix is appended to the input's unit: from "V", DIFF gives "V/s", INT gives "Vs" and
    // STAMLTA stays "V", while STADLTA has no unit. The parameter names stand in the order in
    // which ConfigString sends them, so for BP the order comes first, then the middle frequency,
    // then the bandwidth.
    static const Row rows[] = {
        { "COPY", qzApps::COPY, "", nullptr, nullptr, nullptr },
        { "DIFF", qzApps::DIFF, "/s", nullptr, nullptr, nullptr },
        { "ABS", qzApps::ABS, "", nullptr, nullptr, nullptr },
        { "INT", qzApps::INT, "s", nullptr, nullptr, nullptr },
        { "STAMLTA", qzApps::STAMLTA, "", "sta_time", "lta_time", nullptr },
        { "STADLTA", qzApps::STADLTA, nullptr, "sta_time", "lta_time", nullptr },
        { "HP", qzApps::HP, "", "order", "Eckfrequenz", nullptr },
        { "TP", qzApps::TP, "", "order", "Eckfrequenz", nullptr },
        { "BP", qzApps::BP, "", "order", "Mittelfrequenz", "Bandbreite" },
    };
    const Row* row = nullptr;
    for (const Row& r : rows)
        if (is(*call, r.name))
            row = &r;
    // A name found in no row is ignored without a message.
    if (!row)
        return;
    // The mode is resolved before the input channel, so with a wrong mode word the call ends here
    // and the channel is not examined.
    TNuvoDezOdiMathMatrix9* matrix = MatrixOfMode(mode);
    if (!matrix)
        return;
    // May raise an exception, but at this point nothing has been added to the matrix.
    const TqzNuvoScriptChannel* input = paramChannel(*call, "inputchannel");
    const QString unit = row->unitSuffix ? input->yUnit + QString::fromLatin1(row->unitSuffix) : QString();
    TNuvoDezOdiMathFunction* entry = AddOutputEntry(*matrix, *call, unit);
    if (!entry) {
        succeeded = false;
        return;
    }
    entry->SetOperation(row->op);
    entry->SetInputIndex(input->ChannelIndex);
    // Parameters the row does not name keep their initial "0"; ConfigString leaves them out for
    // these operations.
    if (row->p1)
        entry->SetParameter1(paramText(*call, row->p1));
    if (row->p2)
        entry->SetParameter2(paramText(*call, row->p2));
    if (row->p3)
        entry->SetParameter3(paramText(*call, row->p3));
    // Comes last, so the channel list and the script learn of the result only once its entry is
    // complete.
    PublishOutput(*entry, *call);
}

// Compiles the script, saves the present configuration, empties both matrices and lets the script
// fill them again. Success keeps the new entries; failure puts the saved state back, so a script
// is applied as a whole or not at all. The result concerns only the objects in memory, since
// nothing is sent to the device here.
bool TNuvoDezOdiApp9::RunScript()
{
    m_runError.clear();
    // Compiling comes before any change, so a script that does not compile needs no restoring.
    // This path only fills m_runError and writes no log entry.
    if (!m_script->Compile()) {
        m_runError = m_script->ErrorText();
        return false;
    }
    // What a failed run puts back: both matrices and the channels' names and units.
    struct Saved {
        TNuvoDezOdiMathMatrix9* matrix;
        int rate;
        std::vector<QVariantList> entries;
    };
    // These are the Q_PROPERTY names of TNuvoDezOdiMathFunction, and the same array drives saving
    // and restoring. A new property of the function has to be added here, or a failed run would
    // reset it to its initial value.
    const char* const fields[] = { "OutputIndex", "OutputName", "OutputUnit", "Operation", "InputIndex", "Parameter1",
        "Parameter2", "Parameter3" };
    std::vector<Saved> saved;
    for (TNuvoDezOdiMathMatrix9* m : { MathMatrixFast(), MathMatrixSlow() }) {
        // The rate belongs to the matrix and not to its entries, so it is saved separately;
        // SetMathModeFrequency may change it during the run.
        Saved s { m, m->SampleRate(), {} };
        for (int i = 0; i < m->Count(); ++i) {
            QVariantList values;
            for (const char* f : fields)
                values << m->Items(i)->property(f);
            s.entries.push_back(values);
        }
        saved.push_back(std::move(s));
    }
    // Kept by position, because PublishOutput overwrites names and units of channels that already
    // exist.
    std::vector<std::pair<QString, QString>> channels;
    for (int i = 0; i < Channels()->Count(); ++i)
        channels.emplace_back(Channels()->Items(i)->Name(), Channels()->Items(i)->yUnit());

    // Only the entries go. The sample rates stay, so a script that does not call
    // SetMathModeFrequency keeps the former ones.
    MathMatrixFast()->Clear();
    MathMatrixSlow()->Clear();
    bool ok = false;
    try {
        ok = m_script->Run();
    } catch (const std::exception& e) {
        // Takes the exception's own text, which replaces a message that an earlier call may have
        // stored.
        m_runError = qz::exceptionMessage(e);
        ok = false;
    }
    if (ok)
        return true;
    // A message from a handler or an exception is more precise than the script's general error
    // text, so the latter is used only when there is no other. The line number is put before our
    // own message alone, for example "Zeile 3: ...", and only when the script knows a line above
    // 0.
    if (m_runError.isEmpty())
        m_runError = m_script->ErrorText();
    else if (m_script->ErrorLine() > 0)
        m_runError = qz::Format(qz::_("Zeile %d: %s"), m_script->ErrorLine(), m_runError);
    for (const Saved& s : saved) {
        // The failed run may have added entries before it stopped, so the matrix is emptied again
        // before the saved ones are added in their old order.
        s.matrix->Clear();
        s.matrix->SetSampleRate(s.rate);
        for (const QVariantList& values : s.entries) {
            TNuvoDezOdiMathFunction* e = s.matrix->Add();
            // The values were stored in the order of the fields array, so the same index serves
            // both.
            for (int i = 0; i < int(std::size(fields)); ++i)
                e->setProperty(fields[i], values[i]);
        }
    }
    // Bounded by both counts, so a list whose length changed during the run is not accessed past
    // its end.
    for (int i = 0; i < Channels()->Count() && i < int(channels.size()); ++i) {
        Channels()->Items(i)->SetName(channels[size_t(i)].first);
        Channels()->Items(i)->SetyUnit(channels[size_t(i)].second);
    }
    // The message also stays in m_runError after it has been logged.
    GlobalLogger()->Error(qz::_("Fehler beim Ausführen des Konfigurations-Scripts: %s"), qz::Args(m_runError));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Main version 10

TNuvoDezOdiApp10::TNuvoDezOdiApp10(QObject* parent)
    : TNuvoDezOdiApp9(parent)
{
    // While the base constructor runs, a virtual call cannot reach an override of this class, so
    // the additional functions are registered here, once the base part is complete.
    registerFunctions10();
}

// Registers the version 9 functions first and then the additional ones, so one call covers the
// whole set.
void TNuvoDezOdiApp10::RegisterScriptFunctions()
{
    TNuvoDezOdiApp9::RegisterScriptFunctions();
    registerFunctions10();
}

// As with the version 9 functions, the parameter names must agree with the table in
// ExecuteScriptFunction. The two shared signatures differ in the third parameter: a second
// channel, or a constant value.
void TNuvoDezOdiApp10::registerFunctions10()
{
    const char* const two = "mode:text;inputchannel1:channel;inputchannel2:channel;newindex:int";
    const char* const constant = "mode:text;inputchannel1:channel;value:float;newindex:int";
    RegisterScriptFunction("MAG2", "mode:text;inputchannelx:channel;inputchannely:channel;newindex:int", "channel",
        UsageText(qz::_("MAG2 - Berechnung des Betrages aus zwei Vektorkomponenten (X/Y). Verwendung:"),
            QStringLiteral(
                "<channelname>=MAG2(\"<mode>\", <inputchannelnameX>, <inputchannelnameY>, <newchannelindex>)")));
    RegisterScriptFunction("MAG3",
        "mode:text;inputchannelx:channel;inputchannely:channel;inputchannelz:channel;newindex:int", "channel",
        UsageText(qz::_("MAG3 - Berechnung des Betrages aus drei Vektorkomponenten (X/Y/Z). Verwendung:"),
            QStringLiteral("<channelname>=MAG3(\"<mode>\", <inputchannelnameX>, <inputchannelnameY>, "
                           "<inputchannelnameZ>, <newchannelindex>)")));
    RegisterScriptFunction("ADD", two, "channel",
        UsageText(qz::_("Addiert zwei Kanäle. Verwendung:"),
            QStringLiteral("<channelname>=ADD(\"<mode>\", <inputchannelname>, <channelname>, <newchannelindex>)")));
    RegisterScriptFunction("ADDCONST", constant, "channel",
        UsageText(qz::_("Addiert einen Wert zu einem Kanal. Verwendung:"),
            QStringLiteral("<channelname>=ADDCONST(\"<mode>\", <inputchannelname>, <value>, <newchannelindex>)")));
    RegisterScriptFunction("SUB", two, "channel",
        UsageText(qz::_("Substrahiert zwei Kanäle. Verwendung:"),
            QStringLiteral("<channelname>=SUB(\"<mode>\", <inputchannelname>, <channelname>, <newchannelindex>)")));
    RegisterScriptFunction("SUBCONST", constant, "channel",
        UsageText(qz::_("Substrahiert einen Wert von einem Kanal. Verwendung:"),
            QStringLiteral("<channelname>=SUBCONST(\"<mode>\", <inputchannelname>, <value>, <newchannelindex>)")));
    RegisterScriptFunction("MUL", two, "channel",
        UsageText(qz::_("Multipliziert zwei Kanäle. Verwendung:"),
            QStringLiteral("<channelname>=MUL(\"<mode>\", <inputchannelname>, <channelname>, <newchannelindex>)")));
    RegisterScriptFunction("MULCONST", constant, "channel",
        UsageText(qz::_("Multipliziert einen Kanal mit einem Wert. Verwendung:"),
            QStringLiteral("<channelname>=MULCONST(\"<mode>\", <inputchannelname>, <value>, <newchannelindex>)")));
    RegisterScriptFunction("DIV",
        "mode:text;inputchannel1:channel;inputchannel2:channel;div0default:float;newindex:int", "channel",
        UsageText(qz::_("Dividiert zwei Kanäle. Bei einer Division durch Null ist das Ergebnis <div0default>.. "
                        "Verwendung:"),
            QStringLiteral("<channelname>=DIV(\"<mode>\", <inputchannelname>, <channelname>, <div0default>, "
                           "<newchannelindex>)")));
    RegisterScriptFunction("DIVCONST", "mode:text;inputchannel1:channel;value:float;div0default:float;newindex:int",
        "channel",
        UsageText(qz::_("Dividiert einen Kanal durch einen Wert. Bei einer Division durch Null ist das Ergebnis "
                        "<div0default>.. Verwendung:"),
            QStringLiteral("<channelname>=DIVCONST(\"<mode>\", <inputchannelname>, <value>, <div0default>, "
                           "<newchannelindex>)")));
}

// Handles the functions that combine channels or use a constant, and passes every other name to
// the version 9 handler. An entry has one input index only, so further channels travel as
// parameters that hold their positions.
void TNuvoDezOdiApp10::ExecuteScriptFunction(TqzNuvoScriptFunction* call, bool& succeeded)
{
    struct Row {
        const char* name;
        TNuvoDezOdiMathOperation op;
        const char* input;
        const char* channel1; // parameter 1 from this channel's index
        const char* channel2; // parameter 2 from this channel's index
        const char* value1; // parameter 1 from this value
        const char* rounded2; // parameter 2 from this value, rounded
    };
    // For x=MUL("FAST", a, b, 5) with a at position 1 and b at 2, the entry gets input 1 and
    // parameter 1 "2", which gives "5#x#V#MUL#1#2" when a is in "V". No row fills both channel1
    // and value1, or both channel2 and rounded2, since each pair writes the same parameter.
    static const Row rows[] = {
        { "MAG2", qzApps::MAG2, "inputchannelx", "inputchannely", nullptr, nullptr, nullptr },
        { "MAG3", qzApps::MAG3, "inputchannelx", "inputchannely", "inputchannelz", nullptr, nullptr },
        { "ADD", qzApps::ADD, "inputchannel1", "inputchannel2", nullptr, nullptr, nullptr },
        { "ADDCONST", qzApps::ADDCONST, "inputchannel1", nullptr, nullptr, "value", nullptr },
        { "SUB", qzApps::SUB, "inputchannel1", "inputchannel2", nullptr, nullptr, nullptr },
        { "SUBCONST", qzApps::SUBCONST, "inputchannel1", nullptr, nullptr, "value", nullptr },
        { "MUL", qzApps::MUL, "inputchannel1", "inputchannel2", nullptr, nullptr, nullptr },
        { "MULCONST", qzApps::MULCONST, "inputchannel1", nullptr, nullptr, "value", nullptr },
        { "DIV", qzApps::ODIV, "inputchannel1", "inputchannel2", nullptr, nullptr, "div0default" },
        { "DIVCONST", qzApps::DIVCONST, "inputchannel1", nullptr, nullptr, "value", "div0default" },
    };
    const Row* row = nullptr;
    for (const Row& r : rows)
        if (is(*call, r.name))
            row = &r;
    if (!row) {
        // The functions of main version 9, and a bad mode word, are handled there.
        TNuvoDezOdiApp9::ExecuteScriptFunction(call, succeeded);
        return;
    }
    TNuvoDezOdiMathMatrix9* matrix = MatrixOfMode(paramText(*call, "mode"));
    if (!matrix)
        return;
    const TqzNuvoScriptChannel* input = paramChannel(*call, row->input);
    // The result takes the unit of the first input unchanged, whatever the operation; units of
    // further channels are not looked at.
    TNuvoDezOdiMathFunction* entry = AddOutputEntry(*matrix, *call, input->yUnit);
    if (!entry) {
        succeeded = false;
        return;
    }
    entry->SetOperation(row->op);
    entry->SetInputIndex(input->ChannelIndex);
    // A further channel without a position raises an exception here, after the entry was added.
    // The unfinished entry does no lasting harm because RunScript restores both matrices when the
    // run fails.
    if (row->channel1)
        entry->SetParameter1(channelIndexText(*call, row->channel1));
    if (row->value1)
        entry->SetParameter1(paramText(*call, row->value1));
    if (row->channel2)
        entry->SetParameter2(channelIndexText(*call, row->channel2));
    // The replacement value for a division by zero is sent as a whole number: a div0default of 0.4
    // becomes "0" and 1.5 becomes "2".
    if (row->rounded2)
        entry->SetParameter2(roundedText(*call, row->rounded2));
    // Reached only when all parameters could be resolved, so a failing call does not rename a
    // channel.
    PublishOutput(*entry, *call);
}
