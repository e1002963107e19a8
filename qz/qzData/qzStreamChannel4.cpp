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

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

#include <climits>
#include <cmath>
#include <cstring>

namespace {

using qz::ylf::BlockSink;
using qz::ylf::BlockSource;
using qz::ylf::Body;

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the bulk paths copy little-endian doubles as they stand");

constexpr double NsPerSecondF = 1e9;

inline double nsToX(int64_t t, int64_t trigger)
{
    return static_cast<double>(t - trigger) / NsPerSecondF;
}

inline int64_t xToNs(double x)
{
    return std::llround(x * NsPerSecondF);
}

// Value decoders by data type.
template <typename T> struct Conv {
    static double get(const unsigned char* p)
    {
        T v;
        std::memcpy(&v, p, sizeof(T));
        return static_cast<double>(qFromLittleEndian(v));
    }
};
struct BoolConv {
    static double get(const unsigned char* p) { return p[0] ? 1.0 : 0.0; }
};

// Calls f(Conv) for the data type's decoder; false for a type without value encoding.
template <typename F> bool withConv(TqzDataType t, F&& f)
{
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
    default:
        return false;
    }
}

// Makes room for `add` more values and returns where they go.
double* growArray(TqzDoubleData& d, int64_t add)
{
    const int64_t need = static_cast<int64_t>(d.Count()) + add;
    if (need > INT_MAX)
        throw qz::ERangeError(qz::tr("Ein Kanal kann höchstens %1 Werte aufnehmen.").arg(INT_MAX));
    if (need > d.Capacity()) {
        const int64_t geometric = static_cast<int64_t>(d.Capacity()) + d.Capacity() / 2;
        d.Reserve(static_cast<int>(std::min<int64_t>(INT_MAX, std::max(need, geometric))));
    }
    const int old = d.Count();
    d.SetCount(static_cast<int>(need));
    return d.pData() + old;
}

// Large arrays are filled once from start to end: big pages save most of the page faults.
void adviseLarge(TqzDoubleData& d)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t Page = 4096;
    const auto begin = reinterpret_cast<uintptr_t>(d.pData());
    const uintptr_t end = begin + static_cast<uintptr_t>(d.Capacity()) * sizeof(double);
    const uintptr_t from = (begin + Page - 1) & ~(Page - 1);
    if (d.pData() && end > from + (4u << 20))
        madvise(reinterpret_cast<void*>(from), (end - from) & ~(Page - 1), MADV_HUGEPAGE);
#else
    (void)d;
#endif
}

const char* dataTypeEnumName(TqzDataType t)
{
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
    const int i = static_cast<int>(t);
    return (i >= 0 && i <= ylfctBinary) ? names[i] : "ylfctNotSupported";
}

QString attrText(const pugi::xml_node& node, const char* name, const char* def)
{
    const pugi::xml_attribute a = node.attribute(name);
    return QString::fromUtf8(a ? a.value() : def);
}

int64_t attrInt(const pugi::xml_node& node, const char* name, int64_t def)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return def;
    bool ok = false;
    const int64_t v = QString::fromUtf8(a.value()).trimmed().toLongLong(&ok);
    return ok ? v : def;
}

QString numberText(double v)
{
    return qz::FloatToStr(v, qz::FormatSettings::invariant());
}

bool isNumericType(TqzDataType t)
{
    return t >= odtInt8 && t <= odtBool && t != odtString;
}

} // namespace

TqzStreamChannel4::TqzStreamChannel4() = default;
TqzStreamChannel4::~TqzStreamChannel4() = default;

TqzDataType TqzStreamChannel4::ValidateDataTypes(TqzDataType aDataType)
{
    if ((aDataType >= odtInt8 && aDataType <= odtString) || aDataType == odtGPS || aDataType == odtCANMessage)
        return aDataType;
    return odtUnknown;
}

