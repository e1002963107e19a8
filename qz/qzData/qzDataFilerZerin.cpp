#include "qz/qzData/qzDataFilerZerin.h"

#include "qz/qzData/qzDataFilerYlf4.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

TqzDataFilerZerinStreaming::TqzDataFilerZerinStreaming(const QString& aFilename)
    : TqzDataFiler(aFilename)
    , FZerinFormat(QLatin1String(qz::ylf::FormatId1))
{
}

TqzDataFilerZerinStreaming::~TqzDataFilerZerinStreaming() = default;

QFile& TqzDataFilerZerinStreaming::OpenFile()
{
    FFile = std::make_unique<QFile>(Filename());
    if (!FFile->open(QIODevice::ReadOnly)) {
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
        if (file.isEmpty() || e.message().contains(file))
            throw;
        throw qz::EReadError(qz::tr("Datei „%1“: %2").arg(file, e.message()));
    } catch (const std::bad_alloc&) {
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
    FFileID = id;
    if (!AcceptsFormatId(id))
        throw qz::EReadError(qz::tr(qz::ylf::MsgNotZerin));
}

bool TqzDataFilerZerinStreaming::ReadHeader()
{
    Clear();
    QIODevice& dev = FFile ? static_cast<QIODevice&>(*FFile) : OpenFile();
    const qz::ylf::FirstLine line = qz::ylf::readHeader(dev, FHeaderXML);
    CheckFormatId(line.id);
    FStartOfData = dev.pos();
    return true;
}

bool TqzDataFilerZerinStreaming::LoadInfo(bool aReadChannelList)
{
    NamingTheFile([&] { ReadInfo(aReadChannelList); });
    return true;
}

void TqzDataFilerZerinStreaming::ReadInfo(bool aReadChannelList)
{
    OpenFile();
    struct Closer {
        TqzDataFilerZerinStreaming* f;
        ~Closer() { f->CloseFile(); }
    } closer { this };
    ReadHeader();
    FInfo.Filename = Filename();
    FInfo.FileSize = FFile->size();
    const pugi::xml_node channels = FHeaderXML.document_element().child(qz::ylf::ChannelsElement);
    if (!channels)
        throw qz::EReadError(qz::tr(qz::ylf::MsgNoChannels));
    FInfo.ChannelNames.clear();
    FInfo.ChannelCount = 0;
    for (pugi::xml_node ch : channels.children(qz::ylf::ChannelElement)) {
        ++FInfo.ChannelCount;
        if (aReadChannelList) {
            const char* name = ch.attribute(qz::ylf::AttrName).as_string(qz::ylf::UnknownChannelNameInfo);
            FInfo.ChannelNames.append(TqzZerinFileInfo::ShortName(QString::fromUtf8(name)));
        }
    }
}

void TqzDataFilerZerinStreaming::PackChannels()
{
    for (int i = 0; i < Count(); ++i)
        Channels(i)->Pack();
}

void TqzDataFilerZerinStreaming::AlignGpsChannels()
{
    TqzChannelXY* found[3] = {};
    std::unique_ptr<TqzChannelBase> copies[3];
    const QString* names[3] = { &FInfo.NameLongitude, &FInfo.NameLatitude, &FInfo.NameHeight };
    const QString* newNames[3] = { &FInfo.NameNewLongitude, &FInfo.NameNewLatitude, &FInfo.NameNewHeight };
    for (int i = 0; i < Count(); ++i) {
        auto* xy = qobject_cast<TqzChannelXY*>(Channels(i));
        if (!xy)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (xy->Name().contains(*names[k], Qt::CaseSensitive)) {
                copies[k] = xy->Copy();
                found[k] = xy;
                xy->SetName(*newNames[k]);
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (!found[k] || found[k]->Count() <= 1)
            return;
    }
    auto differs = [](double a, double b) { return std::fabs(a - b) > 0.001; };
    const TqzChannelXY& lon = *found[0];
    bool align = false;
    for (int k = 1; k < 3; ++k) {
        const TqzChannelXY& c = *found[k];
        if (c.Count() != lon.Count() || differs(c.ValueX(0), lon.ValueX(0))
            || differs(c.ValueX(c.Count() - 1), lon.ValueX(lon.Count() - 1)))
            align = true;
    }
    if (!align)
        return;
    std::vector<double> xs;
    for (auto* c : found) {
        for (int64_t i = 0; i < c->Count(); ++i)
            xs.push_back(c->ValueX(i));
    }
    std::sort(xs.begin(), xs.end());
    std::vector<double> kept;
    for (double x : xs) {
        if (kept.empty() || x - kept.back() > 0.001)
            kept.push_back(x);
    }
    for (int k = 0; k < 3; ++k) {
        auto* copy = static_cast<TqzChannelXY*>(copies[k].get());
        copy->DataX().CheckSorted();
        TqzChannelXY* c = found[k];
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
    TqzZerinReaderClass create; // null: a version whose reader is not there yet
};

std::unique_ptr<TqzDataFilerZerinStreaming> createYlf4(const QString& aFilename)
{
    return std::make_unique<TqzDataFilerYlf4>(aFilename);
}

const ReaderEntry kReaders[] = {
    { qz::ylf::FormatId1, nullptr },
    { qz::ylf::FormatId2, nullptr },
    { qz::ylf::FormatId3, nullptr },
    { qz::ylf::FormatId4, createYlf4 },
    { qz::ylf::FormatIdYlf4, createYlf4 },
};

} // namespace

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
            if (!e.create)
                throw qz::ENotSupported(
                    qz::tr("Datei „%1“: Dateien des Formats %2 können in dieser Version noch nicht gelesen werden.")
                        .arg(aFilename, id));
            return e.create(aFilename);
        }
    }
    throw qz::EReadError(qz::tr("Datei „%1“: %2").arg(aFilename, qz::tr(qz::ylf::MsgNotZerin)));
}
