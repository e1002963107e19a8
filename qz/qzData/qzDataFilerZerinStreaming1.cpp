#include "qz/qzData/qzDataFilerZerinStreaming1.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <QtEndian>
#include <QtNumeric>

#include <pugixml.hpp>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

inline int64_t i64At(const unsigned char* p)
{
    return qFromLittleEndian<int64_t>(p);
}

inline int32_t i32At(const unsigned char* p)
{
    return qFromLittleEndian<int32_t>(p);
}

inline double f64At(const unsigned char* p)
{
    uint64_t bits = qFromLittleEndian<uint64_t>(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

} // namespace

// --- version 1 ------------------------------------------------------------------------------

void TqzZerinStreamChannelV1::XYFill::prepare()
{
    const int n = std::max(x->Count(), y->Count());
    if (n >= x->Capacity() || n >= y->Capacity()) {
        // Both grow together, so a failed growth leaves no half sample behind.
        if (n == INT_MAX)
            throw qz::ERangeError(qz::tr("Ein Kanal kann höchstens %1 Werte aufnehmen.").arg(INT_MAX));
        const int64_t room
            = std::max<int64_t>(int64_t(n) + 1 + x->ExpandBlockSize(), x->Capacity() + x->Capacity() / 2);
        x->Reserve(static_cast<int>(std::min<int64_t>(room, INT_MAX)));
        y->Reserve(static_cast<int>(std::min<int64_t>(room, INT_MAX)));
    }
    const int capacity = std::min(x->Capacity(), y->Capacity());
    limit = static_cast<int>(std::min<int64_t>(capacity, int64_t(n) + Window));
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    // The record loop fills the arrays front to back: the pages of the next window are made in one
    // call each instead of one fault a page. An older kernel refuses; the pages then come by fault.
    for (TqzDoubleData* d : { x, y }) {
        const auto from = (reinterpret_cast<uintptr_t>(d->pData() + n) + 4095) & ~uintptr_t(4095);
        const auto to = reinterpret_cast<uintptr_t>(d->pData() + limit) & ~uintptr_t(4095);
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
#endif
}

TqzZerinStreamChannelV1::TqzZerinStreamChannelV1(TqzDataFilerZerinStreaming* aOwner, bool aHasStatus, bool aHasUnit)
    : TqzZerinStreamChannel(aOwner)
    , FHasStatus(aHasStatus)
    , FHasUnit(aHasUnit)
{
}

void TqzZerinStreamChannelV1::InitByXML(const pugi::xml_node& node)
{
    TqzZerinStreamChannel::InitByXML(node);
    if (FHasUnit)
        PhysicalUnit = qz::ylf::attrText(node, qz::ylf::AttrPhysicalUnit, "");
}

bool TqzZerinStreamChannelV1::Prepare()
{
    CheckNotPrepared();
    FFirstMs = static_cast<double>(FirstTimeStamp());
    const int step = GrowthStep();
    FMain = AddXYChannel(qz::createVariable<TqzChannelXY>(), ShortName(), DataNamespace(),
        FHasUnit ? PhysicalUnit : QString(), true, step);
    FMainFill = { &FMain->DataX(), &FMain->DataY(), 0 };
    if (FHasStatus && ImportStatusChannel) {
        FStatus = AddXYChannel(qz::createVariable<TqzChannelXYStatus>(),
            ShortName() + QLatin1String(qz::ylf::StatusSuffix), QString(), QString(), true, step);
        FStatusFill = { &FStatus->DataX(), &FStatus->DataY(), 0 };
    }
    return true;
}

void TqzZerinStreamChannelV1::Append(double x, double y, double status)
{
    FMainFill.append(x, y);
    if (FStatusFill.x)
        FStatusFill.append(x, status);
}

TqzZerinStreamChannel_TvDouble::TqzZerinStreamChannel_TvDouble(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, false, true)
{
}

int TqzZerinStreamChannel_TvDouble::ReadData(const unsigned char* buf, int avail)
{
    if (avail < 16)
        return Incomplete;
    Append(XOf(i64At(buf)), f64At(buf + 8), 0);
    return 16;
}

TqzZerinStreamChannel_TsvDouble::TqzZerinStreamChannel_TsvDouble(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, true, true)
{
}

int TqzZerinStreamChannel_TsvDouble::ReadData(const unsigned char* buf, int avail)
{
    if (avail < 20)
        return Incomplete;
    Append(XOf(i64At(buf)), f64At(buf + 12), i32At(buf + 8));
    return 20;
}

TqzZerinStreamChannel_TsvInt32::TqzZerinStreamChannel_TsvInt32(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, true, false)
{
}

int TqzZerinStreamChannel_TsvInt32::ReadData(const unsigned char* buf, int avail)
{
    if (avail < 16)
        return Incomplete;
    Append(XOf(i64At(buf)), i32At(buf + 12), i32At(buf + 8));
    return 16;
}

TqzZerinStreamChannel_TsvUInt32::TqzZerinStreamChannel_TsvUInt32(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, true, false)
{
}

int TqzZerinStreamChannel_TsvUInt32::ReadData(const unsigned char* buf, int avail)
{
    if (avail < 16)
        return Incomplete;
    Append(XOf(i64At(buf)), qFromLittleEndian<uint32_t>(buf + 12), i32At(buf + 8));
    return 16;
}

TqzZerinStreamChannel_TsvBool::TqzZerinStreamChannel_TsvBool(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, true, false)
{
}

int TqzZerinStreamChannel_TsvBool::ReadData(const unsigned char* buf, int avail)
{
    if (avail < 13)
        return Incomplete;
    Append(XOf(i64At(buf)), buf[12], i32At(buf + 8)); // the byte's value, 0xFF gives 255
    return 13;
}

TqzZerinStreamChannel_TsvEvent::TqzZerinStreamChannel_TsvEvent(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, true, false)
{
}

int TqzZerinStreamChannel_TsvEvent::ReadData(const unsigned char* buf, int avail)
{
    if (avail < 12)
        return Incomplete;
    Append(XOf(i64At(buf)), 0, i32At(buf + 8));
    return 12;
}

TqzZerinStreamChannel_TsvString::TqzZerinStreamChannel_TsvString(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, true, false)
{
}

int TqzZerinStreamChannel_TsvString::ReadData(const unsigned char* buf, int avail)
{
    if (avail < 16)
        return Incomplete;
    const int32_t length = i32At(buf + 12);
    if (length < 0)
        return Corrupted(qz::tr("Kanal „%1“: ein Text hat die negative Länge %2.").arg(Name).arg(length));
    if (avail - 16 < length)
        return Incomplete;
    // The text is read and dropped: the channel holds 0 at its time.
    Append(XOf(i64At(buf)), 0, i32At(buf + 8));
    return 16 + length;
}

TqzZerinStreamChannel_TvDoubleArray::TqzZerinStreamChannel_TvDoubleArray(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, false, true)
{
}

bool TqzZerinStreamChannel_TvDoubleArray::Prepare()
{
    CheckNotPrepared();
    // The channel is listed; its arrays are not decoded, so it has no x unit.
    FMain = AddXYChannel(
        qz::createVariable<TqzChannelXY>(), ShortName(), DataNamespace(), PhysicalUnit, false, GrowthStep());
    return true;
}

int TqzZerinStreamChannel_TvDoubleArray::ReadData(const unsigned char* buf, int avail)
{
    if (avail < 12)
        return Incomplete;
    const int32_t count = i32At(buf + 8);
    if (count < 0 || count > (INT_MAX - 12) / 8)
        return Corrupted(qz::tr("Kanal „%1“: ein Feld hat die ungültige Länge %2.").arg(Name).arg(count));
    const int length = 12 + 8 * count;
    return avail < length ? Incomplete : length;
}

// --- version 2 ------------------------------------------------------------------------------

TqzZerinStreamChannel_DoubleVer2::TqzZerinStreamChannel_DoubleVer2(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, false, true)
{
}

bool TqzZerinStreamChannel_DoubleVer2::Prepare()
{
    TqzZerinStreamChannelV1::Prepare();
    FMain->SetDataType(odtDouble);
    return true;
}

int TqzZerinStreamChannel_DoubleVer2::RecordLength(uint8_t flags)
{
    return 1 + ((flags & 0x01) ? 2 : 0) + ((flags & 0x02) ? 8 : 1) + ((flags & 0x04) ? 4 : 0)
        + ((flags & 0x08) ? 8 : 0);
}

int TqzZerinStreamChannel_DoubleVer2::ReadData(const unsigned char* buf, int avail)
{
    if (avail < 1)
        return Incomplete;
    const uint8_t flags = buf[0];
    const int length = RecordLength(flags);
    if (avail < length)
        return Incomplete;
    const unsigned char* p = buf + 1;
    if (flags & 0x01)
        p += 2; // the channel number
    int64_t time;
    bool append = true;
    if (flags & 0x02) {
        time = i64At(p);
        p += 8;
    } else {
        const int increment = *p++;
        if (qAddOverflow<int64_t>(LastTimeStamp, increment, &time))
            return Corrupted(qz::tr("Kanal „%1“: die Zeit verlässt den darstellbaren Bereich.").arg(Name));
        append = increment != 0; // an increment of 0 only updates the value
    }
    if (flags & 0x04)
        p += 4;
    const double value = (flags & 0x08) ? f64At(p) : LastValue;
    if (append)
        Append(XOf(time), value, 0);
    LastTimeStamp = time;
    LastValue = value;
    return length;
}

// --- readers --------------------------------------------------------------------------------

TqzDataFilerZerinStreaming1::TqzDataFilerZerinStreaming1(const QString& aFilename)
    : TqzDataFilerZerinStreaming(aFilename)
{
    FZerinFormat = QLatin1String(qz::ylf::FormatId1);
}

TqzDataFilerZerinStreaming2::TqzDataFilerZerinStreaming2(const QString& aFilename)
    : TqzDataFilerZerinStreaming(aFilename)
{
    FZerinFormat = QLatin1String(qz::ylf::FormatId2);
}

int TqzDataFilerZerinStreaming2::ReadRecords(const unsigned char* buf, int avail, qint64 pos)
{
    if (pos == FStartOfData)
        FChannel = 0; // a new load starts at the first channel
    const auto& list = ChannelInterpreterList();
    const int count = static_cast<int>(list.size());
    int c = 0;
    while (c < avail) {
        const uint8_t flags = buf[c];
        const int length = TqzZerinStreamChannel_DoubleVer2::RecordLength(flags);
        if (avail - c < length)
            break;
        const int number = (flags & 0x01) ? qFromLittleEndian<int16_t>(buf + c + 1) : FChannel;
        if (number < 0 || number >= count) {
            InvalidChannelNumber(number, pos + c);
            return StopRecords;
        }
        TqzZerinStreamChannel* interpreter = list[static_cast<size_t>(number)].get();
        if (interpreter->ReadData(buf + c, length) == TqzZerinStreamChannel::Corrupt) {
            StopReading(pos + c, interpreter->CorruptReason());
            return StopRecords;
        }
        FChannel = number;
        c += length; // the flags say how long a record is, whatever its interpreter took
    }
    return c;
}
