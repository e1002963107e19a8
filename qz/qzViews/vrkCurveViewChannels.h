#pragma once

// The channel list of a curve view and, beside it, the kit channels its curve widget draws. A
// channel of the list is visible exactly when the kit array holds a kit channel of its name. The
// list follows its channels' change notifications: appended samples go to the kit channel as one
// bulk append (the kit extends its min/max pyramid incrementally), changed or cleared data are
// exported anew, renames carry over, and a channel that is freed leaves the list and the curve.
//
// Ownership: channels appended from recorded files are owned by the list (TqzVarList::AddOwned);
// all others belong to whoever made them. Clear takes every channel out and frees the owned ones.

#include "qz/qzData/qzVarList.h"

#include "platform/curvekit/qzcChannel.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

class TFormCurveViewBase;
class TqzChannelBase;

class TCurveViewChannels : public TqzVarList {
public:
    explicit TCurveViewChannels(TFormCurveViewBase* Owner);
    ~TCurveViewChannels() override;

    TFormCurveViewBase* Owner() const { return FOwner; }
    qzc::ChannelArray& APLChannels() { return FAPLChannels; }
    const qzc::ChannelArray& APLChannels() const { return FAPLChannels; }

    // The first kit channel whose name equals Name ignoring case (null when none).
    qzc::ChannelPtr KitChannel(const QString& Name) const;
    bool VarVisible(const QString& Name) const { return KitChannel(Name) != nullptr; }
    void SetVarVisible(const QString& Name, bool Value);
    // Shows the named members at once (each name as SetVarVisible does, in the given order). The
    // kit channels of long recordings are copied and their pyramids built on worker threads, one
    // channel each; they reach the kit array only after all are done.
    void ShowChannels(const QStringList& Names);
    int VisibleCount() const { return FAPLChannels.Count(); }
    // The names of all channels in list order, separated by line feeds.
    QString Text() const;

    void BeginUpdate();
    void EndUpdate();

    // Takes every channel out (freeing the owned ones) and drops every kit channel.
    void ClearChannels();
    void ClearAndFree() override;
    void AppendChannel(TqzVariableBase* Channel);
    void AppendChannelList(const TqzVarList* List);
    void AppendChannelByName(const QString& Name);
    // All channels of a recorded file (packed or not). With PrecedeFileName each name starts with
    // the file name and "_". False (and logged) when the file could not be read.
    bool AppendYlfDataFile(const QString& FileName, bool PrecedeFileName);
    void AppendData(TqzChannelBase* Channel, int64_t From, int64_t Count);
    void AppendDataXY(TqzChannelBase* Channel, int64_t From, int64_t Count);
    // Dest shows the same channels with copies of the kit channels.
    void AssignTo(TCurveViewChannels& Dest) const;

    // The channel-reference text: one full name a line for every drawn channel, UTF-8, CR LF.
    void SaveToFile(const QString& FileName) const;
    // Reads the names (UTF-8 when valid, else Windows-1252), hides everything and shows each
    // name that is a member; other lines are skipped.
    void LoadFromFile(const QString& FileName);

protected:
    void Notify(TqzVariableBase* Item, bool Added) override;
    void VariableChanged(TqzVariableBase* Sender, TqzVariableChangeAction Action) override;

private:
    void dataReceiver(TqzVariableBase*, TqzVariableChangeAction) { }
    void removeKitChannel(const QString& Name);
    void reexport(TqzVariableBase* Sender); // the kit channel takes all samples anew
    int kitIndex(const QString& Name, Qt::CaseSensitivity cs) const;
    void appendData(TqzChannelBase* Channel, const qzc::ChannelPtr& kit, int64_t From, int64_t Count);
    void appendDataXY(TqzChannelBase* Channel, const qzc::ChannelPtr& kit, int64_t From, int64_t Count);

    TFormCurveViewBase* FOwner; // not owned: the view owns this list
    qzc::ChannelArray FAPLChannels;
};

// A variable list travels in signal arguments as this pointer type ("AddDataRefArray").
Q_DECLARE_METATYPE(TqzVarList*)
