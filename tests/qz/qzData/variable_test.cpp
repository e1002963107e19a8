/*
 * Checks how a variable forms its names, converts its value and tells its listeners about changes.
 * Variables come from newVar, and each Recorder writes what it hears into a log that the recorders
 * of a test share, so both the number and the order of notifications are compared. A setter that
 * really changes something calls the handlers, newest first, unless updates are locked. Tests take
 * their handlers off before they end, because the recorders are declared after the variable and
 * are destroyed before it.
 */
#include "qz/qzData/qzVarList.h"
#include "qz/qzData/qzVariable.h"

#include "base/qzException.h"
#include "base/qzFormatSettings.h"

#include <QDateTime>
#include <QMetaProperty>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the changes it hears as "<tag>:<action>".
struct Recorder {
    std::string tag;
    // Not owned; several recorders point to the same log to show their order.
    std::vector<std::string>* log;
    void onChange(TqzVariableBase*, TqzVariableChangeAction a) { log->push_back(tag + ":" + std::to_string(a)); }
    // The handler is bound to this object, which must therefore stay in place while it is
    // registered. Each call returns an equal handler, so a fresh one is enough to remove an
    // earlier one.
    TqzVariableNotifyEvent handler() { return TqzVariableNotifyEvent::bind<&Recorder::onChange>(this); }
};

// Empty arguments skip the setters, so the variable keeps its generated name.
std::unique_ptr<TqzVariable> newVar(const QString& name = {}, const QString& ns = {})
{
    auto v = qz::createVariable<TqzVariable>();
    if (!name.isEmpty())
        v->SetName(name);
    if (!ns.isEmpty())
        v->SetNamespace(ns);
    return v;
}

} // namespace

TEST(Variable, NewVariableGetsAGeneratedNameAndEntersTheGlobalList)
{
    auto a = newVar();
    auto b = newVar();
    EXPECT_TRUE(a->Name().startsWith(QStringLiteral("Var_0x")));
    // Six characters of prefix and eight hex digits, which the next line expects in upper case.
    EXPECT_EQ(a->Name().size(), 14);
    EXPECT_EQ(a->Name().mid(6), a->Name().mid(6).toUpper());
    EXPECT_NE(a->Name(), b->Name());
    EXPECT_EQ(GetGlobalVarList()->VarByName(a->Name()), a.get());
    EXPECT_TRUE(GetGlobalVarList()->Contains(b.get()));
    // The address is kept only to be compared after the variable is gone; it must not be followed.
    TqzVariableBase* raw = b.get();
    b.reset();
    EXPECT_FALSE(GetGlobalVarList()->Contains(raw));
    EXPECT_EQ(a->DisplayName(), a->Name());
    EXPECT_GT(static_cast<double>(a->CreationTime()), 45000.0);
}

TEST(Variable, SetNameNotifiesOnlyRealChanges)
{
    auto v = newVar(QStringLiteral("temp"));
    std::vector<std::string> log;
    Recorder r { "r", &log };
    v->AddOnChangeProc(r.handler());
    // A marker: setting the same name again must leave it alone, while a real change overwrites it
    // with the old name.
    v->SetLastName(QStringLiteral("before"));
    v->SetName(QStringLiteral("temp"));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(v->LastName(), QStringLiteral("before"));
    // A change of case only is a real change for names.
    v->SetName(QStringLiteral("Temp"));
    EXPECT_EQ(log, (std::vector<std::string> { "r:5" }));
    EXPECT_EQ(v->LastName(), QStringLiteral("temp"));
    v->SetName(QString());
    EXPECT_TRUE(v->Name().startsWith(QStringLiteral("Var_0x")));

    log.clear();
    // The full name sets name and namespace in turn, each with its own notification. The brackets
    // keep the dot in "a.b" from being taken for a separator.
    v->SetFullName(QStringLiteral("dev1.app.[a.b]"));
    EXPECT_EQ(v->Name(), QStringLiteral("a.b"));
    EXPECT_EQ(v->Namespace(), QStringLiteral("dev1.app"));
    EXPECT_EQ(log, (std::vector<std::string> { "r:5", "r:5" }));
    v->SetNamespace(QStringLiteral("dev1.app"));
    EXPECT_EQ(log.size(), 2u);
    v->RemoveOnChangeProc(r.handler());
}

