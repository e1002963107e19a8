/*
 * Turns the raw bytes of version 1 and 2 records into samples of XY channels. BeginRecords builds
 * a table with one slot per channel number; ReadRecords then walks a chunk, picks the slot of each
 * record and either decodes in place or calls the interpreter's ReadData. Decoding claims the next
 * sample index and writes straight into the channels' arrays through the pointers in FFill, so an
 * interpreter has to be prepared before its first sample. The arrays learn their new counts only
 * in SyncCounts, which the loops run on every way out. Bytes of a record cut by the chunk's end
 * are not consumed, so the caller can offer them again with more data behind them.
 */
#include "qz/qzData/qzDataFilerZerinStreaming1.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <QtEndian>
#include <QtNumeric>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace {

// Fields lie packed in the buffer at whatever address the previous record ended; qFromLittleEndian
// accepts unaligned bytes, where a cast to int64_t* would not do.
inline int64_t i64At(const unsigned char* p)
{
    return qFromLittleEndian<int64_t>(p);
}

inline int32_t i32At(const unsigned char* p)
{
    return qFromLittleEndian<int32_t>(p);
}

// The byte order is settled on the integer bits before they become a double, so no half-swapped
// value ever passes through a floating-point register.
inline double f64At(const unsigned char* p)
{
    uint64_t bits = qFromLittleEndian<uint64_t>(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

using Layout = TqzZerinStreamChannelV1::Layout;

// The length without the channel number, e.g. TsvDouble: 8 (time) + 4 (status) + 8 (value) = 20.
// The 0 of Version2 and Variable also steers the version 1 loop: only a length above 0 is decoded
// in place.
constexpr int payloadLength(Layout layout)
{
    switch (layout) {
    case Layout::TvDouble:
        return 16;
    case Layout::TsvDouble:
        return 20;
    case Layout::TsvInt32:
    case Layout::TsvUInt32:
        return 16;
    case Layout::TsvBool:
        return 13;
    case Layout::TsvEvent:
        return 12;
    default:
        return 0;
    }
}

} // namespace

// --- version 1 ------------------------------------------------------------------------------

template <> Q_ALWAYS_INLINE void TqzZerinStreamChannelV1::Decode<Layout::TvDouble>(const unsigned char* p)
{
    const int n = Claim(); // first: nothing decoded waits across a growth
    // With a file start of 1000 ms a time of 2500 ms gives x = 1.5 s. The status 0 goes nowhere,
    // as this layout has no status channel.
    Put(n, XOf(i64At(p)), f64At(p + 8), 0);
}

template <> Q_ALWAYS_INLINE void TqzZerinStreamChannelV1::Decode<Layout::TsvDouble>(const unsigned char* p)
{
    const int n = Claim();
    // The status word sits between time and value, hence value at 12 and status at 8.
    Put(n, XOf(i64At(p)), f64At(p + 12), i32At(p + 8));
}

template <> Q_ALWAYS_INLINE void TqzZerinStreamChannelV1::Decode<Layout::TsvInt32>(const unsigned char* p)
{
    const int n = Claim();
    Put(n, XOf(i64At(p)), i32At(p + 12), i32At(p + 8));
}

template <> Q_ALWAYS_INLINE void TqzZerinStreamChannelV1::Decode<Layout::TsvUInt32>(const unsigned char* p)
{
    const int n = Claim();
    // Read unsigned: 0xFFFFFFFF must become 4294967295, not -1.
    Put(n, XOf(i64At(p)), qFromLittleEndian<uint32_t>(p + 12), i32At(p + 8));
}

template <> Q_ALWAYS_INLINE void TqzZerinStreamChannelV1::Decode<Layout::TsvBool>(const unsigned char* p)
{
    const int n = Claim();
    Put(n, XOf(i64At(p)), p[12], i32At(p + 8)); // the byte's value, 0xFF gives 255
}

template <> Q_ALWAYS_INLINE void TqzZerinStreamChannelV1::Decode<Layout::TsvEvent>(const unsigned char* p)
{
    const int n = Claim();
    // An event has no value; the 0 keeps y as long as x.
    Put(n, XOf(i64At(p)), 0, i32At(p + 8));
}

// The way for a single record: the counts are handed over after each one, which the record loops
// put off until they end.
template <Layout L> int TqzZerinStreamChannelV1::ReadFixed(const unsigned char* buf, int avail)
{
    constexpr int length = payloadLength(L);
    if (avail < length)
        return Incomplete;
    Decode<L>(buf);
    SyncCounts();
    return length;
}

void TqzZerinStreamChannelV1::SyncCounts()
{
    // FFill.x is null before Prepare, when FMain does not exist yet, and for TvDoubleArray, which
    // stores no samples.
    if (!FFill.x)
        return;
    FMain->DataX().SetCount(FFill.count);
    FMain->DataY().SetCount(FFill.count);
    if (FFill.statusY) {
        FStatus->DataX().SetCount(FFill.count);
        FStatus->DataY().SetCount(FFill.count);
    }
}

// Called by Claim when count reaches limit, which need not mean that the arrays are full. With
// room for 200000 samples the limit moves 65536, 131072, 196608, 200000, and only at 200000 are
// the arrays enlarged.
void TqzZerinStreamChannelV1::Grow()
{
    // The arrays' own counts must be current before Reserve may move their contents.
    SyncCounts();
    const int n = FFill.count;
    TqzDoubleData* arrays[4] = { &FMain->DataX(), &FMain->DataY() };
    const int used = FFill.statusY ? 4 : 2;
    if (FFill.statusY) {
        arrays[2] = &FStatus->DataX();
        arrays[3] = &FStatus->DataY();
    }
    // One index is written in all arrays, so the smallest capacity counts.
    int capacity = INT_MAX;
    for (int i = 0; i < used; ++i)
        capacity = std::min(capacity, arrays[i]->Capacity());
    if (n >= capacity) {
        // All grow together before any is written, so a failed growth leaves no half sample.
        if (n == INT_MAX)
            throw qz::ERangeError(qz::tr("Ein Kanal kann höchstens %1 Werte aufnehmen.").arg(INT_MAX));
        // Must precede Reserve: ranges asked for earlier may lie in memory that a move gives up.
        for (int i = 0; FPages && i < used; ++i) // the arrays may move
            FPages->Forget(arrays[i]->pData(), static_cast<size_t>(arrays[i]->Capacity()) * sizeof(double));
        // The larger of one expansion block beyond the next sample and one and a half times the
        // capacity: a full array of 1000000 goes to 1500000 unless its block is larger, so long
        // channels move ever more rarely.
        const int64_t room = std::max<int64_t>(
            int64_t(n) + 1 + arrays[0]->ExpandBlockSize(), arrays[0]->Capacity() + arrays[0]->Capacity() / 2);
        for (int i = 0; i < used; ++i)
            arrays[i]->Reserve(static_cast<int>(std::min<int64_t>(room, INT_MAX)));
        capacity = INT_MAX;
        for (int i = 0; i < used; ++i)
            capacity = std::min(capacity, arrays[i]->Capacity());
        // Pages made ahead in the old memory say nothing about the new, so counting restarts at
        // the first unwritten sample.
        FPagesTo = n;
    }
    FFill.limit = static_cast<int>(std::min<int64_t>(capacity, int64_t(n) + Fill::Window));
    // Fetched anew each time, since Put writes through these pointers and Reserve may have moved
    // the arrays.
    FFill.x = arrays[0]->pData();
    FFill.y = arrays[1]->pData();
    if (used == 4) {
        FFill.statusX = arrays[2]->pData();
        FFill.statusY = arrays[3]->pData();
    }
    // The arrays fill front to back: their pages are made in one call a range instead of one fault
    // a page. With a page maker, those of the first few samples not asked for before are made
    // here, all others by the page maker while records are decoded; without, those up to limit.
    FPagesTo = std::max(FPagesTo, n);
    // Advances FPagesTo to `to` and does nothing when it is already there, so no range is
    // requested twice. The start index goes along with each request to rank it by how soon it is
    // needed.
    auto make = [&](int to, bool now) {
        while (FPagesTo < to) {
            // Window by window: the page maker makes those needed first first, whichever channel.
            const int end = static_cast<int>(std::min<int64_t>(to, int64_t(FPagesTo) + Fill::Window));
            for (int i = 0; i < used; ++i) {
                double* from = arrays[i]->pData() + FPagesTo;
                const size_t bytes = static_cast<size_t>(end - FPagesTo) * sizeof(double);
                if (now)
                    TqzPageMaker::MakeNow(from, bytes);
                else
                    FPages->Make(from, bytes, FPagesTo);
            }
            FPagesTo = end;
        }
    };
    // Without a page maker only the samples up to the next limit are prepared; the next call of
    // Grow continues from there.
    if (!FPages) {
        make(FFill.limit, true);
        return;
    }
    // At n = 0 and with enough capacity, samples 0 to 4095 are made here and those up to 524288
    // are requested. At n = 65536 this line finds nothing left to do and the next one requests
    // 524288 to 589824.
    make(static_cast<int>(std::min<int64_t>(FFill.limit, int64_t(n) + Fill::Start)), true);
    make(static_cast<int>(std::min<int64_t>(capacity, int64_t(n) + Fill::Ahead)), false);
}

TqzZerinStreamChannelV1::TqzZerinStreamChannelV1(
    TqzDataFilerZerinStreaming* aOwner, Layout aLayout, bool aHasStatus, bool aHasUnit)
    : TqzZerinStreamChannel(aOwner)
    , FLayout(aLayout)
    , FPayloadLength(payloadLength(aLayout))
    , FHasStatus(aHasStatus)
    , FHasUnit(aHasUnit)
{
}

// The unit has to be read before Prepare, which passes it to the main channel.
void TqzZerinStreamChannelV1::InitByXML(const pugi::xml_node& node)
{
    TqzZerinStreamChannel::InitByXML(node);
    if (FHasUnit)
        PhysicalUnit = qz::ylf::attrText(node, qz::ylf::AttrPhysicalUnit, "");
}

// Creates the channels and points FFill at their arrays. Limit stays 0, so the first Claim runs
// Grow, which sets the limit and has the first pages made.
bool TqzZerinStreamChannelV1::Prepare()
{
    CheckNotPrepared();
    FFirstMs = static_cast<double>(FirstTimeStamp());
    // Version 2 records mostly carry a channel number, a time increment and a value: 12 bytes.
    const int step = GrowthStep(FLayout == Layout::Version2 ? 12 : 18);
    FMain = AddXYChannel(qz::createVariable<TqzChannelXY>(), ShortName(), DataNamespace(),
        FHasUnit ? PhysicalUnit : QString(), true, step);
    // The room the file is likely to need, taken before the first record: no growth, and no
    // mapping of memory while the page maker is at work, in the usual case.
    FMain->Reserve(step);
    FFill = {};
    FFill.x = FMain->DataX().pData();
    FFill.y = FMain->DataY().pData();
    // Without a status channel FFill.statusY stays null, and that alone makes Put, SyncCounts and
    // Grow leave the status out.
    if (FHasStatus && ImportStatusChannel) {
        FStatus = AddXYChannel(qz::createVariable<TqzChannelXYStatus>(),
            ShortName() + QLatin1String(qz::ylf::StatusSuffix), QString(), QString(), true, step);
        FStatus->Reserve(step);
        FFill.statusX = FStatus->DataX().pData();
        FFill.statusY = FStatus->DataY().pData();
    }
    return true;
}

TqzZerinStreamChannel_TvDouble::TqzZerinStreamChannel_TvDouble(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, Layout::TvDouble, false, true)
{
}

// The version 1 loop decodes this layout itself and does not come here; the same holds for the
// other fixed layouts below.
int TqzZerinStreamChannel_TvDouble::ReadData(const unsigned char* buf, int avail)
{
    return ReadFixed<Layout::TvDouble>(buf, avail);
}

TqzZerinStreamChannel_TsvDouble::TqzZerinStreamChannel_TsvDouble(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, Layout::TsvDouble, true, true)
{
}

int TqzZerinStreamChannel_TsvDouble::ReadData(const unsigned char* buf, int avail)
{
    return ReadFixed<Layout::TsvDouble>(buf, avail);
}

// The integer, bool and event layouts carry no unit, so their main channel gets an empty one.
TqzZerinStreamChannel_TsvInt32::TqzZerinStreamChannel_TsvInt32(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, Layout::TsvInt32, true, false)
{
}

int TqzZerinStreamChannel_TsvInt32::ReadData(const unsigned char* buf, int avail)
{
    return ReadFixed<Layout::TsvInt32>(buf, avail);
}

TqzZerinStreamChannel_TsvUInt32::TqzZerinStreamChannel_TsvUInt32(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, Layout::TsvUInt32, true, false)
{
}

int TqzZerinStreamChannel_TsvUInt32::ReadData(const unsigned char* buf, int avail)
{
    return ReadFixed<Layout::TsvUInt32>(buf, avail);
}

TqzZerinStreamChannel_TsvBool::TqzZerinStreamChannel_TsvBool(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, Layout::TsvBool, true, false)
{
}

int TqzZerinStreamChannel_TsvBool::ReadData(const unsigned char* buf, int avail)
{
    return ReadFixed<Layout::TsvBool>(buf, avail);
}

TqzZerinStreamChannel_TsvEvent::TqzZerinStreamChannel_TsvEvent(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, Layout::TsvEvent, true, false)
{
}

int TqzZerinStreamChannel_TsvEvent::ReadData(const unsigned char* buf, int avail)
{
    return ReadFixed<Layout::TsvEvent>(buf, avail);
}

// Layout Variable gives payload length 0, which sends these records through ReadData.
TqzZerinStreamChannel_TsvString::TqzZerinStreamChannel_TsvString(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, Layout::Variable, true, false)
{
}

// 16 bytes of time, status and text length come first, then the text. Nothing is claimed until the
// whole record is there, otherwise a record offered again with more bytes would be stored twice.
int TqzZerinStreamChannel_TsvString::ReadData(const unsigned char* buf, int avail)
{
    if (avail < 16)
        return Incomplete;
    const int32_t length = i32At(buf + 12);
    if (length < 0)
        return Corrupted(qz::tr("Kanal „%1“: ein Text hat die negative Länge %2.").arg(Name).arg(length));
    // Subtracting from avail cannot overflow, whereas 16 + length could for a huge length. With
    // length 5, 20 bytes are Incomplete and 21 are enough.
    if (avail - 16 < length)
        return Incomplete;
    // The text is read and dropped: the channel holds 0 at its time.
    Put(Claim(), XOf(i64At(buf)), 0, i32At(buf + 8));
    SyncCounts();
    return 16 + length;
}

TqzZerinStreamChannel_TvDoubleArray::TqzZerinStreamChannel_TvDoubleArray(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, Layout::Variable, false, true)
{
}

// Does without the base's Prepare: FFill stays empty, no room is reserved and SyncCounts has
// nothing to do.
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
    // The upper bound 268435454 keeps the length below within int: 12 + 8 * 268435454 =
    // 2147483644.
    if (count < 0 || count > (INT_MAX - 12) / 8)
        return Corrupted(qz::tr("Kanal „%1“: ein Feld hat die ungültige Länge %2.").arg(Name).arg(count));
    const int length = 12 + 8 * count;
    return avail < length ? Incomplete : length;
}

