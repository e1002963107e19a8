/*
 * Turns trigger settings into SCPI text and back, and holds the list of triggers with its ids and
 * action bits. Query and SetCommand build a line from the same prefix and a row of kRows, while
 * Read sends one query per field and passes each reply to Apply, which stores it in the trigger.
 * The Field value is the index into kRows, so the enum and the table must change together.
 */
#include "qz/qzApps/core/qzNuvoDezOdiTriggers.h"

#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

TNuvoDezOdiTrigger::TNuvoDezOdiTrigger(QObject* parent)
    : TCollectionItem(parent)
{
}

QString TNuvoDezOdiTrigger::Name() const
{
    // The fallback is computed on each call and not stored, so an unnamed item with id 0 reads
    // "Trigger0" while m_name stays empty.
    return m_name.isEmpty() ? QStringLiteral("Trigger") + QString::number(m_id) : m_name;
}

TNuvoDezOdiTriggers::TNuvoDezOdiTriggers(QObject* parent)
    : TCollection(factoryOf<TNuvoDezOdiTrigger>(), parent)
    , m_messageText(QStringLiteral("Trigger <channel> <date> <time>"))
{
}

TNuvoDezOdiTrigger* TNuvoDezOdiTriggers::Items(int index) const
{
    // The cast holds because the constructor gave the base class a factory for TNuvoDezOdiTrigger.
    return static_cast<TNuvoDezOdiTrigger*>(TCollection::Items(index));
}

TNuvoDezOdiTrigger* TNuvoDezOdiTriggers::Add()
{
    auto* t = static_cast<TNuvoDezOdiTrigger*>(TCollection::Add());
    // The counter only goes up, so an id is not handed out twice, even after an item was removed.
    t->m_id = m_nextId++;
    return t;
}

void TNuvoDezOdiTriggers::SetHasAction(TNuvoDezOdiTriggerAction a, bool on)
{
    // The member's value is a bit position: for value 2 the mask is 4, so clearing it in 5 leaves
    // 1.
    if (on)
        m_action |= 1 << int(a);
    else
        m_action &= ~(1 << int(a));
}

namespace NuvoTriggerRows {

namespace {

struct Row {
    const char* query;
    const char* set; // the set word; null: the row is only read
};

// In the order of Field.
const Row kRows[] = {
    { "NAME?", nullptr },
    { "LEVel?", "LEVel" },
    { "HOLDtime?", "HOLDtime" },
    { "SLOPE?", "SLOPe" },
    { "SOURCE?", "SOURce" },
    { "COUPling?", "COUPling" },
    { "HYSTeresis?", "HYSTeresis" },
};

QString prefix(const QString& mode, int k)
{
    return mode + QStringLiteral("TRIGger") + QString::number(k) + QLatin1Char(':');
}

} // namespace

QString Query(const QString& mode, int k, Field f)
{
    return prefix(mode, k) + QString::fromLatin1(kRows[f].query);
}

QString SetCommand(const QString& mode, int k, Field f, const TNuvoDezOdiTrigger& t)
{
    // The caller gets an empty string, not half a command, for a row that is only read.
    if (!kRows[f].set)
        return {};
    QString value;
    switch (f) {
    case Name:
        return {};
    case Level:
        value = TqzSCPI::FloatToStr(t.Level());
        break;
    case HoldTime:
        value = TqzSCPI::FloatToStr(t.HoldTime());
        break;
    case Hysteresis:
        value = TqzSCPI::FloatToStr(t.Hysteresis());
        break;
    case Slope:
        // Words go out in quotes and numbers without: sglsNEG for trigger 2 with an empty mode
        // gives TRIGger2:SLOPe "NEG".
        value = QLatin1Char('"') + NuvoWireWord(t.Slope()) + QLatin1Char('"');
        break;
    case Coupling:
        value = QLatin1Char('"') + NuvoWireWord(t.Coupling()) + QLatin1Char('"');
        break;
    case Source:
        value = QString::number(t.Source());
        break;
    }
    return prefix(mode, k) + QString::fromLatin1(kRows[f].set) + QLatin1Char(' ') + value;
}

void Apply(Field f, TNuvoDezOdiTrigger& t, const QString& reply, bool complete)
{
    switch (f) {
    case Name:
        if (complete)
            t.SetName(qz::scpi::unquoteEscaped(reply));
        break;
    case Level:
        t.SetLevel(TqzSCPI::StrToFloatDef(TqzSCPI::GetField(reply, 0), 0));
        break;
    case HoldTime:
        t.SetHoldTime(TqzSCPI::StrToFloatDef(TqzSCPI::GetField(reply, 0), 4));
        break;
    case Slope: {
        TNuvoDezOdiTriggerSlope s = qzApps::sglsNONE;
        // The completeness test comes first, so a cut-off word is not matched. Blanks are trimmed
        // before the quotes are removed, and an unknown word gives NONE.
        if (!complete || !NuvoFromWireWord(TqzSCPI::Dequote(reply.trimmed()), s))
            s = qzApps::sglsNONE;
        t.SetSlope(s);
        break;
    }
    case Coupling: {
        TNuvoDezOdiTriggerCoupling c = qzApps::sglcOFF;
        if (!complete || !NuvoFromWireWord(TqzSCPI::Dequote(reply.trimmed()), c))
            c = qzApps::sglcOFF;
        t.SetCoupling(c);
        break;
    }
    case Source: {
        const QStringList parts = TqzSCPI::SplitReply(reply);
        if (!parts.isEmpty())
            t.SetSource(TqzSCPI::StrToIntDef(parts.first(), 0));
        break;
    }
    case Hysteresis: {
        const QStringList parts = TqzSCPI::SplitReply(reply);
        if (!parts.isEmpty())
            t.SetHysteresis(TqzSCPI::StrToFloatDef(parts.first(), 0));
        break;
    }
    }
}

bool Read(
    TqzNuvoTCPClient& client, const QString& mode, int k, TNuvoDezOdiTrigger& t, std::initializer_list<Field> fields)
{
    bool all = true;
    for (Field f : fields) {
        const QString reply = client.Send(Query(mode, k, f));
        // LastReplyComplete speaks of the latest Send, so it is fetched before the next query goes
        // out.
        const bool complete = client.LastReplyComplete();
        // One incomplete reply makes the result false for good, but the remaining fields are still
        // queried.
        all = all && complete;
        Apply(f, t, reply, complete);
    }
    return all;
}

} // namespace NuvoTriggerRows
