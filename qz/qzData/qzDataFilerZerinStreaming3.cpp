/*
 * Reads a version 3 stream in four steps that build on each other: trailer, header facts, channel
 * interpreters, records. The trailer comes first because its position marks where the records end,
 * and the header facts come before the interpreters because each one gets a copy of them. The
 * record loop finds an interpreter by channel number and applies the fields of the record to it.
 * Each interpreter keeps a running time stamp and increment in ns from one record to the next, so
 * a record need only carry what changes. Time arithmetic is checked, and a result beyond 64 bits
 * raises an error.
 */
#include "qz/qzData/qzDataFilerZerinStreaming3.h"

#include "qz/qzData/qzYlf4Io.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <QtEndian>
#include <QtNumeric>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

[[noreturn]] void raiseTimeRange()
{
    throw qz::EReadError(qz::tr("Ein Zeitstempel liegt außerhalb des darstellbaren Bereichs."));
}

// Signed overflow is undefined in C++, so sums and products of times go through addNs and mulNs,
// which throw instead of wrapping.
int64_t addNs(int64_t a, int64_t b)
{
    int64_t r;
    if (qAddOverflow(a, b, &r))
        raiseTimeRange();
    return r;
}

int64_t mulNs(int64_t a, int64_t b)
{
    int64_t r;
    if (qMulOverflow(a, b, &r))
        raiseTimeRange();
    return r;
}

// The file's start in ns (saturated: a start beyond the count gives far-off x values, not UB).
int64_t startNs(const TqzZerinFileInfo& info)
{
    int64_t r;
    // The factor takes the start from ms to ns: 1,700,000,000,000 becomes 1.7e18. About 9.22e12 ms
    // is the most that fits; beyond it the sign of the start picks the limit.
    if (qMulOverflow(info.UnixStartTimeUTC, int64_t(1000000), &r))
        return info.UnixStartTimeUTC > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

// "." or "," as decimal separator, the default for a missing or broken value.
double attrDecimal(const pugi::xml_node& node, const char* name, double def)
{
    return qz::ylf::parseDecimal(qz::ylf::attrText(node, name, ""), def);
}

} // namespace

// --- file facts -----------------------------------------------------------------------------

int64_t TqzZerinFileInfoYlf3::Timestamp2ns(int64_t t) const
{
    // With htMS a stamp of 5 becomes 5,000,000 ns, with htUS 5,000 ns. ReadHeaderFacts lets only
    // ms, us and ns through, so the default branch serves stamps that are in ns already.
    switch (HighresTime) {
    case htMS:
        return mulNs(t, 1000000);
    case htUS:
        return mulNs(t, 1000);
    default:
        return t;
    }
}

TDateTime TqzZerinFileInfoYlf3::Timestamp2DT(int64_t t) const
{
    return qz::UnixNsToDateTime(Timestamp2ns(t));
}

// --- interpreters ---------------------------------------------------------------------------

TqzZerinStream3ChannelBase::TqzZerinStream3ChannelBase(TqzDataFilerZerinStreaming* aOwner)
    : TqzZerinStreamChannel(aOwner)
{
    // The inherited pointer is aimed at this object's own member. CreateChannelInterpreters later
    // assigns new contents to that member, which leaves its address, and so this pointer, valid.
    FileInfo = &FileInfoYlf3;
}

void TqzZerinStream3ChannelBase::InitByXML(const pugi::xml_node& node)
{
    using namespace qz::ylf;
    TqzZerinStreamChannel::InitByXML(node);
    PhysicalUnit = attrText(node, AttrPhysicalUnit, "");
    PhysicalDimension = attrText(node, AttrPhysicalDimension, "");
    ScaleFactor = attrDecimal(node, AttrScale, 1);
    Offset = attrDecimal(node, AttrOffset, 0);
    const int64_t staticLength = attrInt(node, AttrStaticLength, 0);
    // The attribute is read as 64 bits and narrowed only when it lies in 1 to INT_MAX. A missing,
    // negative or larger length becomes 0, which Stride takes as "use the size of the value type".
    StaticLength = staticLength > 0 && staticLength <= INT_MAX ? static_cast<uint32_t>(staticLength) : 0;
    DynamicLength = ZerinTypeKindFromText(attrText(node, AttrDynamicLength, ""));
}

