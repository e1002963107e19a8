/*
 * Reads recorded stream files up to their data-model channels and picks the reader class for a
 * file from the id it begins with. A load runs inside LoadFile: the XML header is parsed, the
 * channel interpreters are built from it, the binary records are passed to them chunk by chunk,
 * and the GPS tracks are then put on common times. The steps share the open FFile, FHeaderXML,
 * FInfo and FStartOfData, so ReadHeader has to run before anything that uses these. Errors leave
 * through NamingTheFile, which puts the file name into the message, while a recording that breaks
 * off keeps its samples and is marked in FPartial.
 */
#include "qz/qzData/qzDataFilerZerin.h"

#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataFilerZerinStreaming1.h"
#include "qz/qzData/qzDataFilerZerinStreaming3.h"
#include "qz/qzData/qzPageMaker.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

TqzDataFilerZerinStreaming::TqzDataFilerZerinStreaming(const QString& aFilename)
    : TqzDataFiler(aFilename)
    , FZerinFormat(QLatin1String(qz::ylf::FormatId1))
{
}

TqzDataFilerZerinStreaming::~TqzDataFilerZerinStreaming() = default;

// On failure FFile is null again, which ReadHeader relies on: it opens the file itself when FFile
// is null and otherwise reads from the open one.
QFile& TqzDataFilerZerinStreaming::OpenFile()
{
    FFile = std::make_unique<QFile>(Filename());
    if (!FFile->open(QIODevice::ReadOnly)) {
        // The text is copied first because the reset destroys the QFile that holds it.
        const QString err = FFile->errorString();
        FFile.reset();
        throw qz::EFileError(qz::tr("Die Datei „%1“ kann nicht geöffnet werden: %2").arg(Filename(), err));
    }
    return *FFile;
}

void TqzDataFilerZerinStreaming::CloseFile()
{
    FFile.reset();
}

void TqzDataFilerZerinStreaming::NamingTheFile(const std::function<void()>& work) const
{
    const QString& file = Filename();
    try {
        work();
    } catch (const qz::Exception& e) {
        // A message that already contains the name, such as the one from OpenFile, goes on with
        // its exception type intact; the others are rethrown as EReadError with the name in front.
        if (file.isEmpty() || e.message().contains(file))
            throw;
        throw qz::EReadError(qz::tr("Datei „%1“: %2").arg(file, e.message()));
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand before the general
        // one to be reached.
        throw qz::EReadError(qz::tr("Die Datei „%1“ ist zu groß für den Arbeitsspeicher.").arg(file));
    } catch (const std::exception& e) {
        throw qz::EReadError(qz::tr("Datei „%1“: %2").arg(file, qz::exceptionMessage(e)));
    }
}

bool TqzDataFilerZerinStreaming::Save()
{
    throw qz::ENotSupported(
        qz::tr("Sorry, not implemented yet! Dateien des Formats %1 können nur gelesen werden.").arg(FZerinFormat));
}

void TqzDataFilerZerinStreaming::CheckFormatId(const QString& id)
{
    // Stored before the test, so FFileID holds the id even when it is refused.
    // CreateChannelInterpreters later passes it to the interpreter factory.
    FFileID = id;
    if (!AcceptsFormatId(id))
        throw qz::EReadError(qz::tr(qz::ylf::MsgNotZerin));
}

void TqzDataFilerZerinStreaming::SetBufferSize(int Value)
{
    // Zero and negative sizes become 1. The size also limits the record length, since
    // ReadBufferedRecords stops at a record that does not fit into the whole buffer.
    FBufferSize = Value > 0 ? Value : 1;
    FBuffer.clear(); // sized again by the next read
}

bool TqzDataFilerZerinStreaming::ReadHeader()
{
    FChannelInterpreterList.clear();
    Clear();
    QIODevice& dev = FFile ? static_cast<QIODevice&>(*FFile) : OpenFile();
    const qz::ylf::FirstLine line = qz::ylf::readHeader(dev, FHeaderXML);
    CheckFormatId(line.id);
    // After the header the device stands at the first record; ReadBufferedRecords seeks back to
    // this position.
    FStartOfData = dev.pos();
    return true;
}

bool TqzDataFilerZerinStreaming::LoadInfo(bool aReadChannelList)
{
    NamingTheFile([&] { ReadInfo(aReadChannelList); });
    return true;
}

