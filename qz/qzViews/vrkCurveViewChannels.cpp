#include "qz/qzViews/vrkCurveViewChannels.h"

#include "qz/qzViews/vrkFormCurveViewBase.h"

#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/curvekit/VERURIHelper.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzData/qzChannelFIFO.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/qzDataUtils.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Opens an update bracket of the owner for the lifetime of the guard, closing it also when an
// exception passes.
class Bracket {
public:
    explicit Bracket(TCurveViewChannels& l)
        : m_list(l)
    {
        m_list.BeginUpdate();
    }
    ~Bracket() { m_list.EndUpdate(); }
    Bracket(const Bracket&) = delete;
    Bracket& operator=(const Bracket&) = delete;

private:
    TCurveViewChannels& m_list;
};

} // namespace

TCurveViewChannels::TCurveViewChannels(TFormCurveViewBase* Owner)
    : FOwner(Owner)
{
}

TCurveViewChannels::~TCurveViewChannels()
{
    FOwner = nullptr; // the view is going: no brackets while the entries leave
    TqzVarList::Clear();
}

void TCurveViewChannels::BeginUpdate()
{
    if (FOwner)
        FOwner->BeginUpdate();
}

void TCurveViewChannels::EndUpdate()
{
    if (FOwner)
        FOwner->EndUpdate();
}

int TCurveViewChannels::kitIndex(const QString& Name, Qt::CaseSensitivity cs) const
{
    // Called for every live append, so most names are told apart before comparing them whole:
    // names of another length never match, also ignoring case (case folding keeps the length),
    // nor names whose last characters differ after folding (unless they are halves of a
    // surrogate pair, which fold together); an exact match needs no folding.
    const qsizetype len = Name.size();
    const QChar last = len > 0 ? Name.back() : QChar();
    const bool lastAlone = len > 0 && !last.isSurrogate();
    const char16_t lastFolded = cs == Qt::CaseInsensitive ? last.toCaseFolded().unicode() : last.unicode();
    for (int i = 0; i < FAPLChannels.Count(); ++i) {
        const QString& n = FAPLChannels.Item(i)->Name();
        if (n.size() != len)
            continue;
        if (lastAlone && !n.back().isSurrogate()
            && (cs == Qt::CaseInsensitive ? n.back().toCaseFolded().unicode() : n.back().unicode()) != lastFolded)
            continue;
        if (n == Name || n.compare(Name, cs) == 0)
            return i;
    }
    return -1;
}

qzc::ChannelPtr TCurveViewChannels::KitChannel(const QString& Name) const
{
    const int i = kitIndex(Name, Qt::CaseInsensitive);
    return i < 0 ? nullptr : FAPLChannels.Item(i);
}

void TCurveViewChannels::SetVarVisible(const QString& Name, bool Value)
{
    TqzVariableBase* member = nullptr;
    for (TqzVariableBase* v : *this) {
        if (v->Name().compare(Name, Qt::CaseInsensitive) == 0) {
            member = v;
            break;
        }
    }
    if (!member || VarVisible(Name) == Value)
        return;
    if (Value) {
        auto* ch = qobject_cast<TqzChannelBase*>(member);
        if (!ch)
            return;
        std::unique_ptr<qzc::Channel> kit = ch->ExportAPLChannel();
        if (!kit)
            return;
        kit->SetName(ch->Name());
        FAPLChannels.AppendChannel(qzc::ChannelPtr(kit.release()));
    } else {
        // Show and hide find the kit channel the same way (ignoring case), so whatever was
        // shown under a name can be hidden under it.
        removeKitChannel(Name);
    }
}

void TCurveViewChannels::ShowChannels(const QStringList& Names)
{
    // The members to show, first of each name, as SetVarVisible picks them.
    std::vector<TqzChannelBase*> members;
    QStringList taken;
    for (const QString& name : Names) {
        if (VarVisible(name) || taken.contains(name, Qt::CaseInsensitive))
            continue;
        for (TqzVariableBase* v : *this) {
            if (v->Name().compare(name, Qt::CaseInsensitive) == 0) {
                if (auto* ch = qobject_cast<TqzChannelBase*>(v)) {
                    members.push_back(ch);
                    taken << name;
                }
                break;
            }
        }
    }
    if (members.empty())
        return;
    // Exporting only reads the channels, and the kit channels are nobody else's until they join
    // the array: the copies and pyramids of several channels can be made side by side.
    std::vector<std::unique_ptr<qzc::Channel>> kits(members.size());
    std::atomic<size_t> next { 0 };
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        for (size_t i = next++; i < members.size(); i = next++) {
            try {
                kits[i] = members[i]->ExportAPLChannel();
                if (kits[i])
                    (void)kits[i]->Pyramid();
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                failure = std::current_exception();
            }
        }
    };
    const size_t threads = std::min<size_t>({ members.size(), std::max(1u, std::thread::hardware_concurrency()), 8 });
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    for (size_t i = 0; i < members.size(); ++i) {
        if (!kits[i])
            continue;
        kits[i]->SetName(members[i]->Name());
        FAPLChannels.AppendChannel(qzc::ChannelPtr(kits[i].release()));
    }
}