// Needs the results of InitByXML as well as FileInfoYlf3 and ImportStatusChannel, so all three
// must be set before the call.
bool TqzZerinStream3ChannelBase::Prepare()
{
    CheckNotPrepared();
    // A sample shorter than its value would make DecodeValues read into the next sample or past
    // the packet. For a double a length of 4 is refused, while 12 is accepted and the last 4 bytes
    // of each sample are passed over.
    if (StaticLength != 0 && StaticLength < static_cast<uint32_t>(ValueSize()))
        throw qz::EReadError(qz::tr("Kanal „%1“: die Länge %2 ist kürzer als ein Wert (%3 Bytes).")
                                 .arg(Name)
                                 .arg(StaticLength)
                                 .arg(ValueSize()));
    auto data = qz::createVariable<TqzChannelSimple>();
    data->SetName(Name);
    data->SetNamespace(DataNamespace());
    data->SetComment(Comment);
    data->SetYUnit(PhysicalUnit);
    data->SetxUnit(QLatin1String(qz::ylf::SecondsUnit));
    // The trigger starts out at the file's start; a status word with bit 0x2000 can move it later.
    data->SetTriggerTimeNs(FileInfoYlf3.StartTimeNs());
    data->SetDataType(ValueType());
    data->Reserve(50);
    data->Data().SetExpandBlockSize(100);
    // The raw pointer is taken before the move below empties `data`. Ownership goes through
    // FNewChannels to the reader, and the interpreter keeps writing through FData.
    FData = data.get();
    FDataChannels.push_back(FData);
    FNewChannels.push_back(std::move(data));
    if (ImportStatusChannel) {
        FStatus = AddXYChannel(qz::createVariable<TqzChannelXYStatus>(),
            ShortName() + QLatin1String(qz::ylf::StatusSuffix), QString(), QString(), true, 100);
        FStatus->SetDataType(odtDouble);
    }
    return true;
}

int64_t TqzZerinStream3ChannelBase::Stride(bool increments) const
{
    // A double without static length takes 8 bytes, or 10 with its increment count. The sum is
    // formed in 64 bits, since a static length near INT_MAX plus 2 would not fit an int.
    return (StaticLength != 0 ? int64_t(StaticLength) : int64_t(ValueSize())) + (increments ? 2 : 0);
}

double TqzZerinStream3ChannelBase::XOf(int64_t ns) const
{
    int64_t d;
    // The difference is taken in integers and only then converted: stamps around 1.7e18 ns are
    // beyond the 2^53 up to which a double holds every integer. A stamp 1,500,000,000 ns after the
    // start gives 1.5.
    if (qSubOverflow(ns, startNs(FileInfoYlf3), &d))
        raiseTimeRange();
    return static_cast<double>(d) * 1e-9;
}

void TqzZerinStream3ChannelBase::StartSamples()
{
    // ReadRecords3 calls this ahead of each packet, but the offset is set only while the channel
    // is empty. It has to run before AppendSamples, which moves the time stamp past the packet.
    // Later time stamps leave the offset alone.
    if (FData->Count() == 0)
        FData->SetxOffset(XOf(AbsoluteTimeStamp_ns));
}

void TqzZerinStream3ChannelBase::AppendSamples(const unsigned char* p, int count, bool increments)
{
    const int64_t stride = Stride(increments);
    TqzDoubleData& d = FData->Data();
    const int old = d.Count();
    // The sum is widened first, because the channel counts its values in an int and the addition
    // itself could overflow.
    if (int64_t(old) + count > INT_MAX)
        throw qz::ERangeError(qz::tr("Ein Kanal kann höchstens %1 Werte aufnehmen.").arg(INT_MAX));
    // The times first: a time beyond 64 bits adds no sample of the packet.
    int64_t ts = AbsoluteTimeStamp_ns;
    if (increments) {
        // With an increment of 1,000,000 ns, three samples with counts 1, 3 and 1 advance the time
        // by 5,000,000 ns. The counts affect only the running time stamp; the values still go into
        // consecutive slots of the channel.
        for (int i = 0; i < count; ++i)
            ts = addNs(ts, mulNs(CurrentIncrement_ns, qFromLittleEndian<uint16_t>(p + i * stride)));
    } else {
        ts = addNs(ts, mulNs(CurrentIncrement_ns, count));
    }
    d.SetCount(old + count);
    // The buffer address is fetched after SetCount, as growing may move the buffer. With
    // increments the first value lies 2 bytes into the packet, and the stride already includes
    // those 2 bytes for the following ones.
    DecodeValues(p + (increments ? 2 : 0), stride, count, d.pData() + old);
    // Stored last, so an exception above leaves the channel's time stamp as it was before the
    // packet.
    AbsoluteTimeStamp_ns = ts;
}

