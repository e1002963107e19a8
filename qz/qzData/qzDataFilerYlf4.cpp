/*
 * Reads and writes files made of a first line, an XML header and a run of binary blocks, each
 * addressed by a channel index. Loading parses the header, builds a stream channel for each header
 * entry, then has ReadDataBlock pass block after block to the channel its index names. Saving lets
 * the stream channels refuse first, then writes the header and each channel's data.
 * FStreamChannels owns the stream channels, while FIndexTable holds plain pointers to them for
 * quick lookup, so the two must change together.
 */
#include "qz/qzData/qzDataFilerYlf4.h"

#include "qz/qzData/qzYlf4Io.h"
#include "qz/qzData/qzZerinFormat.h"

#include "base/ISO8601.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzFormatSettings.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

// Collects the XML in memory, because its size has to stand in the first line, ahead of the XML
// itself.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

} // namespace

TqzDataFilerYlf4::TqzDataFilerYlf4(const QString& aFilename)
    : TqzDataFilerZerinStreaming(aFilename)
    , FFileCreator(QLatin1String(qz::ylf::DefaultCreator))
{
    FZerinFormat = QLatin1String(qz::ylf::FormatId4);
}

TqzDataFilerYlf4::~TqzDataFilerYlf4() = default;

bool TqzDataFilerYlf4::AcceptsFormatId(const QString& id) const
{
    // Both ids are accepted for reading; WriteHeader writes FormatId4 only.
    return id == QLatin1String(qz::ylf::FormatId4) || id == QLatin1String(qz::ylf::FormatIdYlf4);
}

bool TqzDataFilerYlf4::ReadHeader()
{
    throw qz::EInvalidOperation(QStringLiteral("ReadHeader ist in YLF4 nicht erlaubt!"));
}

TqzZerinInterpreterList& TqzDataFilerYlf4::ChannelInterpreterList()
{
    throw qz::EInvalidOperation(QStringLiteral("ChannelInterpreterList not used in YLF4!"));
}

void TqzDataFilerYlf4::ClearStreamChannels()
{
    // The table is emptied before the owning container, so it does not hold pointers to destroyed
    // channels.
    FIndexTable.clear();
    FLargestIndex = 0;
    FStreamChannels.clear();
}

