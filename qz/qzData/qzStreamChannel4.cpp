// One channel of a version 4 stream file: header attributes, block decoding and block writing.

#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzYlf4Io.h"

#include "base/qzArgs.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzFormatSettings.h"
#include "base/qzTranslate.h"

#include <QtEndian>
#include <QtNumeric>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

using qz::ylf::BlockSink;
using qz::ylf::BlockSource;
using qz::ylf::Body;

// AppendValues reads a run of doubles from the file straight into the channel's array, without
// converting the byte order.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the bulk paths copy little-endian doubles as they stand");

using qz::ylf::NsPerSecondF;
using qz::ylf::xInNsRange;
using qz::ylf::xToNs;

[[noreturn]] void raiseTimeRange(const QString& channel)
{
    throw qz::EReadError(
        qz::tr("Kanal „%1“: ein Zeitstempel liegt außerhalb des darstellbaren Bereichs.").arg(channel));
}

// Seconds from `trigger` to `t`; a difference beyond 64 bits is a read error, never a wrapped time.
inline double nsToX(int64_t t, int64_t trigger, const QString& channel)
{
    int64_t d;
    // The difference is taken in whole ns and only then turned into seconds: a stamp 1,500,000 ns
    // after the trigger gives 0.0015. Subtracting doubles instead would lose ns at the size of
    // present-day time stamps.
    if (qSubOverflow(t, trigger, &d)) [[unlikely]]
        raiseTimeRange(channel);
    return static_cast<double>(d) / NsPerSecondF;
}

inline int64_t addNs(int64_t a, int64_t b, const QString& channel)
{
    int64_t r;
    if (qAddOverflow(a, b, &r)) [[unlikely]]
        raiseTimeRange(channel);
    return r;
}

inline int64_t xToNsChecked(double x, const QString& channel)
{
    // Checked before the conversion, because turning a double into an integer that cannot hold it
    // is undefined in C++.
    if (!xInNsRange(x)) [[unlikely]]
        raiseTimeRange(channel);
    return xToNs(x);
}

// Value decoders by data type.
template <typename T> struct Conv {
    static double get(const unsigned char* p)
    {
        // Copied bytewise because a value can stand at any address within a block. 64-bit integers
        // beyond 2^53 are rounded to the nearest double.
        T v;
        std::memcpy(&v, p, sizeof(T));
        return static_cast<double>(qFromLittleEndian(v));
    }
};
// Any byte other than 0 counts as true, so a stored 255 reads as 1.0 as well.
struct BoolConv {
    static double get(const unsigned char* p) { return p[0] ? 1.0 : 0.0; }
};

// Calls f(Conv) for the data type's decoder; false for a type without value encoding.
template <typename F> bool withConv(TqzDataType t, F&& f)
{
    // The type is chosen once and f is instantiated for each decoder, so a caller can put its
    // whole loop inside f and has no switch per value.
    switch (t) {
    case odtInt8:
        f(Conv<int8_t>());
        return true;
    case odtUInt8:
        f(Conv<uint8_t>());
        return true;
    case odtInt16:
        f(Conv<int16_t>());
        return true;
    case odtUint16:
        f(Conv<uint16_t>());
        return true;
    case odtInt32:
        f(Conv<int32_t>());
        return true;
    case odtUint32:
        f(Conv<uint32_t>());
        return true;
    case odtInt64:
        f(Conv<int64_t>());
        return true;
    case odtUint64:
        f(Conv<uint64_t>());
        return true;
    case odtFloat:
        f(Conv<float>());
        return true;
    case odtDouble:
        f(Conv<double>());
        return true;
    case odtBool:
        f(BoolConv());
        return true;
    // f is not called here, so a caller's preset value stays as it was. Texts and GPS positions
    // end up here; the latter are decoded by their own code.
    default:
        return false;
    }
}

// Makes room for `add` more values and returns where they go.
double* growArray(TqzDoubleData& d, int64_t add)
{
    // Added in 64 bits, so that the check against INT_MAX sees the true sum and not a wrapped one.
    const int64_t need = static_cast<int64_t>(d.Count()) + add;
    if (need > INT_MAX)
        throw qz::ERangeError(qz::tr("Ein Kanal kann höchstens %1 Werte aufnehmen.").arg(INT_MAX));
    if (need > d.Capacity()) {
        // Growing by half keeps appending single values cheap: a full array of 1000 values goes to
        // 1500, not to 1001. A larger request wins, and INT_MAX caps both.
        const int64_t geometric = static_cast<int64_t>(d.Capacity()) + d.Capacity() / 2;
        d.Reserve(static_cast<int>(std::min<int64_t>(INT_MAX, std::max(need, geometric))));
    }
    // The returned pointer is valid until the array grows again. The new places already count as
    // values, so a caller that fails to fill them must set the count back.
    const int old = d.Count();
    d.SetCount(static_cast<int>(need));
    return d.pData() + old;
}