void TCurveViewChannels::removeKitChannel(const QString& Name)
{
    const int i = kitIndex(Name, Qt::CaseInsensitive);
    if (i < 0)
        return;
    const qzc::ChannelPtr kit = FAPLChannels.Item(i);
    if (FOwner)
        FOwner->Curve().RemoveChannel(kit);
    FAPLChannels.RemoveChannel(i);
}

QString TCurveViewChannels::Text() const
{
    QStringList names;
    for (TqzVariableBase* v : *this)
        names << v->Name();
    return names.join(QLatin1Char('\n'));
}

void TCurveViewChannels::ClearChannels()
{
    Bracket b(*this);
    TqzVarList::Clear();
    FAPLChannels.RemoveAll();
}

void TCurveViewChannels::ClearAndFree()
{
    ClearChannels();
}

void TCurveViewChannels::AppendChannel(TqzVariableBase* Channel)
{
    if (!Channel)
        return;
    Bracket b(*this);
    if (!Contains(Channel))
        Add(Channel);
}

void TCurveViewChannels::AppendChannelList(const TqzVarList* List)
{
    if (!List)
        return;
    Bracket b(*this);
    for (TqzVariableBase* v : *List) {
        if (v && !Contains(v))
            Add(v);
    }
}

void TCurveViewChannels::AppendChannelByName(const QString& Name)
{
    TqzVariableBase* v = GetGlobalVarList()->VarByName(Name);
    if (qobject_cast<TqzChannelTuple*>(v))
        AppendChannel(v);
}

bool TCurveViewChannels::AppendYlfDataFile(const QString& FileName, bool PrecedeFileName)
{
    Bracket b(*this);
    // Packed recordings are unpacked by the data utilities into the process's own temporary
    // folder and read like any other.
    std::unique_ptr<TqzDataFilerZerinStreaming> reader;
    try {
        reader = LoadYlfFile(FileName);
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
    }
    if (!reader) {
        GlobalLogger()->Error(qz::_("Fehler beim Lesen der Datendatei: %s"), qz::Args(FileName));
        return false;
    }
    const QString prefix = QFileInfo(FileName).fileName() + QLatin1Char('_');
    while (reader->Count() > 0) {
        std::unique_ptr<TqzChannelBase> ch = reader->Extract(0);
        if (!ch)
            continue;
        ch->SetNamespace(QString());
        if (PrecedeFileName)
            ch->SetName(prefix + ch->Name());
        if (ch->Name().toUpper().contains(QLatin1String(".STATUS")))
            continue; // freed here
        AddOwned(std::move(ch));
    }
    return true;
}

void TCurveViewChannels::AppendData(TqzChannelBase* Channel, int64_t From, int64_t Count)
{
    if (Channel)
        appendData(Channel, KitChannel(Channel->Name()), From, Count);
}

void TCurveViewChannels::appendData(TqzChannelBase* Channel, const qzc::ChannelPtr& kit, int64_t From, int64_t Count)
{
    auto* simple = qobject_cast<TqzChannelSimple*>(Channel);
    if (!simple || Count <= 0)
        return;
    if (!kit || From < 0 || From + Count > simple->Count())
        return;
    const double* y = simple->Data().pData() + From;
    if (Count == 1)
        kit->AddPointY(*y);
    else
        kit->AddPointsY(y, Count); // one bulk append straight from the channel's samples
}

void TCurveViewChannels::AppendDataXY(TqzChannelBase* Channel, int64_t From, int64_t Count)
{
    if (Channel)
        appendDataXY(Channel, KitChannel(Channel->Name()), From, Count);
}

void TCurveViewChannels::appendDataXY(TqzChannelBase* Channel, const qzc::ChannelPtr& kit, int64_t From, int64_t Count)
{
    auto* xy = qobject_cast<TqzChannelXY*>(Channel);
    if (!xy || Count <= 0)
        return;
    if (!kit || From < 0 || From + Count > xy->Count())
        return;
    const double* x = xy->DataX().pData() + From;
    const double* y = xy->DataY().pData() + From;
    if (Count == 1)
        kit->AddPointXY(*x, *y);
    else
        kit->AddPointsXY(std::span<const double>(x, size_t(Count)), std::span<const double>(y, size_t(Count)));
}

void TCurveViewChannels::AssignTo(TCurveViewChannels& Dest) const
{
    Bracket b(Dest);
    Dest.TqzVarList::Clear();
    Dest.FAPLChannels.RemoveAll();
    for (TqzVariableBase* v : *this)
        Dest.Add(v);
    Dest.FAPLChannels.Copy(FAPLChannels);
}

