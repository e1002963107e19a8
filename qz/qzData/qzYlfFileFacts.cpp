/*
 * Collects the facts in two passes over one reader object. The header gives the channels and the
 * start of the data; a walk from block to block then adds up samples per stream index and sets the
 * start stamps on the stream channels. Only after the walk are the data channels turned into
 * ChannelFacts, since counts and trigger times are complete only then. The variant for a file name
 * first checks which filer the factory picks.
 */
#include "qz/qzData/qzYlfFileFacts.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/qzYlf4Io.h"
#include "qz/qzData/qzZerinFormat.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <map>
#include <memory>

namespace qz::ylf {

namespace {
bool isCurve(const TqzChannelBase* c)
{
    return qobject_cast<const TqzChannelXY*>(c) || qobject_cast<const TqzChannelSimple*>(c);
}
} // namespace

QString ChannelKindText(const TqzChannelBase* c)
{
    if (qobject_cast<const TqzChannelXY*>(c))
        return qz::_("XY");
    if (qobject_cast<const TqzChannelSimple*>(c))
        return qz::_("Normal");
    return qz::_("Unbekannt");
}

void ReadChannelFacts(QIODevice& stream, const QString& fileName, std::vector<ChannelFacts>& facts, QString& format)
{
    auto owned = std::make_unique<TqzDataFilerYlf4>(fileName);
    TqzDataFilerYlf4* reader = owned.get();
    QIODevice& file = stream;
    (void)reader->ReadHeaderFromStream(file, true);
    reader->CreateChannelInterpreters();
    format = reader->ZerinFormat();

    std::map<int, qint64> counts;
    const qint64 size = file.size();
    QByteArray buf;
    qint64 bufStart = 0;
    // n bytes at pos, or null when the file ends first.
    const auto bytesAt = [&](qint64 pos, int n) -> const unsigned char* {
        if (pos < bufStart || pos + n > bufStart + buf.size()) {
            if (pos + n > size || !file.seek(pos))
                return nullptr;
            buf = file.read(std::max<qint64>(n, qint64(1) << 20));
            bufStart = pos;
            if (buf.size() < n)
                return nullptr;
        }
        return reinterpret_cast<const unsigned char*>(buf.constData() + (pos - bufStart));
    };
    qint64 pos = reader->StartOfData();
    while (pos < size) {
        const unsigned char* p = bytesAt(pos, layout::IndexBytes);
        if (!p)
            break;
        const uint16_t index = qFromLittleEndian<uint16_t>(p);
        if (index > LastChannelIndex)
            break;
        const auto it = reader->StreamChannels().find(index);
        if (it == reader->StreamChannels().end())
            break; // a load stops here with its error
        TqzStreamChannel4& sc = *it->second;
        pos += layout::IndexBytes;
        const int width = layout::lengthFieldBytes(sc.SizeOfLengthValue);
        const unsigned char* lp = bytesAt(pos, width);
        // Without a length field nothing is read here, so a null pointer counts as the end of the
        // file only when width is above 0.
        if (width > 0 && !lp)
            break;
        const qint64 length = width > 0 ? layout::lengthAt(lp, width) : 0;
        pos += width;
        // An empty block, or one of a channel without a length field, has no control byte; the
        // next index follows directly. pos has already moved past the index, so the walk still
        // advances.
        if (length == 0)
            continue;
        // A last block cut off by the end of the file is clamped, which also ends the loop.
        const qint64 blockEnd = std::min(pos + length, size);
        // At most 1 + 8 + 4 + 8 = 21 bytes, enough for the count and first time stamp of each type
        // handled below; a shorter block gives just its own length.
        const int head = int(std::min<qint64>(
            length, layout::ControlBytes + layout::TimeStampBytes + layout::CountBytes + layout::TimeStampBytes));
        const unsigned char* body = bytesAt(pos, head);
        if (!body)
            break;
        const uint8_t control = body[0];
        const bool several = (control & SeveralValuesBit) != 0;
        const int type = control & BlockTypeMask;
        qint64 n = 0;
        qint64 stamp = 0;
        bool stamped = false;
        // Whether a field lies inside the bytes fetched; a block too short for its count yields n
        // = 0 instead of a read into the next block.
        const auto field = [&](int offset, int bytes) { return offset + bytes <= head; };
        switch (type) {
        case BlockText:
            n = 1;
            stamped = field(1, 8);
            if (stamped)
                stamp = qFromLittleEndian<qint64>(body + 1);
            break;
        case BlockValues:
        case BlockStartTimeValues:
        case BlockIncrementValues:
        case BlockTimeStampValues: {
            // The count is the last part of the head: for type 6 at 13 - 4 = 9, behind the start
            // time, otherwise at 5 - 4 = 1.
            const int countAt = layout::headBytes(type, true) - layout::CountBytes;
            n = several ? (field(countAt, 4) ? qint64(qFromLittleEndian<uint32_t>(body + countAt)) : 0) : 1;
            // A type 8 block with several values has its first stamp behind control byte and
            // count, at 1 + 4 = 5; -1 marks types without a stamp.
            const int stampAt = type == BlockStartTimeValues ? 1
                : type == BlockTimeStampValues               ? (several ? 5 : 1)
                                                             : -1;
            stamped = stampAt > 0 && field(stampAt, 8);
            if (stamped)
                stamp = qFromLittleEndian<qint64>(body + stampAt);
            break;
        }
        default:
            break;
        }
        qint64& count = counts[index];
        // Must come before the count is raised: the stamp is taken only while the channel has no
        // samples, so blocks that add none leave the start open for a later one.
        if (count == 0 && n > 0 && stamped)
            sc.SetTriggerTimeStamp(stamp);
        // What a load of the block gives, not what the block declares (a text in a number
        // channel, a channel the loader skips, adds no sample).
        count += sc.SamplesOfBlock(control, n);
        // Follows the declared length, not the decoded content, so an unknown type or an odd count
        // does not shift the following blocks.
        pos = blockEnd;
    }

    for (int i = 0; i < reader->Count(); ++i) {
        TqzChannelBase* c = reader->Channels(i);
        ChannelFacts f;
        f.name = c->Name();
        f.unit = c->YUnit();
        f.trigger = c->TriggerTime();
        f.curve = isCurve(c);
        f.kind = ChannelKindText(c);
        // Counts are kept per stream index, so data channels of the same stream get the same
        // number; a channel without blocks gets 0.
        for (const auto& [index, sc] : reader->StreamChannels())
            for (const auto& d : sc->DataChannels())
                if (d.data() == c)
                    f.count = counts[index];
        facts.push_back(std::move(f));
    }
}

bool ReadChannelFactsOfFile(const QString& fileName, std::vector<ChannelFacts>& facts, QString& format)
{
    // The probe serves only for its type; ReadChannelFacts creates its own reader. For another
    // type, facts and format stay untouched.
    const std::unique_ptr<TqzDataFilerZerinStreaming> probe = TqzDataFilerZerinFactory::CreateFiler(fileName);
    if (!dynamic_cast<TqzDataFilerYlf4*>(probe.get()))
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::Format(qz::_("Die Datei %s kann nicht geöffnet werden."), fileName));
    ReadChannelFacts(file, fileName, facts, format);
    return true;
}

} // namespace qz::ylf
