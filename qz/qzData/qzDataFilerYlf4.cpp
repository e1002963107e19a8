#include "qz/qzData/qzDataFilerYlf4.h"

#include "qz/qzData/qzYlf4Io.h"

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

#include <sstream>
#include <string>

namespace {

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
    return id == QLatin1String(qz::ylf::FormatId4) || id == QLatin1String(qz::ylf::FormatIdYlf4);
}

bool TqzDataFilerYlf4::ReadHeader()
{
    throw qz::EInvalidOperation(QStringLiteral("ReadHeader ist in YLF4 nicht erlaubt!"));
}

void TqzDataFilerYlf4::ClearStreamChannels()
{
    FIndexTable.clear();
    FLargestIndex = 0;
    FStreamChannels.clear();
}

bool TqzDataFilerYlf4::ReadHeaderFromStream(QIODevice& stream, bool aReadChannelList)
{
    using namespace qz::ylf;
    DoDebugOutput(QStringLiteral("Header lesen"));
    ClearStreamChannels();
    Clear();
    const FirstLine line = readHeader(stream, FHeaderXML);
    CheckFormatId(line.id);
    FStartOfData = stream.pos();

    const pugi::xml_node root = FHeaderXML.document_element();
    FInfo.Creator = QString::fromUtf8(root.attribute(AttrCreator).as_string(UnknownCreator));
    int bias = 0;
    const TDateTime written = IsoStrToDateTime(QString::fromUtf8(root.attribute(AttrCreatedUtc).value()), bias);
    // UTC = local + bias (minutes); a "Z" time has bias 0. The offset keeps the writer's local time.
    // Rounded to whole ms: a date-time holds a whole second only to a fraction of a microsecond,
    // and cutting the ns would put about every second file one millisecond early.
    FInfo.UnixStartTimeUTC = qz::DateTimeToUnixMs(written) + int64_t(bias) * 60000;
    FInfo.TimezoneOffset = -int64_t(bias) * 60000;
    FInfo.FileSize = stream.isSequential() ? 0 : stream.size();
    FInfo.CreatedAtLongitude = parseDecimal(QString::fromUtf8(root.attribute(AttrCreatedAtLongitude).value()), 0);
    FInfo.CreatedAtLatitude = parseDecimal(QString::fromUtf8(root.attribute(AttrCreatedAtLatitude).value()), 0);
    FInfo.CreatedAtAltitude = parseDecimal(QString::fromUtf8(root.attribute(AttrCreatedAtAltitude).value()), 0);

    const pugi::xml_node channels = root.child(ChannelsElement);
    if (!channels)
        throw qz::EReadError(qz::tr(MsgNoChannels));
    FInfo.ChannelNames.clear();
    FInfo.ChannelCount = 0;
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
            const bool number = type.compare(QLatin1String("float"), Qt::CaseInsensitive) == 0
                || type.compare(QLatin1String("double"), Qt::CaseInsensitive) == 0;
            FInfo.InfoBlock.emplace_back(name, number ? QVariant(parseDecimal(value, 0)) : QVariant(value));
        }
    }
    return true;
}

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
        for (auto& ch : sc->TakeNewDataChannels())
            TqzDataFiler::Add(std::move(ch));
        FLargestIndex = std::max(FLargestIndex, sc->Index);
        FStreamChannels.emplace(sc->Index, std::move(sc));
    }
    FIndexTable.assign(static_cast<size_t>(FLargestIndex) + 1, nullptr);
    for (auto& [index, sc] : FStreamChannels) {
        if (index >= 0)
            FIndexTable[static_cast<size_t>(index)] = sc.get();
    }
}

TqzStreamChannel4* TqzDataFilerYlf4::FindStreamChannel(int index) const
{
    if (FUseDictionary) {
        // Indexes are small and dense in practice: the table answers as the dictionary would.
        if (index >= 0 && index < static_cast<int>(FIndexTable.size()))
            return FIndexTable[static_cast<size_t>(index)];
        const auto it = FStreamChannels.find(index);
        return it == FStreamChannels.end() ? nullptr : it->second.get();
    }
    if (index < 0 || index > FLargestIndex || index >= static_cast<int>(FIndexTable.size()))
        return nullptr;
    return FIndexTable[static_cast<size_t>(index)];
}

bool TqzDataFilerYlf4::ReadDataBlock(qz::ylf::BlockSource& src)
{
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
    if (length == 0) {
        if (DebugDeepTrace())
            DebugFmt(QStringLiteral("Channel %d ReadData, Blocksize=%d!, ignoring data block"), index, 0);
    } else {
        const qint64 end = src.pos() + length;
        qz::ylf::Body body(src, end);
        try {
            sc->DecodeBlock(body, length);
        } catch (...) {
            src.seek(std::min(end, src.size()));
            throw;
        }
        // Whatever the decoder took, the next block starts at this block's declared end.
        src.seek(std::min(end, src.size()));
    }
    if (DebugDeepTrace())
        DebugFmt(QStringLiteral("Reading Datablock Index %d; Position before=%d; Position behind=%d; BlockSize=%d; "
                                "Stream Size=%d"),
            static_cast<int>(index), before, src.pos(), src.pos() - before, src.size());
    return true;
}