bool TqzDataFilerYlf4::ReadHeaderFromStream(QIODevice& stream, bool aReadChannelList)
{
    using namespace qz::ylf;
    DoDebugOutput(QStringLiteral("Header lesen"));
    // The old stream channels go before the new header is checked, so a refused file does not
    // leave them in use.
    ClearStreamChannels();
    Clear();
    const FirstLine line = readHeader(stream, FHeaderXML);
    CheckFormatId(line.id);
    // The blocks are read from this position: ReadFromStream makes its BlockSource on the stream
    // as it stands here, so nothing later in this method may move it.
    FStartOfData = stream.pos();

    const pugi::xml_node root = FHeaderXML.document_element();
    FInfo.Creator = QString::fromUtf8(root.attribute(AttrCreator).as_string(UnknownCreator));
    int bias = 0;
    const TDateTime written = IsoStrToDateTime(QString::fromUtf8(root.attribute(AttrCreatedUtc).value()), bias);
    // UTC = local + bias (minutes); a "Z" time has bias 0. The offset keeps the writer's local time.
    // Rounded to whole ms: a date-time holds a whole second only to a fraction of a microsecond,
    // and cutting the ns would put about every second file one millisecond early.
    FInfo.UnixStartTimeUTC = qz::DateTimeToUnixMs(written) + int64_t(bias) * 60000;
    // For 12:00 written at two hours ahead of UTC, the bias is -120: the start time becomes 10:00
    // UTC and the offset +7200000 ms.
    FInfo.TimezoneOffset = -int64_t(bias) * 60000;
    // A sequential device cannot tell its total size, so 0 is stored.
    FInfo.FileSize = stream.isSequential() ? 0 : stream.size();
    FInfo.CreatedAtLongitude = parseDecimal(QString::fromUtf8(root.attribute(AttrCreatedAtLongitude).value()), 0);
    FInfo.CreatedAtLatitude = parseDecimal(QString::fromUtf8(root.attribute(AttrCreatedAtLatitude).value()), 0);
    FInfo.CreatedAtAltitude = parseDecimal(QString::fromUtf8(root.attribute(AttrCreatedAtAltitude).value()), 0);

    const pugi::xml_node channels = root.child(ChannelsElement);
    if (!channels)
        throw qz::EReadError(qz::tr(MsgNoChannels));
    FInfo.ChannelNames.clear();
    FInfo.ChannelCount = 0;
    // The channels are counted even when their names are not asked for, so ChannelNames can be
    // empty while ChannelCount is not 0.
    for (pugi::xml_node ch : channels.children(ChannelElement)) {
        ++FInfo.ChannelCount;
        if (aReadChannelList)
            FInfo.ChannelNames.append(TqzZerinFileInfo::ShortName(
                QString::fromUtf8(ch.attribute(AttrName).as_string(UnknownChannelNameInfo))));
    }
    FInfo.InfoBlock.clear();
    if (const pugi::xml_node infos = root.child(InfosElement)) {
        for (pugi::xml_node item : infos.children()) {
            if (item.type() != pugi::node_element)
                continue;
            const QString name = QString::fromUtf8(item.attribute(AttrName).value()).trimmed();
            if (name.isEmpty())
                continue;
            if (FInfo.Info(name).isValid())
                throw qz::EReadError(
                    qz::tr("Der Eintrag „%1“ steht doppelt im Abschnitt „infos“ des Headers.").arg(name));
            const QString type = QString::fromUtf8(item.attribute(AttrDataType).value()).trimmed();
            const QString value = QString::fromUtf8(item.attribute(AttrValue).value());
            // Only "float" and "double", in upper or lower case, make the value a number; with
            // another type or none it stays text.
            const bool number = type.compare(QLatin1String("float"), Qt::CaseInsensitive) == 0
                || type.compare(QLatin1String("double"), Qt::CaseInsensitive) == 0;
            FInfo.InfoBlock.emplace_back(name, number ? QVariant(parseDecimal(value, 0)) : QVariant(value));
        }
    }
    return true;
}

// Works on FHeaderXML, so ReadHeaderFromStream must have run before. An index that appears twice
// is refused, because a block carries nothing but the index to name its channel.
void TqzDataFilerYlf4::CreateChannelInterpreters()
{
    using namespace qz::ylf;
    const pugi::xml_node channels = FHeaderXML.document_element().child(ChannelsElement);
    FLargestIndex = 0;
    for (pugi::xml_node el : channels.children(ChannelElement)) {
        std::unique_ptr<TqzStreamChannel4> sc = TqzStreamChannel4::CreateFactory(el, *this);
        sc->ImportStatusChannel = ImportStatusChannels();
        if (FStreamChannels.count(sc->Index))
            throw qz::EReadError(qz::tr("Der Kanalindex %1 steht doppelt im Header.").arg(sc->Index));
        for (auto& ch : sc->TakeNewDataChannels()) {
            // Until a block names the channel's start, it starts with the file: a channel that
            // holds no samples must not take the clock of the moment it was read.
            SetFileStart(*ch);
            // The base class's Add is called on purpose: this class's own Add would create a
            // second stream channel with a new index.
            TqzDataFiler::Add(std::move(ch));
        }
        // Must come before the emplace, which takes sc over and leaves it null.
        FLargestIndex = std::max(FLargestIndex, sc->Index);
        FStreamChannels.emplace(sc->Index, std::move(sc));
    }
    // Blocks address indexes up to LastChannelIndex only: a larger header index (or a negative
    // one) is listed but no block reaches it, and the table never grows beyond what blocks use.
    const int tableEnd = std::min<int>(FLargestIndex, qz::ylf::LastChannelIndex) + 1;
    // Header indexes 1, 2 and 5 give a table of 6 entries, of which 0, 3 and 4 stay null.
    // ReadDataBlock treats a null entry as an invalid index.
    FIndexTable.assign(static_cast<size_t>(tableEnd), nullptr);
    for (auto& [index, sc] : FStreamChannels) {
        if (index >= 0 && index < tableEnd)
            FIndexTable[static_cast<size_t>(index)] = sc.get();
    }
}

