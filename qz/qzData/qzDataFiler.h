#pragma once

// The base of every reader and writer of data files: a file name, the channels it owns, and two
// diagnostics events (log messages for the user, debug traces for developers).
//
// A reader fills the channel list when it loads; a writer writes the channels its caller added.
// The filer owns its channels from Add (or from loading) until Extract, ExtractAll, Replace,
// Clear or its destruction.
//
// Subclasses declare Q_OBJECT: the class name starts every formatted debug trace
// ("[TqzDataFilerYlf4] ..."). A subclass that overrides one Load overload brings the other back
// with `using TqzDataFiler::Load;`.

#include "qz/qzData/qzChannels.h"

#include "base/qzArgs.h"
#include "base/qzPersistent.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Receives one finished message text.
using TqzDataFilerLogMessageEvent = std::function<void(const QString& Text)>;

class TqzDataFiler : public TPersistent {
    Q_OBJECT
public:
    explicit TqzDataFiler(const QString& aFilename = QString());
    ~TqzDataFiler() override;

    const QString& Filename() const { return FFilename; }
    void SetFilename(const QString& Value) { FFilename = Value; }
    int Count() const { return static_cast<int>(FChannels.size()); }
    bool DebugOutput() const { return FDebugOutput; }
    void SetDebugOutput(bool Value);
    bool DebugDeepTrace() const { return FDebugDeepTrace; }
    void SetDebugDeepTrace(bool Value) { FDebugDeepTrace = Value; }
    const TqzDataFilerLogMessageEvent& OnDebugOutput() const { return FOnDebugOutput; }
    void SetOnDebugOutput(TqzDataFilerLogMessageEvent Value);
    const TqzDataFilerLogMessageEvent& OnLogOutput() const { return FOnLogOutput; }
    void SetOnLogOutput(TqzDataFilerLogMessageEvent Value) { FOnLogOutput = std::move(Value); }

    // The channel at Index (EArgumentOutOfRange outside 0 .. Count - 1); not owned by the caller.
    TqzChannelBase* Channels(int Index) const { return GetChannels(Index); }
    // The first channel whose Name equals aChannelName ignoring case, or null.
    TqzChannelBase* ChannelsByName(const QString& aChannelName) const { return GetChannelsByName(aChannelName); }

    // Passes Text to OnLogOutput when set.
    virtual void DoLogOutput(const QString& Text);
    virtual void DoLogOutputFmt(const QString& Fmt, const qz::Args& Args);
    // "[" + class name + "] " + Fmt, formatted, to DoDebugOutput.
    virtual void DoDebugOutputFmt(const QString& Fmt, const qz::Args& Args);
    // Passes Text to OnDebugOutput when DebugOutput is on and a receiver is set.
    virtual void DoDebugOutput(const QString& Text);

    // Load all channels of Filename, or one by name (the base loads all). Each subclass says
    // whether it reports failure by false or by an exception. The base loads nothing and
    // returns true.
    [[nodiscard]] virtual bool Load();
    [[nodiscard]] virtual bool Load(const QString& Channelname);
    // A faster load where a reader offers one; true in the base.
    [[nodiscard]] virtual bool QuickLoad();
    // Writes the channels to Filename; true in the base. A writer that cannot write raises, it
    // never reports success.
    [[nodiscard]] virtual bool Save();
    // Removes and frees every channel.
    virtual void Clear();
    // Takes the channel at Index out of the list; the caller owns it from now on.
    virtual std::unique_ptr<TqzChannelBase> Extract(int Index);
    // Takes every channel out without freeing it and hands them back in list order: a caller
    // that gave its channels to a writer gets them back after Save, so freeing the writer does
    // not free them.
    virtual std::vector<std::unique_ptr<TqzChannelBase>> ExtractAll();
    // Frees the channel at Index and puts NewChannel in its place.
    virtual void Replace(int Index, std::unique_ptr<TqzChannelBase> NewChannel);
    // Appends a channel, which the filer owns from now on; returns its index.
    virtual int Add(std::unique_ptr<TqzChannelBase> Channel);

protected:
    virtual TqzChannelBase* GetChannels(int Index) const;
    virtual TqzChannelBase* GetChannelsByName(const QString& aChannelName) const;
    void CheckIndex(int Index) const;

    // Formatted helpers for subclasses: DoLogOutputFmt / DoDebugOutputFmt with any arguments.
    template <typename... T> void LogFmt(const QString& Fmt, const T&... Values)
    {
        DoLogOutputFmt(Fmt, qz::Args(Values...));
    }
    template <typename... T> void DebugFmt(const QString& Fmt, const T&... Values)
    {
        if (FDebugOutput && FOnDebugOutput) // skip building texts nobody reads
            DoDebugOutputFmt(Fmt, qz::Args(Values...));
    }

private:
    QString FFilename;
    std::vector<std::unique_ptr<TqzChannelBase>> FChannels;
    bool FDebugOutput = false;
    TqzDataFilerLogMessageEvent FOnDebugOutput;
    TqzDataFilerLogMessageEvent FOnLogOutput;
    bool FDebugDeepTrace = false;
    // The most derived class name, kept for the trace of the destructor, which runs when the
    // subclass part is already gone.
    QString FClassName;
    bool FDestroying = false;
};

// Builds a filer of a class chosen at run time (the reader factory keeps these).
using TqzDataFilerClass = std::unique_ptr<TqzDataFiler> (*)(const QString& aFilename);

namespace qz {
template <typename T> std::unique_ptr<TqzDataFiler> createFiler(const QString& aFilename)
{
    return std::make_unique<T>(aFilename);
}
} // namespace qz