// Takes everything from the header alone: no interpreters or data channels are made and no records
// are read. The channels are counted in either case, but their names are collected only on
// request.
void TqzDataFilerZerinStreaming::ReadInfo(bool aReadChannelList)
{
    FileScope open(*this);
    ReadHeader();
    FInfo.Filename = Filename();
    FInfo.FileSize = FFile->size();
    ReadHeaderFacts();
    const pugi::xml_node channels = FHeaderXML.document_element().child(qz::ylf::ChannelsElement);
    if (!channels)
        throw qz::EReadError(qz::tr(qz::ylf::MsgNoChannels));
    FInfo.ChannelNames.clear();
    FInfo.ChannelCount = 0;
    for (pugi::xml_node ch : channels.children(qz::ylf::ChannelElement)) {
        ++FInfo.ChannelCount;
        if (aReadChannelList) {
            const char* name = ch.attribute(ChannelNameAttribute()).as_string(qz::ylf::UnknownChannelNameInfo);
            FInfo.ChannelNames.append(TqzZerinFileInfo::ShortName(QString::fromUtf8(name)));
        }
    }
}

// Needs the header already parsed into FHeaderXML. A missing attribute gives UnknownCreator or 0
// instead of an error.
void TqzDataFilerZerinStreaming::ReadHeaderFacts()
{
    using namespace qz::ylf;
    const pugi::xml_node root = FHeaderXML.document_element();
    FInfo.Creator = attrText(root, AttrCreator, UnknownCreator);
    FInfo.TimezoneOffset = attrInt(root, AttrCreatedTimezoneOffset, 0);
    FInfo.UnixStartTimeUTC = attrInt(root, AttrCreatedUtc, 0);
}

// The header's start time is in ms since 1970, so 1500 becomes 1,500,000,000 ns. If the product
// leaves 64 bits, the channel keeps the trigger it had.
void TqzDataFilerZerinStreaming::SetFileStart(TqzChannelBase& channel) const
{
    int64_t ns = 0;
    if (!qMulOverflow(FInfo.UnixStartTimeUTC, int64_t(1000000), &ns))
        channel.SetTriggerTimeNs(ns);
}

void TqzDataFilerZerinStreaming::CreateChannelInterpreters()
{
    using namespace qz::ylf;
    ReadHeaderFacts();
    const pugi::xml_node channels = FHeaderXML.document_element().child(ChannelsElement);
    if (!channels)
        throw qz::EReadError(qz::tr(MsgNoChannels));
    FInfo.ChannelCount = 0;
    for (pugi::xml_node el : channels.children(ChannelElement)) {
        (void)el;
        // Counted in a pass of its own, so that each interpreter, which gets a pointer to FInfo
        // below, already sees the full number while it prepares.
        ++FInfo.ChannelCount;
    }
    for (pugi::xml_node el : channels.children(ChannelElement)) {
        const QString type = QString::fromUtf8(el.attribute(AttrType).value());
        std::unique_ptr<TqzZerinStreamChannel> interpreter
            = TqzZerinStreamChannelFactory::CreateZerinStreamChannel(FFileID, type, this);
        if (!interpreter)
            throw qz::EReadError(qz::tr(MsgChannelType).arg(type));
        // File facts, header attributes and the status option are all set before Prepare, and the
        // data channels are collected after it.
        interpreter->FileInfo = &FInfo;
        interpreter->InitByXML(el);
        interpreter->ImportStatusChannel = ImportStatusChannels();
        interpreter->Prepare();
        // The filer takes ownership here. The qualified call goes straight to the base class and
        // bypasses overrides of Add. Data channels stay in header order, as the sort below moves
        // only the interpreters.
        for (auto& ch : interpreter->TakeNewDataChannels())
            TqzDataFiler::Add(std::move(ch));
        FChannelInterpreterList.push_back(std::move(interpreter));
    }
    // Records name their channel by its position in this order.
    std::stable_sort(FChannelInterpreterList.begin(), FChannelInterpreterList.end(),
        [](const auto& a, const auto& b) { return a->Index < b->Index; });
}

// ReadBufferedRecords returns normally after a cut or a cancel, so the samples read until then are
// still packed and aligned.
bool TqzDataFilerZerinStreaming::Load()
{
    return LoadFile([&] {
        CreateChannelInterpreters();
        ReadBufferedRecords();
        PackChannels();
    });
}

// The frame around a load, with the reading itself passed in as `records`. It runs after the
// header is read and before the GPS alignment, which needs the complete samples.
bool TqzDataFilerZerinStreaming::LoadFile(const std::function<void()>& records)
{
    NamingTheFile([&] {
        FPartial = false;
        FCanceled = false;
        FileScope open(*this);
        FInfo.Filename = Filename();
        FInfo.FileSize = open.file().size();
        ReadHeader();
        records();
        AlignGpsChannels();
        // A channel without samples got no start from the records: it starts with the file, not
        // with the clock of the moment it was read.
        for (int i = 0; i < Count(); ++i) {
            auto* tuple = qobject_cast<TqzChannelTuple*>(Channels(i));
            if (tuple && tuple->Count() == 0)
                SetFileStart(*tuple);
        }
    });
    // A cut recording keeps what was read and says so in Partial; only a cancel fails the load.
    return !FCanceled;
}