void TqzZerinStream3ChannelBase::SetRate(uint32_t a, uint32_t b)
{
    if (a == 0)
        throw qz::EReadError(qz::tr("Kanal „%1“: die Abtastrate %2/%3 teilt durch 0.").arg(Name).arg(b).arg(a));
    // 10^9 x b fits 64 bits for every u32 b.
    CurrentIncrement_ns = static_cast<int64_t>(1000000000ULL * b / a);
    // The division above drops the remainder: a = 3, b = 1 gives 333,333,333 ns. The x delta is
    // derived from that whole number of ns, not from b / a, so the axis and the running time stamp
    // use the same step. For a = 1000, b = 1 it is 0.001.
    FData->SetxDelta(static_cast<double>(CurrentIncrement_ns) * 1e-9);
}

void TqzZerinStream3ChannelBase::SetStatus(uint32_t status)
{
    if (FStatus) {
        const double x = XOf(AbsoluteTimeStamp_ns);
        // x and y must stay equally long. If appending y throws, the x value just added is taken
        // back before the exception goes on.
        FStatus->DataX().AppendValue(x);
        try {
            FStatus->DataY().AppendValue(status);
        } catch (...) {
            FStatus->DataX().SetCount(FStatus->DataX().Count() - 1);
            throw;
        }
    }
    // This part runs without a status channel too. ReadRecords3 applies the time stamp and rate of
    // the same record first, so both are current here.
    if (status & 0x2000) {
        // The next sample (index Count) at x = Count x delta + offset falls on the time stamp.
        const double shift = static_cast<double>(FData->Count()) * FData->xDelta() + FData->xOffset();
        // Written as a negated "less than" so that NaN is refused as well. The limit lies just
        // below 2^63, which keeps the result of llround and its negation within 64 bits.
        if (!(std::fabs(shift * 1e9) < 9.2e18))
            raiseTimeRange();
        // With 500 samples, a delta of 0.001 and an offset of 2 the shift is 2.5 s, so the trigger
        // lands 2,500,000,000 ns before the current time stamp.
        FData->SetTriggerTimeNs(addNs(AbsoluteTimeStamp_ns, -std::llround(shift * 1e9)));
    }
}

namespace {

// Values of a packet, scaled: one loop per value type.
template <typename T>
void decodeScaled(const unsigned char* p, int64_t stride, int count, double scale, double offset, double* dst)
{
    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    for (int i = 0; i < count; ++i, p += stride) {
        // The bytes are assembled as a little-endian integer and its bits copied into T. This
        // works on hosts of either byte order and at unaligned addresses, which occur because
        // packets start at arbitrary positions. A raw 2.0 with scale 0.5 and offset 1 is stored as
        // 2.0.
        const Bits bits = qFromLittleEndian<Bits>(p);
        T v;
        std::memcpy(&v, &bits, sizeof(T));
        dst[i] = static_cast<double>(v) * scale + offset;
    }
}

} // namespace

// Reads 4 bytes at the start of each stride; the length check in Prepare guarantees that a stride
// holds them.
void TqzZerinStream3ChannelFloat::DecodeValues(const unsigned char* p, int64_t stride, int count, double* dst) const
{
    decodeScaled<float>(p, stride, count, ScaleFactor, Offset, dst);
}

void TqzZerinStream3ChannelDouble::DecodeValues(const unsigned char* p, int64_t stride, int count, double* dst) const
{
    decodeScaled<double>(p, stride, count, ScaleFactor, Offset, dst);
}

// --- reader ---------------------------------------------------------------------------------

TqzDataFilerZerinStreaming3::TqzDataFilerZerinStreaming3(const QString& aFilename)
    : TqzDataFilerZerinStreaming(aFilename)
{
    FZerinFormat = QLatin1String(qz::ylf::FormatId3);
}

TqzDataFilerZerinStreaming3::~TqzDataFilerZerinStreaming3() = default;