void TqzDataFilerYlf4::ReserveFromBlocks(qz::ylf::BlockSource& src)
{
    using namespace qz::ylf;
    std::map<TqzStreamChannel4*, int64_t> counts;
    while (src.ensure(4)) {
        const uint16_t index = src.take<uint16_t>();
        if (index > LastChannelIndex)
            break;
        TqzStreamChannel4* sc = FindStreamChannel(index);
        if (!sc)
            break; // the load reports it
        int64_t length = 0;
        if (sc->SizeOfLengthValue == 2 || sc->SizeOfLengthValue == 4) {
            if (!src.ensure(sc->SizeOfLengthValue))
                break;
            length = sc->SizeOfLengthValue == 2 ? src.take<uint16_t>() : src.take<uint32_t>();
        }
        const qint64 end = src.pos() + length;
        // Only what the file holds counts: a damaged length must not reserve memory for samples
        // that are not there.
        const int64_t present = std::min<int64_t>(end, src.size()) - src.pos();
        length = std::min<int64_t>(length, present);
        const int size = sc->DataTypeSize() > 0 ? sc->DataTypeSize() : 1;
        if (length > 0 && src.ensure(std::min<int64_t>(length, 13))) {
            const unsigned char* p = src.ptr();
            const uint8_t control = p[0];
            const int type = control & BlockTypeMask;
            const bool several = control & SeveralValuesBit;
            int64_t n = 0;
            int64_t rec = size;
            qint64 head = 1;
            if (type >= BlockValues && type <= BlockTimeStampValues) {
                head = type == BlockStartTimeValues ? 9 : 1;
                rec = size + (type == BlockIncrementValues ? 4 : type == BlockTimeStampValues ? 8 : 0);
                if (!several) {
                    n = 1;
                } else if (length >= head + 4) {
                    uint32_t v;
                    std::memcpy(&v, p + head, 4);
                    n = qFromLittleEndian(v);
                    head += 4;
                }
                n = std::min<int64_t>(n, (length - head) / rec);
            }
            if (n > 0)
                counts[sc] += n;
        }
        src.seek(std::min(end, src.size()));
    }
    for (auto& [sc, n] : counts)
        sc->ReserveSamples(n);
}

bool TqzDataFilerYlf4::LoadFromStream(QIODevice& stream)
{
    QElapsedTimer clock;
    clock.start();
    if (!ReadHeaderFromStream(stream, false))
        return false;
    CreateChannelInterpreters();
    FLoadStatistics.TimeToLoadHeader = clock.nsecsElapsed() / 1e9;
    bool result = true;
    {
        qz::ylf::BlockSource src(stream);
        if (!stream.isSequential()) {
            // Room for every sample up front: no growth copies, no slack beyond the samples.
            ReserveFromBlocks(src);
            src.seek(FStartOfData);
        }
        for (;;) {
            const qint64 before = src.pos();
            try {
                if (!ReadDataBlock(src))
                    break;
                ++FLoadStatistics.DataBlockCount;
            } catch (const std::exception& e) {
                LogFmt(QStringLiteral("Fehler beim Lesen der Daten an Position %d:\n\r%s"), before,
                    qz::exceptionMessage(e));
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
    FLoadStatistics = TqzYlfLoadStatistics();
    QFile& f = OpenFile();
    struct Closer {
        TqzDataFilerYlf4* f;
        ~Closer() { f->CloseFile(); }
    } closer { this };
    FLoadStatistics.FileSize = f.size();
    return LoadFromStream(f);
}

bool TqzDataFilerYlf4::LoadInfo(bool aReadChannelList)
{
    QFile& f = OpenFile();
    struct Closer {
        TqzDataFilerYlf4* f;
        ~Closer() { f->CloseFile(); }
    } closer { this };
    return ReadHeaderFromStream(f, aReadChannelList);
}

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

int TqzDataFilerYlf4::Add(std::unique_ptr<TqzChannelBase> Channel)
{
    std::unique_ptr<TqzStreamChannel4> sc = TqzStreamChannel4::CreateFactory(Channel.get());
    sc->Owner = this;
    sc->Index = static_cast<int>(FStreamChannels.size()) + 1;
    if (FStreamChannels.count(sc->Index)) // after a load: behind the file's own indexes
        sc->Index = FStreamChannels.rbegin()->first + 1;
    FLargestIndex = std::max(FLargestIndex, sc->Index);
    const int index = sc->Index;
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
    doc.reset();
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = doc.append_child(RootElement);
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
    FHeaderXML.save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
    const QByteArray line = QByteArray(qz::ylf::FormatId4) + ' ' + QByteArray::number(qsizetype(w.out.size())) + '\n';
    qz::ylf::BlockSink sink(stream, 4096);
    sink.put(line.constData(), line.size());
    sink.put(w.out.data(), static_cast<qint64>(w.out.size()));
    sink.flush();
}

bool TqzDataFilerYlf4::SaveToStream(QIODevice& stream)
{
    if (!UpdateHeaderCache())
        return false;
    for (auto& [index, sc] : FStreamChannels) {
        if (sc->DataChannels().size() > 1)
            throw qz::EWriteError(QStringLiteral("YLF4: StreamChannel darf nur einen Kanal enthalten"));
    }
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
    // Nothing is touched when the channels cannot be written.
    if (!UpdateHeaderCache())
        return false;
    bool ok = false;
    qz::writeFileAtomic(Filename(), [&](QIODevice& dev) {
        ok = SaveToStream(dev);
        if (!ok)
            throw qz::EWriteError(qz::tr("Die Kanäle können nicht geschrieben werden."));
    });
    return ok;
}