void TqzDataFilerZerinStreaming::ReadBufferedRecords()
{
    QFile& file = *FFile;
    if (!file.seek(FStartOfData))
        throw qz::EReadError(qz::tr("Lesefehler: %1").arg(file.errorString()));
    FBuffer.resize(static_cast<size_t>(FBufferSize));
    unsigned char* buf = FBuffer.data();
    TqzPageMaker pages;
    BeginRecords(&pages);
    // Declared after `pages`, so it runs before `pages` is destroyed, and it also runs when a read
    // error throws.
    const auto end = qScopeGuard([this] { EndRecords(); });
    qint64 chunkPos = FStartOfData; // file position of buf[0]
    int have = 0; // bytes in the buffer
    for (;;) {
        if (GlobalLogger()->Canceled()) {
            StopReading(chunkPos, qz::tr("das Lesen wurde abgebrochen."), true);
            FCanceled = true;
            return;
        }
        // The unread rest (a record cut by the chunk's end) starts the next chunk.
        const qint64 got = file.read(reinterpret_cast<char*>(buf) + have, FBufferSize - have);
        if (got < 0)
            throw qz::EReadError(qz::tr("Lesefehler: %1").arg(file.errorString()));
        have += static_cast<int>(got);
        // A read of 0 bytes counts as the end too, otherwise the loop could go round without
        // progress.
        const bool atEnd = file.atEnd() || got == 0;
        if (have == 0)
            return;
        const int used = ReadRecords(buf, have, chunkPos);
        if (used == StopRecords)
            return;
        if (used < have) {
            if (atEnd) {
                StopReading(chunkPos + used, qz::tr("der letzte Datensatz ist abgeschnitten."), true);
                return;
            }
            // With a full buffer and nothing used, the next read would ask for 0 bytes, look like
            // the end of the file and be reported as a cut record.
            if (used == 0 && have == FBufferSize) {
                StopReading(
                    chunkPos, qz::tr("ein Datensatz ist länger als der Lesepuffer (%1 Bytes).").arg(FBufferSize), true);
                return;
            }
        } else if (atEnd) {
            return;
        }
        std::memmove(buf, buf + used, static_cast<size_t>(have - used));
        have -= used;
        chunkPos += used;
    }
}

// ReadRecords, BeginRecords and the counts hand-over are with the interpreters of version 1.

void TqzDataFilerZerinStreaming::InvalidChannelNumber(int number, qint64 pos)
{
    if (IgnoreReadErrors()) {
        StopReading(pos, qz::tr("ungültiger Kanalindex %1.").arg(number));
        return;
    }
    // The line breaks are LF CR, as the message has always had them.
    const QString breakLine = QStringLiteral("\n\r");
    throw qz::EReadError(qz::tr("Fehler beim Lesen der Datei \"%1\" - ein Kanalindex ist nicht gültig!").arg(Filename())
        + breakLine + qz::tr("Dateigröße: %1").arg(FInfo.FileSize) + breakLine + qz::tr("Position: %1").arg(pos));
}

// Throws in strict mode unless `always` is set, as it is for a cancel, a cut last record or a
// record longer than the buffer. Otherwise it marks the load as partial, logs the position and
// returns.
void TqzDataFilerZerinStreaming::StopReading(qint64 pos, const QString& why, bool always)
{
    if (!always && !IgnoreReadErrors())
        throw qz::EReadError(
            qz::tr("Fehler beim Lesen der Datei „%1“ an Position %2: %3").arg(Filename()).arg(pos).arg(why));
    FPartial = true;
    const QString notice = qz::tr("Datei „%1“: das Lesen endet an Position %2 vor dem Ende der Daten: %3")
                               .arg(Filename())
                               .arg(pos)
                               .arg(why);
    DoLogOutput(notice);
    GlobalLogger()->Warning(notice, QStringLiteral("TqzDataFilerZerinStreaming"));
}

void TqzDataFilerZerinStreaming::PackChannels()
{
    for (int i = 0; i < Count(); ++i)
        Channels(i)->Pack();
}

