/*
 * Compiles and runs a small line-based script language made of assignments, function calls and
 * comments. TqzNuvoScript splits the text into lines; Compile has each non-empty line tokenize and
 * parse itself, and Run executes the resulting line objects in order until one fails. The lines
 * share the script's registered functions and its variable list. Parsing already creates
 * variables, so that later lines can be type-checked against earlier ones, and functions have to
 * be registered before Compile. Lines hold plain pointers into the variable list, so they must be
 * dropped before the variables are.
 */
#include "qz/qzApps/script/qzNuvoScriptParser.h"

#include "base/qzFormat.h"
#include "base/qzTranslate.h"

#include <atomic>
#include <cmath>
#include <unordered_set>

namespace {

// Indexed by the numeric value of the type, so the order of the texts is tied to that of the
// enumeration.
const char* const kTypeTexts[] = { "unknown", "reference", "void", "int", "float", "text", "channel" };

bool isSeparator(QChar c)
{
    return c == u'(' || c == u')' || c == u',' || c == u'=';
}

} // namespace

// Case is ignored but blanks are not trimmed. A text outside the table gives stUnknown, which
// callers use as the sign of a bad type.
TqzNuvoScriptType ScriptTypeFromText(const QString& text)
{
    static const std::pair<const char*, TqzNuvoScriptType> known[] = { { "int", stInteger }, { "float", stFloat },
        { "text", stText }, { "channel", stChannel }, { "void", stVoid }, { "reference", stVarRef } };
    for (const auto& [t, type] : known)
        if (text.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return type;
    return stUnknown;
}

// A number outside 0 to 6 leaves the target as it was; the overload below then returns an empty
// string.
void ScriptTypeToText(int type, QString& target)
{
    if (type >= 0 && type <= 6)
        target = QLatin1String(kTypeTexts[type]);
}

QString ScriptTypeToText(TqzNuvoScriptType type)
{
    QString s;
    ScriptTypeToText(int(type), s);
    return s;
}

// --- channel record, variable --------------------------------------------------------------------

TqzNuvoScriptChannel::TqzNuvoScriptChannel()
{
    // One counter serves all scripts. Being atomic, it gives distinct ids even to records made on
    // different threads, and relaxed order is enough because only the number itself matters.
    static std::atomic<qint32> next { 1 };
    m_id = next.fetch_add(1, std::memory_order_relaxed);
}

// Each variable gets a channel record whatever its type, so the other methods use FChannel without
// a null check. It also means that ids are used up by variables that are not channels.
TqzNuvoScriptVariable::TqzNuvoScriptVariable()
    : FChannel(std::make_unique<TqzNuvoScriptChannel>())
{
}

TqzNuvoScriptVariable::~TqzNuvoScriptVariable() = default;

// A channel's name lives in its record, where it can be changed directly; the other types use
// FName.
QString TqzNuvoScriptVariable::Name() const
{
    return FDataType == stChannel ? FChannel->Name : FName;
}

void TqzNuvoScriptVariable::SetName(const QString& name)
{
    // FName is written for channels too, so the name survives a later change to another type.
    FName = name;
    if (FDataType == stChannel)
        FChannel->Name = name;
}

void TqzNuvoScriptVariable::SetDataType(TqzNuvoScriptType type)
{
    // The name is copied only on the change into a channel. A variable that already is one keeps
    // the name in its record.
    if (type == stChannel && FDataType != stChannel)
        FChannel->Name = FName;
    FDataType = type;
}

// Turns a reference without a target into an error. `what` is the name of the calling operation
// and appears in the message.
TqzNuvoScriptVariable* TqzNuvoScriptVariable::refTarget(const char* what) const
{
    if (!FVarRef)
        throw EqzNuvoScript(qz::Format(
            qz::_("Fehler bei Variable \"%s\" %s - die Referenz hat kein Ziel!"), Name(), QString::fromLatin1(what)));
    return FVarRef;
}

// Unknown and void types do not throw: they return a message text as the value. A missing target
// or a circle of references does throw. A channel yields its record's id, not FValue.
QVariant TqzNuvoScriptVariable::Value() const
{
    switch (FDataType) {
    case stUnknown:
        return qz::Format(qz::_("Variable \"%s\" - unbekanter Datentyp UNKNOWN wird nicht unterstützt"), Name());
    case stVarRef: {
        // Follow the chain iteratively so that a cycle ends with an error, not a stack overflow.
        std::unordered_set<const TqzNuvoScriptVariable*> seen { this };
        // The set already holds this variable, so a circle is noticed on the way back. With A to B
        // to A, B is inserted, then A is refused and the error is raised; a variable that refers
        // to itself fails on the first step.
        const TqzNuvoScriptVariable* v = refTarget("GetValue");
        while (v->FDataType == stVarRef) {
            if (!seen.insert(v).second)
                throw EqzNuvoScript(
                    qz::Format(qz::_("Fehler bei Variable \"%s\" %s - die Referenzen bilden einen Kreis!"), Name(),
                        QStringLiteral("GetValue")));
            v = v->refTarget("GetValue");
        }
        return v->Value();
    }
    case stVoid:
        return qz::Format(qz::_("Variable \"%s\" - Datentyp VOID wird nicht unterstützt"), Name());
    case stChannel:
        return QVariant(FChannel->Id());
    default:
        return FValue;
    }
}

// The value is stored without conversion or a check against the data type. A reference without a
// target throws.
void TqzNuvoScriptVariable::SetValue(const QVariant& value)
{
    if (FDataType == stVarRef)
        refTarget("SetValue")->FValue = value;
    else
        FValue = value;
}

QString TqzNuvoScriptVariable::AsString() const
{
    // Channels are handled before the call to Value, which would give only the id.
    if (FDataType == stChannel)
        return qz::Format(QStringLiteral("ch[Name=\"%s\",Index=%d,Comment=%s]"), FChannel->Name,
            int(FChannel->ChannelIndex), FChannel->Comment);
    if (FDataType == stVarRef) {
        // Follow the chain iteratively: a cycle raises the same error as Value and AsChannel.
        std::unordered_set<const TqzNuvoScriptVariable*> seen { this };
        const TqzNuvoScriptVariable* target = refTarget("AsString");
        while (target->FDataType == stVarRef) {
            if (!seen.insert(target).second)
                throw EqzNuvoScript(
                    qz::Format(qz::_("Fehler bei Variable \"%s\" %s - die Referenzen bilden einen Kreis!"), Name(),
                        QStringLiteral("AsString")));
            target = target->refTarget("AsString");
        }
        return target->AsString();
    }
    // Unknown and void types come out as the message text that Value returns for them.
    const QVariant v = Value();
    if (v.typeId() == QMetaType::Double)
        return qz::FloatToStr(v.toDouble()); // shown to the user, not toward a device
    return v.toString();
}

TqzNuvoScriptChannel* TqzNuvoScriptVariable::AsChannel()
{
    // The set starts empty here because the walk begins at this variable and inserts it on the
    // first pass. Value and AsString start one step further on and so put it in beforehand.
    std::unordered_set<const TqzNuvoScriptVariable*> seen;
    TqzNuvoScriptVariable* v = this;
    while (v->FDataType == stVarRef) {
        if (!seen.insert(v).second)
            throw EqzNuvoScript(qz::Format(qz::_("Fehler bei Variable \"%s\" %s - die Referenzen bilden einen Kreis!"),
                Name(), QStringLiteral("GetChannel")));
        v = v->refTarget("GetChannel");
    }
    if (v->FDataType != stChannel)
        throw EqzNuvoScript(
            qz::Format(qz::_("Fehler bei Variable \"%s\" GetChannel - Datentyp ist (%s) statt (channel)!"), v->Name(),
                ScriptTypeToText(v->FDataType)));
    // The record still belongs to the variable at the end of the chain, so the pointer is valid
    // only as long as that variable lives.
    return v->FChannel.get();
}

TqzNuvoScriptVariable* TqzNuvoScriptVariable::VarRef() const
{
    if (FDataType != stVarRef)
        throw EqzNuvoScript(
            qz::Format(qz::_("Fehler bei Variable \"%s\" GetReference - Datentyp ist (%s) statt (reference)!"), Name(),
                ScriptTypeToText(FDataType)));
    // Only the type is checked, so the result may be null if no target has been set.
    return FVarRef;
}

// The target is not owned and has to outlive its use through this reference. Null is accepted here
// and reported by refTarget when the value is asked for.
void TqzNuvoScriptVariable::SetVarRef(TqzNuvoScriptVariable* target)
{
    FDataType = stVarRef;
    FVarRef = target;
}

// --- lists -----------------------------------------------------------------------------------------

TqzNuvoScriptParam* TqzNuvoScriptParams::Items(int index) const
{
    // Positions count from zero, and a bad one throws instead of returning null.
    if (index < 0 || index >= Count())
        throw EqzNuvoScript(qz::Format(qz::_("Listenindex überschreitet das Maximum (%d)"), index));
    return m_items[std::size_t(index)].get();
}

// The list owns the object through a unique_ptr, so the returned pointer stays valid when the
// vector grows.
TqzNuvoScriptParam* TqzNuvoScriptParams::Add()
{
    m_items.push_back(std::make_unique<TqzNuvoScriptParam>());
    return m_items.back().get();
}

TqzNuvoScriptVariable* TqzNuvoScriptVariables::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EqzNuvoScript(qz::Format(qz::_("Listenindex überschreitet das Maximum (%d)"), index));
    return m_items[std::size_t(index)].get();
}