void TCurveViewChannels::SaveToFile(const QString& FileName) const
{
    QStringList lines;
    for (TqzVariableBase* v : *this) {
        const QString name = v->GetFullName();
        if (kitIndex(name, Qt::CaseInsensitive) >= 0)
            lines << name;
    }
    QByteArray text;
    for (const QString& l : lines)
        text += l.toUtf8() + "\r\n";
    qz::writeFileAtomic(FileName, text);
}

void TCurveViewChannels::LoadFromFile(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Views saved the old way hold Windows-1252; a text that is valid UTF-8 is taken as such.
    const QStringList lines = qz::textLines(qz::decodeUtf8OrAnsi(f.readAll()));
    Bracket b(*this);
    while (FAPLChannels.Count() > 0)
        removeKitChannel(FAPLChannels.Item(0)->Name());
    for (const QString& line : lines) {
        if (!line.isEmpty())
            SetVarVisible(line, true);
    }
}

void TCurveViewChannels::Notify(TqzVariableBase* Item, bool Added)
{
    TqzVarList::Notify(Item, Added);
    // A member counts as a data receiver of its channel, so live sources keep it fed.
    const auto receiver = TqzVariableNotifyEvent::bind<&TCurveViewChannels::dataReceiver>(this);
    if (Added) {
        Item->AddOnChangeProc(receiver, true);
    } else {
        Item->RemoveOnChangeProc(receiver, true);
        if (FOwner)
            FOwner->channelLeft(Item);
    }
}

void TCurveViewChannels::VariableChanged(TqzVariableBase* Sender, TqzVariableChangeAction Action)
{
    TqzVarList::VariableChanged(Sender, Action);
    switch (Action) {
    case qzvPropertyChanged: {
        auto* tuple = qobject_cast<TqzChannelTuple*>(Sender);
        const qzc::ChannelPtr kit = KitChannel(Sender->Name());
        if (!tuple || !kit)
            return;
        Bracket b(*this);
        kit->SetXDelta(tuple->xDelta());
        kit->SetXUnit(tuple->xUnit());
        kit->SetYUnit(tuple->YUnit());
        kit->SetComment(tuple->Comment());
        kit->SetStartTime(DateTimeToCurveTime(tuple->TriggerTime()));
        return;
    }
    case qzvDataChanged:
    case qzvDataCleared:
        reexport(Sender);
        return;
    case qzvDataAppended: {
        auto* ch = qobject_cast<TqzChannelBase*>(Sender);
        if (!ch)
            return;
        const qzc::ChannelPtr kit = KitChannel(Sender->Name());
        if (!kit)
            return;
        // A ring buffer drops its oldest samples as it takes new ones: its kit channel follows
        // the samples it holds.
        if (qobject_cast<TqzChannelSimpleFIFO*>(ch) || qobject_cast<TqzChannelXYFIFO*>(ch)) {
            reexport(Sender);
            return;
        }
        Bracket b(*this);
        if (qobject_cast<TqzChannelSimple*>(ch))
            appendData(ch, kit, Sender->NotifyIndex1(), Sender->NotifyIndex2());
        else if (qobject_cast<TqzChannelXY*>(ch))
            appendDataXY(ch, kit, Sender->NotifyIndex1(), Sender->NotifyIndex2());
        return;
    }
    case qzvRenamed: {
        const qzc::ChannelPtr kit = KitChannel(Sender->LastName());
        if (kit) {
            Bracket b(*this);
            kit->SetName(Sender->Name());
        }
        return;
    }
    case qzvDelete: {
        // The channel is being destroyed: only its base part is left. It leaves this list right
        // after this notification; its kit channel leaves the curve now.
        if (kitIndex(Sender->Name(), Qt::CaseSensitive) < 0)
            return;
        Bracket b(*this);
        const int i = kitIndex(Sender->Name(), Qt::CaseSensitive);
        const qzc::ChannelPtr kit = FAPLChannels.Item(i);
        if (FOwner)
            FOwner->Curve().RemoveChannel(kit);
        FAPLChannels.RemoveChannel(i);
        return;
    }
    default:
        return;
    }
}

void TCurveViewChannels::reexport(TqzVariableBase* Sender)
{
    auto* tuple = qobject_cast<TqzChannelTuple*>(Sender);
    const qzc::ChannelPtr kit = KitChannel(Sender->Name());
    if (!tuple || !kit)
        return;
    Bracket b(*this);
    kit->DeleteData();
    const std::unique_ptr<qzc::Channel> fresh = tuple->ExportAPLChannel();
    if (fresh) {
        fresh->SetName(kit->Name());
        kit->Copy(*fresh);
    }
}