const char* dataTypeEnumName(TqzDataType t)
{
    // Indexed by the enum's number: entry i must be the name of data type i, so a change to the
    // enum has to be repeated here.
    static const char* const names[] = {
        "odtUnknown",
        "odtInt8",
        "odtUInt8",
        "odtUint64",
        "odtUint32",
        "odtUint16",
        "odtInt64",
        "odtInt32",
        "odtInt16",
        "odtFloat",
        "odtDouble",
        "odtBool",
        "odtString",
        "odtVoid",
        "odtGPS",
        "odtCANMessage",
        "odtCANMessageFD",
        "odtJPG",
    };
    const int i = static_cast<int>(t);
    return (i >= 0 && i < TqzDataTypeCount) ? names[i] : "odtUnknown";
}

const char* channelTypeEnumName(TylfChannelType t)
{
    static const char* const names[]
        = { "ylfctNotSupported", "ylfctScalar", "ylfctVector", "ylfctMatrix", "ylfctBinary" };
    // The table ends with ylfctBinary; numbers outside it are named as not supported instead of
    // reading past the end.
    const int i = static_cast<int>(t);
    return (i >= 0 && i <= ylfctBinary) ? names[i] : "ylfctNotSupported";
}

QString numberText(double v)
{
    // Uses the invariant settings so that the number text in the file does not follow the user's
    // regional settings.
    return qz::FloatToStr(v, qz::FormatSettings::invariant());
}

bool isNumericType(TqzDataType t)
{
    // Relies on the order of the enum: a type added between odtInt8 and odtBool counts as numeric
    // and then needs a decoder in withConv.
    return t >= odtInt8 && t <= odtBool && t != odtString;
}

} // namespace

TqzStreamChannel4::TqzStreamChannel4() = default;
TqzStreamChannel4::~TqzStreamChannel4() = default;

TqzDataType TqzStreamChannel4::ValidateDataTypes(TqzDataType aDataType)
{
    // What is turned into odtUnknown here still gets a stream channel, but DecodeBlock passes over
    // its blocks. odtCANMessage is let through, yet CreateDataChannel makes no data channel for
    // it, so its blocks are skipped as well.
    if ((aDataType >= odtInt8 && aDataType <= odtString) || aDataType == odtGPS || aDataType == odtCANMessage)
        return aDataType;
    return odtUnknown;
}

std::unique_ptr<TqzStreamChannel4> TqzStreamChannel4::CreateFactory(TylfChannelType aChannelType, TqzDataType aDataType)
{
    auto c = std::make_unique<TqzStreamChannel4>();
    // A refused pair loses both its types, so that later checks on either one find the channel
    // unsupported.
    const bool refused = aChannelType > ylfctBinary
        || (aChannelType == ylfctScalar
            && (aDataType == odtVoid || aDataType == odtCANMessageFD || aDataType == odtJPG));
    c->ChannelType = refused ? ylfctNotSupported : aChannelType;
    c->DataType = refused ? odtUnknown : aDataType;
    return c;
}

std::unique_ptr<TqzStreamChannel4> TqzStreamChannel4::CreateFactory(const pugi::xml_node& node, TqzDataFilerYlf4& owner)
{
    using namespace qz::ylf;
    // Builds the stream channel from its header element. Missing attributes get defaults, and an
    // unsupported type is logged but not raised, so one foreign channel does not stop the file
    // from being read.
    auto c = std::make_unique<TqzStreamChannel4>();
    c->Owner = &owner;
    const QString dataTypeText = attrText(node, AttrDataType, "unsupported");
    const QString channelTypeText = attrText(node, AttrChannelType, "");
    const TqzDataType named = TqzDataHelper::StrToDataType(dataTypeText);
    c->ChannelType = TqzDataHelper::StrToChannelType(channelTypeText);
    c->Name = attrText(node, AttrName, UnknownChannelName);
    c->Comment = attrText(node, AttrComment, "");
    c->PhysicalUnit = attrText(node, AttrPhysicalUnit, "");
    c->Scale = parseDecimal(attrText(node, AttrScale, ""), 1);
    c->Offset = parseDecimal(attrText(node, AttrOffset, ""), 0);
    c->TimeIncrement = attrInt(node, AttrTimeIncrement, 0);
    c->SizeOfLengthValue = static_cast<int>(attrInt(node, AttrSizeOfLengthValue, 2));
    const int64_t index = attrInt(node, AttrIndex, -1);
    // An index that does not fit an int becomes -1, the same as a missing one, rather than being
    // cut to the number of some other channel.
    c->Index = (index < INT_MIN || index > INT_MAX) ? -1 : static_cast<int>(index);
    c->Reference = attrText(node, AttrReference, "");
    // Tests the type as named in the file, before ValidateDataTypes has narrowed it.
    if (named == odtCANMessage)
        c->CanNode = static_cast<int>(attrInt(node, AttrCanNode, 1));
    c->DataType = ValidateDataTypes(named);
    c->FDataTypeText = dataTypeText;
    if (c->DataType == odtUnknown || c->ChannelType == ylfctNotSupported)
        owner.LogTypeNotSupported(c->Name, dataTypeText, channelTypeText, c->DataType, c->ChannelType);
    owner.DebugChannelCreated(*c);
    // Comes last because it picks the kind of data channel from the type and time increment and
    // copies name, comment and unit, which must all be set by then.
    c->CreateDataChannel();
    return c;
}