void TqzDataFilerZerinStreaming3::ReadHeaderFacts()
{
    using namespace qz::ylf;
    const pugi::xml_node root = FHeaderXML.document_element();
    FInfoYlf3.Filename = Filename();
    // Without an open file the size is reported as 0.
    FInfoYlf3.FileSize = FFile ? FFile->size() : 0;
    FInfoYlf3.Creator = attrText(root, AttrCreator, "Unknown");
    // Signed: zones west of UTC have negative offsets.
    FInfoYlf3.TimezoneOffset = attrInt(root, AttrCreatedTimezoneOffset, 0);
    FInfoYlf3.UnixStartTimeUTC = attrInt(root, AttrCreatedUtc, 0);
    // A missing attribute means ns, but an unknown word raises: guessing the unit would put each
    // time stamp off by a factor of 1000 or more.
    const QString unit = attrText(root, AttrHighresTime, "ns").trimmed().toLower();
    if (unit == QLatin1String("ns"))
        FInfoYlf3.HighresTime = htNS;
    else if (unit == QLatin1String("us"))
        FInfoYlf3.HighresTime = htUS;
    else if (unit == QLatin1String("ms"))
        FInfoYlf3.HighresTime = htMS;
    else
        throw qz::EReadError(qz::tr("Highres_time not set in file %1 („%2“ ist weder ns noch us noch ms).")
                                 .arg(Filename(), attrText(root, AttrHighresTime, "")));
    const QString order = attrText(root, AttrByteOrder, "little").trimmed().toLower();
    if (order == QLatin1String("little"))
        FInfoYlf3.ByteOrder = LITTLE_Endian;
    else if (order == QLatin1String("big"))
        FInfoYlf3.ByteOrder = BIG_Endian;
    else
        throw qz::EReadError(qz::tr("byte_order not set in file %1 („%2“ ist weder little noch big).")
                                 .arg(Filename(), attrText(root, AttrByteOrder, "")));
    const int64_t version = attrInt(root, AttrVersion, 1);
    // A version that does not fit an int falls back to 1, the same value as for a missing
    // attribute.
    FInfoYlf3.Version = version < INT_MIN || version > INT_MAX ? 1 : static_cast<int>(version);
    // Copied once the fields above are filled. The channel count is not known yet;
    // CreateChannelInterpreters sets it in both records.
    FInfo.Assign(FInfoYlf3);
}

void TqzDataFilerZerinStreaming3::CreateChannelInterpreters()
{
    using namespace qz::ylf;
    const pugi::xml_node channels = FHeaderXML.document_element().child(ChannelsElement);
    if (!channels)
        throw qz::EReadError(qz::tr(MsgNoChannels));
    // Counted in a pass of its own, so that the copy handed to each interpreter below already
    // holds the final number.
    FInfoYlf3.ChannelCount = 0;
    for (pugi::xml_node el : channels.children(ChannelElement)) {
        (void)el;
        ++FInfoYlf3.ChannelCount;
    }
    FInfo.ChannelCount = FInfoYlf3.ChannelCount;
    TqzZerinInterpreterList& list = ChannelInterpreterList();
    for (pugi::xml_node el : channels.children(ChannelElement)) {
        const QString type = attrText(el, AttrType, "unknown");
        std::unique_ptr<TqzZerinStreamChannel> interpreter
            = TqzZerinStreamChannelFactory::CreateZerinStreamChannel(FFileID, type, this);
        // Catches both a null result and an interpreter of another family. ReadRecords3 relies on
        // this check when it casts list entries without testing them.
        auto* v3 = dynamic_cast<TqzZerinStream3ChannelBase*>(interpreter.get());
        if (!v3)
            throw qz::EReadError(qz::tr(MsgChannelType).arg(type));
        // The order matters: Prepare reads the file's start time, the attributes and the status
        // switch, so it comes after all three.
        v3->FileInfoYlf3 = FInfoYlf3;
        v3->InitByXML(el);
        v3->ImportStatusChannel = ImportStatusChannels();
        v3->Prepare();
        // The finished channels pass into the reader's ownership here, while the interpreter goes
        // into the list and keeps its raw pointers to them.
        for (auto& ch : v3->TakeNewDataChannels())
            TqzDataFiler::Add(std::move(ch));
        list.push_back(std::move(interpreter));
    }
    // A record's channel number is used as a position in this list, so the list must follow Index.
    // Header entries with indexes 2, 0, 1 end up at positions 2, 0 and 1. Entries with equal
    // indexes keep their header order.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->Index < b->Index; });
}

