#pragma once

// The line script language of the seismic logger apps: a host registers functions (name, typed
// parameters, result type, usage text, run handler), channels and variables, sets the text,
// compiles it and runs it. Every line is one statement: a comment, a value assignment, a function
// call whose result goes into a named variable, or a procedure call. The meaning of a script lies
// entirely in the registered functions; the language knows nothing of devices or apps.
//
// Positions are 1-based and count UTF-16 units of the line (QString indexes + 1). Errors of
// compiling and running are reported through ErrorText/ErrorLine/ErrorPos, the Boolean result and
// OnParseError; variable access raises EqzNuvoScript, the one exception type of the language, which
// reaches the caller of Compile or Run (as do exceptions of run handlers).
//
// Decisions where the rules leave room or were faulty:
// - Line breaks: CR, LF and CR LF each end a line; a final break adds no line. Text reads the lines
//   back, each followed by LF.
// - Text still pending when a line ends becomes a token (trimmed, when not blank) unless a string
//   was just closed, i.e. no separator came after the last closing quote: `x = 5` has three tokens,
//   and `x = "abc" // note` stays a three-token line (the comment after a string is dropped). An
//   unclosed string (`x = "abc`) becomes a token that is no value, so the line fails.
// - Arguments follow the argument loop as it stands: the separator before the last argument
//   position is not checked, so `F("x" 2)` passes only "x" and `F(a,,)` passes a comma.
// - A reference variable without a target raises EqzNuvoScript on reading or writing its value and
//   in AsChannel, and AsChannel stops with that exception on a reference cycle.
// - Clearing the variable list drops the compiled lines too (they point at variables), so a Run
//   without a new Compile does nothing instead of reaching a freed variable.
// - Retyping a variable to channel gives its channel record the variable's name: `x = 5` followed
//   by `x = COPY(...)` names the result channel x.

#include "base/qzException.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace qz {
QZ_DECLARE_EXCEPTION(EqzNuvoScript, Exception); // the one exception type of the script language
}
using qz::EqzNuvoScript;

enum TqzNuvoScriptType { stUnknown, stVarRef, stVoid, stInteger, stFloat, stText, stChannel };
enum TqzNuvoScriptFunctionType { sftFunction, sftProcedure };
enum TqzNuvoScriptLineType { sltFunction, sltVariable, sltComment, sltError };

// "int", "float", "text", "channel", "void", "reference" (any case); stUnknown for anything else.
TqzNuvoScriptType ScriptTypeFromText(const QString& text);
// The text of the type into target; an ordinal outside 0..6 leaves target as it is.
void ScriptTypeToText(int type, QString& target);
QString ScriptTypeToText(TqzNuvoScriptType type);

class TqzNuvoScript;
class TqzNuvoScriptFunction;
class TqzNuvoScriptLine;

using TqzNuvoOnRunFunction = std::function<void(TqzNuvoScriptFunction* Sender, bool& Succeeded)>;
using TqzNuvoScriptParseErrorEvent = std::function<void(
    TqzNuvoScript* Sender, const QString& LineText, int LineNumber, int ErrorPos, const QString& ErrorText)>;

class TqzNuvoScriptChannel {
public:
    TqzNuvoScriptChannel();
    QString Name;
    QString yUnit;
    QString Comment;
    qint32 ChannelIndex = 0;
    // Identifies the record for the lifetime of the process (the Value of a channel variable).
    qint32 Id() const { return m_id; }

private:
    qint32 m_id;
};

class TqzNuvoScriptComment {
public:
    QString Comment;
};

class TqzNuvoScriptVariable {
public:
    TqzNuvoScriptVariable();
    virtual ~TqzNuvoScriptVariable();
    TqzNuvoScriptVariable(const TqzNuvoScriptVariable&) = delete;
    TqzNuvoScriptVariable& operator=(const TqzNuvoScriptVariable&) = delete;

    QString Name() const;
    void SetName(const QString& name);
    TqzNuvoScriptType DataType() const { return FDataType; }
    // Retyping to stChannel names the channel record after the variable.
    void SetDataType(TqzNuvoScriptType type);
    QVariant Value() const;
    void SetValue(const QVariant& value);
    QString AsString() const;
    TqzNuvoScriptChannel* AsChannel();
    TqzNuvoScriptVariable* VarRef() const;
    void SetVarRef(TqzNuvoScriptVariable* target);

private:
    TqzNuvoScriptVariable* refTarget(const char* what) const;