TqzNuvoScriptVariable* TqzNuvoScriptVariables::Variable(const QString& aName) const
{
    // The index is keyed by the case-folded name. A hit is checked against the variable's present
    // name, because SetName and the channel record can change that without touching m_byName.
    const auto it = m_byName.constFind(aName.toCaseFolded());
    if (it != m_byName.constEnd() && (*it)->Name().compare(aName, Qt::CaseInsensitive) == 0)
        return *it;
    if (it == m_byName.constEnd())
        return nullptr;
    // A variable renamed behind the index's back: the slow way, as before.
    for (const auto& v : m_items)
        if (v->Name().compare(aName, Qt::CaseInsensitive) == 0)
            return v.get();
    return nullptr;
}

TqzNuvoScriptVariable* TqzNuvoScriptVariables::CreateVariable(const QString& aName, TqzNuvoScriptType aDataType)
{
    // An existing name is reused: the object changes its type, keeps its value and stays at the
    // same address, so lines and parameters that point to it remain valid.
    if (TqzNuvoScriptVariable* v = Variable(aName)) {
        v->SetDataType(aDataType);
        return v;
    }
    auto v = std::make_unique<TqzNuvoScriptVariable>();
    v->SetDataType(aDataType);
    v->SetName(aName);
    // The index gets the plain pointer before ownership moves into the list. Moving a unique_ptr
    // does not move the object, so the entry stays right.
    m_byName.insert(aName.toCaseFolded(), v.get());
    m_items.push_back(std::move(v));
    return m_items.back().get();
}