// Finds the longitude, latitude and height channels by a part of their name, renames them, and
// gives all three the same x values if their times differ. The renaming stays even when the
// alignment is skipped.
void TqzDataFilerZerinStreaming::AlignGpsChannels()
{
    TqzChannelXY* found[3] = {};
    const QString* names[3] = { &FInfo.NameLongitude, &FInfo.NameLatitude, &FInfo.NameHeight };
    const QString* newNames[3] = { &FInfo.NameNewLongitude, &FInfo.NameNewLatitude, &FInfo.NameNewHeight };
    for (int i = 0; i < Count(); ++i) {
        auto* xy = qobject_cast<TqzChannelXY*>(Channels(i));
        // A status channel ("gps_longitude.status") holds status words, not positions.
        if (!xy || qobject_cast<TqzChannelXYStatus*>(xy))
            continue;
        for (int k = 0; k < 3; ++k) {
            if (xy->Name().contains(*names[k], Qt::CaseSensitive)) {
                found[k] = xy;
                xy->SetName(*newNames[k]);
            }
        }
    }
    // All three tracks must exist with at least two samples each, or none is changed.
    for (int k = 0; k < 3; ++k) {
        if (!found[k] || found[k]->Count() <= 1)
            return;
    }
    auto differs = [](double a, double b) { return std::fabs(a - b) > 0.001; };
    const TqzChannelXY& lon = *found[0];
    bool align = false;
    for (int k = 1; k < 3; ++k) {
        const TqzChannelXY& c = *found[k];
        // Tracks count as aligned when their counts match and their first and last x lie within
        // 0.001 of the longitude's; the x values between are not compared.
        if (c.Count() != lon.Count() || differs(c.ValueX(0), lon.ValueX(0))
            || differs(c.ValueX(c.Count() - 1), lon.ValueX(lon.Count() - 1)))
            align = true;
    }
    if (!align)
        return;
    // The samples as loaded, all three taken before any changes (a channel may carry two names).
    std::unique_ptr<TqzChannelBase> copies[3];
    for (int k = 0; k < 3; ++k)
        copies[k] = found[k]->Copy();
    std::vector<double> xs;
    for (auto* c : found) {
        for (int64_t i = 0; i < c->Count(); ++i)
            xs.push_back(c->ValueX(i));
    }
    std::sort(xs.begin(), xs.end());
    std::vector<double> kept;
    for (double x : xs) {
        // Merges the times of all three tracks, dropping an x within 0.001 of the last one kept.
        // From 0, 1, 2 and 0, 1.0005, 3 and 0, 1, 2 this leaves 0, 1, 2, 3.
        if (kept.empty() || x - kept.back() > 0.001)
            kept.push_back(x);
    }
    for (int k = 0; k < 3; ++k) {
        auto* copy = static_cast<TqzChannelXY*>(copies[k].get());
        copy->DataX().CheckSorted();
        TqzChannelXY* c = found[k];
        // The channel is emptied and refilled with one sample per kept x, the value being looked
        // up in its copy, so all three end with equal counts and identical x values.
        c->Clear();
        c->Reserve(static_cast<int>(kept.size()));
        for (double x : kept)
            c->AppendXY(x, copy->ValueY(copy->FindXEx(x)));
    }
}

// --- factory --------------------------------------------------------------------------------

namespace {

struct ReaderEntry {
    const char* id;
    TqzZerinReaderClass create;
};

template <typename T> std::unique_ptr<TqzDataFilerZerinStreaming> create(const QString& aFilename)
{
    return std::make_unique<T>(aFilename);
}

// Maps the id at the start of a file to the function that makes its reader. Two ids lead to the
// version 4 reader. A new format needs an entry here, or CreateFiler refuses its files.
const ReaderEntry kReaders[] = {
    { qz::ylf::FormatId1, create<TqzDataFilerZerinStreaming1> },
    { qz::ylf::FormatId2, create<TqzDataFilerZerinStreaming2> },
    { qz::ylf::FormatId3, create<TqzDataFilerZerinStreaming3> },
    { qz::ylf::FormatId4, create<TqzDataFilerYlf4> },
    { qz::ylf::FormatIdYlf4, create<TqzDataFilerYlf4> },
};

} // namespace

// Gives null when the path is no regular file, but throws when the file cannot be opened or its id
// is not in the table. The reader returned has only been constructed; loading is up to the caller.
std::unique_ptr<TqzDataFilerZerinStreaming> TqzDataFilerZerinFactory::CreateFiler(const QString& aFilename)
{
    QFile f(aFilename);
    if (!QFileInfo(aFilename).isFile())
        return nullptr;
    QString id;
    if (f.open(QIODevice::ReadOnly)) {
        id = qz::ylf::readFormatId(f);
        f.close();
    } else {
        throw qz::EFileError(qz::tr("Die Datei „%1“ kann nicht geöffnet werden: %2").arg(aFilename, f.errorString()));
    }
    for (const ReaderEntry& e : kReaders) {
        if (id == QLatin1String(e.id)) {
            return e.create(aFilename);
        }
    }
    throw qz::EReadError(qz::tr("Datei „%1“: %2").arg(aFilename, qz::tr(qz::ylf::MsgNotZerin)));
}