    std::unique_ptr<TqzNuvoScriptChannel> FChannel;
    TqzNuvoScriptVariable* FVarRef = nullptr; // not owned
    QString FName;
    TqzNuvoScriptType FDataType = stUnknown;
    QVariant FValue;
};

class TqzNuvoScriptParam : public TqzNuvoScriptVariable { };

class TqzNuvoScriptParams {
public:
    int Count() const { return int(m_items.size()); }
    TqzNuvoScriptParam* Items(int index) const;
    TqzNuvoScriptParam* Add();
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TqzNuvoScriptParam>> m_items;
};

class TqzNuvoScriptVariables {
public:
    int Count() const { return int(m_items.size()); }
    TqzNuvoScriptVariable* Items(int index) const;
    bool Exists(const QString& aName) const { return Variable(aName) != nullptr; }
    TqzNuvoScriptVariable* Variable(const QString& aName) const;
    TqzNuvoScriptVariable* CreateVariable(const QString& aName, TqzNuvoScriptType aDataType);
    TqzNuvoScriptVariable* CreateVariable(const QString& aName, TqzNuvoScriptType aDataType, const QVariant& aValue);
    // Frees every variable; the owning script drops its compiled lines first.
    void Clear();

private:
    friend class TqzNuvoScript;
    std::function<void()> m_beforeClear;
    std::vector<std::unique_ptr<TqzNuvoScriptVariable>> m_items;
    // Case-folded name -> variable, so that a compile stays linear in the number of variables. A
    // variable is named once, by CreateVariable; the index checks the name on every hit.
    QHash<QString, TqzNuvoScriptVariable*> m_byName;
};

class TqzNuvoScriptRegisteredFunction {
public:
    void SetFunction(const QString& aName, const QString& aParams, const QString& aResultType,
        const QString& aDescription, TqzNuvoOnRunFunction aOnRun);

    const QString& Name() const { return FName; }
    TqzNuvoScriptFunctionType FunctionType() const { return FFunctionType; }
    const QString& Description() const { return FDescription; }
    TqzNuvoScriptType ResultType() const { return FResultType; }
    const TqzNuvoOnRunFunction& OnRunFunction() const { return FOnRunFunction; }

    // name:type;name:type; raises EqzNuvoScript for a type other than int, float, text, channel.
    void SetParamText(const QString& text);
    QString ParamText() const;
    int ParamCount() const { return int(FParams.size()); }
    QString ParamName(int index) const;
    TqzNuvoScriptType ParamType(int index) const;
    TqzNuvoScriptType ParamTypeByName(const QString& name) const;
    int IndexOfParam(const QString& name) const;
    void SetParamType(int index, TqzNuvoScriptType type);
    void SetParamTypeByName(const QString& name, TqzNuvoScriptType type);
    void Clear();

private:
    struct Entry {
        QString name;
        QString type;
    };
    const Entry& entry(int index) const;

    QString FName;
    TqzNuvoScriptFunctionType FFunctionType = sftFunction;
    QString FDescription;
    std::vector<Entry> FParams;
    TqzNuvoScriptType FResultType = stUnknown;
    TqzNuvoOnRunFunction FOnRunFunction;
};

class TqzNuvoScriptRegisteredFunctions {
public:
    int Count() const { return int(m_items.size()); }
    TqzNuvoScriptRegisteredFunction* Items(int index) const;
    TqzNuvoScriptRegisteredFunction* RegisterFunction(const QString& aName, const QString& aParams,
        const QString& aResultType, const QString& aDescription, TqzNuvoOnRunFunction aOnExecute);
    bool Exists(const QString& aName) const { return FunctionByName(aName) != nullptr; }
    TqzNuvoScriptRegisteredFunction* FunctionByName(const QString& aName) const;

private:
    std::vector<std::unique_ptr<TqzNuvoScriptRegisteredFunction>> m_items;
};

class TqzNuvoScriptFunction {
public:
    explicit TqzNuvoScriptFunction(TqzNuvoScriptLine* owner)
        : FOwner(owner)
    {
    }
    int ParamCount() const { return FParams.Count(); }
    TqzNuvoScriptParam* Params(int index) const { return FParams.Items(index); }
    TqzNuvoScriptParam* ParamByName(const QString& aName) const;
    TqzNuvoScriptVariable* FunctionResult() const { return FResult; }
    const QString& Name() const { return FName; }
    TqzNuvoScriptLine* Owner() const { return FOwner; }
    // Calls the registered handler; true when there is none.
    bool Execute();

private:
    friend class TqzNuvoScriptLine;
    TqzNuvoScriptParams FParams;
    QString FName;
    TqzNuvoScriptVariable* FResult = nullptr; // in the script's variable list
    TqzNuvoScriptLine* FOwner;
};

