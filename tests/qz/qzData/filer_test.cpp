// The data filer base: ownership of its channels (run under AddressSanitizer), access by index and
// name, and the log and debug events.

#include "qz/qzData/qzDataFiler.h"

#include "base/qzException.h"

#include <gtest/gtest.h>

namespace {

// A reader class of its own, so the trace prefix shows the most derived class.
class TqzDataFilerTest : public TqzDataFiler {
    Q_OBJECT
public:
    using TqzDataFiler::Load;
    using TqzDataFiler::TqzDataFiler;
    // Counts the calls that reach the override without arguments, also by way of the overload that
    // takes a name.
    int loads = 0;
    // Declaring this hides the other Load overloads of the base class, so the using-declaration
    // above is needed for Load(name) to compile on this type.
    bool Load() override
    {
        ++loads;
        return true;
    }
    void log(int n) { LogFmt(QStringLiteral("gelesen: %d Kanäle"), n); }
};

// Counts how often channels are freed (their qzvDelete).
struct FreeCounter {
    // Names in the order the channels were freed, so tests can check when each one went as well as
    // how many.
    QStringList freed;
    void onChange(TqzVariableBase* v, TqzVariableChangeAction a)
    {
        // Other changes are passed over. The name can still be read at this point of the deletion.
        if (a == qzvDelete)
            freed << v->Name();
    }
    // Bound to this object, so the counter must outlive every channel that carries it. The tests
    // therefore declare it before the filer.
    TqzVariableNotifyEvent handler() { return TqzVariableNotifyEvent::bind<&FreeCounter::onChange>(this); }
};

std::unique_ptr<TqzChannelBase> channel(const QString& name, FreeCounter* counter = nullptr)
{
    auto c = qz::createVariable<TqzChannelXY>();
    c->SetName(name);
    if (counter)
        c->AddOnChangeProc(counter->handler());
    return c;
}

} // namespace

TEST(DataFiler, TracesOnlyWhenSwitchedOnAndWithTheClassName)
{
    QStringList traces;
    // Outside the inner block, like the traces, because the filer's destructor still reports to
    // both.
    FreeCounter freed;
    {
        TqzDataFilerTest f(QStringLiteral("a.ylf"));
        EXPECT_EQ(f.Filename(), QStringLiteral("a.ylf"));
        f.SetOnDebugOutput([&](const QString& t) { traces << t; });
        f.Add(channel(QStringLiteral("quiet"), &freed));
        // Extract hands over ownership and the reset frees the channel at once, which puts "quiet"
        // ahead of the others in the list.
        f.Extract(0).reset();
        f.Clear();
        // The handler was set from the start, so it is the switch alone that keeps Add, Extract
        // and Clear silent.
        EXPECT_TRUE(traces.isEmpty());

        f.SetDebugOutput(true);
        f.Add(channel(QStringLiteral("a"), &freed));
        f.Add(channel(QStringLiteral("b"), &freed));
    }
    // A virtual call from a base class destructor no longer reaches the derived class, yet the
    // Destroy line must still carry the derived name.
    EXPECT_EQ(traces,
        (QStringList { QStringLiteral("[TqzDataFilerTest] TqzDataFiler.Add(a)"),
            QStringLiteral("[TqzDataFilerTest] TqzDataFiler.Add(b)"),
            QStringLiteral("[TqzDataFilerTest] TqzDataFiler.Destroy, chCnt:      2") }));
    EXPECT_EQ(freed.freed, (QStringList { QStringLiteral("quiet"), QStringLiteral("a"), QStringLiteral("b") }));
}

