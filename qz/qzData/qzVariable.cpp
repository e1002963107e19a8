/*
 * Implements a named value that reports its changes to registered handlers and converts itself to
 * text, float, integer and boolean. The setters that notify compare first, store, and then call
 * Notify, so a handler that reads the sender finds the new state. The conversions read through the
 * virtual GetValue, and the SetAs functions end in the virtual SetValue, so a derived class such
 * as TqzVariable only has to supply the storage. AfterConstruction must follow the constructor,
 * because it gives the name and makes the entry in the global list that the destructor takes back.
 */
#include "qz/qzData/qzVariable.h"

#include "base/qzDateTime.h"
#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "qz/qzData/qzDataClasses.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzData/qzVariantKind.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>

namespace {

// Generated names count up: an object address cut to 8 hex digits could repeat on 64-bit.
QString generatedName()
{
    // Atomic, so threads that build variables at the same time still draw different numbers. The
    // toUpper below acts on the digits alone: number 255 gives "Var_0x000000FF".
    static std::atomic<uint32_t> counter { 0 };
    const uint32_t n = ++counter;
    return QStringLiteral("Var_0x") + QStringLiteral("%1").arg(n, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TqzVariableBase::TqzVariableBase(QObject* parent)
    : TPersistent(parent)
    , FCreationTime(qz::QDateTimeToDateTime(QDateTime::currentDateTime()))
    , FName(QStringLiteral("_NN_"))
{
}

TqzVariableBase::~TqzVariableBase()
{
    // Leave the process-wide list first: its listeners hear qzlDelete before our own handlers
    // hear qzvDelete. Owners of other lists usually take the variable out on qzvDelete; lists
    // that still hold it afterwards let go of it here.
    // A list listener may raise; the variable leaves the list all the same (it is taken out
    // before the listeners hear of it), and no exception leaves a destructor.
    auto leave = [this](TqzVarList* list) {
        try {
            list->Extract(this);
        } catch (...) {
            qz::reportError(QStringLiteral("TqzVariableBase.Destroy"), qz::currentExceptionMessage());
        }
    };
    FOwnerList = nullptr;
    if (TqzVarList* global = qz::globalVarListIfAny())
        leave(global);
    // The derived part is already gone here, so a handler may use the sender only as a
    // TqzVariableBase; GetValue, for one, now returns the name. An update lock that is still held
    // drops this notification too.
    Notify(qzvDelete);
    // The loop relies on Extract taking an entry out of FLists at each call, even when a listener
    // raises.
    while (!FLists.empty())
        leave(FLists.back());
    FNotificationList.clear();
}

void TqzVariableBase::AfterConstruction()
{
    if (FConstructed)
        return;
    FConstructed = true;
    // The empty name differs from the placeholder "_NN_", so SetName generates one. It runs before
    // Add so that list listeners meet the variable under its real name, and as a virtual call it
    // reaches a derived override, which a call from the base constructor could not.
    SetName(QString());
    GetGlobalVarList()->Add(this);
}

void TqzVariableBase::SetName(const QString& Value)
{
    // SetName stores no empty name, so an empty Value passes this test each time and draws a fresh
    // generated name.
    if (Value == FName)
        return;
    FLastName = FName;
    const QString newName = Value.isEmpty() ? generatedName() : Value;
    // The trace is off unless a developer switches it on; skip building its texts then.
    const bool trace = TqzDebugLogger::GlobEnable();
    if (trace)
        DebugLogFmt(this, QStringLiteral("Change channel name from \"%s\" to \"%s\""), qz::Args(FName, Value));
    FName = newName;
    if (trace)
        DebugLogFmt(this, QStringLiteral("New Channelname: %s"), qz::Args(GetFullName()));
    Notify(qzvRenamed);
}

void TqzVariableBase::SetNamespace(const QString& Value)
{
    if (Value == FNamespace)
        return;
    FNamespace = Value;
    if (TqzDebugLogger::GlobEnable())
        DebugLogFmt(this, QStringLiteral("New Namespace: %s"), qz::Args(GetFullName()));
    Notify(qzvRenamed);
}

QString TqzVariableBase::GetFullName() const
{
    return FullnameFrom(FName, FNamespace);
}

void TqzVariableBase::SetFullName(const QString& Value)
{
    QString ns;
    QString name;
    // Parsing comes first, so a text that raises leaves the variable unchanged. The two setters
    // then notify separately: a handler called for the name still sees the old namespace.
    ParseVariableName(Value, ns, name);
    SetName(name);
    SetNamespace(ns);
}

QString TqzVariableBase::FullnameFrom(const QString& aName, const QString& aNamespace)
{
    // The brackets keep a dot inside the name apart from the namespace dots, so that
    // ParseVariableName can split the result again.
    const QString name = aName.contains(QLatin1Char('.')) ? QLatin1Char('[') + aName + QLatin1Char(']') : aName;
    if (aNamespace.isEmpty())
        return name;
    return aNamespace + QLatin1Char('.') + name;
}

void TqzVariableBase::ParseVariableName(const QString& aFullName, QString& aNamespace, QString& aName)
{
    aNamespace.clear();
    aName.clear();
    if (aFullName.isEmpty())
        return;
    // For "dev1.app.[a.b]" p is 9 and q is 13: the name is the 3 characters from position 10, and
    // left(8) drops the dot before the bracket. With p at 0, as in "[a.b]", the namespace stays
    // empty.
    if (aFullName.endsWith(QLatin1Char(']'))) {
        const qsizetype p = aFullName.indexOf(QLatin1Char('['));
        if (p < 0)
            throw qz::EConvertError(qz::_("Der Variablenname ist nicht geschlossen: %1").arg(aFullName));
        const qsizetype q = aFullName.indexOf(QLatin1Char(']'));
        if (q > p)
            aName = aFullName.mid(p + 1, q - p - 1);
        if (p > 0)
            aNamespace = aFullName.left(p - 1);
        return;
    }
    // Without a closing bracket the last dot separates: "dev1.app.x" gives the namespace
    // "dev1.app" and the name "x".
    const qsizetype dot = aFullName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        aName = aFullName;
        return;
    }
    aName = aFullName.mid(dot + 1);
    aNamespace = aFullName.left(dot);
}

void TqzVariableBase::ParseVariableName(const QString& aFullName, QStringList& NameParts)
{
    qz::SplitToStrings(aFullName, QLatin1Char('.'), NameParts);
}

void TqzVariableBase::ParseNamespace(const QString& aNamespace, QStringList& NamespaceParts)
{
    // An empty namespace leaves NamespaceParts as the caller passed it.
    if (aNamespace.isEmpty())
        return;
    qz::SplitToStrings(aNamespace, QLatin1Char('.'), NamespaceParts);
}

void TqzVariableBase::SetComment(const QString& Value)
{
    if (Value == FComment)
        return;
    FComment = Value;
    Notify(qzvPropertyChanged);
}

void TqzVariableBase::SetYUnit(const QString& Value)
{
    if (Value == FYUnit)
        return;
    FYUnit = Value;
    Notify(qzvPropertyChanged);
}

void TqzVariableBase::AddOnChangeProc(const TqzVariableNotifyEvent& Proc, bool isDataReceiver)
{
    // A handler already listed is ignored together with its flag: adding it again as a data
    // receiver does not raise FReadRequests.
    if (std::find(FNotificationList.begin(), FNotificationList.end(), Proc) != FNotificationList.end())
        return;
    FNotificationList.push_back(Proc);
    if (isDataReceiver) {
        ++FReadRequests;
        Notify(qzvReadRequestsChanged);
    }
}

void TqzVariableBase::RemoveOnChangeProc(const TqzVariableNotifyEvent& Proc, bool isDataReceiver)
{
    const auto it = std::find(FNotificationList.begin(), FNotificationList.end(), Proc);
    if (it == FNotificationList.end())
        return;
    FNotificationList.erase(it);
    // The flag must match the one used when adding, since the list does not record which handlers
    // are data receivers. The handler is erased by now and does not hear this notification,
    // whereas a newly added one hears its own.
    if (isDataReceiver && FReadRequests > 0) {
        --FReadRequests;
        Notify(qzvReadRequestsChanged);
    }
}

void TqzVariableBase::Notify(TqzVariableChangeAction Action)
{
    if (FUpdateLockCount > 0)
        return;
    // Last registered first. A handler may remove itself or others: positions that are gone are
    // skipped. A failing handler must not keep the others from hearing the change.
    for (auto i = static_cast<qsizetype>(FNotificationList.size()) - 1; i >= 0; --i) {
        // If the handler at position 2 of three removes itself and the one at 1, the size drops to
        // 1: position 1 is skipped and 0 is still called.
        if (i >= static_cast<qsizetype>(FNotificationList.size()))
            continue;
        // Copied, because the handler may change the vector and so invalidate a reference into it.
        // It must not free the sender: the loop reads the list again after each call.
        const TqzVariableNotifyEvent handler = FNotificationList[static_cast<size_t>(i)];
        try {
            handler(this, Action);
        } catch (const std::exception& e) {
            if (TqzDebugLogger::GlobEnable())
                DebugLogException(this, e, false);
        } catch (...) {
        }
    }
}

// The base class has no storage for a value: it answers with its name, and SetValue below discards
// what it is given.
QVariant TqzVariableBase::GetValue() const
{
    return FName;
}

void TqzVariableBase::SetValue(const QVariant&) { }

QString TqzVariableBase::GetAsString() const
{
    return qz::variantDisplayText(GetValue(), FormatValueAdaptive);
}

double TqzVariableBase::GetAsFloat() const
{
    using qz::VariantKind;
    const QVariant v = GetValue();
    switch (qz::variantKind(v)) {
    case VariantKind::Integer:
    case VariantKind::Float:
        return v.toDouble();
    case VariantKind::DateTime:
        return qz::variantDateTime(v);
    case VariantKind::String:
    case VariantKind::ByteString:
        return qz::textToFloat(qz::variantText(v));
    case VariantKind::Boolean:
        // The 16-bit truth value read unsigned; kept because stored values and callers see it.
        return v.toBool() ? 65535.0 : 0.0;
    // Empty, Null and Other carry no number and read as 0.
    default:
        return 0;
    }
}

int64_t TqzVariableBase::GetAsInteger() const
{
    using qz::VariantKind;
    const QVariant v = GetValue();
    switch (qz::variantKind(v)) {
    case VariantKind::Integer:
        return v.toLongLong();
    case VariantKind::Float:
        return qz::roundToInt64(v.toDouble());
    case VariantKind::DateTime:
        return qz::roundToInt64(qz::variantDateTime(v));
    case VariantKind::String:
    case VariantKind::ByteString:
        return qz::textToInt(qz::variantText(v));
    case VariantKind::Boolean:
        // True is -1 here but 65535 in GetAsFloat, so the integer and float readings of a boolean
        // are not interchangeable.
        return v.toBool() ? -1 : 0;
    default:
        return 0;
    }
}

bool TqzVariableBase::GetAsBoolean() const
{
    using qz::VariantKind;
    const QVariant v = GetValue();
    switch (qz::variantKind(v)) {
    case VariantKind::Integer:
        return v.toLongLong() != 0;
    case VariantKind::Float:
    case VariantKind::DateTime: {
        // The bounds are odd (1.0 and -5.0 are false) but callers and stored flags rely on them.
        const double d = qz::variantKind(v) == VariantKind::Float ? v.toDouble() : qz::variantDateTime(v);
        return d > 1.0 || d < -10.0;
    }
    case VariantKind::String:
    case VariantKind::ByteString: {
        const QString s = qz::variantText(v);
        // Text is true when it reads as a nonzero integer or equals "true" or "wahr" in any letter
        // case; every other text is false.
        return qz::textToInt(s) != 0 || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || s.compare(QLatin1String("wahr"), Qt::CaseInsensitive) == 0;
    }
    case VariantKind::Boolean:
        return v.toBool();
    default:
        return false;
    }
}

QString TqzVariableBase::GetAsStringFmt() const
{
    const QString s = GetAsString();
    return FYUnit.isEmpty() ? s : s + QLatin1Char(' ') + FYUnit;
}

void TqzVariableBase::SetAsString(const QString& Value)
{
    SetValue(Value);
}

void TqzVariableBase::SetAsFloat(double Value)
{
    SetValue(Value);
}

void TqzVariableBase::SetAsInteger(int64_t Value)
{
    // The narrower type is used while the number fits: 2147483647 goes in as an int, 2147483648 as
    // a qlonglong. The type matters because TqzVariable::SetValue treats a change of type as a
    // change of value.
    if (Value >= INT32_MIN && Value <= INT32_MAX)
        SetValue(static_cast<int>(Value));
    else
        SetValue(QVariant::fromValue<qlonglong>(Value));
}

void TqzVariableBase::SetAsBoolean(bool Value)
{
    SetValue(Value);
}

TqzVariable::TqzVariable(QObject* parent)
    : TqzVariableBase(parent)
    , FValue(0.0)
{
}

void TqzVariable::SetValue(const QVariant& Value)
{
    // QVariant can find numbers of different types equal, so the type is compared too. A new
    // variable holds the double 0.0: setting 0.0 again sends nothing, while the int 0 is stored
    // and announced.
    if (Value.typeId() == FValue.typeId() && Value == FValue)
        return;
    FValue = Value;
    Notify(qzvDataChanged);
}