std::unique_ptr<TqzStreamChannel4> TqzStreamChannel4::CreateFactory(TqzChannelBase* channel)
{
    // Equidistant and XY channels are written as doubles, texts as texts; any other kind has no
    // blocks of its own (the save refuses it).
    const bool tuple = qobject_cast<TqzChannelSimple*>(channel) || qobject_cast<TqzChannelXY*>(channel);
    const bool strings = qobject_cast<TqzChannelStrings*>(channel) != nullptr;
    auto c = CreateFactory(tuple || strings ? ylfctScalar : ylfctNotSupported,
        tuple         ? odtDouble
            : strings ? odtString
                      : odtUnknown);
    // The channel is only referred to and not put into FNewChannels, so its ownership stays with
    // the caller.
    if (auto* t = qobject_cast<TqzChannelTuple*>(channel))
        c->FDataChannels.emplace_back(t);
    // For a null channel each cast gives null, which leads to Kind::None.
    c->FKind = qobject_cast<TqzChannelSimple*>(channel) ? Kind::Simple
        : qobject_cast<TqzChannelXY*>(channel)          ? Kind::XY
        : strings                                       ? Kind::Strings
                                                        : Kind::None;
    c->FClassName = channel ? channel->ClassName() : QString();
    if (channel)
        c->Name = channel->Name();
    // Takes the name, unit, comment and time increment from the channel. Without a tuple channel
    // it changes nothing, which is why the name is set separately above.
    c->UpdateCache();
    c->SizeOfLengthValue = 4;
    return c;
}

void TqzDataFilerYlf4::LogTypeNotSupported(const QString& name, const QString& dataTypeText,
    const QString& channelTypeText, TqzDataType dataType, TylfChannelType channelType)
{
    LogFmt(QStringLiteral("Type not supported: Channel \"%s\" should be created with \"%s\" and channel type \"%s\". "
                          "Created with data type \"%s\" and channel type \"%s\" instead."),
        name, dataTypeText, channelTypeText, QLatin1String(dataTypeEnumName(dataType)),
        QLatin1String(channelTypeEnumName(channelType)));
}

void TqzDataFilerYlf4::DebugChannelCreated(const TqzStreamChannel4& c)
{
    DebugFmt(QStringLiteral("Channel created: Name=\"%s\", Index=%d, channel type=\"%s\", data type=\"%s\""), c.Name,
        c.Index, QLatin1String(channelTypeEnumName(c.ChannelType)), QLatin1String(dataTypeEnumName(c.DataType)));
}

void TqzStreamChannel4::CreateDataChannel()
{
    using namespace qz::ylf;
    const QString ns = Owner ? Owner->DataNamespace() : QString();
    // The kind chosen here steers all later decoding. Numeric values become an equidistant channel
    // when the file gives a time increment and an x/y channel otherwise; a GPS signal is split
    // into three x/y channels; the remaining types get no data channel.
    if (isNumericType(DataType)) {
        std::unique_ptr<TqzChannelTuple> ch;
        if (TimeIncrement > 0) {
            auto s = qz::createVariable<TqzChannelSimple>();
            // The file counts the increment in ns and the channel in seconds: 1,000,000 becomes
            // 0.001.
            s->SetxDelta(static_cast<double>(TimeIncrement) / NsPerSecondF);
            s->Data().SetExpandBlockSize(1000);
            FKind = Kind::Simple;
            ch = std::move(s);
        } else {
            auto x = qz::createVariable<TqzChannelXY>();
            x->SetExpandBlockSize(1000);
            FKind = Kind::XY;
            ch = std::move(x);
        }
        ch->SetDataType(DataType);
        ch->SetNamespace(ns);
        ch->SetName(Name);
        ch->SetComment(Comment);
        ch->SetYUnit(PhysicalUnit);
        ch->SetxUnit(QLatin1String(SecondsUnit));
        FNewChannels.push_back(std::move(ch));
    } else if (DataType == odtString) {
        if (TimeIncrement > 0)
            throw qz::EReadError(QStringLiteral("Equidistant string signals are not supported!"));
        auto s = qz::createVariable<TqzChannelStrings>();
        s->SetDataType(odtString);
        s->SetName(Name);
        s->SetComment(Comment);
        s->SetYUnit(PhysicalUnit);
        s->SetxUnit(QLatin1String(SecondsUnit));
        s->Reserve(1);
        FKind = Kind::Strings;
        FNewChannels.push_back(std::move(s));
    } else if (DataType == odtGPS) {
        // ReadValue and AppendRunXY store by position, so the order longitude, latitude, altitude
        // has to stay the same in all three places. The names are fixed; the signal's own name is
        // not used for these channels.
        const char* names[3] = { GpsLongitude, GpsLatitude, GpsAltitude };
        const char* units[3] = { GpsDegreeUnit, GpsDegreeUnit, GpsAltitudeUnit };
        for (int k = 0; k < 3; ++k) {
            auto x = qz::createVariable<TqzChannelXY>();
            x->SetExpandBlockSize(1000);
            x->SetDataType(odtDouble);
            x->SetName(QString::fromUtf8(names[k]));
            x->SetYUnit(QString::fromUtf8(units[k]));
            x->SetComment(Comment);
            x->SetxUnit(QLatin1String(SecondsUnit));
            FNewChannels.push_back(std::move(x));
        }
        FKind = Kind::Gps;
    } else {
        FKind = Kind::None;
    }
    // Ownership stays in FNewChannels until TakeNewDataChannels. These second references are for
    // filling the channels, and they turn null when a channel is destroyed, which DecodeBlock
    // checks.
    for (auto& ch : FNewChannels)
        FDataChannels.emplace_back(ch.get());
    // Spares DecodeSingleSample a cast for each sample. The static cast holds because Kind::XY is
    // set only together with a new TqzChannelXY.
    if (FKind == Kind::XY)
        FXY = static_cast<TqzChannelXY*>(FNewChannels.front().get());
    if (!FDataChannels.empty()) {
        FTriggerNs = FDataChannels.front()->TriggerTimeNs();
        FClassName = FDataChannels.front()->ClassName();
    }
    FValueSize = TqzDataHelper::DataElementSize(DataType);
    // One time-stamped value per block, as devices write them: the reader's quick path.
    const int width = qz::ylf::layout::lengthFieldBytes(SizeOfLengthValue);
    // The exact length of a block with control byte, 8-byte time stamp and one value: 1 + 8 + 2 =
    // 11 for 16-bit integers. A length of 0 switches the quick path off.
    FSingleBlockLength = (FKind == Kind::XY && ChannelType == ylfctScalar && width > 0)
        ? qz::ylf::layout::headBytes(BlockTimeStampValues, false) + qz::ylf::layout::TimeStampBytes + FValueSize
        : 0;
}