// --- version 2 ------------------------------------------------------------------------------

TqzZerinStreamChannel_DoubleVer2::TqzZerinStreamChannel_DoubleVer2(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannelV1(aOwner, Layout::Version2, false, true)
{
}

bool TqzZerinStreamChannel_DoubleVer2::Prepare()
{
    // Has to run first, as it creates FMain.
    TqzZerinStreamChannelV1::Prepare();
    FMain->SetDataType(odtDouble);
    return true;
}

bool TqzZerinStreamChannel_DoubleVer2::TimeOverflow()
{
    // Decode reports only false; the text is what the record loop passes on through CorruptReason.
    Corrupted(qz::tr("Kanal „%1“: die Zeit verlässt den darstellbaren Bereich.").arg(Name));
    return false;
}

// Does no bounds checks: the caller must have seen RecordLength(flags) bytes. Flags 0x09 mean 12
// bytes: flags, channel number at 1, increment at 3, value at 4. The last time and value change
// only at the end, so a time overflow leaves them as they were.
Q_ALWAYS_INLINE bool TqzZerinStreamChannel_DoubleVer2::Decode(const unsigned char* rec, uint8_t flags)
{
    const unsigned char* p = rec + ((flags & 0x01) ? 3 : 1); // after the channel number
    int64_t time;
    bool append = true;
    if (flags & 0x02) {
        time = i64At(p);
        p += 8;
    } else {
        const int increment = *p++;
        if (qAddOverflow<int64_t>(LastTimeStamp, increment, &time)) [[unlikely]]
            return TimeOverflow();
        // After 1000 ms with value 5, a record with increment 0 and value 7 stores no sample; a
        // following increment of 10 without value stores 7 at 1010 ms. An absolute time appends
        // even when it equals the last one.
        append = increment != 0; // an increment of 0 only updates the value
    }
    if (flags & 0x04)
        p += 4;
    // Until a channel's first value arrives, LastValue is its initial 0.
    const double value = (flags & 0x08) ? f64At(p) : LastValue;
    if (append) {
        const int n = Claim();
        Put(n, XOf(time), value, 0);
    }
    LastTimeStamp = time;
    LastValue = value;
    return true;
}

// The flags byte alone tells the length, so it is looked at before the rest is required. A channel
// number in the record is stepped over, not checked.
int TqzZerinStreamChannel_DoubleVer2::ReadData(const unsigned char* buf, int avail)
{
    if (avail < 1)
        return Incomplete;
    const uint8_t flags = buf[0];
    const int length = RecordLength(flags);
    if (avail < length)
        return Incomplete;
    const bool decoded = Decode(buf, flags);
    SyncCounts();
    return decoded ? length : Corrupt;
}

// --- readers --------------------------------------------------------------------------------

TqzDataFilerZerinStreaming1::TqzDataFilerZerinStreaming1(const QString& aFilename)
    : TqzDataFilerZerinStreaming(aFilename)
{
    // CheckFormatId compares the first line's ID with this; the records themselves are read by the
    // base's loop.
    FZerinFormat = QLatin1String(qz::ylf::FormatId1);
}

TqzDataFilerZerinStreaming2::TqzDataFilerZerinStreaming2(const QString& aFilename)
    : TqzDataFilerZerinStreaming(aFilename)
{
    FZerinFormat = QLatin1String(qz::ylf::FormatId2);
}

// --- record loops ---------------------------------------------------------------------------

TqzDataFilerZerinStreaming::CountsHandedOver::~CountsHandedOver()
{
    // Also runs while an exception unwinds, so samples decoded before it are counted.
    for (const RecordSlot& s : m_slots) {
        if (s.v1)
            s.v1->SyncCounts();
    }
}

// The position in the list is the channel number, so the list must be in its final order here. The
// slots hold plain pointers and are valid only as long as the list keeps its interpreters.
void TqzDataFilerZerinStreaming::BeginRecords(TqzPageMaker* pages)
{
    const TqzZerinInterpreterList& list = ChannelInterpreterList();
    FRecordSlots.assign(list.size(), RecordSlot {});
    for (size_t i = 0; i < list.size(); ++i) {
        RecordSlot& s = FRecordSlots[i];
        s.interpreter = list[i].get();
        s.v1 = dynamic_cast<TqzZerinStreamChannelV1*>(s.interpreter);
        // An interpreter of another kind counts as Variable with length 0 and is therefore always
        // reached through ReadData.
        s.layout = static_cast<uint8_t>(s.v1 ? s.v1->RecordLayout() : Layout::Variable);
        s.length = s.v1 ? s.v1->PayloadLength() : 0;
        if (s.v1)
            s.v1->SetPageMaker(pages);
    }
}

void TqzDataFilerZerinStreaming::EndRecords()
{
    // From here on Grow makes pages itself, so no interpreter uses the page maker after the
    // records are done.
    for (const RecordSlot& s : FRecordSlots) {
        if (s.v1)
            s.v1->SetPageMaker(nullptr);
    }
}

// Version 1: a channel number (i16), then its interpreter's payload. Payloads of a fixed length are
// decoded here, each after one check that the bytes hold it; the others through ReadData.
int TqzDataFilerZerinStreaming::ReadRecords(const unsigned char* buf, int avail, qint64 pos)
{
    const auto count = static_cast<unsigned>(FRecordSlots.size());
    const RecordSlot* table = FRecordSlots.data();
    CountsHandedOver handOver(FRecordSlots);
    int c = 0;
    while (avail - c >= 2) {
        const int number = qFromLittleEndian<int16_t>(buf + c);
        // As unsigned, -1 becomes 4294967295, so one comparison rejects negative and too large
        // numbers.
        if (static_cast<unsigned>(number) >= count) {
            InvalidChannelNumber(number, pos + c + 2);
            return StopRecords;
        }
        const RecordSlot& s = table[number];
        const unsigned char* payload = buf + c + 2;
        if (s.length > 0) {
            // Leaves c at the record's channel number. With 30 bytes of TvDouble records (18 each)
            // the first is decoded, 10 payload bytes remain where 16 are needed, and 18 is
            // returned.
            if (avail - c - 2 < s.length)
                break;
            switch (static_cast<Layout>(s.layout)) {
            case Layout::TvDouble:
                s.v1->Decode<Layout::TvDouble>(payload);
                break;
            case Layout::TsvDouble:
                s.v1->Decode<Layout::TsvDouble>(payload);
                break;
            case Layout::TsvInt32:
                s.v1->Decode<Layout::TsvInt32>(payload);
                break;
            case Layout::TsvUInt32:
                s.v1->Decode<Layout::TsvUInt32>(payload);
                break;
            case Layout::TsvBool:
                s.v1->Decode<Layout::TsvBool>(payload);
                break;
            case Layout::TsvEvent:
                s.v1->Decode<Layout::TsvEvent>(payload);
                break;
            default:
                // Holds because payloadLength is above 0 for just the six layouts above; a further
                // layout with a fixed length needs its own case here.
                Q_UNREACHABLE();
            }
            c += 2 + s.length;
            continue;
        }
        const int r = s.interpreter->ReadData(payload, avail - c - 2);
        if (r == TqzZerinStreamChannel::Incomplete)
            break;
        if (r == TqzZerinStreamChannel::Corrupt) {
            StopReading(pos + c, s.interpreter->CorruptReason());
            return StopRecords;
        }
        // ReadData counts the payload only; the 2 bytes are the channel number.
        c += 2 + r;
    }
    return c;
}

void TqzDataFilerZerinStreaming2::BeginRecords(TqzPageMaker* pages)
{
    TqzDataFilerZerinStreaming::BeginRecords(pages);
    FChannel = 0; // a new load starts at the first channel
}

// Version 2: the flags say how long a record is, whatever its interpreter takes.
int TqzDataFilerZerinStreaming2::ReadRecords(const unsigned char* buf, int avail, qint64 pos)
{
    // Worked out at compile time for the 16 combinations of the four flag bits: 0x00 gives 2
    // bytes, 0x0F gives 1 + 2 + 8 + 4 + 8 = 23.
    static constexpr auto lengths = [] {
        std::array<uint8_t, 16> l {};
        for (int f = 0; f < 16; ++f)
            l[static_cast<size_t>(f)]
                = static_cast<uint8_t>(TqzZerinStreamChannel_DoubleVer2::RecordLength(uint8_t(f)));
        return l;
    }();
    const auto count = static_cast<unsigned>(FRecordSlots.size());
    const RecordSlot* table = FRecordSlots.data();
    CountsHandedOver handOver(FRecordSlots);
    int c = 0;
    while (c < avail) {
        const uint8_t flags = buf[c];
        // The upper four bits of the flags have no influence on the length.
        const int length = lengths[flags & 0x0F];
        if (avail - c < length)
            break;
        const int number = (flags & 0x01) ? qFromLittleEndian<int16_t>(buf + c + 1) : FChannel;
        // With an empty table even the starting channel 0 is rejected here.
        if (static_cast<unsigned>(number) >= count) {
            InvalidChannelNumber(number, pos + c);
            return StopRecords;
        }
        const RecordSlot& s = table[number];
        // The cast relies on DoubleVer2 being the class that passes Layout::Version2. Other
        // interpreters see only this record's bytes, and an Incomplete from them does not stop the
        // loop: the record is passed over by its length.
        const bool decoded = static_cast<Layout>(s.layout) == Layout::Version2
            ? static_cast<TqzZerinStreamChannel_DoubleVer2*>(s.v1)->Decode(buf + c, flags)
            : s.interpreter->ReadData(buf + c, length) != TqzZerinStreamChannel::Corrupt;
        if (!decoded) {
            StopReading(pos + c, s.interpreter->CorruptReason());
            return StopRecords;
        }
        // A member rather than a local, since the next chunk may begin with a record that carries
        // no channel number.
        FChannel = number;
        c += length;
    }
    return c;
}