class TqzNuvoScriptLine {
public:
    explicit TqzNuvoScriptLine(TqzNuvoScript* owner);

    TqzNuvoScriptVariable* Variable() const { return FVariable; }
    const TqzNuvoScriptComment& Comment() const { return FComment; }
    TqzNuvoScriptFunction* ScriptFunction() { return &FScriptFunction; }
    TqzNuvoScriptLineType LineType() const { return FLineType; }
    const QString& ErrorText() const { return FErrorText; }
    int Line() const { return FLine; }
    const QString& Text() const { return FText; }
    int ErrorPos() const { return FErrorPos; }
    const QStringList& Tokens() const { return FTokens; }
    const QString& Expression() const { return FExpression; }
    TqzNuvoScript* Owner() const { return FOwner; }

    void SetError(const QString& aText, int aPos);
    // Tokenizes and parses the text; false (type sltError) on failure.
    bool Compile(int line, const QString& text);
    // Runs the line once; false when it failed.
    bool Run();

private:
    bool Tokenize();
    bool ParseTokens();
    bool ParseParams(int start, TqzNuvoScriptRegisteredFunction* f);
    bool AddParam(const QString& token, TqzNuvoScriptRegisteredFunction* f);
    bool IsValue(const QString& t) const;
    bool IsInteger(const QString& t) const;
    bool IsFloat(const QString& t) const;
    bool IsText(const QString& t) const;
    bool IsChannel(const QString& t) const;
    qint32 AsInteger(const QString& t) const;
    double AsFloat(const QString& t) const;
    QString AsText(const QString& t) const;
    QVariant TokenAsValue(const QString& t, TqzNuvoScriptType type) const;
    void Assign(const QString& name, const QString& expression);
    TqzNuvoScriptVariable* varOf(const QString& t) const;

    TqzNuvoScriptVariable* FVariable = nullptr; // not owned
    TqzNuvoScriptComment FComment;
    TqzNuvoScriptFunction FScriptFunction;
    TqzNuvoScriptLineType FLineType = sltComment;
    QString FErrorText;
    int FLine = -1;
    QString FText;
    int FErrorPos = 0;
    TqzNuvoScript* FOwner;
    QStringList FTokens;
    QString FExpression;
};

class TqzNuvoScript {
public:
    TqzNuvoScript();
    ~TqzNuvoScript();
    TqzNuvoScript(const TqzNuvoScript&) = delete;
    TqzNuvoScript& operator=(const TqzNuvoScript&) = delete;

    TqzNuvoScriptRegisteredFunction* RegisterFunction(const QString& aName, const QString& aParams,
        const QString& aResultType, const QString& aDescription, TqzNuvoOnRunFunction aOnExecute);
    TqzNuvoScriptVariable* RegisterVariable(const QString& aName, TqzNuvoScriptType aDataType, const QVariant& aValue);
    TqzNuvoScriptVariable* RegisterChannel(
        const QString& aName, qint32 aChannelIndex, const QString& ayUnit, const QString& aComment);
    [[nodiscard]] bool Compile();
    [[nodiscard]] bool Run();

    int Count() const { return int(m_lines.size()); }
    TqzNuvoScriptLine* Lines(int index) const;

    TqzNuvoScriptRegisteredFunctions& RegisteredFunctions() { return FRegisteredFunctions; }
    TqzNuvoScriptVariables& Variables() { return FVariables; }
    const QString& ErrorText() const { return FErrorText; }
    int ErrorLine() const { return FErrorLine; }
    int ErrorPos() const { return FErrorPos; }
    QString Text() const;
    void SetText(const QString& text);

    TqzNuvoScriptParseErrorEvent OnParseError;

private:
    TqzNuvoScriptRegisteredFunctions FRegisteredFunctions;
    QStringList FScript;
    QString FErrorText;
    TqzNuvoScriptVariables FVariables;
    qint32 FErrorLine = -1;
    qint32 FErrorPos = -1;
    std::vector<std::unique_ptr<TqzNuvoScriptLine>> m_lines;
};