std::vector<std::unique_ptr<TqzChannelTuple>> TqzStreamChannel4::TakeNewDataChannels()
{
    // Hands ownership to the caller; a second call returns an empty list. Decoding goes on filling
    // the channels through FDataChannels, so they may be taken before the blocks are read.
    return std::move(FNewChannels);
}

int64_t TqzStreamChannel4::FirstTimeStamp() const
{
    throw qz::ENotSupported(QStringLiteral("Leider noch nicht implementiert (BUS)"));
}

bool TqzStreamChannel4::UpdateCache()
{
    // False means that there is no data channel, or that it has been destroyed; the attributes
    // then keep their former values.
    if (FDataChannels.empty() || !FDataChannels.front())
        return false;
    TqzChannelTuple* c = FDataChannels.front();
    Name = c->Name();
    PhysicalUnit = c->YUnit();
    Comment = c->Comment();
    Scale = 1;
    Offset = 0;
    Reference.clear();
    // Rounded: a delta read from a file gives back its own increment. A delta that is no count of
    // ns gives 0, which the save refuses.
    const auto* s = qobject_cast<TqzChannelSimple*>(c);
    // A delta of 0.001 s gives 1,000,000. Channels that are not equidistant have no delta and get
    // 0, which a reader takes as time-stamped.
    TimeIncrement = s && xInNsRange(s->xDelta()) ? xToNs(s->xDelta()) : 0;
    return true;
}

TqzDataType TqzStreamChannel4::WrittenDataType() const
{
    switch (FKind) {
    case Kind::Simple:
    case Kind::XY:
        return odtDouble; // a channel read from a file (int16, say) is written as doubles
    case Kind::Strings:
        return odtString;
    case Kind::Gps:
        return odtGPS;
    case Kind::None:
        break;
    }
    return DataType;
}

void TqzStreamChannel4::CreateXML(pugi::xml_node node) const
{
    using namespace qz::ylf;
    auto set = [&](const char* name, const QString& value) {
        // Always appends, so the node must be fresh: a second call on it would give each attribute
        // twice. pugixml copies the text, so the temporary UTF-8 bytes may go afterwards.
        node.append_attribute(name).set_value(value.toUtf8().constData());
    };
    // A kind that has blocks is declared as scalar with the type its values are written in,
    // whatever the channel was read as. Otherwise the header would not match the data.
    const bool written = FKind != Kind::None;
    set(AttrDataType, TqzDataHelper::DataTypeToStr(WrittenDataType()));
    set(AttrChannelType, TqzDataHelper::ChannelTypeToStr(written ? ylfctScalar : ChannelType));
    set(AttrComment, Comment);
    set(AttrName, Name);
    set(AttrPhysicalUnit, PhysicalUnit);
    set(AttrScale, numberText(Scale));
    set(AttrOffset, numberText(Offset));
    set(AttrTimeIncrement, QString::number(FKind == Kind::Simple ? TimeIncrement : 0));
    set(AttrSizeOfLengthValue, QString::number(WrittenLengthWidth()));
    set(AttrIndex, QString::number(Index));
    set(AttrReference, Reference);
    set(AttrCanNode, QString::number(0));
}

// --- reading ---------------------------------------------------------------------------------

int64_t TqzStreamChannel4::ReadData(BlockSource& src)
{
    // Expects the source just behind the block's channel index and takes only the length field.
    // The block's body is left for DecodeBlock.
    const int width = qz::ylf::layout::lengthFieldBytes(SizeOfLengthValue);
    if (!src.ensure(width))
        throw qz::EReadError(qz::tr("Lesefehler: das Ende der Datei ist erreicht, der Datenblock ist abgeschnitten."));
    const int64_t length = qz::ylf::layout::lengthAt(src.ptr(), width);
    src.advance(width);
    BlockSize = length;
    return length;
}