TqzNuvoScriptVariable* TqzNuvoScriptVariables::CreateVariable(
    const QString& aName, TqzNuvoScriptType aDataType, const QVariant& aValue)
{
    // With type stVarRef the value goes to the referenced variable, so that variable must already
    // have a target or SetValue throws.
    TqzNuvoScriptVariable* v = CreateVariable(aName, aDataType);
    v->SetValue(aValue);
    return v;
}

void TqzNuvoScriptVariables::Clear()
{
    // The callback comes first because the script uses it to drop its lines, which still point to
    // these variables. The index holds plain pointers as well and is emptied before their owners.
    if (m_beforeClear)
        m_beforeClear();
    m_byName.clear();
    m_items.clear();
}

// --- registered functions ---------------------------------------------------------------------------

void TqzNuvoScriptRegisteredFunction::SetFunction(const QString& aName, const QString& aParams,
    const QString& aResultType, const QString& aDescription, TqzNuvoOnRunFunction aOnRun)
{
    // The name has to be set before SetParamText runs, which puts it into its error message.
    FName = aName;
    FResultType = ScriptTypeFromText(aResultType);
    // Only void makes a procedure. Each other result type makes a function, whose result a script
    // line must assign.
    FFunctionType = FResultType == stVoid ? sftProcedure : sftFunction;
    SetParamText(aParams);
    FDescription = aDescription;
    FOnRunFunction = std::move(aOnRun);
}

void TqzNuvoScriptRegisteredFunction::SetParamText(const QString& text)
{
    QString t = text;
    // Brings the text to one form: "a: int; b: text" becomes "a=int" and "b=text" on separate
    // lines. Blanks are removed everywhere, names included.
    t.replace(u':', u'=').replace(u';', u'\n');
    t.remove(u' ');
    std::vector<Entry> entries;
    if (!t.isEmpty()) {
        QStringList lines = t.split(u'\n');
        // One closing semicolon is allowed: "a:int;" splits into "a=int" and an empty line, which
        // is dropped here. An empty entry elsewhere stays and fails the type check below.
        if (lines.size() > 1 && lines.last().isEmpty())
            lines.removeLast();
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            // An entry without a separator gets an empty type, which the check below refuses.
            entries.push_back(eq < 0 ? Entry { line, QString() } : Entry { line.left(eq), line.mid(eq + 1) });
        }
    }
    FParams = std::move(entries);
    for (const Entry& e : FParams) {
        const TqzNuvoScriptType type = ScriptTypeFromText(e.type);
        // Reference, void and unrecognized types are refused at registration, so AddParam needs a
        // matching rule for just these four.
        if (type != stInteger && type != stFloat && type != stText && type != stChannel)
            throw EqzNuvoScript(qz::Format(qz::_("Fehler bei der Parameterüberprüfung der Funktion \"%s\". Parameter "
                                                 "\"%s\" darf nur int, text oder float sein - ist aber \"%s\"!"),
                FName, e.name, e.type));
    }
}

// Writes the form that SetParamText reads, without blanks. ParseParams shows it when a call has
// too few parameters.
QString TqzNuvoScriptRegisteredFunction::ParamText() const
{
    QStringList parts;
    for (const Entry& e : FParams)
        parts << e.name + u':' + e.type;
    return parts.join(u';');
}