TqzStreamChannel4* TqzDataFilerYlf4::FindStreamChannel(int index) const
{
    // The table answers as the dictionary would: it holds every index a block can carry.
    if (index < 0 || index >= static_cast<int>(FIndexTable.size()))
        return nullptr;
    return FIndexTable[static_cast<size_t>(index)];
}

// Reads one block and returns true. False means that reading ends here: fewer than 4 bytes are
// left, or the index is above LastChannelIndex. An unknown index or a block that fails to decode
// raises instead, so callers can tell a bad block from the end.
bool TqzDataFilerYlf4::ReadDataBlock(qz::ylf::BlockSource& src)
{
    // One time-stamped value per block, as devices write them: decoded straight from the buffer.
    if (!DebugDeepTrace() && src.ensure(QuickBlockBytes)) {
        const unsigned char* p = src.ptr();
        // The index is only looked at, not taken. If DecodeSingleSample declines, it must leave
        // src where it was, because the general path below takes the same index again.
        const uint16_t index = qFromLittleEndian<uint16_t>(p);
        if (index < FIndexTable.size()) {
            if (TqzStreamChannel4* sc = FIndexTable[index]; sc && sc->DecodeSingleSample(src))
                return true;
        }
    }
    const qint64 before = src.pos();
    if (!src.ensure(4)) {
        if (DebugDeepTrace())
            DoDebugOutput(QStringLiteral("Position is less than 4 Byte from end of file! Stop reading."));
        return false;
    }
    const uint16_t index = src.take<uint16_t>();
    if (index > qz::ylf::LastChannelIndex)
        return false;
    TqzStreamChannel4* sc = FindStreamChannel(index);
    if (!sc)
        throw qz::EReadError(QStringLiteral("YLF Datei \"%1\" - ungültiger Kanalindex %2 an Dateiposition %3")
                                 .arg(Filename())
                                 .arg(index)
                                 .arg(before));
    const int64_t length = sc->ReadData(src);
    // Length 0 means there is no body to decode, and the next block is read from the current
    // position.
    if (length == 0) {
        if (DebugDeepTrace())
            DebugFmt(QStringLiteral("Channel %d ReadData, Blocksize=%d!, ignoring data block"), index, 0);
    } else {
        // ReadData has left src at the start of the body, so a body of 64 bytes at position 1000
        // ends at 1064.
        const qint64 end = src.pos() + length;
        qz::ylf::Body body(src, end);
        try {
            sc->DecodeBlock(body, length);
        } catch (...) {
            // Moving to the block's end before passing the error on lets ReadFromStream log it and
            // go on with the next block. The minimum keeps the seek within the data when a block
            // declares more bytes than there are.
            src.seek(std::min(end, src.size()));
            throw;
        }
        // Whatever the decoder took, the next block starts at this block's declared end.
        src.seek(std::min(end, src.size()));
    }
    // Only the general path gets here, which is why deep tracing turns the quick path above off.
    if (DebugDeepTrace())
        DebugFmt(QStringLiteral("Reading Datablock Index %d; Position before=%d; Position behind=%d; BlockSize=%d; "
                                "Stream Size=%d"),
            static_cast<int>(index), before, src.pos(), src.pos() - before, src.size());
    return true;
}

bool TqzDataFilerYlf4::LoadFromStream(QIODevice& stream)
{
    bool result = false;
    NamingTheFile([&] { result = ReadFromStream(stream); });
    return result;
}

