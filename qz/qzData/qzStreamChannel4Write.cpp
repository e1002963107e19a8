// Writing the blocks of one channel of a version 4 stream file: every sample with its time, or a
// refusal that names the channel before anything is written.

#include "qz/qzData/qzChannelFIFO.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzYlf4Io.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzFormatSettings.h"
#include "base/qzTranslate.h"

#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <cstring>

using qz::ylf::BlockSink;
using qz::ylf::xInNsRange;
using qz::ylf::xToNs;

// --- writing ---------------------------------------------------------------------------------

void TqzStreamChannel4::RaiseNotWritable(const QString& why) const
{
    throw qz::EWriteError(qz::tr("Der Kanal „%1“ kann nicht gespeichert werden: %2").arg(Name, why));
}

// Refuses the channel unless the stamp of its smallest and of its largest x fits a signed 64-bit
// ns count. With n = 0 both bounds stay 0, so the offset and the trigger time are still tested for
// an empty channel.
void TqzStreamChannel4::CheckTimes(const TqzChannelBase& c, const double* xs, int64_t n) const
{
    // Every written stamp is trigger + round((x + offset) x 10^9): rounding is monotonic, so the
    // smallest and the largest x bound them all.
    double lo = 0, hi = 0;
    bool bad = false;
    if (n > 0) {
        lo = hi = xs[0];
        for (int64_t i = 0; i < n; ++i) {
            const double x = xs[i];
            // x != x holds only for NaN. The two comparisons below are false for a NaN, so without
            // this flag one in the middle of the data would leave lo and hi untouched and go
            // unnoticed.
            bad |= x != x;
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
    }
    const double offset = c.xOffset();
    int64_t t;
    // The order matters: the range tests come first, so xToNs converts only values that passed
    // them, and qAddOverflow then catches a sum with the trigger time that leaves int64_t. The sum
    // in t is not used.
    if (bad || !xInNsRange(lo + offset) || !xInNsRange(hi + offset)
        || qAddOverflow(c.TriggerTimeNs(), xToNs(lo + offset), &t)
        || qAddOverflow(c.TriggerTimeNs(), xToNs(hi + offset), &t) || !triggerInRange(c))
        RaiseNotWritable(qz::tr("die Zeit eines Wertes liegt außerhalb des Bereichs, den das Format darstellen kann."));
}

bool TqzStreamChannel4::triggerInRange(const TqzChannelBase& c)
{
    // The ns count covers 1677 to 2262; a date-time beyond it has no exact ns.
    const double days = c.TriggerTime() - qz::UnixEpochDateTime;
    // 2^63 ns are about 106751.99 days, so the limit of 106751 whole days stays just inside the
    // range on both sides of 1970. A NaN compares false and is refused too.
    return std::fabs(days) < 106751.0;
}

// Gives back a channel whose arrays can be read from element 0 to Count() - 1, as the Write
// methods do. That is c itself if its buffers already lie so, otherwise a copy. The caller's
// `copy` owns the latter, so it has to live as long as the returned pointer is used; it stays
// empty in the direct case.
const TqzChannelTuple* TqzStreamChannel4::InOrder(const TqzChannelTuple* c, std::unique_ptr<TqzChannelBase>& copy)
{
    bool direct = c->FirstIndex() == 0;
    if (const auto* s = qobject_cast<const TqzChannelSimple*>(c))
        direct = direct && s->Data().Count() == c->Count();
    else if (const auto* x = qobject_cast<const TqzChannelXY*>(c))
        direct = direct && x->DataX().Count() == c->Count() && x->DataY().Count() == c->Count();
    if (direct)
        return c;
    copy = c->Copy();
    return static_cast<const TqzChannelTuple*>(copy.get());
}

// Has to pass before WriteData is called. The Write methods rely on it: they dereference the data
// channels, add up the time stamps and narrow text lengths without testing them again.
void TqzStreamChannel4::CheckWritable() const
{
    if (!Reachable()) {
        // A channel of the file that no block can reach (one without index, say): its element is
        // written, and it has no samples to lose.
        for (const auto& p : FDataChannels) {
            // A null entry is accepted here, unlike further down, because no block will be written
            // from it.
            if (p && p->Count() > 0)
                RaiseNotWritable(
                    qz::tr("sein Index %1 liegt außerhalb von 0 bis %2.").arg(Index).arg(qz::ylf::LastChannelIndex));
        }
        return;
    }
    for (const auto& p : FDataChannels) {
        if (p.isNull())
            RaiseNotWritable(qz::tr("seine Daten sind nicht mehr vorhanden."));
    }
    // Each case that accepts the channel returns. A `break` is taken when a kind that holds a
    // single channel has more than one, and leads to the throw behind the switch.
    switch (FKind) {
    case Kind::None:
        if (FClassName.isEmpty()) // a channel of a file whose values are skipped
            RaiseNotWritable(
                qz::tr("Werte des Datentyps „%1“ werden nicht gelesen und können nicht geschrieben werden.")
                    .arg(FDataTypeText));
        // RaiseNotWritable throws on every call, so control cannot run on into the Simple case
        // below.
        RaiseNotWritable(qz::tr("Kanäle der Art „%1“ können nicht gespeichert werden.").arg(FClassName));
    case Kind::Simple: {
        if (FDataChannels.size() > 1)
            break;
        std::unique_ptr<TqzChannelBase> copy;
        const auto* s = static_cast<const TqzChannelSimple*>(InOrder(FDataChannels.front().data(), copy));
        // The test is made on the step in whole ns, after rounding: 4e-10 s becomes 0 ns and is
        // refused, and so is a negative step. The range test goes first to keep xToNs within its
        // limits.
        if (!xInNsRange(s->xDelta()) || xToNs(s->xDelta()) <= 0)
            RaiseNotWritable(qz::tr("der Abstand der Werte (%1 s) ist nicht mindestens 1 ns.")
                                 .arg(qz::FloatToStr(s->xDelta(), qz::FormatSettings::invariant())));
        // A channel of this kind gets one stamp in the file, trigger + offset, so a single x of 0
        // is all that has to be checked.
        const double zero = 0;
        CheckTimes(*s, &zero, 1);
        return;
    }
    case Kind::XY: {
        if (FDataChannels.size() > 1)
            break;
        std::unique_ptr<TqzChannelBase> copy;
        const auto* x = static_cast<const TqzChannelXY*>(InOrder(FDataChannels.front().data(), copy));
        CheckTimes(*x, x->DataX().pData(), x->Count());
        return;
    }
    case Kind::Strings: {
        if (FDataChannels.size() > 1)
            break;
        const auto* s = static_cast<const TqzChannelStrings*>(FDataChannels.front().data());
        // The bytes left for one text after the fixed part of its block, which is the body length
        // of an empty text. Since a text is never split over blocks, this is a hard limit.
        const int64_t room = MaxBlockLength() - qz::ylf::layout::textBodyBytes(0);
        for (const QString& text : s->DataStrings()) {
            // Three bytes per UTF-16 unit at most: only a long text is measured.
            if (text.size() * 3 > room && text.toUtf8().size() > room)
                RaiseNotWritable(qz::tr("ein Text ist länger als %1 Bytes.").arg(room));
        }
        CheckTimes(*s, s->DataX().pData(), s->Count());
        return;
    }
    case Kind::Gps: {
        const auto* lon = qobject_cast<const TqzChannelXY*>(FDataChannels[0].data());
        // With any number of channels other than three, lat and alt stay null, and sameTimes then
        // turns the channel down.
        const auto* lat
            = FDataChannels.size() == 3 ? qobject_cast<const TqzChannelXY*>(FDataChannels[1].data()) : nullptr;
        const auto* alt
            = FDataChannels.size() == 3 ? qobject_cast<const TqzChannelXY*>(FDataChannels[2].data()) : nullptr;
        // WriteGps stores one stamp per record and takes it from the longitude, so the times have
        // to be equal exactly, without tolerance. The lambda dereferences lon; the condition below
        // tests lon first for that reason.
        auto sameTimes = [&](const TqzChannelXY* c) {
            return c && c->Count() == lon->Count() && c->xOffset() == lon->xOffset()
                && c->TriggerTimeNs() == lon->TriggerTimeNs()
                && std::equal(c->DataX().pData(), c->DataX().pData() + c->Count(), lon->DataX().pData());
        };
        if (!lon || !sameTimes(lat) || !sameTimes(alt))
            RaiseNotWritable(qz::tr("Länge, Breite und Höhe haben nicht dieselben Zeiten."));
        CheckTimes(*lon, lon->DataX().pData(), lon->Count());
        return;
    }
    }
    throw qz::EWriteError(QStringLiteral("YLF4: StreamChannel darf nur einen Kanal enthalten"));
}

// MaxBlockLength and WriteBlockHeader both take the width from here, so the limit on a block
// always matches the field that holds its length. A Strings channel read with width 2, for
// example, is written with 4.
int TqzStreamChannel4::WrittenLengthWidth() const
{
    // Samples need a length field, texts a long one; a width read from a file that has none
    // becomes 4.
    if (FKind == Kind::Strings || FKind == Kind::Gps)
        return 4;
    // Kind::None is left out: it writes no blocks, so its width is passed on as it was read.
    if (FKind != Kind::None && qz::ylf::layout::lengthFieldBytes(SizeOfLengthValue) == 0)
        return 4;
    return SizeOfLengthValue;
}

int64_t TqzStreamChannel4::MaxBlockLength() const
{
    return qz::ylf::layout::maxBodyBytes(qz::ylf::layout::lengthFieldBytes(WrittenLengthWidth()));
}

// Body length if all samples went into one block, with 8 bytes of values per sample, or 24 for the
// three of a GPS record. WriteData may split the samples, so this is not the length of each block.
// Texts give 0, as each of them gets its own block.
int64_t TqzStreamChannel4::CalcBlockSize() const
{
    using namespace qz::ylf;
    if (FDataChannels.empty() || !FDataChannels.front())
        return 0;
    const TqzChannelTuple* c = FDataChannels.front();
    switch (FKind) {
    case Kind::Simple:
        return layout::bodyBytes(BlockStartTimeValues, c->Count(), 8);
    case Kind::XY:
        return layout::bodyBytes(BlockTimeStampValues, c->Count(), 8);
    case Kind::Gps:
        return layout::bodyBytes(BlockTimeStampValues, c->Count(), 24);
    case Kind::Strings:
    case Kind::None:
        break;
    }
    return 0;
}

// The length must not exceed MaxBlockLength(), or the cast would cut it without notice: 70000 in a
// 2-byte field would read 4464. A width other than 2 or 4 writes no length at all.
void TqzStreamChannel4::WriteBlockHeader(BlockSink& sink, int64_t length) const
{
    sink.value<uint16_t>(static_cast<uint16_t>(Index & 0xFFFF));
    const int width = qz::ylf::layout::lengthFieldBytes(WrittenLengthWidth());
    if (width == 2)
        sink.value<uint16_t>(static_cast<uint16_t>(length));
    else if (width == 4)
        sink.value<uint32_t>(static_cast<uint32_t>(length));
}

// maxSamplesPerBlock must be at least 1; with 0 the loops over the blocks would never advance.
void TqzStreamChannel4::WriteData(BlockSink& sink, int64_t maxSamplesPerBlock) const
{
    if (!Reachable())
        return; // empty (CheckWritable): no block
    // Declared at function level because c may point into this copy until the last block is
    // written.
    std::unique_ptr<TqzChannelBase> copy;
    const TqzChannelTuple* c = FKind == Kind::Simple || FKind == Kind::XY ? InOrder(FDataChannels.front().data(), copy)
                                                                          : FDataChannels.front().data();
    switch (FKind) {
    case Kind::Simple:
        WriteSimple(sink, *static_cast<const TqzChannelSimple*>(c), maxSamplesPerBlock);
        break;
    case Kind::XY:
        WriteXY(sink, *static_cast<const TqzChannelXY*>(c), maxSamplesPerBlock);
        break;
    case Kind::Strings:
        WriteStrings(sink, *static_cast<const TqzChannelStrings*>(c));
        break;
    case Kind::Gps:
        WriteGps(sink, maxSamplesPerBlock);
        break;
    case Kind::None:
        break;
    }
}

void TqzStreamChannel4::WriteSimple(BlockSink& sink, const TqzChannelSimple& c, int64_t maxSamples) const
{
    using namespace qz::ylf;
    const int64_t total = c.Count();
    const double* values = c.Data().pData();
    // The start time (the x offset folded in, so every sample keeps its time) and the first run;
    // further runs as values without time, so that the samples keep counting from this start.
    const int64_t start = c.TriggerTimeNs() + xToNs(c.xOffset());
    // Behind the block header come 1 flag byte, 8 bytes of start time, 4 bytes of count and 8 per
    // value, so 3 values make 37 bytes. The block takes as many values as both limits allow.
    const int64_t firstMax
        = std::min(maxSamples, (MaxBlockLength() - layout::headBytes(BlockStartTimeValues, true)) / 8);
    // For an empty channel n0 is 0: one block with the start time and no values is still written,
    // and the loop below does not run.
    const int64_t n0 = std::min(total, firstMax);
    WriteBlockHeader(sink, layout::bodyBytes(BlockStartTimeValues, n0, 8));
    sink.value<uint8_t>(SeveralValuesBit | BlockStartTimeValues);
    sink.value<int64_t>(start);
    sink.value<uint32_t>(static_cast<uint32_t>(n0));
    sink.put(values, n0 * 8);
    const int64_t nextMax = std::min(maxSamples, (MaxBlockLength() - layout::headBytes(BlockValues, true)) / 8);
    // With total 10, firstMax 4 and nextMax 5 the blocks hold 4, 5 and 1 values.
    for (int64_t done = n0; done < total;) {
        const int64_t n = std::min(total - done, nextMax);
        WriteBlockHeader(sink, layout::bodyBytes(BlockValues, n, 8));
        sink.value<uint8_t>(SeveralValuesBit | BlockValues);
        sink.value<uint32_t>(static_cast<uint32_t>(n));
        sink.put(values + done, n * 8);
        done += n;
    }
}

void TqzStreamChannel4::WriteXY(BlockSink& sink, const TqzChannelXY& c, int64_t maxSamples) const
{
    using namespace qz::ylf;
    const int64_t total = c.Count();
    const double* xs = c.DataX().pData();
    const double* ys = c.DataY().pData();
    const double offset = c.xOffset();
    const int64_t trigger = c.TriggerTimeNs();
    // One record is the 8-byte stamp followed by the 8-byte value.
    const int64_t rec = layout::timeFieldBytes(BlockTimeStampValues) + 8;
    const int64_t perBlock
        = std::min(maxSamples, (MaxBlockLength() - layout::headBytes(BlockTimeStampValues, true)) / rec);
    // As many records as fit into the sink's buffer at once, and at least 1. A buffer of 100 bytes
    // takes 6 records of 16 bytes.
    const int64_t chunk = std::max<int64_t>(1, sink.bufferSize() / rec);
    int64_t done = 0;
    // do-while, so that an empty channel still gets one block, with a count of 0.
    do {
        const int64_t n = std::min(total - done, perBlock);
        WriteBlockHeader(sink, layout::bodyBytes(BlockTimeStampValues, n, 8));
        sink.value<uint8_t>(SeveralValuesBit | BlockTimeStampValues);
        sink.value<uint32_t>(static_cast<uint32_t>(n));
        for (int64_t i = 0; i < n;) {
            const int64_t m = std::min(chunk, n - i);
            // The records are built directly in the sink's buffer; the commit below must name the
            // same number of bytes as this reserve.
            unsigned char* p = sink.reserve(m * rec);
            for (int64_t j = 0; j < m; ++j, p += rec) {
                const int64_t k = done + i + j;
                // In range: CheckWritable bounded every stamp.
                const int64_t t = trigger + xToNs(xs[k] + offset);
                // memcpy, because p need not be aligned for an int64_t or a double.
                std::memcpy(p, &t, 8);
                std::memcpy(p + 8, &ys[k], 8);
            }
            sink.commit(m * rec);
            i += m;
        }
        done += n;
    } while (done < total);
}

void TqzStreamChannel4::WriteGps(BlockSink& sink, int64_t maxSamples) const
{
    using namespace qz::ylf;
    // The order in FDataChannels is longitude, latitude, altitude. The casts are unchecked, since
    // CheckWritable has tested the number and the types of the three channels.
    const auto* lon = static_cast<const TqzChannelXY*>(FDataChannels[0].data());
    const auto* lat = static_cast<const TqzChannelXY*>(FDataChannels[1].data());
    const auto* alt = static_cast<const TqzChannelXY*>(FDataChannels[2].data());
    const int64_t total = lon->Count();
    const double* xs = lon->DataX().pData();
    const double offset = lon->xOffset();
    const int64_t trigger = lon->TriggerTimeNs();
    const int64_t rec = layout::timeFieldBytes(BlockTimeStampValues) + 24;
    const int64_t perBlock
        = std::min(maxSamples, (MaxBlockLength() - layout::headBytes(BlockTimeStampValues, true)) / rec);
    int64_t done = 0;
    do {
        const int64_t n = std::min(total - done, perBlock);
        WriteBlockHeader(sink, layout::bodyBytes(BlockTimeStampValues, n, 24));
        sink.value<uint8_t>(SeveralValuesBit | BlockTimeStampValues);
        sink.value<uint32_t>(static_cast<uint32_t>(n));
        for (int64_t k = done; k < done + n; ++k) {
            sink.value<int64_t>(trigger + xToNs(xs[k] + offset));
            // latitude, longitude, altitude: the file's order
            sink.value<double>(lat->DataY().pData()[k]);
            sink.value<double>(lon->DataY().pData()[k]);
            sink.value<double>(alt->DataY().pData()[k]);
        }
        done += n;
    } while (done < total);
}

// One block per text, without SeveralValuesBit: flag byte, stamp, length and the bytes. A channel
// without texts writes nothing.
void TqzStreamChannel4::WriteStrings(BlockSink& sink, const TqzChannelStrings& c) const
{
    using namespace qz::ylf;
    const int64_t trigger = c.TriggerTimeNs();
    const double offset = c.xOffset();
    for (int64_t i = 0; i < c.Count(); ++i) {
        const QByteArray text = c.DataStrings().at(i).toUtf8();
        // Counted in UTF-8 bytes, not characters: “ä” counts 2.
        const qsizetype len = text.size(); // CheckWritable made sure that it fits
        WriteBlockHeader(sink, layout::textBodyBytes(len));
        sink.value<uint8_t>(BlockText);
        sink.value<int64_t>(trigger + xToNs(c.DataX().pData()[i] + offset));
        sink.value<uint32_t>(static_cast<uint32_t>(len));
        sink.put(text.constData(), len);
    }
}