bool TqzStreamChannel4::DecodeSingleSample(BlockSource& src)
{
    using namespace qz::ylf;
    // A shortcut for the commonest block. False means that nothing has been consumed or changed,
    // so the caller can decode the same block in the general way.
    if (FSingleBlockLength == 0)
        return false;
    const unsigned char* p = src.ptr();
    const int width = layout::lengthFieldBytes(SizeOfLengthValue);
    const int64_t total = layout::IndexBytes + width + FSingleBlockLength;
    // A block that is not wholly available is left to the general path, as is one of any other
    // length.
    if (src.available() < total || layout::lengthAt(p + layout::IndexBytes, width) != FSingleBlockLength)
        return false;
    p += layout::IndexBytes + width;
    // The whole control byte is compared, so a block with the bit for several values set does not
    // match.
    if (p[0] != BlockTimeStampValues || FDataChannels.front().isNull())
        return false;
    // The block is taken whatever its sample brings; p stays valid (no refill).
    src.advance(total);
    BlockSize = FSingleBlockLength;
    const int64_t t = qFromLittleEndian<int64_t>(p + 1);
    double v = 0;
    withConv(DataType, [&](auto conv) { v = decltype(conv)::get(p + 1 + layout::TimeStampBytes); });
    TqzDoubleData& xs = FXY->DataX();
    TqzDoubleData& ys = FXY->DataY();
    // The first stamp becomes the trigger, which puts the first sample at x = 0; one stamped
    // 2,000,000 ns later lies at 0.002.
    if (xs.Count() == 0)
        SetTriggerTimeStamp(t);
    // Worked out before either array grows, so a stamp out of range raises its error without
    // leaving a sample.
    const double x = nsToX(t, FTriggerNs, Name);
    xs.AppendValue(x);
    try {
        ys.AppendValue(v);
    } catch (...) {
        // Both arrays grow together: a failed growth leaves no half sample.
        xs.SetCount(xs.Count() - 1);
        throw;
    }
    return true;
}

bool TqzStreamChannel4::FirstDataChannelEmpty() const
{
    if (FDataChannels.empty())
        return true;
    const TqzChannelTuple* c = FDataChannels.front();
    // A destroyed channel counts as empty too. The answer decides whether the next time stamp
    // becomes the trigger time.
    return !c || c->Count() == 0;
}

void TqzStreamChannel4::SetTriggerTimeStamp(int64_t t)
{
    // Values of x already stored are not shifted. For that reason text and time-stamp blocks call
    // this only while the first channel is still empty.
    FTriggerTimeStamp = t;
    // The data channels keep the exact ns beside their date-time: x values count from there, so
    // that trigger + x gives back every stamp to the ns.
    for (auto& p : FDataChannels) {
        if (TqzChannelTuple* c = p)
            c->SetTriggerTimeNs(t);
    }
    FTriggerNs = t;
}

int64_t TqzStreamChannel4::LastSampleNs() const
{
    const auto* c = qobject_cast<const TqzChannelXY*>(FDataChannels.empty() ? nullptr : FDataChannels.front().data());
    if (!c || c->Count() == 0)
        return FTriggerNs;
    // Turns the newest x back into whole ns: a trigger at 5,000,000,000 and an x of 0.25 give
    // 5,250,000,000. Without samples, or for a channel that is not x/y, the trigger itself is the
    // base for the next increment.
    return addNs(FTriggerNs, xToNsChecked(c->DataX().pData()[c->Count() - 1], Name), Name);
}

void TqzStreamChannel4::SetLastXByTimeStamp(int64_t t)
{
    if (FKind == Kind::XY || FKind == Kind::Gps)
        SetLastX(nsToX(t, FTriggerNs, Name));
}

void TqzStreamChannel4::SetLastX(double x)
{
    // Second half of storing a single sample: ReadValue has appended it with x = 0, and this
    // overwrites that placeholder in each of the channels, three of them for GPS.
    if (FKind != Kind::XY && FKind != Kind::Gps)
        return;
    for (auto& p : FDataChannels) {
        // XY and GPS stream channels hold XY data channels only.
        auto* c = static_cast<TqzChannelXY*>(p.data());
        if (c && c->Count() > 0)
            c->DataX().pData()[c->Count() - 1] = x;
    }
}

void TqzStreamChannel4::SetLastXByIncrement(int32_t d)
{
    if (FKind != Kind::XY && FKind != Kind::Gps)
        return;
    for (auto& p : FDataChannels) {
        auto* c = qobject_cast<TqzChannelXY*>(p.data());
        if (!c || c->Count() == 0)
            continue;
        const int n = static_cast<int>(c->Count());
        // From the sample before the newest in whole ns (the trigger when there is none).
        const int64_t prev
            = n >= 2 ? addNs(FTriggerNs, xToNsChecked(c->DataX().pData()[n - 2], Name), Name) : FTriggerNs;
        // With the trigger at 0, the sample before at 0.5 and an increment of 1,000,000, the
        // newest x becomes 0.501.
        c->DataX().pData()[n - 1] = nsToX(addNs(prev, d, Name), FTriggerNs, Name);
    }
}