// The one range check behind ParamName, ParamType and SetParamType.
const TqzNuvoScriptRegisteredFunction::Entry& TqzNuvoScriptRegisteredFunction::entry(int index) const
{
    if (index < 0 || index >= ParamCount())
        throw EqzNuvoScript(qz::Format(qz::_("Listenindex überschreitet das Maximum (%d)"), index));
    return FParams[std::size_t(index)];
}

QString TqzNuvoScriptRegisteredFunction::ParamName(int index) const
{
    return entry(index).name;
}

TqzNuvoScriptType TqzNuvoScriptRegisteredFunction::ParamType(int index) const
{
    return ScriptTypeFromText(entry(index).type);
}

int TqzNuvoScriptRegisteredFunction::IndexOfParam(const QString& name) const
{
    for (std::size_t i = 0; i < FParams.size(); ++i)
        if (FParams[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TqzNuvoScriptType TqzNuvoScriptRegisteredFunction::ParamTypeByName(const QString& name) const
{
    const int i = IndexOfParam(name);
    // stUnknown stands for a name that is not in the list.
    return i < 0 ? stUnknown : ScriptTypeFromText(FParams[std::size_t(i)].type);
}

void TqzNuvoScriptRegisteredFunction::SetParamType(int index, TqzNuvoScriptType type)
{
    // Called for its range check alone. The entry it returns is const, so the write goes through
    // FParams.
    entry(index);
    FParams[std::size_t(index)].type = ScriptTypeToText(type);
}

void TqzNuvoScriptRegisteredFunction::SetParamTypeByName(const QString& name, TqzNuvoScriptType type)
{
    // A name that is not found is ignored without an error.
    const int i = IndexOfParam(name);
    if (i >= 0)
        SetParamType(i, type);
}

void TqzNuvoScriptRegisteredFunction::Clear()
{
    FName.clear();
    FParams.clear();
    FDescription.clear();
    FFunctionType = sftFunction;
}

TqzNuvoScriptRegisteredFunction* TqzNuvoScriptRegisteredFunctions::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EqzNuvoScript(qz::Format(qz::_("Listenindex überschreitet das Maximum (%d)"), index));
    return m_items[std::size_t(index)].get();
}

TqzNuvoScriptRegisteredFunction* TqzNuvoScriptRegisteredFunctions::RegisterFunction(const QString& aName,
    const QString& aParams, const QString& aResultType, const QString& aDescription, TqzNuvoOnRunFunction aOnExecute)
{
    // The function is set up before it joins the list, so a parameter text that throws leaves the
    // list unchanged.
    auto f = std::make_unique<TqzNuvoScriptRegisteredFunction>();
    f->SetFunction(aName, aParams, aResultType, aDescription, std::move(aOnExecute));
    m_items.push_back(std::move(f));
    return m_items.back().get();
}

// The search runs in order of registration and ignores case, so of two functions with the same
// name the first one is found.
TqzNuvoScriptRegisteredFunction* TqzNuvoScriptRegisteredFunctions::FunctionByName(const QString& aName) const
{
    for (const auto& f : m_items)
        if (f->Name().compare(aName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// --- calls and lines -------------------------------------------------------------------------------

TqzNuvoScriptParam* TqzNuvoScriptFunction::ParamByName(const QString& aName) const
{
    // Matches the declared parameter name, which AddParam gives even to a parameter bound to a
    // variable. Case is ignored, and null means there is no such parameter.
    for (int i = 0; i < FParams.Count(); ++i)
        if (FParams.Items(i)->Name().compare(aName, Qt::CaseInsensitive) == 0)
            return FParams.Items(i);
    return nullptr;
}

// The function is looked up by name at each run instead of being kept from compiling. A function
// that is gone or has no handler counts as success, and a handler has to clear `succeeded` to
// report failure.
bool TqzNuvoScriptFunction::Execute()
{
    TqzNuvoScriptRegisteredFunction* f = FOwner->Owner()->RegisteredFunctions().FunctionByName(FName);
    if (!f || !f->OnRunFunction())
        return true;
    bool succeeded = true;
    f->OnRunFunction()(this, succeeded);
    return succeeded;
}

TqzNuvoScriptLine::TqzNuvoScriptLine(TqzNuvoScript* owner)
    : FScriptFunction(this)
    , FOwner(owner)
{
}

// Positions count from one. Tokenize reports the actual character, while the parsing errors use 1
// for the line as a whole.
void TqzNuvoScriptLine::SetError(const QString& aText, int aPos)
{
    FErrorText = aText;
    FErrorPos = aPos;
}

bool TqzNuvoScriptLine::Compile(int line, const QString& text)
{
    FLine = line;
    FText = text;
    FTokens.clear();
    // Parsing starts only after the whole line has been split. ParseTokens may have set a line
    // type before it failed, so the type is overwritten with sltError below.
    const bool ok = Tokenize() && ParseTokens();
    if (!ok)
        FLineType = sltError;
    return ok;
}

// Splits at separators, and each separator becomes a token of its own. `x = f(1, "a b")` gives
// eight tokens: x, =, f, (, 1, the comma, "a b" and the closing bracket. String tokens keep their
// quotes, by which IsText recognizes them later.
bool TqzNuvoScriptLine::Tokenize()
{
    QString p;
    bool q = false;
    bool afterString = false; // a string was closed and no separator came since
    for (qsizetype i = 0; i < FText.size(); ++i) {
        const QChar c = FText.at(i);
        const int pos = int(i + 1);
        if (c == u'"') {
            if (q) {
                p += c;
                FTokens << p;
                p.clear();
                afterString = true;
            } else if (!p.trimmed().isEmpty()) {
                // A quote may only start a token. In `x = a"b"` the pending word a makes the quote
                // at position 6 an error.
                SetError(qz::_("Bezeichner vor einer Zeichenkette"), pos);
                return false;
            } else {
                p = c;
                q = true;
            }
        } else if (c == u'/') {
            // A slash that begins a token is kept so that the next one can be seen as the start of
            // a comment. In `f(1) // note` that happens after the closing bracket: the tokens so
            // far stay and the rest goes to FComment.
            if (q || p.trimmed().isEmpty()) {
                p += c;
            } else if (p.endsWith(u'/')) {
                const QString rest = FText.mid(i + 1);
                // A line that is only a comment becomes two tokens, the marker and its text, and
                // ParseTokens recognizes it by the first. The pending text holds just the first
                // slash and any blanks before it, so it can be dropped on return.
                if (FTokens.isEmpty())
                    FTokens << QStringLiteral("//") << rest;
                else
                    FComment.Comment = rest;
                return true;
            }
            // else: the slash is dropped
        } else if (isSeparator(c)) {
            const QString t = p.trimmed();
            if (!t.isEmpty())
                FTokens << t;
            p.clear();
            FTokens << QString(c);
            q = false;
            afterString = false;
        } else {
            p += c;
        }
    }
    const QString t = p.trimmed();
    // Whatever follows a closed string up to the end of the line is left out: `x = "a" b` ends
    // with the token "a".
    if (!t.isEmpty() && !afterString)
        FTokens << t;
    return true;
}

// The type tests and conversions below ask this first, so a token that names a variable is judged
// by that variable, and only other tokens by their spelling.
TqzNuvoScriptVariable* TqzNuvoScriptLine::varOf(const QString& t) const
{
    return FOwner->Variables().Variable(t);
}

bool TqzNuvoScriptLine::IsInteger(const QString& t) const
{
    if (TqzNuvoScriptVariable* v = varOf(t))
        return v->DataType() == stInteger;
    if (t.isEmpty())
        return false;
    // Only digits count; 12 passes, while a sign as in -5 does not.
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool TqzNuvoScriptLine::IsFloat(const QString& t) const
{
    if (TqzNuvoScriptVariable* v = varOf(t))
        return v->DataType() == stFloat;
    if (t.isEmpty())
        return false;
    // Plain digits pass too, so the literal 5 fits a float parameter. An integer variable does
    // not, because a variable has to be of type stFloat.
    for (QChar c : t)
        if ((c < u'0' || c > u'9') && c != u'.')
            return false;
    return true;
}

bool TqzNuvoScriptLine::IsText(const QString& t) const
{
    if (TqzNuvoScriptVariable* v = varOf(t))
        return v->DataType() == stText;
    // The length check keeps a lone quote from serving as both the opening and the closing one.
    return t.size() >= 2 && t.front() == u'"' && t.back() == u'"';
}

bool TqzNuvoScriptLine::IsChannel(const QString& t) const
{
    TqzNuvoScriptVariable* v = varOf(t);
    return v && v->DataType() == stChannel;
}

bool TqzNuvoScriptLine::IsValue(const QString& t) const
{
    // The last test lets through variables of the remaining types, such as channels, which the
    // three before it refuse.
    return IsText(t) || IsInteger(t) || IsFloat(t) || varOf(t);
}

namespace {

double textAsFloat(const QString& s)
{
    bool ok = false;
    const double d = s.toDouble(&ok); // QString::toDouble reads "." decimals in every locale
    return ok && std::isfinite(d) ? d : 0.0;
}

// Text that is not a whole decimal number, or does not fit into 32 bits, gives 0.
qint32 textAsInteger(const QString& s)
{
    bool ok = false;
    const int i = s.toInt(&ok, 10);
    return ok ? i : 0;
}

} // namespace

qint32 TqzNuvoScriptLine::AsInteger(const QString& t) const
{
    if (TqzNuvoScriptVariable* v = varOf(t)) {
        switch (v->DataType()) {
        case stInteger:
            return v->Value().toInt();
        case stFloat: {
            // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
            const double r = std::nearbyint(v->Value().toDouble()); // halves to the even neighbour
            // The range is tested before the cast, since converting a double that does not fit is
            // undefined in C++. NaN fails both comparisons and so gives 0 as well.
            return r >= -2147483648.0 && r <= 2147483647.0 ? qint32(r) : 0;
        }
        case stText:
            return textAsInteger(v->Value().toString());
        default:
            return 0;
        }
    }
    return textAsInteger(t);
}

double TqzNuvoScriptLine::AsFloat(const QString& t) const
{
    if (TqzNuvoScriptVariable* v = varOf(t)) {
        switch (v->DataType()) {
        case stInteger:
        case stFloat:
            return v->Value().toDouble();
        case stText:
            return textAsFloat(v->Value().toString());
        // Channels, references and the types without a value have no number and count as 0.
        default:
            return 0.0;
        }
    }
    return textAsFloat(t);
}

QString TqzNuvoScriptLine::AsText(const QString& t) const
{
    if (TqzNuvoScriptVariable* v = varOf(t))
        return v->AsString();
    QString s = t;
    // One quote is taken from each end, so quotes of the token itself go while the text between
    // them stays as written.
    if (s.startsWith(u'"'))
        s.remove(0, 1);
    if (s.endsWith(u'"'))
        s.chop(1);
    return s;
}

QVariant TqzNuvoScriptLine::TokenAsValue(const QString& t, TqzNuvoScriptType type) const
{
    switch (type) {
    case stInteger:
        return QVariant(AsInteger(t));
    case stFloat:
        return QVariant(AsFloat(t));
    case stText:
        return QVariant(AsText(t));
    case stVarRef:
        return QVariant();
    default:
        // AddParam does not get here with a channel: IsChannel accepts only names of variables,
        // and those are bound by reference instead of being converted.
        throw EqzNuvoScript(
            qz::_("TqzNuvoScriptLine.TokenAsValue: Unknown, Void oder Channel werden nicht unterstützt!"));
    }
}

// Used both by the parser and by Run. It creates the target or changes its type to suit the
// expression, so a name can hold a number first and a text later.
void TqzNuvoScriptLine::Assign(const QString& name, const QString& e)
{
    TqzNuvoScriptVariables& vars = FOwner->Variables();
    // A variable is tried first, then text, then float. A literal made only of digits passes the
    // float test, so `x = 5` creates a float variable holding 5.0.
    if (TqzNuvoScriptVariable* v = varOf(e))
        FVariable = vars.CreateVariable(name, v->DataType(), v->DataType() == stChannel ? QVariant() : v->Value());
    else if (IsText(e))
        FVariable = vars.CreateVariable(name, stText, AsText(e));
    else if (IsFloat(e))
        FVariable = vars.CreateVariable(name, stFloat, AsFloat(e));
    else if (IsInteger(e))
        FVariable = vars.CreateVariable(name, stInteger, AsInteger(e));
}

// The token at index 1 tells an assignment from a plain call, and the number of tokens tells the
// rest: `x = 5` has three, `p(1)` has four and `x = f(1)` has six.
bool TqzNuvoScriptLine::ParseTokens()
{
    const int n = int(FTokens.size());
    const auto t = [this](int i) { return FTokens.at(i); };
    if (n >= 1 && t(0) == u"//") {
        FLineType = sltComment;
        if (n >= 2)
            FComment.Comment = t(1);
    }
    // Comment lines leave here, since they have at most two tokens.
    if (n < 3)
        return true;
    TqzNuvoScriptRegisteredFunctions& functions = FOwner->RegisteredFunctions();
    if (t(1) != u"=") {
        if (n == 3)
            return true;
        TqzNuvoScriptRegisteredFunction* f = functions.FunctionByName(t(0));
        if (!f) {
            SetError(qz::_("Ungültige Procedur"), 1);
            return false;
        }
        FScriptFunction.FName = t(0);
        // A function with a result may not be called without assigning it. The branch for assigned
        // calls makes the opposite check and refuses procedures.
        if (f->FunctionType() == sftFunction) {
            SetError(qz::_("Ungültiger Funktionsaufruf. Die Funktion sollte einen Rückgabewert haben."), 1);
            return false;
        }
        FLineType = sltFunction;
        FScriptFunction.FParams.Clear();
        if (t(1) == u"(" && t(n - 1) == u")")
            return ParseParams(2, f);
        SetError(qz::_("Syntaxfehler beim Funktionsaufruf"), 1);
        return false;
    }
    if (n == 3) {
        const QString e = t(2);
        // Refuses a bracket, comma or second equals sign in place of a value, as in `x = (`.
        if (!e.isEmpty() && isSeparator(e.front())) {
            SetError(qz::_("Ungültige Wertzuweisung"), 1);
            return false;
        }
        if (!IsValue(e)) {
            SetError(qz::_("Ungültige Wertzuweisung"), 1);
            return false;
        }
        // The assignment already takes effect while compiling, so that later lines find the
        // variable and its type. Run carries it out again.
        Assign(t(0), e);
        // The token is kept instead of its value. When it names a variable, Run reads what that
        // variable holds at that time.
        FExpression = e;
        FLineType = sltVariable;
        return true;
    }
    if (n <= 5)
        return true;
    TqzNuvoScriptRegisteredFunction* f = functions.FunctionByName(t(2));
    if (!f) {
        SetError(qz::_("Ungültige Funktion"), 1);
        return false;
    }
    FScriptFunction.FName = t(2);
    if (f->FunctionType() == sftProcedure) {
        SetError(qz::_("Ungültige Zuweisung. Die Funktion hat keinen Rückgabewert."), 1);
        return false;
    }
    FLineType = sltFunction;
    // The result variable gets the function's type before the parameters are checked. Later lines
    // can then use it, and in `x = f(x)` the parameter x is already tested with the result type.
    FVariable = FOwner->Variables().CreateVariable(t(0), f->ResultType());
    FScriptFunction.FResult = FVariable;
    FScriptFunction.FParams.Clear();
    // Index 4 is the first token after the bracket, behind name, equals sign and function name.
    // For a call without assignment it is index 2.
    if (t(3) == u"(" && t(n - 1) == u")")
        return ParseParams(4, f);
    SetError(qz::_("Syntaxfehler beim Funktionsaufruf"), 1);
    return false;
}

// Steps over value and comma in pairs, up to the closing bracket at n - 1. For `p(1, 2)` n is 6:
// index 2 is added, index 3 must be a comma, index 4 is added, and then the loop ends.
bool TqzNuvoScriptLine::ParseParams(int start, TqzNuvoScriptRegisteredFunction* f)
{
    const int n = int(FTokens.size());
    int i = start;
    while (i < n - 1) {
        if (!AddParam(FTokens.at(i), f))
            return false;
        ++i;
        if (i < n - 2 && FTokens.at(i) != u",") {
            SetError(qz::_("Syntax Fehler bei Funktionsparameter"), 1);
            return false;
        }
        ++i;
    }
    // Each declared parameter is required. AddParam has already refused any beyond the declared
    // number.
    if (FScriptFunction.ParamCount() < f->ParamCount()) {
        SetError(qz::Format(qz::_("Zu wenig Parameter: %s(%s)"), f->Name(), f->ParamText()), 1);
        return false;
    }
    return true;
}

bool TqzNuvoScriptLine::AddParam(const QString& token, TqzNuvoScriptRegisteredFunction* f)
{
    // The number of parameters added so far is the zero-based position of this one; the message
    // below counts from one.
    const int k = FScriptFunction.ParamCount();
    if (f->ParamCount() < k + 1) {
        SetError(qz::_("Zu viele Parameter in der Funktion"), 1);
        return false;
    }
    const TqzNuvoScriptType type = f->ParamType(k);
    bool match = false;
    // The tests look at the variable's type if the token names one. An integer literal fits both
    // int and float, but a variable has to match exactly.
    switch (type) {
    case stInteger:
        match = IsInteger(token);
        break;
    case stFloat:
        match = IsFloat(token);
        break;
    case stText:
        match = IsText(token);
        break;
    case stChannel:
        match = IsChannel(token);
        break;
    default:
        break;
    }
    if (!match) {
        SetError(
            qz::Format(qz::_("%s: Falscher Datentype für %d. Parameter \"%s\". Erwartet wurde der Datentyp \"%s\""),
                f->Name(), k + 1, f->ParamName(k), ScriptTypeToText(type)),
            1);
        return false;
    }
    TqzNuvoScriptParam* p = FScriptFunction.FParams.Add();
    // A variable is bound by reference, so the handler sees the value it has when the call runs. A
    // literal is converted once, here.
    if (TqzNuvoScriptVariable* v = varOf(token)) {
        p->SetVarRef(v);
        p->SetName(f->ParamName(k));
    } else {
        p->SetDataType(type);
        p->SetName(f->ParamName(k));
        p->SetValue(TokenAsValue(token, type));
    }
    return true;
}

bool TqzNuvoScriptLine::Run()
{
    switch (FLineType) {
    case sltVariable:
        // The expression is evaluated anew, so the line picks up changes that calls before it made
        // to the variable it names.
        if (FVariable)
            Assign(FVariable->Name(), FExpression);
        return true;
    case sltFunction:
        // Like an assignment, a call line gives its result variable the function's type again
        // (an earlier line may have assigned a value to the same name since compiling).
        if (FScriptFunction.FResult)
            if (TqzNuvoScriptRegisteredFunction* f
                = FOwner->RegisteredFunctions().FunctionByName(FScriptFunction.FName))
                FScriptFunction.FResult->SetDataType(f->ResultType());
        return FScriptFunction.Execute();
    // Comments and lines without an effect count as successful.
    default:
        return true;
    }
}

// --- script ----------------------------------------------------------------------------------------

TqzNuvoScript::TqzNuvoScript()
{
    // Clearing the variables drops the compiled lines first, because those keep pointers to them.
    // The script has to be compiled again after that.
    FVariables.m_beforeClear = [this] { m_lines.clear(); };
}

TqzNuvoScript::~TqzNuvoScript()
{
    // The lines go before the variables they point to. The callback captures this script, so it is
    // removed before the members are destroyed.
    m_lines.clear();
    FVariables.m_beforeClear = nullptr;
}

TqzNuvoScriptRegisteredFunction* TqzNuvoScript::RegisterFunction(const QString& aName, const QString& aParams,
    const QString& aResultType, const QString& aDescription, TqzNuvoOnRunFunction aOnExecute)
{
    return FRegisteredFunctions.RegisterFunction(aName, aParams, aResultType, aDescription, std::move(aOnExecute));
}

TqzNuvoScriptVariable* TqzNuvoScript::RegisterVariable(
    const QString& aName, TqzNuvoScriptType aDataType, const QVariant& aValue)
{
    // A script line can only read variables that exist when it is compiled, so host values have to
    // be registered before Compile.
    return FVariables.CreateVariable(aName, aDataType, aValue);
}

TqzNuvoScriptVariable* TqzNuvoScript::RegisterChannel(
    const QString& aName, qint32 aChannelIndex, const QString& ayUnit, const QString& aComment)
{
    // Registering a known name again reuses its variable and overwrites the details of its channel
    // record. AsChannel cannot throw here, as the type has just been set.
    TqzNuvoScriptVariable* v = FVariables.CreateVariable(aName, stChannel);
    TqzNuvoScriptChannel* ch = v->AsChannel();
    ch->Comment = aComment;
    ch->ChannelIndex = aChannelIndex;
    ch->yUnit = ayUnit;
    return v;
}

TqzNuvoScriptLine* TqzNuvoScript::Lines(int index) const
{
    if (index < 0 || index >= Count())
        throw EqzNuvoScript(qz::Format(qz::_("Listenindex überschreitet das Maximum (%d)"), index));
    return m_lines[std::size_t(index)].get();
}

// Each line gets a line feed, the last one too, so "a\r\nb" set with SetText comes back as
// "a\nb\n".
QString TqzNuvoScript::Text() const
{
    QString s;
    for (const QString& line : FScript)
        s += line + u'\n';
    return s;
}

// Accepts all three line endings and counts a carriage return with a line feed as one. "a\r\n\nb"
// gives "a", an empty line and "b"; empty lines are kept so that error numbers match the source
// text.
void TqzNuvoScript::SetText(const QString& text)
{
    FScript.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        FScript << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Only a last line without an ending is still open here, so a closing line break adds no empty
    // line.
    if (start < text.size())
        FScript << text.mid(start);
}

// The variables are left alone: those registered by the host are needed for the type checks, and
// those from an earlier compile stay as well.
bool TqzNuvoScript::Compile()
{
    FErrorText.clear();
    FErrorLine = -1;
    FErrorPos = -1;
    m_lines.clear();
    for (qsizetype i = 0; i < FScript.size(); ++i) {
        const QString& text = FScript.at(i);
        // Empty lines get no object, so a position in Lines can differ from the line number. Each
        // object therefore keeps its number, counted from one.
        if (text.isEmpty())
            continue;
        auto line = std::make_unique<TqzNuvoScriptLine>(this);
        if (!line->Compile(int(i + 1), text)) {
            FErrorText = line->ErrorText();
            FErrorLine = qint32(i + 1);
            FErrorPos = line->ErrorPos();
            if (OnParseError)
                OnParseError(this, text, FErrorLine, FErrorPos, FErrorText);
            return false;
        }
        m_lines.push_back(std::move(line));
    }
    return true;
}

// Needs a successful Compile before it. Stops at the first line that reports failure; exceptions,
// such as those for a reference without a target, are not caught here and reach the caller.
bool TqzNuvoScript::Run()
{
    FErrorText.clear();
    FErrorLine = -1;
    FErrorPos = -1;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        TqzNuvoScriptLine* line = m_lines[i].get();
        if (line->Run())
            continue;
        FErrorText = qz::_("Fehler beim Ausführen");
        FErrorLine = line->Line();
        // A failure while running has no position within the line, so the callback gets 0 and
        // FErrorPos stays at -1.
        if (OnParseError)
            OnParseError(this, line->Text(), FErrorLine, 0, FErrorText);
        return false;
    }
    return true;
}
