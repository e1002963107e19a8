/*
 * Converts channels to and from the curve kit's qzc::Channel. The two functions in namespace qz
 * move bare sample arrays; the channel methods add the description through describeKitChannel and
 * takeKitDescription and handle the start time. An import checks the kit channel's type before it
 * touches the data. The ring channels export only the samples they hold, and import through their
 * parent class, after which StorageReplaced brings the ring back in step with the new storage.
 */
#include "qz/qzData/qzChannelKit.h"

#include "qz/qzData/qzChannelFIFO.h"
#include "qz/qzData/qzChannels.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/curvekit/VERURIHelper.h"

#include <cmath>
#include <vector>

namespace qz {

std::unique_ptr<qzc::Channel> ExportAPLChannel(const TqzDoubleData& Data)
{
    auto ch = std::make_unique<qzc::Channel>();
    if (Data.Count() > 0)
        ch->AddPointsY(Data.pData(), Data.Count());
    return ch;
}

void ImportAPLChannel(TqzDoubleData& Data, const qzc::Channel& Channel)
{
    if (Channel.Type() != VERURI_CHANNEL_X_T)
        throw EConvertError(qz::_("TqzSimpleData kann nur aus einem einfachen Kanal importiert werden!"));
    const int64_t n = Channel.length();
    // TqzDoubleData counts in int. Checking before SetCount leaves the old values untouched when
    // the channel is too long.
    if (n > INT32_MAX)
        throw ERangeError(qz::_("TqzDoubleData.ImportAPLChannel: Index außerhalb des gültigen Bereichs"));
    Data.SetCount(static_cast<int>(n));
    if (n > 0)
        std::copy(Channel.yData(), Channel.yData() + n, Data.pData());
    Data.SetSorted(true);
    Data.CheckSorted();
}

} // namespace qz

namespace {

// The description every export sets on the kit channel.
void describeKitChannel(const TqzChannelBase& c, qzc::Channel& k)
{
    k.SetName(c.Name());
    k.SetComment(c.Comment());
    k.SetYUnit(c.YUnit());
    k.SetXUnit(c.xUnit());
    k.SetXOffset(c.xOffset());
    k.SetXDelta(c.xDelta());
    // Without a positive trigger time the kit channel keeps the start time it already has.
    if (c.TriggerTime() > 0)
        k.SetStartTime(DateTimeToCurveTime(c.TriggerTime()));
}

// The part of that description every import takes back; the start time each kind reads itself.
void takeKitDescription(TqzChannelBase& c, const qzc::Channel& k)
{
    c.SetName(k.Name());
    c.SetComment(k.Comment());
    c.SetYUnit(k.YUnit());
    c.SetxUnit(k.XUnit());
    c.SetxOffset(k.XOffset());
    c.SetxDelta(k.XDelta());
}

QString kindError(const TqzChannelBase& c, const char* kind)
{
    // The kind is joined on before formatting, so it must not contain a percent sign. For class C
    // and kind XY the text begins "C.ImportAPLChannel:" and ends with "XY".
    return qz::Format(qz::_("%s.%s: DChannel ist nicht vom Typ ") + QString::fromLatin1(kind), c.ClassName(),
        QStringLiteral("ImportAPLChannel"));
}

} // namespace

std::unique_ptr<qzc::Channel> TqzChannelSimple::ExportAPLChannel() const
{
    auto k = qz::ExportAPLChannel(*FData);
    describeKitChannel(*this, *k);
    return k;
}

void TqzChannelSimple::ImportAPLChannel(const qzc::Channel& Channel)
{
    // Repeats the check of the array import so that the error names the channel's class.
    if (Channel.Type() != VERURI_CHANNEL_X_T)
        throw qz::EConvertError(kindError(*this, "Simple"));
    // Data come before the description: if the array import refuses the length, name, units and
    // offset are still the old ones.
    qz::ImportAPLChannel(*FData, Channel);
    takeKitDescription(*this, Channel);
    SetTriggerTime(CurveTimeToDateTime(Channel.StartTime()));
}