void TqzStreamChannel4::ReadValue(Body& body)
{
    // Stores one value from the block. It knows no time: x/y and GPS channels get a placeholder
    // for x that the caller must replace at once with SetLastX.
    switch (FKind) {
    case Kind::Simple: {
        const int size = FValueSize;
        body.need(size);
        double v = 0;
        withConv(DataType, [&](auto conv) { v = decltype(conv)::get(body.source().ptr()); });
        // The bytes are consumed before the channel is looked up, so the position in the block is
        // right even when nothing can be stored.
        body.source().advance(size);
        if (auto* c = qobject_cast<TqzChannelSimple*>(FDataChannels.front().data()))
            *growArray(c->Data(), 1) = v;
        break;
    }
    case Kind::XY: {
        const int size = FValueSize;
        body.need(size);
        double v = 0;
        withConv(DataType, [&](auto conv) { v = decltype(conv)::get(body.source().ptr()); });
        body.source().advance(size);
        if (auto* c = qobject_cast<TqzChannelXY*>(FDataChannels.front().data())) {
            *growArray(c->DataX(), 1) = 0; // the caller sets x
            *growArray(c->DataY(), 1) = v;
        }
        break;
    }
    case Kind::Gps: {
        // Three doubles of 8 bytes each make up one position.
        body.need(24);
        const unsigned char* p = body.source().ptr();
        // latitude, longitude, altitude in the file; longitude, latitude, altitude as channels.
        const double v[3] = { Conv<double>::get(p + 8), Conv<double>::get(p), Conv<double>::get(p + 16) };
        body.source().advance(24);
        for (int k = 0; k < 3 && k < static_cast<int>(FDataChannels.size()); ++k) {
            if (auto* c = qobject_cast<TqzChannelXY*>(FDataChannels[k].data())) {
                *growArray(c->DataX(), 1) = 0;
                *growArray(c->DataY(), 1) = v[k];
            }
        }
        break;
    }
    case Kind::Strings:
    case Kind::None:
        break; // no value encoding: the value takes no bytes
    }
}

void TqzStreamChannel4::RaiseAppendError(const char* operation) const
{
    throw qz::EReadError(QStringLiteral("Channel \"%1\": Error at %2.%3")
                             .arg(Name, QStringLiteral("TqzStreamChannel4"), QLatin1String(operation)));
}

void TqzStreamChannel4::RaiseShortRun(int64_t read, int64_t wanted) const
{
    throw qz::EReadError(
        qz::tr("Kanal „%1“: der Datenblock enthält nur %2 von %3 angegebenen Werten.").arg(Name).arg(read).arg(wanted));
}

void TqzStreamChannel4::AppendRunSimple(const unsigned char* p, int64_t n)
{
    auto* c = qobject_cast<TqzChannelSimple*>(FDataChannels.front().data());
    if (!c)
        return;
    // Grows once for the whole run, not per value. The caller must have n values readable at p and
    // moves the source on itself.
    double* dst = growArray(c->Data(), n);
    const int size = FValueSize;
    withConv(DataType, [&](auto conv) {
        using C = decltype(conv);
        for (int64_t i = 0; i < n; ++i)
            dst[i] = C::get(p + i * size);
    });
}

void TqzStreamChannel4::AppendValues(Body& body, int64_t n)
{
    // Runs without times make sense only for an equidistant channel, where the position gives the
    // time. On any other kind the block is an error.
    if (FDataChannels.size() != 1 || FKind != Kind::Simple)
        RaiseAppendError("AppendValues");
    auto* c = qobject_cast<TqzChannelSimple*>(FDataChannels.front().data());
    const int size = FValueSize;
    if (!c || size <= 0)
        return;
    // Limits the count given in the file to the whole values that the block really holds. With 100
    // stated 16-bit values but only 150 bytes left, 75 are stored and then the error is raised.
    const int64_t k = body.fit(n, size);
    BlockSource& src = body.source();
    if (DataType == odtDouble) {
        // The run goes in one piece straight into the channel's values.
        TqzDoubleData& d = c->Data();
        const int old = d.Count();
        double* dst = growArray(d, k);
        // The array already counts the new places, so a failed read must take them back or unread
        // values would stay in the channel.
        try {
            src.read(dst, k * 8);
        } catch (...) {
            d.SetCount(old);
            throw;
        }
    } else {
        // A run can be longer than the source's buffer, so it is decoded in pieces of as many
        // whole values as fit; at least one keeps the loop moving.
        const int64_t chunk = std::max<int64_t>(1, src.capacity() / size);
        for (int64_t done = 0; done < k;) {
            const int64_t m = std::min(chunk, k - done);
            body.need(m * size);
            AppendRunSimple(src.ptr(), m);
            src.advance(m * size);
            done += m;
        }
    }
    if (k < n)
        RaiseShortRun(k, n);
}