TEST(DataFiler, ExtractAllHandsTheChannelsBackAlive)
{
    QStringList traces;
    FreeCounter freed;
    // Declared after the counter and so destroyed before it: the channels in here report their end
    // to a counter that still exists.
    std::vector<std::unique_ptr<TqzChannelBase>> back;
    {
        TqzDataFiler f;
        f.SetDebugOutput(true);
        f.SetOnDebugOutput([&](const QString& t) { traces << t; });
        f.Add(channel(QStringLiteral("x"), &freed));
        f.Add(channel(QStringLiteral("y"), &freed));
        traces.clear();
        back = f.ExtractAll();
        EXPECT_EQ(f.Count(), 0);
    }
    // Both steps say Extract(0), because taking x out moves y from place 1 to place 0. The lines
    // of Add were cleared before.
    EXPECT_EQ(traces,
        (QStringList { QStringLiteral("TqzDataFiler.ExtractAll"),
            QStringLiteral("[TqzDataFiler] TqzDataFiler.Extract(0) => x"),
            QStringLiteral("[TqzDataFiler] TqzDataFiler.Extract(0) => y"),
            QStringLiteral("[TqzDataFiler] TqzDataFiler.Destroy, chCnt:      0") }));
    // Checked after the filer is gone: its destructor must not free what it handed out.
    EXPECT_TRUE(freed.freed.isEmpty());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1]->Name(), QStringLiteral("y"));
}

TEST(DataFiler, ReplaceClearAndRangeErrors)
{
    FreeCounter freed;
    {
        TqzDataFiler f;
        f.Add(channel(QStringLiteral("old"), &freed));
        f.Add(channel(QStringLiteral("keep"), &freed));
        f.Replace(0, channel(QStringLiteral("new"), &freed));
        EXPECT_EQ(freed.freed, QStringList { QStringLiteral("old") });
        EXPECT_EQ(f.Channels(0)->Name(), QStringLiteral("new"));
        // With two channels, 2 is the first index out of range. The refused channel carries no
        // counter, so its end does not show in the list.
        EXPECT_THROW(f.Replace(2, channel(QStringLiteral("lost"))), qz::EArgumentOutOfRange);
        EXPECT_THROW(f.Extract(-1), qz::EArgumentOutOfRange);
        EXPECT_THROW(f.Channels(2), qz::EArgumentOutOfRange);
        // Taken out before Clear, so "keep" survives it. Once added again it belongs to the filer
        // and is freed last, at the end of the block.
        auto kept = f.Extract(1);
        EXPECT_EQ(f.Count(), 1);
        f.Clear();
        EXPECT_EQ(f.Count(), 0);
        EXPECT_EQ(freed.freed, (QStringList { QStringLiteral("old"), QStringLiteral("new") }));
        f.Add(std::move(kept));
    }
    EXPECT_EQ(freed.freed, (QStringList { QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("keep") }));
}

TEST(DataFiler, ByNameLoadAndLog)
{
    TqzDataFilerTest f;
    f.Add(channel(QStringLiteral("Temp")));
    f.Add(channel(QStringLiteral("temp")));
    // The lookup ignores case and returns the first match in order, so of "Temp" and "temp" it
    // finds channel 0.
    EXPECT_EQ(f.ChannelsByName(QStringLiteral("TEMP")), f.Channels(0));
    EXPECT_EQ(f.ChannelsByName(QStringLiteral("none")), nullptr);

    EXPECT_TRUE(f.Load(QStringLiteral("Temp")));
    EXPECT_EQ(f.loads, 1);
    EXPECT_TRUE(f.QuickLoad());
    EXPECT_TRUE(f.Save());
    TqzDataFiler base;
    // The base class has nothing to read and reports success, with or without a name.
    EXPECT_TRUE(base.Load());
    EXPECT_TRUE(base.Load(QStringLiteral("x")));

    QStringList logs;
    f.SetOnLogOutput([&](const QString& t) { logs << t; });
    // The format argument replaces %d, while DoLogOutput below passes its text on as it is. Both
    // reach the handler although debug output was never switched on.
    f.log(3); // whatever DebugOutput says
    f.DoLogOutput(QStringLiteral("plain"));
    EXPECT_EQ(logs, (QStringList { QStringLiteral("gelesen: 3 Kanäle"), QStringLiteral("plain") }));
}

#include "filer_test.moc"