bool TqzDataFilerYlf4::ReadFromStream(QIODevice& stream)
{
    QElapsedTimer clock;
    clock.start();
    // Errors in the header or the channel list leave this method as exceptions; only errors in the
    // block loop below are logged and passed over.
    if (!ReadHeaderFromStream(stream, false))
        return false;
    CreateChannelInterpreters();
    FLoadStatistics.TimeToLoadHeader = clock.nsecsElapsed() / 1e9;
    bool result = true;
    {
        qz::ylf::BlockSource src(stream);
        for (;;) {
            const qint64 before = src.pos();
            // bad_alloc derives from std::exception, so its handler must stay first; behind the
            // other one it would not be reached and the loop would go on.
            try {
                if (!ReadDataBlock(src))
                    break;
                ++FLoadStatistics.DataBlockCount;
            } catch (const std::bad_alloc&) {
                // No point in going on: every further block would fail the same way.
                src.syncDevice();
                throw qz::EReadError(
                    qz::tr("Die Datei „%1“ ist zu groß für den Arbeitsspeicher: das Laden endet an Position %2.")
                        .arg(Filename())
                        .arg(before));
            } catch (const std::exception& e) {
                LogFmt(QStringLiteral("Fehler beim Lesen der Daten an Position %d:\n\r%s"), before,
                    qz::exceptionMessage(e));
                // Later blocks are still read, so a false result means that some data is lacking,
                // not that nothing was loaded.
                result = false;
            }
        }
        src.syncDevice();
    }
    FLoadStatistics.TimeToLoad = clock.nsecsElapsed() / 1e9;
    FLoadStatistics.TimeToLoadData = FLoadStatistics.TimeToLoad - FLoadStatistics.TimeToLoadHeader;
    FLoadStatistics.ChannelCount = Count();
    return result;
}

bool TqzDataFilerYlf4::Load()
{
    // ReadFromStream only adds to DataBlockCount, so without this reset a second Load would go on
    // counting from the first. LoadFromStream called directly does not reset it.
    FLoadStatistics = TqzYlfLoadStatistics();
    FileScope open(*this);
    FLoadStatistics.FileSize = open.file().size();
    return LoadFromStream(open.file());
}

bool TqzDataFilerYlf4::LoadInfo(bool aReadChannelList)
{
    bool result = false;
    NamingTheFile([&] {
        FileScope open(*this);
        result = ReadHeaderFromStream(open.file(), aReadChannelList);
    });
    return result;
}

// Reads blocks without a header in front, so the stream channels must exist already from a load or
// from Add, and the stream must stand at the start of a block. A stream with nothing left gives
// false. Errors pass to the caller, and Sync still calls syncDevice on the way out.
bool TqzDataFilerYlf4::AppendFromStream(QIODevice& stream)
{
    qz::ylf::BlockSource src(stream);
    struct Sync {
        qz::ylf::BlockSource& s;
        ~Sync() { s.syncDevice(); }
    } sync { src };
    bool result = false;
    while (src.pos() < src.size()) {
        result = ReadDataBlock(src);
        if (!result)
            break;
    }
    return result;
}

void TqzDataFilerYlf4::AppendToStream(QIODevice& stream)
{
    (void)stream;
    throw qz::ENotSupported(
        qz::_("Datenblöcke an einen vorhandenen Datenstrom anhängen wird für YLF4-Dateien nicht unterstützt."));
}

bool TqzDataFilerYlf4::SaveToFiler()
{
    DoLogOutput(qz::_("Speichern in einen anderen Datei-Filer wird für YLF4-Dateien nicht unterstützt; es wurde "
                      "nichts gespeichert."));
    return false;
}

int TqzDataFilerYlf4::Add(std::unique_ptr<TqzChannelBase> Channel)
{
    // The factory gets a plain pointer, since the channel itself is handed to the base class at
    // the very end; that move must stay last.
    std::unique_ptr<TqzStreamChannel4> sc = TqzStreamChannel4::CreateFactory(Channel.get());
    sc->Owner = this;
    // The next number; after a load the first one free that a block can carry.
    int index = static_cast<int>(FStreamChannels.size()) + 1;
    // With indexes 1, 2 and 4 present, the search starts at 3 + 1 = 4, finds it taken and settles
    // on 5. Behind LastChannelIndex it goes on at 1, and `tries` keeps it finite.
    for (int tries = 0; FStreamChannels.count(index) && tries <= qz::ylf::LastChannelIndex; ++tries)
        index = index >= qz::ylf::LastChannelIndex ? 1 : index + 1;
    sc->Index = index;
    FLargestIndex = std::max(FLargestIndex, sc->Index);
    if (index <= qz::ylf::LastChannelIndex) {
        if (static_cast<size_t>(index) >= FIndexTable.size())
            FIndexTable.resize(static_cast<size_t>(index) + 1, nullptr);
        // The plain pointer stays valid after sc moves into FStreamChannels: the move changes the
        // owner, not the object's address.
        FIndexTable[static_cast<size_t>(index)] = sc.get();
    }
    FStreamChannels.emplace(index, std::move(sc));
    return TqzDataFiler::Add(std::move(Channel));
}