void TqzStreamChannel4::AppendRunXY(const unsigned char* p, int64_t n, bool increments)
{
    const int size = FValueSize;
    // Each record is a time followed by its value. An increment takes 4 bytes and a time stamp 8,
    // so a 16-bit value makes records of 6 or 10 bytes.
    const int rec = size + qz::ylf::layout::timeFieldBytes(increments ? 7 : 8);
    const int tf = rec - size;
    const int64_t trig = FTriggerNs;
    // Increments are summed in whole ns from the newest stored sample. Adding seconds as doubles
    // would let rounding errors pile up over a long run.
    int64_t ns = increments ? LastSampleNs() : 0;
    // The time of record i (exact ns arithmetic; an overflow is a read error).
    auto xAt = [&](const unsigned char* r) {
        if (increments) {
            ns = addNs(ns, qFromLittleEndian<int32_t>(r), Name);
            return nsToX(ns, trig, Name);
        }
        return nsToX(qFromLittleEndian<int64_t>(r), trig, Name);
    };
    if (FKind == Kind::Gps) {
        TqzChannelXY* ch[3] = {};
        for (int k = 0; k < 3 && k < static_cast<int>(FDataChannels.size()); ++k)
            ch[k] = qobject_cast<TqzChannelXY*>(FDataChannels[k].data());
        // Times first, so that a bad time leaves the channels as they were.
        std::vector<double> xs(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
            xs[static_cast<size_t>(i)] = xAt(p + i * rec);
        double* x[3] = {};
        double* y[3] = {};
        for (int k = 0; k < 3; ++k) {
            if (ch[k]) {
                x[k] = growArray(ch[k]->DataX(), n);
                y[k] = growArray(ch[k]->DataY(), n);
            }
        }
        // p moves on record by record and the value starts tf bytes into each. The swapped first
        // two offsets turn the file's latitude, longitude into the channels' order.
        for (int64_t i = 0; i < n; ++i, p += rec) {
            const unsigned char* v = p + tf;
            const double vals[3] = { Conv<double>::get(v + 8), Conv<double>::get(v), Conv<double>::get(v + 16) };
            for (int k = 0; k < 3; ++k) {
                if (ch[k]) {
                    x[k][i] = xs[static_cast<size_t>(i)];
                    y[k][i] = vals[k];
                }
            }
        }
        return;
    }
    auto* c = qobject_cast<TqzChannelXY*>(FDataChannels.front().data());
    if (!c)
        return;
    // Kept for the way back: both arrays are grown before the first time is checked, so an error
    // halfway would otherwise leave unfilled samples.
    const int oldX = c->DataX().Count();
    const int oldY = c->DataY().Count();
    double* x = growArray(c->DataX(), n);
    double* y = growArray(c->DataY(), n);
    try {
        withConv(DataType, [&](auto conv) {
            using C = decltype(conv);
            for (int64_t i = 0; i < n; ++i, p += rec) {
                x[i] = xAt(p);
                y[i] = C::get(p + tf);
            }
        });
    } catch (...) {
        // A time out of range: the samples of this run are not kept.
        c->DataX().SetCount(oldX);
        c->DataY().SetCount(oldY);
        throw;
    }
}

void TqzStreamChannel4::AppendValuesXY(Body& body, int64_t n, bool increments)
{
    // Only these kinds have an x for each sample. An equidistant or text channel with such a run
    // is an error.
    if (FKind != Kind::XY && FKind != Kind::Gps)
        RaiseAppendError("AppendValuesXY");
    const int size = FValueSize;
    const int64_t rec = size + qz::ylf::layout::timeFieldBytes(increments ? 7 : 8);
    const int64_t k = body.fit(n, rec);
    BlockSource& src = body.source();
    // As many whole records as the buffer holds: 1000 bytes and records of 10 give 100, so a run
    // of 250 goes in pieces of 100, 100 and 50.
    const int64_t chunk = std::max<int64_t>(1, src.capacity() / rec);
    for (int64_t done = 0; done < k;) {
        const int64_t m = std::min(chunk, k - done);
        body.need(m * rec);
        // Increments carry over from piece to piece because each call starts from the last sample
        // stored by the one before. If a later piece fails, the earlier ones stay in the channel.
        AppendRunXY(src.ptr(), m, increments);
        src.advance(m * rec);
        done += m;
    }
    if (k < n)
        RaiseShortRun(k, n);
}

int64_t TqzStreamChannel4::SamplesOfBlock(uint8_t control, int64_t runCount) const
{
    // The same cases as DecodeBlock: a channel it skips gets nothing, a single value only where
    // ReadValue stores one, a text only in a text channel, a run only where its values have bytes.
    if (ChannelType == ylfctNotSupported || DataType == odtUnknown || FDataChannels.empty())
        return 0;
    for (const auto& p : FDataChannels)
        if (p.isNull())
            return 0;
    const bool several = (control & qz::ylf::SeveralValuesBit) != 0;
    const int64_t single = (FKind == Kind::Simple || FKind == Kind::XY || FKind == Kind::Gps) ? 1 : 0;
    switch (control & qz::ylf::BlockTypeMask) {
    case qz::ylf::BlockText:
        return FKind == Kind::Strings ? 1 : 0;
    case qz::ylf::BlockValues:
    case qz::ylf::BlockStartTimeValues:
        if (!several)
            return single;
        return FKind == Kind::Simple && FValueSize > 0 ? runCount : 0;
    case qz::ylf::BlockIncrementValues:
        return several ? runCount : single;
    case qz::ylf::BlockTimeStampValues: {
        const int64_t n = several ? runCount : 1;
        // The first sample goes through ReadValue and the others through the run, as in
        // DecodeBlock: a count of 5 on an x/y channel gives 1 + 4, and a count of 0 gives nothing.
        return n > 0 ? single + (n - 1) : 0;
    }
    default:
        return 0;
    }
}

void TqzStreamChannel4::DecodeBlock(Body& body, int64_t length)
{
    (void)length; // the body knows its end; the caller goes on there
    // Returns without reading anything from the body; this is how the blocks of unsupported
    // channels are passed over.
    if (ChannelType == ylfctNotSupported || DataType == odtUnknown || FDataChannels.empty())
        return;
    for (const auto& p : FDataChannels) {
        if (p.isNull()) {
            // A data channel was freed by its owner: nothing more to fill.
            FKind = Kind::None;
            FXY = nullptr;
            // Also turns off the quick path, which would otherwise go on looking at the destroyed
            // channel.
            FSingleBlockLength = 0;
            return;
        }
    }
    if (ChannelType == ylfctVector || ChannelType == ylfctMatrix || ChannelType == ylfctBinary)
        throw qz::ENotSupported(QStringLiteral("YLF4 Reader: Vector, Matrix or Binary are not supported yet!"));
    // The control byte holds the block type in its masked bits and, in one more bit, whether a
    // count and several values follow instead of a single one.
    const uint8_t control = body.get<uint8_t>();
    const bool several = (control & qz::ylf::SeveralValuesBit) != 0;
    if (Owner && Owner->DebugDeepTrace() && Owner->DebugOutput())
        Owner->DoDebugOutputFmt(QStringLiteral("Block Control Byte=%d; Has multiple values=%d"),
            qz::Args(static_cast<int>(control), several ? 1 : 0));
    switch (control & qz::ylf::BlockTypeMask) {
    case qz::ylf::BlockFill:
        break;
    case qz::ylf::BlockTrustedTime:
        throw qz::ENotSupported(QStringLiteral("Trusted Timestamp wird von dieser Software nicht unterstützt!"));
    case qz::ylf::BlockTimeAnd8:
        // The two fields are read and dropped; nothing is stored for this block type.
        body.get<int64_t>();
        body.get<int64_t>();
        break;
    case qz::ylf::BlockTimeAnd4:
        body.get<int64_t>();
        body.get<int32_t>();
        break;
    case qz::ylf::BlockText: {
        const int64_t t = body.get<int64_t>();
        // The first text gives the trigger time, so it lies at x = 0 and later ones count from it.
        if (FirstDataChannelEmpty())
            SetTriggerTimeStamp(t);
        const int64_t count = body.get<uint32_t>();
        // Checked before the buffer is allocated: the 32-bit count could otherwise ask for up to 4
        // GB because of a few damaged bytes.
        if (count > body.left())
            throw qz::EReadError(qz::tr("Kanal „%1“: der Text ist länger als der Datenblock.").arg(Name));
        QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
        body.source().read(bytes.data(), count);
        // In a channel of another kind the text has been read and is dropped.
        if (FKind == Kind::Strings) {
            if (auto* s = qobject_cast<TqzChannelStrings*>(FDataChannels.front().data()))
                s->AppendString(nsToX(t, FTriggerNs, Name), QString::fromUtf8(bytes));
        }
        break;
    }
    case qz::ylf::BlockValues:
        if (several)
            AppendValues(body, body.get<uint32_t>());
        else
            ReadValue(body);
        break;
    case qz::ylf::BlockStartTimeValues:
        // The block brings its own start time, which replaces the trigger even when the channel
        // already holds values.
        SetTriggerTimeStamp(body.get<int64_t>());
        if (several)
            AppendValues(body, body.get<uint32_t>());
        else
            ReadValue(body);
        break;
    case qz::ylf::BlockIncrementValues:
        if (several) {
            // The count is read first, then AppendValuesXY takes one increment and value per
            // sample.
            AppendValuesXY(body, body.get<uint32_t>(), true);
        } else {
            const int32_t d = body.get<int32_t>();
            if (FKind == Kind::XY || FKind == Kind::Gps) {
                // The time first: a time that cannot be had adds no sample.
                const double x = nsToX(addNs(LastSampleNs(), d, Name), FTriggerNs, Name);
                ReadValue(body);
                SetLastX(x);
            } else {
                ReadValue(body);
            }
        }
        break;
    case qz::ylf::BlockTimeStampValues: {
        // A run may state 0 samples. Then neither a time nor a value follows, and the trigger is
        // left alone.
        const int64_t n = several ? body.get<uint32_t>() : 1;
        if (n > 0) {
            const int64_t t = body.get<int64_t>();
            // Has to happen before x is worked out, since x counts from the trigger; the first
            // sample thus gets x = 0.
            if (FirstDataChannelEmpty())
                SetTriggerTimeStamp(t);
            const double x = nsToX(t, FTriggerNs, Name); // before the value: a bad time adds nothing
            ReadValue(body);
            SetLastX(x);
            // The first sample has been stored on its own above, because its stamp may have to set
            // the trigger. The other n - 1 records follow with a time stamp each.
            if (several)
                AppendValuesXY(body, n - 1, false);
        }
        break;
    }
    default:
        break; // unknown types: the reader goes on at the block's end
    }
}
