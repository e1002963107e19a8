/*
 * Builds the interpreters that decode the channels of stream versions 1 to 3 and gives them their
 * common base. The factory picks a class by format ID and type text and records the type;
 * InitByXML then takes the names from the header, Prepare is the place where data channels are
 * made, and TakeNewDataChannels hands their ownership on. FileInfo, Name and Comment must be set
 * before Prepare, because AddXYChannel and GrowthStep read them while the channels are made.
 */
#include "qz/qzData/qzZerinStreamChannel.h"

#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/qzDataFilerZerinStreaming1.h"
#include "qz/qzData/qzDataFilerZerinStreaming3.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>

TqzZerinStreamChannel::TqzZerinStreamChannel(TqzDataFilerZerinStreaming* aOwner)
    : Owner(aOwner)
{
}

TqzZerinStreamChannel::~TqzZerinStreamChannel() = default;

// The table knows bare element types only: "double" gives otkDouble and 8, while a record type
// such as "tv_double" gives otkUnknown and 0.
void TqzZerinStreamChannel::SetChannelType(const QString& Value)
{
    FChannelType = Value;
    ZerinType = ZerinTypeKindFromText(Value);
    ElementSize = ZerinTypeKindSize(ZerinType);
}

int64_t TqzZerinStreamChannel::FirstTimeStamp() const
{
    return FileInfo ? FileInfo->UnixStartTimeUTC : 0;
}

int TqzZerinStreamChannel::ReadData(const unsigned char*, int)
{
    return 0;
}

bool TqzZerinStreamChannel::Prepare()
{
    CheckNotPrepared();
    return true;
}

void TqzZerinStreamChannel::CheckNotPrepared()
{
    if (FPrepared)
        throw qz::EInvalidOperation(qz::tr(qz::ylf::MsgPreparedTwice).arg(QLatin1String(ClassName())));
    // Set before a derived Prepare makes its channels, so one that fails halfway cannot be run
    // again.
    FPrepared = true;
}

void TqzZerinStreamChannel::InitByXML(const pugi::xml_node& node)
{
    using namespace qz::ylf;
    const int64_t index = attrInt(node, AttrIndex, -1);
    // An index outside int counts as missing. Narrowing 4294967296 instead would give 0 and could
    // collide with a real channel.
    Index = (index < INT_MIN || index > INT_MAX) ? -1 : static_cast<int>(index);
    Name = attrText(node, AttrOid, UnknownChannelNameInfo);
    Reference = attrText(node, AttrUserReference, "none");
    Comment = attrText(node, AttrComment, "");
}

std::vector<std::unique_ptr<TqzChannelTuple>> TqzZerinStreamChannel::TakeNewDataChannels()
{
    // The vector is left empty, so a second call returns nothing new; the raw pointers in
    // FDataChannels stay valid only while the receiver keeps the channels.
    return std::move(FNewChannels);
}

QString TqzZerinStreamChannel::DataNamespace() const
{
    return ZerinChannelNamespace(Owner ? Owner->Filename() : QString());
}

int TqzZerinStreamChannel::GrowthStep(int recordBytes) const
{
    const int64_t channels = FileInfo && FileInfo->ChannelCount > 0 ? FileInfo->ChannelCount : 1;
    const int64_t size = FileInfo ? std::max<int64_t>(FileInfo->FileSize, 0) : 0;
    // Adding channels / 2 rounds to nearest: 1818 bytes at 18 per record are 101 records, and over
    // 3 channels (101 + 1) / 3 gives 34. An empty or unknown file size gives 1.
    return static_cast<int>(
        std::clamp<int64_t>((size / std::max(recordBytes, 1) + channels / 2) / channels, 1, INT_MAX / 2));
}

TqzChannelXY* TqzZerinStreamChannel::AddXYChannel(std::unique_ptr<TqzChannelXY> c, const QString& name,
    const QString& ns, const QString& yUnit, bool xUnit, int growthStep)
{
    c->SetName(name);
    c->SetNamespace(ns);
    c->SetComment(Comment.isEmpty() ? Name : Comment);
    c->SetYUnit(yUnit);
    if (xUnit)
        c->SetxUnit(QLatin1String(qz::ylf::SecondsUnit));
    if (FileInfo)
        c->SetTriggerTimeNs(FileInfo->StartTimeNs());
    c->Reserve(50);
    c->SetExpandBlockSize(growthStep);
    // Taken before the move below, which leaves c null.
    TqzChannelXY* raw = c.get();
    FDataChannels.push_back(raw);
    FNewChannels.push_back(std::move(c));
    return raw;
}

// --- factory --------------------------------------------------------------------------------

namespace {

using Maker = std::unique_ptr<TqzZerinStreamChannel> (*)(TqzDataFilerZerinStreaming*);

template <typename T> std::unique_ptr<TqzZerinStreamChannel> make(TqzDataFilerZerinStreaming* owner)
{
    return std::make_unique<T>(owner);
}

struct Entry {
    const char* formatId;
    const char* type;
    Qt::CaseSensitivity cs;
    Maker maker;
};

// No pair of format and type occurs twice, so the order of rows does not matter; version 4 has
// none.
const Entry kInterpreters[] = {
    { qz::ylf::FormatId1, "tv_double", Qt::CaseSensitive, make<TqzZerinStreamChannel_TvDouble> },
    { qz::ylf::FormatId1, "tsv_double", Qt::CaseSensitive, make<TqzZerinStreamChannel_TsvDouble> },
    { qz::ylf::FormatId1, "tsv_int32", Qt::CaseSensitive, make<TqzZerinStreamChannel_TsvInt32> },
    { qz::ylf::FormatId1, "tsv_uint32", Qt::CaseSensitive, make<TqzZerinStreamChannel_TsvUInt32> },
    { qz::ylf::FormatId1, "tsv_bool", Qt::CaseSensitive, make<TqzZerinStreamChannel_TsvBool> },
    { qz::ylf::FormatId1, "tsv_void", Qt::CaseSensitive, make<TqzZerinStreamChannel_TsvEvent> },
    { qz::ylf::FormatId1, "tsv_string", Qt::CaseSensitive, make<TqzZerinStreamChannel_TsvString> },
    { qz::ylf::FormatId1, "tv_double_array", Qt::CaseSensitive, make<TqzZerinStreamChannel_TvDoubleArray> },
    { qz::ylf::FormatId2, "double", Qt::CaseSensitive, make<TqzZerinStreamChannel_DoubleVer2> },
    { qz::ylf::FormatId3, "float", Qt::CaseInsensitive, make<TqzZerinStream3ChannelFloat> },
    { qz::ylf::FormatId3, "double", Qt::CaseInsensitive, make<TqzZerinStream3ChannelDouble> },
};

} // namespace

std::unique_ptr<TqzZerinStreamChannel> TqzZerinStreamChannelFactory::CreateZerinStreamChannel(
    const QString& aFormatId, const QString& aType, TqzDataFilerZerinStreaming* aOwner)
{
    for (const Entry& e : kInterpreters) {
        if (aFormatId == QLatin1String(e.formatId) && aType.compare(QLatin1String(e.type), e.cs) == 0) {
            auto interpreter = e.maker(aOwner);
            // Passes the header's own text, so a spelling such as "Double" in version 3 is kept.
            interpreter->SetChannelType(aType);
            return interpreter;
        }
    }
    return nullptr;
}