bool TqzDataFilerYlf4::UpdateHeaderCache()
{
    for (auto& [index, sc] : FStreamChannels) {
        if (!sc->UpdateCache())
            return false;
    }
    return true;
}

void TqzDataFilerYlf4::BuildHeaderXml(pugi::xml_document& doc)
{
    using namespace qz::ylf;
    // After a load, the document still holds that file's header; without the reset, the new nodes
    // would be appended to it.
    doc.reset();
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = doc.append_child(RootElement);
    // pugixml copies the text, so the temporary UTF-8 bytes need to last only for the call.
    auto set = [](pugi::xml_node n, const char* name, const QString& v) {
        n.append_attribute(name).set_value(v.toUtf8().constData());
    };
    const auto& inv = qz::FormatSettings::invariant();
    set(root, AttrCreator, FFileCreator);
    set(root, AttrCreatedUtc, FormatIsoDateTime(iffDate | iffTime | iffTimeZone, 0, 0, qz::NowUtc(), 1));
    double lat = 0, lon = 0, alt = 0;
    qz::GetComputerLocation(lat, lon, alt);
    set(root, AttrCreatedAtLongitude, qz::FloatToStr(lon, inv));
    set(root, AttrCreatedAtLatitude, qz::FloatToStr(lat, inv));
    set(root, AttrCreatedAtAltitude, qz::FloatToStr(alt, inv));
    pugi::xml_node channels = root.append_child(ChannelsElement);
    set(channels, AttrCount, QString::number(FStreamChannels.size()));
    for (auto& [index, sc] : FStreamChannels)
        sc->CreateXML(channels.append_child(ChannelElement));
}

void TqzDataFilerYlf4::WriteHeader(QIODevice& stream)
{
    StringWriter w;
    // Writes FHeaderXML as it stands, so SaveToStream must call BuildHeaderXml first.
    FHeaderXML.save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
    // The number counts the XML bytes alone: for 1500 bytes the line is the id, a space, "1500"
    // and a line feed.
    const QByteArray line = QByteArray(qz::ylf::FormatId4) + ' ' + QByteArray::number(qsizetype(w.out.size())) + '\n';
    qz::ylf::BlockSink sink(stream, 4096);
    sink.put(line.constData(), line.size());
    sink.put(w.out.data(), static_cast<qint64>(w.out.size()));
    // SaveToStream opens a second sink on the same stream, so this one must have passed everything
    // on before the first block is written.
    sink.flush();
}

void TqzDataFilerYlf4::CheckWritable()
{
    // The result of UpdateHeaderCache is no reason: CheckWritable names it.
    (void)UpdateHeaderCache();
    for (auto& [index, sc] : FStreamChannels)
        sc->CheckWritable();
}

bool TqzDataFilerYlf4::SaveToStream(QIODevice& stream)
{
    // Every refusal comes before the first byte.
    CheckWritable();
    BuildHeaderXml(FHeaderXML);
    WriteHeader(stream);
    qz::ylf::BlockSink sink(stream);
    for (auto& [index, sc] : FStreamChannels)
        sc->WriteData(sink, FMaxSamplesPerBlock);
    sink.flush();
    return true;
}

bool TqzDataFilerYlf4::Save()
{
    // Refused before the file is touched; a failed write leaves an existing file as it was.
    CheckWritable();
    // SaveToStream repeats the check, but by then the atomic write has begun; the call above is
    // what refuses beforehand.
    qz::writeFileAtomic(Filename(), [&](QIODevice& dev) { (void)SaveToStream(dev); });
    return true;
}