std::unique_ptr<qzc::Channel> TqzChannelXY::ExportAPLChannel() const
{
    auto k = std::make_unique<qzc::Channel>();
    // Set even when there are no samples, since the XY import accepts no other type.
    k->SetType(VERURI_CHANNEL_X_Y);
    if (Count() >= 1) {
        auto xs = qz::ExportAPLChannel(*FcDataX);
        auto ys = qz::ExportAPLChannel(*FcDataY);
        xs->SetXDelta(1.0);
        ys->SetXDelta(1.0);
        xs->SetXUnit(xUnit());
        ys->SetYUnit(YUnit());
        k->CreateXY(*xs, *ys);
    }
    // Comes after CreateXY, so the channel's own description is what remains on the result.
    describeKitChannel(*this, *k);
    return k;
}

void TqzChannelXY::ImportAPLChannel(const qzc::Channel& Channel)
{
    if (Channel.Type() != VERURI_CHANNEL_X_Y)
        throw qz::EConvertError(kindError(*this, "XY"));
    qzc::Channel xs;
    qzc::Channel ys;
    Channel.SplitXY(xs, ys);
    qz::ImportAPLChannel(*FcDataX, xs);
    qz::ImportAPLChannel(*FcDataY, ys);
    takeKitDescription(*this, Channel);
    // Whole milliseconds, rounded.
    const qzc::CurveTime t = Channel.StartTime();
    const int ms = static_cast<int>(std::lround(t.FractSecond * 1000.0));
    // The milliseconds are added as a fraction of a day instead of being passed to EncodeDateTime,
    // because rounding can reach a full second: 0.9996 s becomes 1000 ms, which simply carries
    // over.
    SetTriggerTime(qz::EncodeDateTime(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, 0) + ms / 86400000.0);
}

std::unique_ptr<qzc::Channel> TqzChannelSimpleFIFO::ExportAPLChannel() const
{
    // The samples held, oldest first, counted from the oldest one: the offset moves with it.
    auto k = std::make_unique<qzc::Channel>();
    const qz::FifoRing ring = Backed();
    const int64_t n = ring.held();
    if (n > 0) {
        std::vector<double> ys(static_cast<size_t>(n));
        // Samples are fetched by absolute index and stored from 0, which undoes the wrap: with
        // indexes 2 to 5 held, index 2 goes to position 0.
        for (int64_t i = ring.firstIndex; i <= ring.lastIndex; ++i)
            ys[static_cast<size_t>(i - ring.firstIndex)] = FData->pData()[ring.place(i)];
        k->AddPointsY(ys);
    }
    describeKitChannel(*this, *k);
    // Must follow describeKitChannel, which sets the unmoved offset. With 50 samples dropped and a
    // step of 0.1, the exported offset is 5 higher.
    k->SetXOffset(xOffset() + static_cast<double>(ring.firstIndex) * xDelta());
    return k;
}

void TqzChannelSimpleFIFO::ImportAPLChannel(const qzc::Channel& Channel)
{
    try {
        TqzChannelSimple::ImportAPLChannel(Channel);
    } catch (...) {
        // Runs for a refused type as well, so a failed import also leaves the ring empty.
        StorageReplaced(); // keep the ring usable whatever was imported
        throw;
    }
    StorageReplaced();
}

std::unique_ptr<qzc::Channel> TqzChannelXYFIFO::ExportAPLChannel() const
{
    auto k = std::make_unique<qzc::Channel>();
    k->SetType(VERURI_CHANNEL_X_Y);
    // The loop bounds come from the same Backed ring that ValidIndex consults, so each index
    // passed to GetValueX and GetValueY is one the ring holds.
    const qz::FifoRing ring = Backed();
    const int64_t n = ring.held();
    if (n > 0) {
        std::vector<double> xs(static_cast<size_t>(n));
        std::vector<double> ys(static_cast<size_t>(n));
        for (int64_t i = ring.firstIndex; i <= ring.lastIndex; ++i) {
            xs[static_cast<size_t>(i - ring.firstIndex)] = GetValueX(i);
            ys[static_cast<size_t>(i - ring.firstIndex)] = GetValueY(i);
        }
        k->AddPointsXY(xs, ys);
    }
    describeKitChannel(*this, *k);
    return k;
}

void TqzChannelXYFIFO::ImportAPLChannel(const qzc::Channel& Channel)
{
    try {
        TqzChannelXY::ImportAPLChannel(Channel);
    } catch (...) {
        // Either column may have been replaced before the failure; the ring must be matched to
        // both again before the next push or read.
        StorageReplaced();
        throw;
    }
    StorageReplaced();
}