TEST(Variable, FullNameRule)
{
    struct Case {
        const char* name;
        const char* ns;
        const char* full;
    };
    // Names with a dot are put in brackets, as otherwise "x.y.a.b" would split at its last dot
    // into "x.y.a" and "b". Every row is checked in both directions.
    const Case cases[] = {
        { "a.b", "x.y", "x.y.[a.b]" },
        { "temp", "dev1.app", "dev1.app.temp" },
        { "temp", "", "temp" },
        { "a.b", "", "[a.b]" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TqzVariableBase::FullnameFrom(QLatin1String(c.name), QLatin1String(c.ns)), QLatin1String(c.full));
        QString ns, name;
        TqzVariableBase::ParseVariableName(QLatin1String(c.full), ns, name);
        EXPECT_EQ(name, QLatin1String(c.name)) << c.full;
        EXPECT_EQ(ns, QLatin1String(c.ns)) << c.full;
    }
    const std::tuple<const char*, const char*, const char*> parses[] = {
        { "x.y.z", "x.y", "z" },
        { ".z", "", "z" },
        { "z", "", "z" },
        { "", "", "" },
    };
    for (const auto& [full, ns, name] : parses) {
        // Both outputs start with old text, so the rows with an empty result show that it is
        // really overwritten.
        QString n = QStringLiteral("old"), s = QStringLiteral("old");
        TqzVariableBase::ParseVariableName(QLatin1String(full), s, n);
        EXPECT_EQ(s, QLatin1String(ns)) << full;
        EXPECT_EQ(n, QLatin1String(name)) << full;
    }
    try {
        // A closing bracket without an opening one is refused, not taken as part of the name.
        QString ns, name;
        TqzVariableBase::ParseVariableName(QStringLiteral("ab]"), ns, name);
        ADD_FAILURE();
    } catch (const qz::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Der Variablenname ist nicht geschlossen: ab]"));
    }
    QStringList parts;
    TqzVariableBase::ParseNamespace(QString(), parts);
    EXPECT_TRUE(parts.isEmpty());
    TqzVariableBase::ParseNamespace(QStringLiteral("a.b"), parts);
    EXPECT_EQ(parts, (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
}

TEST(Variable, HandlersRunLastRegisteredFirstAndSurviveFailures)
{
    auto v = newVar();
    std::vector<std::string> log;
    Recorder a { "a", &log }, c { "c", &log };
    v->AddOnChangeProc(a.handler());
    // This handler logs first and then throws, so the log shows that it ran and that the older
    // handler after it still got its turn.
    TqzVariableNotifyEvent failing
        = TqzVariableNotifyEvent::fromCallable([&](TqzVariableBase*, TqzVariableChangeAction) {
              log.push_back("b");
              throw qz::EInvalidOperation(QStringLiteral("kaputt"));
          });
    v->AddOnChangeProc(failing);
    v->AddOnChangeProc(c.handler());
    v->RefreshData();
    EXPECT_EQ(log, (std::vector<std::string> { "c:1", "b", "a:1" }));

    // A handler that removes itself and the one before it during the pass.
    log.clear();
    // Declared before it is assigned, because the lambda captures the variable by reference to
    // remove itself.
    TqzVariableNotifyEvent remover;
    remover = TqzVariableNotifyEvent::fromCallable([&](TqzVariableBase* s, TqzVariableChangeAction) {
        log.push_back("remover");
        s->RemoveOnChangeProc(remover);
        s->RemoveOnChangeProc(failing);
    });
    // The order is now remover, c, failing, a. The failing handler is removed before its turn and
    // must not run, and the shortened list must not make the pass skip or repeat c or a.
    v->AddOnChangeProc(remover);
    v->RefreshData();
    EXPECT_EQ(log, (std::vector<std::string> { "remover", "c:1", "a:1" }));
    v->RemoveOnChangeProc(a.handler());
    v->RemoveOnChangeProc(c.handler());
}

TEST(Variable, BeginUpdateDropsNotifications)
{
    auto v = newVar();
    std::vector<std::string> log;
    Recorder r { "r", &log };
    v->AddOnChangeProc(r.handler());
    v->BeginUpdate();
    v->BeginUpdate();
    EXPECT_TRUE(v->IsUpdating());
    v->SetValue(7);
    v->SetComment(QStringLiteral("x"));
    // The lock counts its calls: one is still open after this, so the refresh below is dropped as
    // well. Dropped notifications are not made up for when the lock ends.
    v->EndUpdate();
    v->RefreshData();
    v->EndUpdate();
    EXPECT_FALSE(v->IsUpdating());
    EXPECT_TRUE(log.empty());
    v->EndUpdate(); // below zero is ignored
    v->RefreshData();
    EXPECT_EQ(log, (std::vector<std::string> { "r:1" }));
    // Only the notification was lost; the comment itself was stored during the lock.
    EXPECT_EQ(v->Comment(), QStringLiteral("x"));
    v->RemoveOnChangeProc(r.handler());
}

TEST(Variable, DataReceiversAreCountedOnce)
{
    auto v = newVar();
    std::vector<std::string> log;
    Recorder r { "r", &log }, watcher { "w", &log };
    v->AddOnChangeProc(watcher.handler());
    // With true the handler also counts as a reader of the data. The first registration raises the
    // count to 1 and is reported to all; the repeated one changes nothing.
    v->AddOnChangeProc(r.handler(), true);
    v->AddOnChangeProc(r.handler(), true);
    EXPECT_EQ(v->ReadRequests(), 1);
    EXPECT_EQ(v->NotificationListCount(), 3); // the global list's handler, the watcher, r
    EXPECT_EQ(log, (std::vector<std::string> { "r:8", "w:8" }));
    log.clear();
    v->RemoveOnChangeProc(r.handler(), true);
    v->RemoveOnChangeProc(r.handler(), true);
    EXPECT_EQ(v->ReadRequests(), 0);
    // The leaving handler is off the list before the change is reported, so only the watcher hears
    // it, and only once.
    EXPECT_EQ(log, (std::vector<std::string> { "w:8" }));
    v->RemoveOnChangeProc(watcher.handler());
}

TEST(Variable, ValueChangesByTypeOrValue)
{
    auto v = newVar();
    std::vector<std::string> log;
    Recorder r { "r", &log };
    v->AddOnChangeProc(r.handler());
    v->SetValue(5);
    v->SetValue(5);
    EXPECT_EQ(log.size(), 1u);
    // The text "5" differs from the number 5 by type, and that alone is a change.
    v->SetValue(QStringLiteral("5"));
    EXPECT_EQ(log.size(), 2u);
    v->SetComment(QStringLiteral("c"));
    v->SetComment(QStringLiteral("c"));
    v->SetYUnit(QStringLiteral("V"));
    // Units differ by case, so "V" to "v" notifies again. The log shows 1 for the two value
    // changes and 0 for the comment and both units.
    v->SetYUnit(QStringLiteral("v"));
    EXPECT_EQ(log, (std::vector<std::string> { "r:1", "r:1", "r:0", "r:0", "r:0" }));
    v->RemoveOnChangeProc(r.handler());

    TqzVariableBase base;
    base.SetName(QStringLiteral("plain"));
    EXPECT_EQ(base.AsString(), QStringLiteral("plain")); // the base's value is its name
}

TEST(Variable, ConversionTable)
{
    qz::ScopedFormatSettings c(qz::FormatSettings::invariant());
    struct Case {
        const char* name;
        QVariant value;
        const char* asString;
        double asFloat;
        int64_t asInteger;
        bool asBoolean;
    };
    // Doubles do not follow the usual rule that anything but zero is true: 1.0 and -5.0 give
    // false, 2.0 and -20.0 give true. Halves round to the even neighbour, 2.5 to 2 and 3.5 to 4.
    // The text "1.5" is no integer and gives 0 instead of a rounded 2. A true bool is -1 as
    // integer but 65535 as float.
    const Case cases[] = {
        { "empty", QVariant(), "Leer", 0, 0, false },
        { "null", QVariant::fromValue(nullptr), "Null", 0, 0, false },
        { "int", 42, "42", 42, 42, true },
        { "int-zero", 0, "0", 0, 0, false },
        { "int64", QVariant::fromValue<qlonglong>(-5000000000LL), "-5000000000", -5e9, -5000000000LL, true },
        { "uchar", QVariant::fromValue<uchar>(200), "200", 200, 200, true },
        { "double-half", 0.5, "0.500", 0.5, 0, false },
        { "double-one", 1.0, "1.00", 1, 1, false },
        { "double-two", 2.0, "2.00", 2, 2, true },
        { "double-minus-five", -5.0, "-5.00", -5, -5, false },
        { "double-minus-twenty", -20.0, "-20.0", -20, -20, true },
        { "double-2.5", 2.5, "2.50", 2.5, 2, true },
        { "float", QVariant::fromValue(3.5f), "3.50", 3.5, 4, true },
        { "string-number", QStringLiteral("12"), "12", 12, 12, true },
        { "string-float", QStringLiteral("1.5"), "1.5", 1.5, 0, false },
        { "string-true", QStringLiteral("TRUE"), "TRUE", 0, 0, true },
        { "string-wahr", QStringLiteral("Wahr"), "Wahr", 0, 0, true },
        { "string-text", QStringLiteral("abc"), "abc", 0, 0, false },
        { "bytes", QByteArray("7"), "7", 7, 7, true },
        { "bool-true", true, "Wahr", 65535, -1, true },
        { "bool-false", false, "Falsch", 0, 0, false },
        { "other", QVariant(QStringList { QStringLiteral("a") }), "", 0, 0, false },
    };
    // One variable runs through all rows, so each row also replaces a value of another type. Its
    // unit must not appear in AsString, only in AsStringFmt.
    auto v = newVar();
    v->SetYUnit(QStringLiteral("V"));
    for (const Case& k : cases) {
        v->SetValue(k.value);
        EXPECT_EQ(v->AsString(), QLatin1String(k.asString)) << k.name;
        EXPECT_EQ(v->AsFloat(), k.asFloat) << k.name;
        EXPECT_EQ(v->AsInteger(), k.asInteger) << k.name;
        EXPECT_EQ(v->AsBoolean(), k.asBoolean) << k.name;
    }
    v->SetAsFloat(2.0);
    EXPECT_EQ(v->AsStringFmt(), QStringLiteral("2.00 V"));
    v->SetAsInteger(3);
    EXPECT_EQ(v->Value().typeId(), QMetaType::Int);
    v->SetAsBoolean(true);
    EXPECT_EQ(v->Value().typeId(), QMetaType::Bool);
    v->SetAsString(QStringLiteral("x"));
    EXPECT_EQ(v->Value(), QVariant(QStringLiteral("x")));
    // Without a unit no blank may be left behind the value.
    v->SetYUnit(QString());
    EXPECT_EQ(v->AsStringFmt(), QStringLiteral("x"));

    // The inner setting covers the outer one until the end of the test, so "1,5" is now a readable
    // number.
    qz::ScopedFormatSettings de(qz::FormatSettings::german());
    v->SetValue(QStringLiteral("1,5"));
    EXPECT_EQ(v->AsFloat(), 1.5);
    v->SetValue(0.5);
    EXPECT_EQ(v->AsString(), QStringLiteral("0,500"));
}

TEST(Variable, PublishedProperties)
{
    auto v = newVar(QStringLiteral("a.b"), QStringLiteral("x"));
    const QMetaObject* mo = v->metaObject();
    QStringList names;
    // Starting behind the properties of TPersistent leaves only those added for variables. The
    // comparison also fixes their order.
    for (int i = TPersistent::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i)
        names << QString::fromLatin1(mo->property(i).name());
    EXPECT_EQ(names,
        (QStringList { "Name", "FullName", "DisplayName", "Namespace", "Readonly", "ReadRequests", "Comment", "YUnit",
            "CreationTime" }));
    EXPECT_EQ(v->property("FullName").toString(), QStringLiteral("x.[a.b]"));
    EXPECT_FALSE(mo->property(mo->indexOfProperty("ReadRequests")).isWritable());
    // A write through the property system is split like SetFullName, so it changes both parts.
    v->setProperty("FullName", QStringLiteral("d.e"));
    EXPECT_EQ(v->Namespace(), QStringLiteral("d"));
    EXPECT_EQ(v->Name(), QStringLiteral("e"));
}