std::unique_ptr<TqzStreamChannel4> TqzStreamChannel4::CreateFactory(TylfChannelType aChannelType, TqzDataType aDataType)
{
    auto c = std::make_unique<TqzStreamChannel4>();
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
    c->Index = (index < INT_MIN || index > INT_MAX) ? -1 : static_cast<int>(index);
    c->Reference = attrText(node, AttrReference, "");
    if (named == odtCANMessage)
        c->CanNode = static_cast<int>(attrInt(node, AttrCanNode, 1));
    c->DataType = ValidateDataTypes(named);
    if (c->DataType == odtUnknown || c->ChannelType == ylfctNotSupported)
        owner.LogTypeNotSupported(c->Name, dataTypeText, channelTypeText, c->DataType, c->ChannelType);
    owner.DebugChannelCreated(*c);
    c->CreateDataChannel();
    return c;
}

std::unique_ptr<TqzStreamChannel4> TqzStreamChannel4::CreateFactory(TqzChannelBase* channel)
{
    const bool tuple = qobject_cast<TqzChannelSimple*>(channel) || qobject_cast<TqzChannelXY*>(channel);
    auto c = CreateFactory(tuple ? ylfctScalar : ylfctNotSupported, tuple ? odtDouble : odtUnknown);
    if (auto* t = qobject_cast<TqzChannelTuple*>(channel))
        c->FDataChannels.emplace_back(t);
    c->FKind = qobject_cast<TqzChannelSimple*>(channel) ? Kind::Simple
        : qobject_cast<TqzChannelXY*>(channel)          ? Kind::XY
                                                        : Kind::None;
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
    if (isNumericType(DataType)) {
        std::unique_ptr<TqzChannelTuple> ch;
        if (TimeIncrement > 0) {
            auto s = qz::createVariable<TqzChannelSimple>();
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
    for (auto& ch : FNewChannels)
        FDataChannels.emplace_back(ch.get());
    if (FKind == Kind::XY)
        FXY = static_cast<TqzChannelXY*>(FNewChannels.front().get());
    if (!FDataChannels.empty())
        FTriggerNs = TqzDataHelper::DateTimeToTimestamp(FDataChannels.front()->TriggerTime());
}

std::vector<std::unique_ptr<TqzChannelTuple>> TqzStreamChannel4::TakeNewDataChannels()
{
    return std::move(FNewChannels);
}

int64_t TqzStreamChannel4::FirstTimeStamp() const
{
    throw qz::ENotSupported(QStringLiteral("Leider noch nicht implementiert (BUS)"));
}

bool TqzStreamChannel4::UpdateCache()
{
    if (FDataChannels.empty() || !FDataChannels.front())
        return false;
    TqzChannelTuple* c = FDataChannels.front();
    Name = c->Name();
    PhysicalUnit = c->YUnit();
    Comment = c->Comment();
    Scale = 1;
    Offset = 0;
    Reference.clear();
    // Rounded: a delta read from a file gives back its own increment.
    TimeIncrement = qobject_cast<TqzChannelSimple*>(c) ? xToNs(c->xDelta()) : 0;
    return true;
}

void TqzStreamChannel4::CreateXML(pugi::xml_node node) const
{
    using namespace qz::ylf;
    auto set = [&](const char* name, const QString& value) {
        node.append_attribute(name).set_value(value.toUtf8().constData());
    };
    // A channel read from a file (int16, say) is written as doubles: its element must say double.
    const bool tuples = WritesTuples();
    set(AttrDataType, TqzDataHelper::DataTypeToStr(tuples ? odtDouble : DataType));
    set(AttrChannelType, TqzDataHelper::ChannelTypeToStr(tuples ? ylfctScalar : ChannelType));
    set(AttrComment, Comment);
    set(AttrName, Name);
    set(AttrPhysicalUnit, PhysicalUnit);
    set(AttrScale, numberText(Scale));
    set(AttrOffset, numberText(Offset));
    set(AttrTimeIncrement, QString::number(TimeIncrement));
    set(AttrSizeOfLengthValue, QString::number(WrittenLengthWidth()));
    set(AttrIndex, QString::number(Index));
    set(AttrReference, Reference);
    set(AttrCanNode, QString::number(0));
}

// --- reading ---------------------------------------------------------------------------------

void TqzStreamChannel4::ReserveSamples(int64_t n)
{
    if (n <= 0)
        return;
    for (auto& p : FDataChannels) {
        TqzChannelTuple* c = p;
        if (!c)
            continue;
        const int64_t want = std::min<int64_t>(INT_MAX, c->Count() + n);
        c->Reserve(static_cast<int>(want));
        if (auto* s = qobject_cast<TqzChannelSimple*>(c)) {
            adviseLarge(s->Data());
        } else if (auto* x = qobject_cast<TqzChannelXY*>(c)) {
            adviseLarge(x->DataX());
            adviseLarge(x->DataY());
        }
    }
}

int64_t TqzStreamChannel4::ReadData(BlockSource& src)
{
    int64_t length = 0;
    if (SizeOfLengthValue == 2) {
        if (!src.ensure(2))
            throw qz::EReadError(
                qz::tr("Lesefehler: das Ende der Datei ist erreicht, der Datenblock ist abgeschnitten."));
        length = src.take<uint16_t>();
    } else if (SizeOfLengthValue == 4) {
        if (!src.ensure(4))
            throw qz::EReadError(
                qz::tr("Lesefehler: das Ende der Datei ist erreicht, der Datenblock ist abgeschnitten."));
        length = src.take<uint32_t>();
    }
    BlockSize = length;
    return length;
}

bool TqzStreamChannel4::FirstDataChannelEmpty() const
{
    if (FDataChannels.empty())
        return true;
    const TqzChannelTuple* c = FDataChannels.front();
    return !c || c->Count() == 0;
}

void TqzStreamChannel4::SetTriggerTimeStamp(int64_t t)
{
    FTriggerTimeStamp = t;
    const TDateTime dt = TqzDataHelper::TimestampToDateTime(t);
    for (auto& p : FDataChannels) {
        if (TqzChannelTuple* c = p)
            c->SetTriggerTime(dt);
    }
    // The exact ns that the date-time stands for: x values count from there, so that
    // trigger + x gives back every stamp to the ns.
    FTriggerNs = TqzDataHelper::DateTimeToTimestamp(dt);
}

int64_t TqzStreamChannel4::LastSampleNs() const
{
    const auto* c = qobject_cast<const TqzChannelXY*>(FDataChannels.empty() ? nullptr : FDataChannels.front().data());
    if (!c || c->Count() == 0)
        return FTriggerNs;
    return FTriggerNs + xToNs(c->DataX().pData()[c->Count() - 1]);
}

void TqzStreamChannel4::SetLastXByTimeStamp(int64_t t)
{
    if (FKind != Kind::XY && FKind != Kind::Gps)
        return;
    const double x = nsToX(t, FTriggerNs);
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
        const int64_t prev = n >= 2 ? FTriggerNs + xToNs(c->DataX().pData()[n - 2]) : FTriggerNs;
        c->DataX().pData()[n - 1] = nsToX(prev + d, FTriggerNs);
    }
}

void TqzStreamChannel4::ReadValue(Body& body)
{
    switch (FKind) {
    case Kind::Simple: {
        const int size = DataTypeSize();
        body.need(size);
        double v = 0;
        withConv(DataType, [&](auto conv) { v = decltype(conv)::get(body.source().ptr()); });
        body.source().advance(size);
        if (auto* c = qobject_cast<TqzChannelSimple*>(FDataChannels.front().data()))
            *growArray(c->Data(), 1) = v;
        break;
    }
    case Kind::XY: {
        const int size = DataTypeSize();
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
    double* dst = growArray(c->Data(), n);
    const int size = DataTypeSize();
    withConv(DataType, [&](auto conv) {
        using C = decltype(conv);
        for (int64_t i = 0; i < n; ++i)
            dst[i] = C::get(p + i * size);
    });
}

void TqzStreamChannel4::AppendValues(Body& body, int64_t n)
{
    if (FDataChannels.size() != 1 || FKind != Kind::Simple)
        RaiseAppendError("AppendValues");
    auto* c = qobject_cast<TqzChannelSimple*>(FDataChannels.front().data());
    const int size = DataTypeSize();
    if (!c || size <= 0)
        return;
    const int64_t k = body.fit(n, size);
    BlockSource& src = body.source();
    if (DataType == odtDouble) {
        // The run goes in one piece straight into the channel's values.
        TqzDoubleData& d = c->Data();
        const int old = d.Count();
        double* dst = growArray(d, k);
        try {
            src.read(dst, k * 8);
        } catch (...) {
            d.SetCount(old);
            throw;
        }
    } else {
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
    const int size = DataTypeSize();
    const int rec = size + (increments ? 4 : 8);
    const int64_t trig = FTriggerNs;
    int64_t ns = increments ? LastSampleNs() : 0;
    if (FKind == Kind::Gps) {
        double* x[3] = {};
        double* y[3] = {};
        TqzChannelXY* ch[3] = {};
        for (int k = 0; k < 3 && k < static_cast<int>(FDataChannels.size()); ++k)
            ch[k] = qobject_cast<TqzChannelXY*>(FDataChannels[k].data());
        for (int k = 0; k < 3; ++k) {
            if (ch[k]) {
                x[k] = growArray(ch[k]->DataX(), n);
                y[k] = growArray(ch[k]->DataY(), n);
            }
        }
        for (int64_t i = 0; i < n; ++i, p += rec) {
            double xi;
            if (increments) {
                ns += qFromLittleEndian<int32_t>(p);
                xi = nsToX(ns, trig);
            } else {
                xi = nsToX(qFromLittleEndian<int64_t>(p), trig);
            }
            const unsigned char* v = p + (increments ? 4 : 8);
            const double vals[3] = { Conv<double>::get(v + 8), Conv<double>::get(v), Conv<double>::get(v + 16) };
            for (int k = 0; k < 3; ++k) {
                if (ch[k]) {
                    x[k][i] = xi;
                    y[k][i] = vals[k];
                }
            }
        }
        return;
    }
    auto* c = qobject_cast<TqzChannelXY*>(FDataChannels.front().data());
    if (!c)
        return;
    double* x = growArray(c->DataX(), n);
    double* y = growArray(c->DataY(), n);
    withConv(DataType, [&](auto conv) {
        using C = decltype(conv);
        if (increments) {
            for (int64_t i = 0; i < n; ++i, p += rec) {
                ns += qFromLittleEndian<int32_t>(p);
                x[i] = nsToX(ns, trig);
                y[i] = C::get(p + 4);
            }
        } else {
            for (int64_t i = 0; i < n; ++i, p += rec) {
                x[i] = nsToX(qFromLittleEndian<int64_t>(p), trig);
                y[i] = C::get(p + 8);
            }
        }
    });
}

void TqzStreamChannel4::AppendValuesXY(Body& body, int64_t n, bool increments)
{
    if (FKind != Kind::XY && FKind != Kind::Gps)
        RaiseAppendError("AppendValuesXY");
    const int size = DataTypeSize();
    const int64_t rec = size + (increments ? 4 : 8);
    const int64_t k = body.fit(n, rec);
    BlockSource& src = body.source();
    const int64_t chunk = std::max<int64_t>(1, src.capacity() / rec);
    for (int64_t done = 0; done < k;) {
        const int64_t m = std::min(chunk, k - done);
        body.need(m * rec);
        AppendRunXY(src.ptr(), m, increments);
        src.advance(m * rec);
        done += m;
    }
    if (k < n)
        RaiseShortRun(k, n);
}

void TqzStreamChannel4::DecodeBlock(Body& body, int64_t length)
{
    (void)length; // the body knows its end; the caller goes on there
    if (ChannelType == ylfctNotSupported || DataType == odtUnknown || FDataChannels.empty())
        return;
    for (const auto& p : FDataChannels) {
        if (p.isNull()) {
            // A data channel was freed by its owner: nothing more to fill.
            FKind = Kind::None;
            FXY = nullptr;
            return;
        }
    }
    if (ChannelType == ylfctVector || ChannelType == ylfctMatrix || ChannelType == ylfctBinary)
        throw qz::ENotSupported(QStringLiteral("YLF4 Reader: Vector, Matrix or Binary are not supported yet!"));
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
        body.get<int64_t>();
        body.get<int64_t>();
        break;
    case qz::ylf::BlockTimeAnd4:
        body.get<int64_t>();
        body.get<int32_t>();
        break;
    case qz::ylf::BlockText: {
        const int64_t t = body.get<int64_t>();
        if (FirstDataChannelEmpty())
            SetTriggerTimeStamp(t);
        const int64_t count = body.get<uint32_t>();
        if (count > body.left())
            throw qz::EReadError(qz::tr("Kanal „%1“: der Text ist länger als der Datenblock.").arg(Name));
        QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
        body.source().read(bytes.data(), count);
        if (FKind == Kind::Strings) {
            if (auto* s = qobject_cast<TqzChannelStrings*>(FDataChannels.front().data()))
                s->AppendString(nsToX(t, FTriggerNs), QString::fromUtf8(bytes));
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
        SetTriggerTimeStamp(body.get<int64_t>());
        if (several)
            AppendValues(body, body.get<uint32_t>());
        else
            ReadValue(body);
        break;
    case qz::ylf::BlockIncrementValues:
        if (several) {
            AppendValuesXY(body, body.get<uint32_t>(), true);
        } else {
            const int32_t d = body.get<int32_t>();
            ReadValue(body);
            SetLastXByIncrement(d);
        }
        break;
    case qz::ylf::BlockTimeStampValues: {
        if (!several && FKind == Kind::XY && FXY) {
            // One sample per block, as devices write them: the hot path of such files.
            const int size = DataTypeSize();
            body.need(8 + size);
            BlockSource& src = body.source();
            const int64_t t = qFromLittleEndian<int64_t>(src.ptr());
            double v = 0;
            withConv(DataType, [&](auto conv) { v = decltype(conv)::get(src.ptr() + 8); });
            src.advance(8 + size);
            if (FXY->Count() == 0)
                SetTriggerTimeStamp(t);
            *growArray(FXY->DataX(), 1) = nsToX(t, FTriggerNs);
            *growArray(FXY->DataY(), 1) = v;
            break;
        }
        const int64_t n = several ? body.get<uint32_t>() : 1;
        if (n > 0) {
            const int64_t t = body.get<int64_t>();
            if (FirstDataChannelEmpty())
                SetTriggerTimeStamp(t);
            ReadValue(body);
            SetLastXByTimeStamp(t);
            if (several)
                AppendValuesXY(body, n - 1, false);
        }
        break;
    }
    default:
        break; // unknown types: the reader goes on at the block's end
    }
}

// --- writing ---------------------------------------------------------------------------------

bool TqzStreamChannel4::WritesTuples() const
{
    if (ChannelType == ylfctNotSupported || DataType == odtUnknown || FDataChannels.empty() || !FDataChannels.front())
        return false;
    const TqzChannelTuple* c = FDataChannels.front();
    return qobject_cast<const TqzChannelSimple*>(c) || qobject_cast<const TqzChannelXY*>(c);
}

int TqzStreamChannel4::WrittenLengthWidth() const
{
    // Samples need a length field: a width read from a file that has none becomes 4.
    if (WritesTuples() && SizeOfLengthValue != 2 && SizeOfLengthValue != 4)
        return 4;
    return SizeOfLengthValue;
}

int64_t TqzStreamChannel4::MaxBlockLength() const
{
    const int width = WrittenLengthWidth();
    return width == 2 ? 0xFFFF : width == 4 ? 0xFFFFFFFFLL : 0;
}

int64_t TqzStreamChannel4::CalcBlockSize() const
{
    if (ChannelType == ylfctNotSupported || DataType == odtUnknown || FDataChannels.empty() || !FDataChannels.front())
        return 0;
    const TqzChannelTuple* c = FDataChannels.front();
    if (qobject_cast<const TqzChannelSimple*>(c))
        return 8 * c->Count() + 13;
    if (qobject_cast<const TqzChannelXY*>(c))
        return 16 * c->Count() + 5;
    return 0;
}

void TqzStreamChannel4::WriteBlockHeader(BlockSink& sink, int64_t length) const
{
    sink.value<uint16_t>(static_cast<uint16_t>(Index & 0xFFFF));
    const int width = WrittenLengthWidth();
    if (width == 2)
        sink.value<uint16_t>(static_cast<uint16_t>(length));
    else if (width == 4)
        sink.value<uint32_t>(static_cast<uint32_t>(length));
}

void TqzStreamChannel4::WriteData(BlockSink& sink, int64_t maxSamplesPerBlock) const
{
    const TqzChannelTuple* c = FDataChannels.empty() ? nullptr : FDataChannels.front().data();
    if (ChannelType == ylfctNotSupported || DataType == odtUnknown || !c || MaxBlockLength() == 0) {
        WriteBlockHeader(sink, 0);
        return;
    }
    if (FDataChannels.size() > 1)
        throw qz::EWriteError(QStringLiteral("YLF4: StreamChannel darf nur einen Kanal enthalten"));
    if (const auto* s = qobject_cast<const TqzChannelSimple*>(c))
        WriteSimple(sink, *s, maxSamplesPerBlock);
    else if (const auto* x = qobject_cast<const TqzChannelXY*>(c))
        WriteXY(sink, *x, maxSamplesPerBlock);
    else
        WriteBlockHeader(sink, 0);
}

void TqzStreamChannel4::WriteSimple(BlockSink& sink, const TqzChannelSimple& c, int64_t maxSamples) const
{
    using namespace qz::ylf;
    const int64_t total = c.Count();
    const double* values = c.Data().pData();
    // The start time and the first run; further runs as values without time, so that the
    // samples keep counting from this one start.
    const int64_t firstMax = std::min(maxSamples, (MaxBlockLength() - 13) / 8);
    const int64_t n0 = std::min(total, firstMax);
    WriteBlockHeader(sink, 13 + 8 * n0);
    sink.value<uint8_t>(SeveralValuesBit | BlockStartTimeValues);
    sink.value<int64_t>(TqzDataHelper::DateTimeToTimestamp(c.TriggerTime()));
    sink.value<uint32_t>(static_cast<uint32_t>(n0));
    sink.put(values, n0 * 8);
    const int64_t nextMax = std::min(maxSamples, (MaxBlockLength() - 5) / 8);
    for (int64_t done = n0; done < total;) {
        const int64_t n = std::min(total - done, nextMax);
        WriteBlockHeader(sink, 5 + 8 * n);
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
    const int64_t trigger = TqzDataHelper::DateTimeToTimestamp(c.TriggerTime());
    const int64_t perBlock = std::min(maxSamples, (MaxBlockLength() - 5) / 16);
    const int64_t chunk = std::max<int64_t>(1, sink.bufferSize() / 16);
    int64_t done = 0;
    do {
        const int64_t n = std::min(total - done, perBlock);
        WriteBlockHeader(sink, 5 + 16 * n);
        sink.value<uint8_t>(SeveralValuesBit | BlockTimeStampValues);
        sink.value<uint32_t>(static_cast<uint32_t>(n));
        for (int64_t i = 0; i < n;) {
            const int64_t m = std::min(chunk, n - i);
            unsigned char* p = sink.reserve(m * 16);
            for (int64_t j = 0; j < m; ++j, p += 16) {
                const int64_t k = done + i + j;
                const int64_t t = trigger + xToNs(xs[k] + offset);
                std::memcpy(p, &t, 8);
                std::memcpy(p + 8, &ys[k], 8);
            }
            sink.commit(m * 16);
            i += m;
        }
        done += n;
    } while (done < total);
}