void TqzDataFilerZerinStreaming3::ReadTrailer()
{
    using namespace qz::ylf;
    // Everything from an earlier load is cleared first, so a file without trailer does not show
    // the previous one's.
    FTrailer = TqzZerinStream3Trailer();
    FTrailerXML.reset();
    FTrailerPos = -1;
    FInfoYlf3.HasTrailer = false;
    QFile& file = *FFile;
    const qint64 size = file.size();
    if (size < TrailerTailBytes)
        throw qz::EReadError(qz::tr("Die Datei ist kürzer als %1 Bytes.").arg(TrailerTailBytes));
    if (!file.seek(size - TrailerTailBytes))
        throw qz::EReadError(qz::tr("Lesefehler: %1").arg(file.errorString()));
    const QByteArray tail = file.read(TrailerTailBytes);
    QString text = QString::fromLatin1(tail);
    const QLatin1String marker(TrailerMarker);
    // No marker is a normal case: FTrailerPos stays -1 and the records run to the end of the file.
    if (!text.contains(marker, Qt::CaseInsensitive))
        return;
    FInfoYlf3.HasTrailer = true;
    text.remove(marker, Qt::CaseInsensitive);
    // Blanks and control characters (zero padding included) around the position.
    auto trimmed = [](QString t) {
        qsizetype b = 0, e = t.size();
        while (b < e && t.at(b).unicode() <= 0x20)
            ++b;
        while (e > b && t.at(e - 1).unicode() <= 0x20)
            --e;
        return t.mid(b, e - b);
    };
    text = trimmed(text);
    // What remains beside the marker is the position, possibly with "=" and padding. "= 12345"
    // loses its "=" and then needs the second trim for the blank that stood behind it.
    text.remove(QLatin1Char('='));
    text = trimmed(text);
    bool ok = false;
    const qint64 pos = text.toLongLong(&ok);
    if (!ok)
        throw qz::EReadError(qz::tr("Die Position des Anhangs („%1“) ist keine Zahl.").arg(text));
    // The trailer may begin neither before the records nor inside the tail just read. This also
    // keeps the read length below from being negative.
    if (pos < FStartOfData || pos > size - TrailerTailBytes)
        throw qz::EReadError(qz::tr("Die Position des Anhangs (%1) liegt außerhalb der Daten.").arg(pos));
    if (!file.seek(pos))
        throw qz::EReadError(qz::tr("Lesefehler: %1").arg(file.errorString()));
    const QByteArray raw = file.read(size - TrailerTailBytes - pos);
    // Bytes between the stated position and the first "<" are passed over; the XML is parsed from
    // there.
    const qsizetype lt = raw.indexOf('<');
    if (lt < 0)
        throw qz::EReadError(qz::tr("Der Anhang der Datei enthält kein XML."));
    const QByteArray xml = decodeHeaderText(QByteArrayView(raw).sliced(lt)).toUtf8();
    const pugi::xml_parse_result res = FTrailerXML.load_buffer(
        xml.constData(), static_cast<size_t>(xml.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!res)
        throw qz::EReadError(qz::tr("Fehler im XML-Anhang an Position %1: %2")
                                 .arg(static_cast<qint64>(res.offset))
                                 .arg(QString::fromUtf8(res.description())));
    const pugi::xml_node root = FTrailerXML.document_element();
    FTrailer.Reason = attrText(root, AttrReason, "unknown");
    FTrailer.FinalizedUTC = static_cast<uint64_t>(attrInt(root, AttrFinalizedUtc, 0));
    const pugi::xml_node channels = root.child(ChannelsElement);
    if (!channels)
        throw qz::EReadError(qz::tr("Der Anhang der Datei enthält keinen \"channels\" Knoten."));
    // Elements of any name count as channels here; text and comments between them are left out.
    for (pugi::xml_node ch : channels.children()) {
        if (ch.type() != pugi::node_element)
            continue;
        TqzZerinStream3TrailerChannel c;
        c.LastUTC = attrText(ch, AttrLastUtc, "none");
        c.FirstUTC = attrText(ch, AttrFirstUtc, "none");
        c.SampleCount = static_cast<uint32_t>(attrInt(ch, AttrSamples, 0));
        c.ChannelIndex = static_cast<int>(attrInt(ch, AttrIndex, 0));
        c.FirstNs = static_cast<uint64_t>(attrInt(ch, AttrFirstNs, 0));
        c.Segments = static_cast<uint32_t>(attrInt(ch, AttrSegments, 0));
        c.LastNs = static_cast<uint64_t>(attrInt(ch, AttrLastNs, 0));
        FTrailer.Channels.push_back(c);
    }
    // Set only after the whole trailer has been read, so a trailer that raises leaves the position
    // at -1.
    FTrailerPos = pos;
}

bool TqzDataFilerZerinStreaming3::Load()
{
    // ReadTrailer uses FStartOfData and ReadHeaderFacts uses FHeaderXML, so both must be in place
    // when this callback runs.
    return LoadFile([&] {
        ReadTrailer();
        ReadHeaderFacts();
        if (FInfoYlf3.ByteOrder == BIG_Endian)
            throw qz::ENotSupported(qz::tr("Die Datei speichert ihre Werte in der Byte-Reihenfolge „big“; solche "
                                           "Dateien werden nicht unterstützt."));
        CreateChannelInterpreters();
        // The data end where the trailer starts.
        ReadRecords3(FTrailerPos >= 0 ? FTrailerPos : FFile->size());
    });
}

void TqzDataFilerZerinStreaming3::ReadRecords3(qint64 end)
{
    QFile& file = *FFile;
    if (!file.seek(FStartOfData))
        throw qz::EReadError(qz::tr("Lesefehler: %1").arg(file.errorString()));
    qz::ylf::BlockSource src(file);
    TqzZerinInterpreterList& list = ChannelInterpreterList();
    // Reports the start of the broken record, not the field where the data ran out. Fields of that
    // record applied before the cut stay in effect.
    auto cut = [&](qint64 at) { StopReading(at, qz::tr("der letzte Datensatz ist abgeschnitten."), true); };
    while (src.pos() < end) {
        const qint64 at = src.pos();
        // Whether n more bytes of this record lie before the end of the data.
        auto have = [&](qint64 n) { return end - src.pos() >= n && src.ensure(n); };
        // Each take below is preceded by such a check for exactly the bytes it consumes. The end
        // mark is a record head as well and needs all 3 bytes.
        if (!have(3))
            return cut(at);
        const uint16_t number = src.take<uint16_t>();
        const uint8_t flags = src.take<uint8_t>();
        // Tested before the range check, which would otherwise reject the end mark as an unknown
        // channel.
        if (number == 0xFFFF)
            return;
        if (number >= list.size())
            throw qz::EReadError(qz::tr("Der Datensatz an Position %1 nennt den Kanal %2; die Datei hat %3 Kanäle.")
                                     .arg(at)
                                     .arg(number)
                                     .arg(list.size()));
        auto* c = static_cast<TqzZerinStream3ChannelBase*>(list[number].get());
        if (flags & 0x80) {
            if (!have(4))
                return cut(at);
            const qint64 skip = src.take<uint32_t>();
            // The length can reach 4 GiB, so it is compared with the remaining data only and the
            // bytes are not requested from the source. The other flags of such a record are
            // ignored, but its channel number must still be valid.
            if (end - src.pos() < skip)
                return cut(at);
            src.seek(src.pos() + skip);
            continue;
        }
        // The tests follow the order of the fields in the record. Flags 0x53 mean 8 bytes of time,
        // 8 of rate and 2 of count, so the samples start 21 bytes into the record, head included.
        if (flags & 0x01) {
            if (!have(8))
                return cut(at);
            c->AbsoluteTimeStamp_ns = c->FileInfoYlf3.Timestamp2ns(src.take<int64_t>());
        }
        if (flags & 0x02) {
            if (!have(8))
                return cut(at);
            const uint32_t a = src.take<uint32_t>();
            const uint32_t b = src.take<uint32_t>();
            c->SetRate(a, b);
        }
        // Either bit, or both together, announces a single status word; 0x0C still consumes 4
        // bytes, not 8.
        if (flags & (0x04 | 0x08)) {
            if (!have(4))
                return cut(at);
            c->SetStatus(src.take<uint32_t>());
        }
        int count = 1;
        if (flags & 0x10) {
            if (!have(2))
                return cut(at);
            count = src.take<uint16_t>();
        }
        if (flags & 0x40) {
            const bool increments = flags & 0x20;
            // A count of at most 65,535 times the 64-bit stride cannot overflow. 100 doubles with
            // increments need 1,000 bytes, and unless all of them are present no sample of the
            // packet is added.
            const qint64 bytes = count * c->Stride(increments);
            if (!have(bytes))
                return cut(at);
            c->StartSamples();
            c->AppendSamples(src.ptr(), count, increments);
            // AppendSamples reads through the pointer without moving the source, so the packet is
            // stepped over here.
            src.advance(bytes);
        }
    }
}
