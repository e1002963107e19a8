/*
 * Keeps the channel list and the two message events that readers and writers build on; loading and
 * saving do nothing here and report success. Channels come in through Add or Replace and leave as
 * owned pointers through Extract, or are freed by Clear, Replace and the destructor. Debug traces
 * run from DoDebugOutputFmt to DoDebugOutput, which reaches a receiver only after SetDebugOutput
 * has switched tracing on and SetOnDebugOutput has set one.
 */
#include "qz/qzData/qzDataFiler.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"

TqzDataFiler::TqzDataFiler(const QString& aFilename)
    : FFilename(aFilename)
{
}

TqzDataFiler::~TqzDataFiler()
{
    // In a base destructor metaObject() yields TqzDataFiler, so the flag makes the trace use the
    // stored name. Tracing is off until SetDebugOutput runs, and that call stores the name, so it
    // is set before a trace goes out.
    FDestroying = true;
    try {
        DoDebugOutputFmt(QStringLiteral("TqzDataFiler.Destroy, chCnt: %6d"), qz::Args(Count()));
    } catch (...) {
        // A receiver must not raise; a destructor never passes it on.
    }
    FChannels.clear();
}

void TqzDataFiler::SetDebugOutput(bool Value)
{
    FDebugOutput = Value;
    FClassName = QString::fromLatin1(metaObject()->className());
}

void TqzDataFiler::SetOnDebugOutput(TqzDataFilerLogMessageEvent Value)
{
    FOnDebugOutput = std::move(Value);
    FClassName = QString::fromLatin1(metaObject()->className());
}

void TqzDataFiler::DoLogOutput(const QString& Text)
{
    if (FOnLogOutput)
        FOnLogOutput(Text);
}

void TqzDataFiler::DoLogOutputFmt(const QString& Fmt, const qz::Args& Args)
{
    DoLogOutput(qz::FormatArgs(Fmt, Args));
}

void TqzDataFiler::DoDebugOutputFmt(const QString& Fmt, const qz::Args& Args)
{
    if (!FDebugOutput || !FOnDebugOutput)
        return; // nobody reads it: skip the formatting
    const QString name = FDestroying ? FClassName : QString::fromLatin1(metaObject()->className());
    DoDebugOutput(qz::FormatArgs(QLatin1Char('[') + name + QStringLiteral("] ") + Fmt, Args));
}

void TqzDataFiler::DoDebugOutput(const QString& Text)
{
    if (FDebugOutput && FOnDebugOutput)
        FOnDebugOutput(Text);
}

bool TqzDataFiler::Load()
{
    return true;
}

bool TqzDataFiler::Load(const QString&)
{
    // The virtual call reaches a subclass's Load(), so a reader that overrides only that one
    // serves a named channel by loading everything.
    return Load();
}

bool TqzDataFiler::QuickLoad()
{
    return true;
}

bool TqzDataFiler::Save()
{
    return true;
}

void TqzDataFiler::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw qz::EArgumentOutOfRange(qz::_("Argument außerhalb des Bereichs"));
}

void TqzDataFiler::Clear()
{
    DoDebugOutputFmt(QStringLiteral("TqzDataFiler.Clear, cnt: %6d"), qz::Args(Count()));
    // Take the channels out first: a channel that is freed may make its listeners look at us.
    std::vector<std::unique_ptr<TqzChannelBase>> gone;
    gone.swap(FChannels);
    gone.clear();
}

std::unique_ptr<TqzChannelBase> TqzDataFiler::Extract(int Index)
{
    CheckIndex(Index);
    std::unique_ptr<TqzChannelBase> ch = std::move(FChannels[static_cast<size_t>(Index)]);
    FChannels.erase(FChannels.begin() + Index);
    DoDebugOutputFmt(QStringLiteral("TqzDataFiler.Extract(%d) => %s"), qz::Args(Index, ch->Name()));
    return ch;
}

std::vector<std::unique_ptr<TqzChannelBase>> TqzDataFiler::ExtractAll()
{
    DoDebugOutput(QStringLiteral("TqzDataFiler.ExtractAll"));
    std::vector<std::unique_ptr<TqzChannelBase>> result;
    result.reserve(FChannels.size());
    // Taking index 0 each time keeps the list order, so A, B, C comes out as A, B, C, and an
    // override of Extract sees each channel.
    while (!FChannels.empty())
        result.push_back(Extract(0));
    return result;
}

void TqzDataFiler::Replace(int Index, std::unique_ptr<TqzChannelBase> NewChannel)
{
    CheckIndex(Index);
    std::unique_ptr<TqzChannelBase> old = std::move(FChannels[static_cast<size_t>(Index)]);
    FChannels[static_cast<size_t>(Index)] = std::move(NewChannel);
    // The new channel is already in place when the old one is freed, so code run by that
    // destructor finds a complete list.
    old.reset();
}

int TqzDataFiler::Add(std::unique_ptr<TqzChannelBase> Channel)
{
    DoDebugOutputFmt(QStringLiteral("TqzDataFiler.Add(%s)"), qz::Args(Channel ? Channel->Name() : QString()));
    FChannels.push_back(std::move(Channel));
    return Count() - 1;
}

TqzChannelBase* TqzDataFiler::GetChannels(int Index) const
{
    CheckIndex(Index);
    return FChannels[static_cast<size_t>(Index)].get();
}

TqzChannelBase* TqzDataFiler::GetChannelsByName(const QString& aChannelName) const
{
    for (const auto& ch : FChannels)
        if (ch && ch->Name().compare(aChannelName, Qt::CaseInsensitive) == 0)
            return ch.get();
    return nullptr;
}
