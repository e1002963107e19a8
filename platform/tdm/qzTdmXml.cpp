// The TDM form of a file: an XML header (".tdm") that describes the file, its channel groups and
// channels with their properties, and a binary data file (".tdx") beside it that holds the
// channels' values as blocks of little-endian numbers. Strings and generated (implicit linear)
// sequences sit in the header itself.
//
// The header follows the public description of the format: a "usi:tdm" document whose
// "usi:include" part names the data file and its blocks (offset, count, value type), and whose
// "usi:data" part holds the instances: one "tdm_root", its "tdm_channelgroup"s, their
// "tdm_channel"s, and per channel a "submatrix" with one "localcolumn" that points at the value
// sequence. Instances refer to each other by `#xpointer(id("..."))` texts.
//
// Writing: the values of every append go to the data file at once (one block each, or the last
// block grown when the same channel appends again straight after), so memory stays bounded by the
// strings and the header; DDC_SaveFile writes the header and renames both files into place.
// Reading: the header is parsed whole; numeric values stay in the data file and are read when
// asked for, through the same runs as the TDMS reader.

#include "platform/tdm/qzTdmsObjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qztdm {

namespace {

// The writer declares this namespace with the prefix "usi" for the outer elements, while blocks
// and instances are written without one. HeaderReader compares local names alone, so a header that
// uses another prefix reads the same.
constexpr const char* UsiNamespace = "http://www.ni.com/Schemas/USI/1_0";
constexpr const char* TdmModelNamespace = "http://www.ni.com/DataModels/USI/TDM/1_0";

// --- texts of numbers and times -----------------------------------------------------------------

// The shortest text that reads back as the same value.
template <typename T> QString numberText(T v)
{
    // Without a precision, to_chars gives the shortest form. A double needs at most 24 characters,
    // as in -1.7976931348623157e+308, so the buffer always suffices and the error code needs no
    // look.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

// "nan", "inf" and "-inf" as well as decimal and exponent forms.
bool parseDouble(QStringView s, double* v)
{
    // from_chars takes neither leading white space nor a "+", so the text is trimmed here and the
    // sign skipped below. It always expects a decimal point, whatever the locale.
    const QByteArray b = s.trimmed().toLatin1();
    if (b.isEmpty())
        return false;
    const char* first = b.constData();
    const char* last = first + b.size();
    if (*first == '+')
        ++first;
    const auto r = std::from_chars(first, last, *v);
    // The whole text must be used up: "1.5 V" stops after 1.5 and is refused. A number out of
    // range, such as "1e999", fails through ec.
    return r.ec == std::errc() && r.ptr == last;
}

// T sets the accepted range: "256" fails as uint8_t and "40000" as int16_t. A minus is taken for
// signed types only, so "-1" fails as an offset or count. An empty text or a lone "+" leaves first
// equal to last and is refused.
template <typename T> bool parseInteger(QStringView s, T* v)
{
    const QByteArray b = s.trimmed().toLatin1();
    const char* first = b.constData();
    const char* last = first + b.size();
    if (first != last && *first == '+')
        ++first;
    const auto r = std::from_chars(first, last, *v);
    return first != last && r.ec == std::errc() && r.ptr == last;
}

constexpr int64_t NsPerSecond = 1'000'000'000;

// "yyyy-mm-ddThh:mm:ss.fffffffff" in UTC, exact to the nanosecond.
int timeText(const DDCTimestamp& c, QString* out)
{
    // Going through TdmsTime also checks the components: a date that cannot be converted returns
    // its code here, before *out is touched.
    TdmsTime t;
    if (int rc = timeFromComponents(c, &t); rc != DDC_NoError)
        return rc;
    // 2^-64 fractions to nanoseconds, rounded; a full second carries over.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(t.fractions) * NsPerSecond;
    // Adding 2^63 before the shift rounds to the nearest nanosecond. Half a second is 2^63
    // fractions; times 10^9 that is 500000000 * 2^64, so the shift gives 500000000. The product
    // does not fit 64 bits, hence the wider type.
    int64_t ns = int64_t((scaled + (static_cast<unsigned __int128>(1) << 63)) >> 64);
    // A fraction within half a nanosecond of the next second rounds to 1000000000, which has ten
    // digits. Carrying into the seconds before the calendar conversion lets 23:59:59 move on to
    // the next day correctly.
    if (ns >= NsPerSecond) {
        ns -= NsPerSecond;
        ++t.seconds;
    }
    // With the fraction cleared, the conversion yields whole seconds only. The fraction is printed
    // from ns, so it does not pass through the double milliSecond.
    t.fractions = 0;
    DDCTimestamp whole;
    if (int rc = timeToComponents(t, &whole); rc != DDC_NoError)
        return rc;
    *out = QString::asprintf("%04u-%02u-%02uT%02u:%02u:%02u.%09lld", whole.year, whole.month, whole.day, whole.hour,
        whole.minute, whole.second, static_cast<long long>(ns));
    return DDC_NoError;
}

// The same form, with any number of fraction digits (or none) and an optional "Z"; digits beyond
// the nanosecond are cut.
bool parseTime(QStringView s, DDCTimestamp* out)
{
    s = s.trimmed();
    if (s.endsWith(u'Z'))
        s.chop(1);
    // The first 19 characters have fixed places, so the length is tested before a separator is
    // looked up. The two-digit fields below are cut out by the same positions.
    if (s.size() < 19 || s[4] != u'-' || s[7] != u'-' || (s[10] != u'T' && s[10] != u' ') || s[13] != u':'
        || s[16] != u':')
        return false;
    DDCTimestamp c;
    if (!parseInteger(s.mid(0, 4), &c.year) || !parseInteger(s.mid(5, 2), &c.month)
        || !parseInteger(s.mid(8, 2), &c.day) || !parseInteger(s.mid(11, 2), &c.hour)
        || !parseInteger(s.mid(14, 2), &c.minute) || !parseInteger(s.mid(17, 2), &c.second))
        return false;
    int64_t ns = 0;
    if (s.size() > 19) {
        // A point with no digit after it is refused, and so is anything else behind the seconds,
        // such as a zone offset "+01:00".
        if (s[19] != u'.' || s.size() == 20)
            return false;
        int digits = 0;
        for (QChar ch : s.mid(20)) {
            if (!ch.isDigit() || ch.unicode() > 0x7f)
                return false;
            // For ".25", ns is 25 after two digits; the loop below pads it to 250000000, which
            // makes 250 ms. Digits after the ninth must still be digits but are not added, so ns
            // stays below one second.
            if (digits < 9) {
                ns = ns * 10 + (ch.unicode() - u'0');
                ++digits;
            }
        }
        for (; digits < 9; ++digits)
            ns *= 10;
    }
    c.milliSecond = double(ns) / 1e6;
    // This conversion runs only for its check of the components; its result is dropped, and *out
    // is written only when it succeeds.
    TdmsTime check;
    if (timeFromComponents(c, &check) != DDC_NoError)
        return false;
    *out = c;
    return true;
}

// --- names of types -----------------------------------------------------------------------------

const char* dataTypeName(DDCDataType t)
{
    // dataTypeOf maps names back through this function, so a text changed here also changes what
    // the reader accepts.
    switch (t) {
    case DDC_UInt8:
        return "DT_BYTE";
    case DDC_Int16:
        return "DT_SHORT";
    case DDC_Int32:
        return "DT_LONG";
    case DDC_Float:
        return "DT_FLOAT";
    case DDC_Double:
        return "DT_DOUBLE";
    case DDC_String:
        return "DT_STRING";
    case DDC_Timestamp:
        return "DT_DATE";
    }
    return "DT_UNKNOWN";
}

const char* sequenceName(DDCDataType t)
{
    // For a numeric channel without blocks, this element name is what tells the reader the type.
    // readNumbers and readChannel compare with their own copies of the names, so a change here
    // needs one there.
    switch (t) {
    case DDC_UInt8:
        return "byte_sequence";
    case DDC_Int16:
        return "short_sequence";
    case DDC_Int32:
        return "long_sequence";
    case DDC_Float:
        return "float_sequence";
    case DDC_Double:
        return "double_sequence";
    case DDC_String:
        return "string_sequence";
    case DDC_Timestamp:
        return "time_sequence";
    }
    return "";
}

const char* attributeName(DDCDataType t)
{
    // readAttributes tests for the same names as literals. A name changed only here would be read
    // as an unknown kind and its property left out.
    switch (t) {
    case DDC_UInt8:
        return "byte_attribute";
    case DDC_Int16:
        return "short_attribute";
    case DDC_Int32:
        return "long_attribute";
    case DDC_Float:
        return "float_attribute";
    case DDC_Double:
        return "double_attribute";
    case DDC_String:
        return "string_attribute";
    case DDC_Timestamp:
        return "time_attribute";
    }
    return "";
}

// The value types of blocks and the file's codes of their values (the TDMS codes, which the
// shared reading code converts from).
struct ValueType {
    const char* name;
    TdsType code;
};
// readBlock searches this table by name and valueTypeName by code, so a name or a code must not
// stand here twice. A block whose type has no entry is refused with DDC_DataTypeNotSupported.
constexpr ValueType ValueTypes[] = {
    { "eInt8Usi", TdsType::I8 },
    { "eInt16Usi", TdsType::I16 },
    { "eInt32Usi", TdsType::I32 },
    { "eInt64Usi", TdsType::I64 },
    { "eUInt8Usi", TdsType::U8 },
    { "eUInt16Usi", TdsType::U16 },
    { "eUInt32Usi", TdsType::U32 },
    { "eUInt64Usi", TdsType::U64 },
    { "eFloat32Usi", TdsType::SingleFloat },
    { "eFloat64Usi", TdsType::DoubleFloat },
};

const char* valueTypeName(TdsType code)
{
    for (const ValueType& v : ValueTypes) {
        if (v.code == code)
            return v.name;
    }
    return "";
}

// An empty list gives "#xpointer()", from which pointerIds reads no ids, so a file without groups
// or a group without channels survives writing and reading.
QString pointer(const QStringList& ids)
{
    QString s = QStringLiteral("#xpointer(");
    for (int i = 0; i < ids.size(); ++i) {
        if (i > 0)
            s += u' ';
        s += QStringLiteral("id(\"%1\")").arg(ids[i]);
    }
    return s + u')';
}

// The ids of an `#xpointer(id("a") id("b"))` text, in order.
QStringList pointerIds(QStringView s)
{
    QStringList ids;
    qsizetype at = 0;
    while ((at = s.indexOf(u"id(\"", at)) >= 0) {
        // Steps over the four characters of id(" to the start of the id itself. An id without its
        // closing quote ends the search and keeps those found before it.
        at += 4;
        const qsizetype end = s.indexOf(u'"', at);
        if (end < 0)
            break;
        ids << s.mid(at, end - at).toString();
        at = end + 1;
    }
    return ids;
}

// --- writing ------------------------------------------------------------------------------------

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The text of a value (times in the header's time form).
int valueText(const DDCValue& v, QString* out)
{
    // These number forms do not depend on the locale. A float is formatted as a float, so 0.1f
    // becomes "0.1" and not the longer digits of its value as a double.
    switch (DDC_ValueType(v)) {
    case DDC_UInt8:
        *out = QString::number(std::get<uint8_t>(v));
        return DDC_NoError;
    case DDC_Int16:
        *out = QString::number(std::get<int16_t>(v));
        return DDC_NoError;
    case DDC_Int32:
        *out = QString::number(std::get<int32_t>(v));
        return DDC_NoError;
    case DDC_Float:
        *out = numberText(std::get<float>(v));
        return DDC_NoError;
    case DDC_Double:
        *out = numberText(std::get<double>(v));
        return DDC_NoError;
    case DDC_String:
        *out = fromUtf8(std::get<std::string>(v));
        return DDC_NoError;
    case DDC_Timestamp:
        return timeText(std::get<DDCTimestamp>(v), out);
    }
    return DDC_InvalidDataType;
}

// Tells which properties the writer gives as elements of their own, so that writeAttributes does
// not write them a second time.
bool isElementProperty(const std::string& name, std::initializer_list<const char*> elements)
{
    for (const char* e : elements) {
        if (name == e)
            return true;
    }
    return false;
}

// Writes the whole header from a File in one pass: first the data file's blocks, then the value
// sequences, the root, and each group followed by its channels. The block list is taken from the
// channels' runs, so values must not be appended any more once this starts.
class HeaderWriter {
public:
    explicit HeaderWriter(File& f)
        : m_file(f)
    {
    }

    int write(QIODevice& out)
    {
        // Ids must exist before anything is written, because the root names its groups and a group
        // its channels ahead of the elements themselves.
        assignIds();
        QXmlStreamWriter x(&out);
        // The added line breaks and indents fall between elements, so the text of a name or string
        // value is not altered by them.
        x.setAutoFormatting(true);
        x.setAutoFormattingIndent(1);
        x.writeStartDocument(QStringLiteral("1.0"), false);
        x.writeNamespace(QLatin1String(UsiNamespace), QStringLiteral("usi"));
        x.writeStartElement(QLatin1String(UsiNamespace), QStringLiteral("tdm"));
        x.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));

        x.writeStartElement(QLatin1String(UsiNamespace), QStringLiteral("documentation"));
        x.writeTextElement(QLatin1String(UsiNamespace), QStringLiteral("exporter"), QStringLiteral("qz TDM export"));
        x.writeTextElement(QLatin1String(UsiNamespace), QStringLiteral("exporterVersion"), QStringLiteral("1.0"));
        x.writeEndElement();

        x.writeStartElement(QLatin1String(UsiNamespace), QStringLiteral("model"));
        x.writeAttribute(QStringLiteral("modelName"), QStringLiteral("USI generated meta file"));
        x.writeAttribute(QStringLiteral("modelVersion"), QStringLiteral("1.0"));
        x.writeEmptyElement(QLatin1String(UsiNamespace), QStringLiteral("include"));
        x.writeAttribute(QStringLiteral("nsUri"), QLatin1String(TdmModelNamespace));
        x.writeEndElement();

        x.writeStartElement(QLatin1String(UsiNamespace), QStringLiteral("include"));
        x.writeStartElement(QStringLiteral("file"));
        x.writeAttribute(QStringLiteral("byteOrder"), QStringLiteral("littleEndian"));
        // This is the bare file name without a folder; openTdmFile looks for it beside the header
        // and refuses a name with a path separator.
        x.writeAttribute(QStringLiteral("url"), m_file.tdmDataName);
        for (const auto& g : m_file.groups) {
            for (const auto& c : g->channels) {
                // Each run becomes one block. byteOffset counts bytes but length counts values:
                // 100 doubles that start at byte 800 get byteOffset 800 and length 100. String
                // channels have no runs and so add no block.
                for (std::size_t k = 0; k < c->runs.size(); ++k) {
                    const Run& r = c->runs[k];
                    x.writeEmptyElement(QStringLiteral("block"));
                    x.writeAttribute(QStringLiteral("byteOffset"), QString::number(r.offset));
                    x.writeAttribute(QStringLiteral("id"), blockId(*c, k));
                    x.writeAttribute(QStringLiteral("length"), QString::number(r.values));
                    x.writeAttribute(QStringLiteral("valueType"), QLatin1String(valueTypeName(TdsType(c->storedType))));
                }
            }
        }
        x.writeEndElement(); // file
        x.writeEndElement(); // usi:include

        x.writeStartElement(QLatin1String(UsiNamespace), QStringLiteral("data"));
        // The place of an instance within usi:data does not matter to the reader, which indexes
        // them by id before it follows a pointer.
        for (const auto& g : m_file.groups) {
            for (const auto& c : g->channels)
                writeSequence(x, *c);
        }
        if (int rc = writeRoot(x); rc != DDC_NoError)
            return rc;
        for (const auto& g : m_file.groups) {
            if (int rc = writeGroup(x, *g); rc != DDC_NoError)
                return rc;
        }
        x.writeEndElement(); // usi:data
        x.writeEndElement(); // usi:tdm
        x.writeEndDocument();
        // The calls above are not checked one by one: the stream writer never resets its error
        // state, so a failed write anywhere in the header shows here. After an early return the
        // header is incomplete, and saveTdm does not commit it.
        return x.hasError() ? int(DDC_CouldNotSaveFile) : int(DDC_NoError);
    }

private:
    struct ChannelIds {
        QString channel, submatrix, column, sequence;
    };

    // Numbers the instances in the order root, group, then the group's channels with four ids
    // each; braces evaluate left to right. With one group of two channels the root is usi1, the
    // group usi2, the first channel usi3 to usi6 and the second usi7 to usi10.
    void assignIds()
    {
        int next = 1;
        const auto id = [&next] { return QStringLiteral("usi%1").arg(next++); };
        m_rootId = id();
        for (const auto& g : m_file.groups) {
            m_groupIds.insert(g.get(), id());
            for (const auto& c : g->channels)
                m_channelIds.insert(c.get(), { id(), id(), id(), id() });
        }
    }

    // The handle tells the channels apart and k the runs of one channel: the second run of the
    // channel with handle 7 is "inc7_1". The block list and the sequence's "external" list must
    // agree on this text.
    QString blockId(const Channel& c, std::size_t k) const { return QStringLiteral("inc%1_%2").arg(c.handle).arg(k); }

    void writeSequence(QXmlStreamWriter& x, const Channel& c)
    {
        x.writeStartElement(QLatin1String(sequenceName(c.type)));
        x.writeAttribute(QStringLiteral("id"), m_channelIds.value(&c).sequence);
        if (c.type == DDC_String) {
            x.writeStartElement(QStringLiteral("values"));
            for (const std::string& s : c.memoryStrings)
                x.writeTextElement(QStringLiteral("s"), fromUtf8(s));
            x.writeEndElement();
        } else if (!c.runs.empty()) {
            // The ids stand in the order of the runs, which is the order of appending. readNumbers
            // joins the blocks in this order, so sorting them would reorder the channel's values.
            QStringList ids;
            for (std::size_t k = 0; k < c.runs.size(); ++k)
                ids << blockId(c, k);
            x.writeEmptyElement(QStringLiteral("values"));
            x.writeAttribute(QStringLiteral("external"), ids.join(u' '));
        } else {
            x.writeEmptyElement(QStringLiteral("values"));
        }
        x.writeEndElement();
    }

    // Properties other than those written as elements, as instance attributes.
    static int writeAttributes(QXmlStreamWriter& x, const PropertyList& props, std::initializer_list<const char*> skip)
    {
        // The enclosing element is opened by the first property that belongs in it, so an instance
        // with none does not get an empty one.
        bool open = false;
        for (const Property& p : props.items()) {
            if (isElementProperty(p.name, skip))
                continue;
            if (!open) {
                x.writeStartElement(QStringLiteral("instance_attributes"));
                open = true;
            }
            QString text;
            // A time stamp that cannot be converted ends up here. The elements opened so far stay
            // open, so callers have to give up the whole header and not just this property.
            if (int rc = valueText(p.value, &text); rc != DDC_NoError)
                return rc;
            x.writeStartElement(QLatin1String(attributeName(DDC_ValueType(p.value))));
            x.writeAttribute(QStringLiteral("name"), fromUtf8(p.name));
            // A string goes into a child element "s", other values are the attribute's own text;
            // readAttributes looks for them in the same places.
            if (DDC_ValueType(p.value) == DDC_String)
                x.writeTextElement(QStringLiteral("s"), text);
            else
                x.writeCharacters(text);
            x.writeEndElement();
        }
        if (open)
            x.writeEndElement();
        return DDC_NoError;
    }

    // A property that does not exist gives an empty element. The reader treats an empty element
    // and an absent one alike, as an empty string.
    static void writeStringProperty(QXmlStreamWriter& x, const PropertyList& props, const char* name)
    {
        const Property* p = props.find(name);
        const std::string* s = p ? std::get_if<std::string>(&p->value) : nullptr;
        x.writeTextElement(QLatin1String(name), s ? fromUtf8(*s) : QString());
    }

    int writeRoot(QXmlStreamWriter& x)
    {
        x.writeStartElement(QStringLiteral("tdm_root"));
        x.writeAttribute(QStringLiteral("id"), m_rootId);
        for (const char* name : { "name", "description", "title", "author" })
            writeStringProperty(x, m_file.props, name);
        if (const Property* p = m_file.props.find("datetime"); p && DDC_ValueType(p->value) == DDC_Timestamp) {
            QString text;
            if (int rc = valueText(p->value, &text); rc != DDC_NoError)
                return rc;
            x.writeTextElement(QStringLiteral("datetime"), text);
        }
        if (int rc = writeAttributes(x, m_file.props, { "name", "description", "title", "author", "datetime" });
            rc != DDC_NoError)
            return rc;
        // The order of these ids is the order in which the reader creates the groups again; the
        // channels of a group work the same way.
        QStringList groups;
        for (const auto& g : m_file.groups)
            groups << m_groupIds.value(g.get());
        x.writeTextElement(QStringLiteral("channelgroups"), pointer(groups));
        x.writeEndElement();
        return DDC_NoError;
    }

    int writeGroup(QXmlStreamWriter& x, const Group& g)
    {
        const QString gid = m_groupIds.value(&g);
        x.writeStartElement(QStringLiteral("tdm_channelgroup"));
        x.writeAttribute(QStringLiteral("id"), gid);
        x.writeTextElement(QStringLiteral("name"), fromUtf8(g.name));
        writeStringProperty(x, g.props, "description");
        x.writeTextElement(QStringLiteral("root"), pointer({ m_rootId }));
        if (int rc = writeAttributes(x, g.props, { "description" }); rc != DDC_NoError)
            return rc;
        QStringList channels, submatrices;
        for (const auto& c : g.channels) {
            channels << m_channelIds.value(c.get()).channel;
            submatrices << m_channelIds.value(c.get()).submatrix;
        }
        x.writeTextElement(QStringLiteral("channels"), pointer(channels));
        x.writeTextElement(QStringLiteral("submatrices"), pointer(submatrices));
        x.writeEndElement();

        // Channels come after the group's end tag, as its siblings. The reader indexes only the
        // direct children of usi:data, so a channel nested in its group would not be found.
        for (const auto& c : g.channels) {
            if (int rc = writeChannel(x, gid, *c); rc != DDC_NoError)
                return rc;
        }
        return DDC_NoError;
    }

    // Writes three instances that point at each other. Reading goes from the channel through
    // local_columns to the localcolumn and from there through values to the sequence. The
    // submatrix carries the row count, which the reader uses for generated sequences only.
    int writeChannel(QXmlStreamWriter& x, const QString& gid, const Channel& c)
    {
        const ChannelIds ids = m_channelIds.value(&c);
        x.writeStartElement(QStringLiteral("tdm_channel"));
        x.writeAttribute(QStringLiteral("id"), ids.channel);
        x.writeTextElement(QStringLiteral("name"), fromUtf8(c.name));
        writeStringProperty(x, c.props, "description");
        writeStringProperty(x, c.props, "unit_string");
        x.writeTextElement(QStringLiteral("datatype"), QLatin1String(dataTypeName(c.type)));
        x.writeTextElement(QStringLiteral("group"), pointer({ gid }));
        x.writeTextElement(QStringLiteral("local_columns"), pointer({ ids.column }));
        if (int rc = writeAttributes(x, c.props, { "description", "unit_string" }); rc != DDC_NoError)
            return rc;
        x.writeEndElement();

        x.writeStartElement(QStringLiteral("submatrix"));
        x.writeAttribute(QStringLiteral("id"), ids.submatrix);
        x.writeTextElement(QStringLiteral("name"), fromUtf8(c.name));
        x.writeTextElement(QStringLiteral("measurement"), pointer({ gid }));
        x.writeTextElement(QStringLiteral("number_of_rows"), QString::number(c.count));
        x.writeTextElement(QStringLiteral("local_columns"), pointer({ ids.column }));
        x.writeEndElement();

        x.writeStartElement(QStringLiteral("localcolumn"));
        x.writeAttribute(QStringLiteral("id"), ids.column);
        x.writeTextElement(QStringLiteral("name"), fromUtf8(c.name));
        x.writeTextElement(QStringLiteral("measurement_quantity"), pointer({ ids.channel }));
        x.writeTextElement(QStringLiteral("submatrix"), pointer({ ids.submatrix }));
        x.writeTextElement(QStringLiteral("global_flag"), QStringLiteral("15"));
        x.writeTextElement(QStringLiteral("independent"), QStringLiteral("0"));
        x.writeTextElement(QStringLiteral("sequence_representation"), QStringLiteral("explicit"));
        x.writeTextElement(QStringLiteral("values"), pointer({ ids.sequence }));
        x.writeEndElement();
        return DDC_NoError;
    }

    File& m_file;
    QString m_rootId;
    // Both tables are keyed by address, so groups and channels must neither be added nor removed
    // between assignIds and the end of the writing.
    QHash<const Group*, QString> m_groupIds;
    QHash<const Channel*, ChannelIds> m_channelIds;
};

// --- reading ------------------------------------------------------------------------------------

// One element of the header as a small tree: its name, attributes, text and children.
struct Node {
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
    std::vector<Node> children;

    // Finds the first direct child of that name; deeper elements are not searched. The pointer
    // holds only while this node's list of children is left unchanged.
    const Node* child(QStringView n) const
    {
        for (const Node& c : children) {
            if (c.name == n)
                return &c;
        }
        return nullptr;
    }
    // The text comes back untrimmed, so names keep their blanks; callers that compare or parse it
    // trim it themselves.
    QString childText(QStringView n) const
    {
        const Node* c = child(n);
        return c ? c->text : QString();
    }
};

// Nesting deeper than any header needs is refused (a hostile file cannot exhaust the stack).
constexpr int MaxDepth = 64;

// Expects the reader to stand on the element's start tag and returns true with it on the matching
// end tag. The document element has depth 0.
bool readNode(QXmlStreamReader& r, Node& n, int depth)
{
    if (depth > MaxDepth)
        return false;
    n.name = r.name().toString();
    n.attributes = r.attributes();
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            n.children.emplace_back();
            // The nested call reads up to the child's own end tag, so an end tag seen in this loop
            // belongs to this element. It adds only to the child's list, which keeps the reference
            // to the last child valid meanwhile.
            if (!readNode(r, n.children.back(), depth + 1))
                return false;
            break;
        }
        case QXmlStreamReader::Characters:
            // Text is appended because it can arrive in pieces, for example on both sides of a
            // comment. In elements with children the white space of the layout gathers here as
            // well.
            n.text += r.text();
            break;
        case QXmlStreamReader::EndElement:
            return true;
        default:
            break;
        }
    }
    // The input ended or turned out malformed before the end tag came.
    return false;
}

// A block of the data file as the header declares it: offset in bytes, values as a count. The code
// stays Void until readBlock has recognized the value type.
struct Block {
    uint64_t offset = 0;
    uint64_t values = 0;
    TdsType code = TdsType::Void;
};

// Fills a File from a header's text with a single call of read. Blocks are collected first,
// because readNumbers looks them up; then the instances are indexed, and the pointers are followed
// from the root to groups and channels. An error stops at once and leaves the File partly filled.
class HeaderReader {
public:
    HeaderReader(File& f, uint64_t dataSize)
        : m_file(f)
        , m_dataSize(dataSize)
    {
    }

    int read(const QByteArray& xml)
    {
        QXmlStreamReader r(xml);
        Node doc;
        // Skips the XML declaration and comments up to the document element.
        while (!r.atEnd() && r.readNext() != QXmlStreamReader::StartElement) { }
        if (r.atEnd() || r.name() != u"tdm" || !readNode(r, doc, 0) || r.hasError())
            return DDC_InvalidFileContent;
        // Nothing but white space and comments after the document element.
        while (!r.atEnd())
            r.readNext();
        if (r.hasError() && r.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return DDC_InvalidFileContent;

        // Only direct children count here, so the "include" inside "model", which names the
        // namespace, is not taken for the one with the data file.
        const Node* include = doc.child(u"include");
        const Node* data = doc.child(u"data");
        if (!data)
            return DDC_InvalidFileContent;
        // A header without this part is accepted, since strings and generated sequences need no
        // data file.
        if (include) {
            for (const Node& file : include->children) {
                if (file.name != u"file")
                    continue;
                // An absent byte order means little-endian; a word other than the two known ones
                // is refused, because guessing would turn the values into wrong numbers.
                const QStringView order = file.attributes.value(QLatin1String("byteOrder"));
                m_bigEndian = order == u"bigEndian";
                if (!order.isEmpty() && !m_bigEndian && order != u"littleEndian")
                    return DDC_InvalidFileContent;
                for (const Node& b : file.children) {
                    if (b.name != u"block")
                        continue;
                    if (int rc = readBlock(b); rc != DDC_NoError)
                        return rc;
                }
            }
        }
        // Indexed before any pointer is followed, since an instance may point at one that stands
        // further down. When an id occurs twice, the later instance replaces the earlier one.
        for (const Node& n : data->children) {
            const QString id = n.attributes.value(QLatin1String("id")).toString();
            if (!id.isEmpty())
                m_instances.insert(id, &n);
        }
        const Node* root = nullptr;
        for (const Node& n : data->children) {
            if (n.name == u"tdm_root") {
                root = &n;
                break;
            }
        }
        if (!root)
            return DDC_InvalidFileContent;
        if (int rc = readRoot(*root); rc != DDC_NoError)
            return rc;
        // Only groups the root names are read, in its order. An id that leads nowhere, or to
        // another kind of instance, refuses the file instead of silently losing a group.
        for (const QString& gid : pointerIds(root->childText(u"channelgroups"))) {
            const Node* g = instance(gid, u"tdm_channelgroup");
            if (!g)
                return DDC_InvalidFileContent;
            if (int rc = readGroup(*g); rc != DDC_NoError)
                return rc;
        }
        return DDC_NoError;
    }

private:
    // An unknown id gives null, and so does an id of the wrong kind, so that a channel, for
    // instance, is never read as a group.
    const Node* instance(const QString& id, QStringView kind) const
    {
        const Node* n = m_instances.value(id);
        return n && n->name == kind ? n : nullptr;
    }

    int readBlock(const Node& b)
    {
        Block block;
        const QString id = b.attributes.value(QLatin1String("id")).toString();
        // Channels find their blocks by id, so an empty or repeated id is refused. The offset and
        // length are unsigned, which makes parseInteger reject negative ones.
        if (id.isEmpty() || m_blocks.contains(id)
            || !parseInteger(b.attributes.value(QLatin1String("byteOffset")), &block.offset)
            || !parseInteger(b.attributes.value(QLatin1String("length")), &block.values))
            return DDC_InvalidFileContent;
        // Interleaved blocks (a value every blockSize bytes) are not read.
        if (b.attributes.hasAttribute(QLatin1String("blockSize"))
            || b.attributes.hasAttribute(QLatin1String("blockOffset")))
            return DDC_DataTypeNotSupported;
        const QStringView type = b.attributes.value(QLatin1String("valueType"));
        for (const ValueType& v : ValueTypes) {
            if (type == QLatin1String(v.name))
                block.code = v.code;
        }
        // The type has to be known before its size serves as a divisor below.
        if (block.code == TdsType::Void)
            return DDC_DataTypeNotSupported;
        // Every value of the block lies in the data file.
        const uint64_t size = tdsTypeSize(uint32_t(block.code));
        // Dividing avoids the overflow that multiplying a huge count could cause. With a data file
        // of 100 bytes, offset 20 and doubles, (100 - 20) / 8 allows 10 values and refuses 11.
        // readNumbers relies on this when it multiplies the count by the size.
        if (block.offset > m_dataSize || block.values > (m_dataSize - block.offset) / size)
            return DDC_InvalidFileContent;
        m_blocks.insert(id, block);
        return DDC_NoError;
    }

    // An instance attribute or a known element as a property.
    static int readAttributes(const Node& n, PropertyList& props)
    {
        const Node* attrs = n.child(u"instance_attributes");
        if (!attrs)
            return DDC_NoError;
        for (const Node& a : attrs->children) {
            const std::string name = a.attributes.value(QLatin1String("name")).toString().toStdString();
            if (name.empty())
                return DDC_InvalidFileContent;
            DDCValue v;
            bool ok = true;
            // The text is taken from the first "s" child, or from the attribute itself when it has
            // none.
            if (a.name == u"string_attribute") {
                const Node* s = a.child(u"s");
                v = (s ? s->text : a.text).toStdString();
            } else if (a.name == u"double_attribute") {
                double d = 0;
                ok = parseDouble(a.text, &d);
                v = d;
            } else if (a.name == u"float_attribute") {
                double d = 0;
                ok = parseDouble(a.text, &d);
                v = float(d);
            } else if (a.name == u"long_attribute") {
                int32_t i = 0;
                ok = parseInteger(a.text, &i);
                v = i;
            } else if (a.name == u"short_attribute") {
                int16_t i = 0;
                ok = parseInteger(a.text, &i);
                v = i;
            } else if (a.name == u"byte_attribute") {
                uint8_t i = 0;
                ok = parseInteger(a.text, &i);
                v = i;
            } else if (a.name == u"time_attribute") {
                DDCTimestamp t;
                ok = parseTime(a.text, &t);
                v = t;
            } else {
                continue; // an attribute kind this library does not know is left out
            }
            // A known kind with an unreadable value refuses the file, whereas an unknown kind has
            // only been skipped above.
            if (!ok)
                return DDC_InvalidFileContent;
            props.put(name, std::move(v));
        }
        return DDC_NoError;
    }

    int readRoot(const Node& root)
    {
        // These four exist as properties after reading even when the header lacks them, then as
        // empty strings. A missing or blank datetime, in contrast, creates no property.
        for (const char* name : { "name", "description", "title", "author" })
            m_file.props.put(name, root.childText(QString::fromLatin1(name)).toStdString());
        if (const Node* dt = root.child(u"datetime"); dt && !dt->text.trimmed().isEmpty()) {
            DDCTimestamp t;
            if (!parseTime(dt->text, &t))
                return DDC_InvalidFileContent;
            m_file.props.put("datetime", t);
        }
        return readAttributes(root, m_file.props);
    }

    int readGroup(const Node& n)
    {
        auto g = std::make_unique<Group>();
        g->file = &m_file;
        g->name = n.childText(u"name").toStdString();
        // A group's name is its path in the file, so two groups of one name could not be told
        // apart; readChannel applies the same rule within a group.
        for (const auto& other : m_file.groups) {
            if (other->name == g->name)
                return DDC_InvalidFileContent;
        }
        g->props.put("description", n.childText(u"description").toStdString());
        if (int rc = readAttributes(n, g->props); rc != DDC_NoError)
            return rc;
        for (const QString& cid : pointerIds(n.childText(u"channels"))) {
            const Node* c = instance(cid, u"tdm_channel");
            if (!c)
                return DDC_InvalidFileContent;
            if (int rc = readChannel(*c, *g); rc != DDC_NoError)
                return rc;
        }
        // The group joins the file only after its channels have been read without error. Moving
        // the pointer leaves the Group at its address, so the channels' group pointers stay valid.
        m_file.groups.push_back(std::move(g));
        return DDC_NoError;
    }

    static bool dataTypeOf(QStringView name, DDCDataType* t)
    {
        // Searches through dataTypeName, which keeps the names in one place. An unknown name
        // leaves *t as it was.
        for (DDCDataType d : { DDC_UInt8, DDC_Int16, DDC_Int32, DDC_Float, DDC_Double, DDC_String, DDC_Timestamp }) {
            if (name.trimmed() == QLatin1String(dataTypeName(d))) {
                *t = d;
                return true;
            }
        }
        return false;
    }

    int readChannel(const Node& n, Group& g)
    {
        auto c = std::make_unique<Channel>();
        c->group = &g;
        c->name = n.childText(u"name").toStdString();
        for (const auto& other : g.channels) {
            if (other->name == c->name)
                return DDC_InvalidFileContent;
        }
        c->props.put("description", n.childText(u"description").toStdString());
        c->props.put("unit_string", n.childText(u"unit_string").toStdString());
        // These are optional elements: a blank one is skipped, while a text that is no number
        // refuses the file.
        for (const char* name : { "minimum", "maximum" }) {
            if (const Node* m = n.child(QString::fromLatin1(name)); m && !m->text.trimmed().isEmpty()) {
                double d = 0;
                if (!parseDouble(m->text, &d))
                    return DDC_InvalidFileContent;
                c->props.put(name, d);
            }
        }
        if (int rc = readAttributes(n, c->props); rc != DDC_NoError)
            return rc;
        // The declared type counts only for a channel without a local column. Otherwise the
        // sequence and its blocks decide the type, whatever "datatype" says.
        DDCDataType declared = DDC_Double;
        const bool hasType = dataTypeOf(n.childText(u"datatype"), &declared);

        // The values: the channel's first local column and the sequence it points at.
        const QStringList columns = pointerIds(n.childText(u"local_columns"));
        const Node* column = columns.isEmpty() ? nullptr : instance(columns.first(), u"localcolumn");
        // A channel without a column is kept as an empty one with a type, so its name and
        // properties remain readable.
        if (!column) {
            c->type = hasType ? declared : DDC_Double;
            c->storedType = uint32_t(tdsTypeOf(c->type));
            g.channels.push_back(std::move(c));
            return DDC_NoError;
        }
        const QString representation = column->childText(u"sequence_representation").trimmed();
        const QStringList seqIds = pointerIds(column->childText(u"values"));
        // Looked up without a fixed kind, because the sequence's element name is itself what tells
        // strings from numbers.
        const Node* seq = seqIds.isEmpty() ? nullptr : m_instances.value(seqIds.first());
        if (!seq)
            return DDC_InvalidFileContent;
        int rc = DDC_NoError;
        // Strings are tested first, ahead of the representation, because their values sit in the
        // header and never in blocks.
        if (seq->name == u"string_sequence")
            rc = readStrings(*seq, *c);
        else if (representation == u"implicit_linear")
            rc = readImplicitLinear(*column, *seq, *c);
        else if (representation.isEmpty() || representation == u"explicit" || representation == u"external_component")
            rc = readNumbers(*seq, *c);
        else
            rc = DDC_DataTypeNotSupported;
        if (rc != DDC_NoError)
            return rc;
        g.channels.push_back(std::move(c));
        return DDC_NoError;
    }

    static int readStrings(const Node& seq, Channel& c)
    {
        c.type = DDC_String;
        // Marks values that are held in memory; such a channel has no runs into the data file.
        c.inMemory = true;
        if (const Node* values = seq.child(u"values")) {
            for (const Node& s : values->children) {
                if (s.name == u"s")
                    c.memoryStrings.push_back(s.text.toStdString());
            }
        }
        c.count = c.memoryStrings.size();
        return DDC_NoError;
    }

    // A generated sequence: value i is start + i * increment, for the submatrix's rows.
    int readImplicitLinear(const Node& column, const Node& seq, Channel& c)
    {
        // White space of any length separates the parameters; the first is the start and the
        // second the increment. With "0.5 0.25", value 3 is 0.5 + 3 * 0.25 = 1.25. Further
        // parameters are ignored.
        const QStringList params = column.childText(u"generation_parameters").simplified().split(u' ');
        double start = 0, increment = 0;
        if (params.size() < 2 || !parseDouble(params[0], &start) || !parseDouble(params[1], &increment))
            return DDC_InvalidFileContent;
        const QStringList sub = pointerIds(column.childText(u"submatrix"));
        const Node* submatrix = sub.isEmpty() ? nullptr : instance(sub.first(), u"submatrix");
        uint64_t rows = 0;
        // A generated sequence has no stored length of its own, so the row count must come from
        // the column's submatrix; without it the file is refused.
        if (!submatrix || !parseInteger(submatrix->childText(u"number_of_rows"), &rows))
            return DDC_InvalidFileContent;
        // Generated values take memory: no more than the data file could hold as doubles, and at
        // most 16 M of them.
        if (rows > (uint64_t(1) << 24))
            return DDC_InvalidFileContent;
        (void)seq;
        c.type = DDC_Double;
        c.storedType = uint32_t(TdsType::DoubleFloat);
        c.inMemory = true;
        // The limit above keeps this at 2^24 doubles, or 128 MiB, however large a row count the
        // header claims. Each value is computed from its index, so rounding errors do not add up
        // along the sequence.
        c.memoryNumbers.reserve(std::size_t(rows));
        for (uint64_t i = 0; i < rows; ++i)
            c.memoryNumbers.push_back(start + double(i) * increment);
        c.count = rows;
        return DDC_NoError;
    }

    int readNumbers(const Node& seq, Channel& c)
    {
        // The "external" text lists block ids separated by white space, in the order of the
        // values. A sequence without that attribute yields no ids and is treated as empty.
        const Node* values = seq.child(u"values");
        const QStringList ids = values ? values->attributes.value(QLatin1String("external"))
                                             .toString()
                                             .simplified()
                                             .split(u' ', Qt::SkipEmptyParts)
                                       : QStringList();
        TdsType code = TdsType::Void;
        for (const QString& id : ids) {
            auto it = m_blocks.constFind(id);
            if (it == m_blocks.constEnd())
                return DDC_InvalidFileContent;
            if (code != TdsType::Void && code != it->code)
                return DDC_InvalidFileContent; // one channel, one type
            code = it->code;
            const uint64_t size = tdsTypeSize(uint32_t(code));
            // A block is one chunk without gaps, so its stride equals its size in bytes. Two
            // blocks of 100 and 50 doubles give runs of 800 and 400 bytes and a count of 150.
            Run r;
            r.offset = it->offset;
            r.values = it->values;
            r.bytes = it->values * size;
            r.stride = r.bytes;
            r.chunks = it->values > 0 ? 1 : 0;
            r.bigEndian = m_bigEndian;
            // An empty block adds no run but has already set the type, so the channel keeps the
            // type the block declares.
            if (r.values > 0)
                c.runs.push_back(r);
            c.count += it->values;
        }
        if (code == TdsType::Void) {
            // No values: the sequence's element name gives the type.
            static const std::pair<const char16_t*, TdsType> kinds[] = { { u"double_sequence", TdsType::DoubleFloat },
                { u"float_sequence", TdsType::SingleFloat }, { u"long_sequence", TdsType::I32 },
                { u"short_sequence", TdsType::I16 }, { u"byte_sequence", TdsType::U8 } };
            // Double stays in place for a sequence name that is not in the list.
            code = TdsType::DoubleFloat;
            for (const auto& [name, k] : kinds) {
                if (seq.name == QStringView(name))
                    code = k;
            }
        }
        c.storedType = uint32_t(code);
        // The stored type may be one that DDCDataType does not have; ddcTypeOf picks the type
        // handed to callers, or fails when there is none.
        if (!ddcTypeOf(c.storedType, &c.type))
            return DDC_DataTypeNotSupported;
        return DDC_NoError;
    }

    File& m_file;
    // Zero when there is no data file, so readBlock then refuses any block that claims values.
    uint64_t m_dataSize;
    bool m_bigEndian = false;
    QHash<QString, Block> m_blocks;
    // The nodes belong to the tree that is local to read, so these pointers must not be used after
    // it returns.
    QHash<QString, const Node*> m_instances;
};

} // namespace

bool isTdmFileType(const QString& fileType)
{
    return fileType.compare(QLatin1String("TDM"), Qt::CaseInsensitive) == 0;
}

QString tdmDataFilePath(const QString& headerPath)
{
    const QFileInfo fi(headerPath);
    // completeBaseName drops only the last suffix: "run.1.tdm" gets "run.1.tdx". Cutting at the
    // first point would let "run.1.tdm" and "run.2.tdm" share one data file.
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".tdx"));
}

int openTdmOutputs(File& f, const QString& headerPath)
{
    f.tdm = true;
    const QString dataPath = tdmDataFilePath(headerPath);
    // Kept without its folder, because this is the text the header stores as the data file's url.
    f.tdmDataName = QFileInfo(dataPath).fileName();
    f.out = std::make_unique<QSaveFile>(headerPath);
    f.dataOut = std::make_unique<QSaveFile>(dataPath);
    // Both are QSaveFile objects, which write to temporary files until commit. If one cannot be
    // opened, the other is simply never committed and its target stays as it was.
    if (!f.out->open(QIODevice::WriteOnly) || !f.dataOut->open(QIODevice::WriteOnly))
        return DDC_StorageCouldNotBeOpened;
    return DDC_NoError;
}

int writeTdmValues(File& f, Channel& c, const void* values, size_t count)
{
    // Expects values to point at count elements of the channel's own C++ type, or at count text
    // pointers for a string channel. It does not check this itself.
    if (count == 0)
        return DDC_NoError;
    // Once a write has failed, the position in the data file no longer matches the recorded
    // offsets, so further appends are refused.
    if (f.failed)
        return DDC_CouldNotSaveFile;
    if (c.type == DDC_Timestamp)
        return DDC_DataTypeNotSupported;
    if (c.type == DDC_String) {
        const auto* s = static_cast<const char* const*>(values);
        // The texts are copied, so the caller's array is not needed afterwards. A null pointer is
        // stored as an empty string, which keeps the index of the values behind it.
        for (size_t i = 0; i < count; ++i)
            c.memoryStrings.emplace_back(s[i] ? s[i] : "");
        c.count += count;
        return DDC_NoError;
    }
    const TdsType code = tdsTypeOf(c.type);
    const size_t size = tdsTypeSize(uint32_t(code));
    const uint64_t bytes = uint64_t(count) * size;
    // Little-endian on disk whatever the machine.
    std::string buffer;
    const auto* p = static_cast<const unsigned char*>(values);
    if constexpr (std::endian::native == std::endian::little) {
        buffer.assign(reinterpret_cast<const char*>(p), std::size_t(bytes));
    } else {
        buffer.resize(std::size_t(bytes));
        // Reverses the bytes within each value but not the order of the values: for 4-byte values,
        // buffer[0] takes p[3] and buffer[4] takes p[7].
        for (size_t i = 0; i < count; ++i)
            for (size_t b = 0; b < size; ++b)
                buffer[i * size + b] = char(p[i * size + size - 1 - b]);
    }
    // A short write counts as a failure as well. The runs and counts are updated only after this
    // point, so they never describe values that were not accepted.
    if (f.dataOut->write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size())) {
        f.failed = true;
        return DDC_CouldNotSaveFile;
    }
    c.storedType = uint32_t(code);
    // The same channel appending again right after its last block grows that block.
    if (!c.runs.empty() && c.runs.back().offset + c.runs.back().bytes == f.tdmDataBytes) {
        // Example: 100 doubles at offset 0 end at byte 800; if tdmDataBytes is still 800, 50 more
        // make one run of 150 values and 1200 bytes. Had another channel written in between, the
        // sums would differ and a new run would begin. The stride follows the size, as the run
        // stays a single chunk.
        c.runs.back().values += count;
        c.runs.back().bytes += bytes;
        c.runs.back().stride = c.runs.back().bytes;
    } else {
        Run r;
        r.offset = f.tdmDataBytes;
        r.values = count;
        r.bytes = bytes;
        r.stride = bytes;
        r.chunks = 1;
        c.runs.push_back(r);
    }
    // This total is the offset of the next block, so it must grow by exactly what was written, for
    // whichever channel it was.
    f.tdmDataBytes += bytes;
    c.count += count;
    return DDC_NoError;
}

int saveTdm(File& f)
{
    if (f.failed)
        return DDC_CouldNotSaveFile;
    HeaderWriter w(f);
    // The header goes into its temporary file first, while nothing has been renamed yet; if
    // writing it fails, neither target has been touched.
    if (int rc = w.write(*f.out); rc != DDC_NoError) {
        f.failed = true;
        return rc;
    }
    // The data file first: a header never names blocks that are not there.
    if (!f.dataOut->commit() || !f.out->commit()) {
        f.failed = true;
        return DDC_CouldNotSaveFile;
    }
    return DDC_NoError;
}

int readTdmHeader(File& f, const QByteArray& xml, std::unique_ptr<QIODevice> data)
{
    f.tdm = true;
    // The size has to be taken before the next line moves the device into the File, as data is
    // null from then on.
    const uint64_t dataSize = data ? uint64_t(data->size()) : 0;
    f.in = std::move(data);
    HeaderReader r(f, dataSize);
    return r.read(xml);
}

int openTdmFile(File& f, const QString& headerPath)
{
    QFile header(headerPath);
    if (!header.open(QIODevice::ReadOnly))
        return DDC_StorageCouldNotBeOpened;
    // A header is text of a modest size; a file of many megabytes is not one.
    constexpr qint64 MaxHeaderBytes = qint64(256) << 20;
    // Tested before readAll, so that an oversized file is refused without being loaded. The limit
    // is 256 MiB.
    if (header.size() > MaxHeaderBytes)
        return DDC_InvalidFileContent;
    const QByteArray xml = header.readAll();
    // The data file is the one the header names, in the header's folder: a name with a folder in
    // it would let a file reach anywhere on the disk.
    QString url;
    {
        // A quick first pass that only looks for the name of the data file and stops at the first
        // "file" element. Malformed XML is not reported here; the full parse in readTdmHeader does
        // that.
        QXmlStreamReader r(xml);
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"file") {
                url = r.attributes().value(QLatin1String("url")).toString();
                break;
            }
        }
    }
    std::unique_ptr<QIODevice> data;
    // A header that names no data file goes on without a device and can still hold strings and
    // generated sequences.
    if (!url.isEmpty()) {
        if (url.contains(u'/') || url.contains(u'\\') || url == u"." || url == u"..")
            return DDC_InvalidFileContent;
        auto file = std::make_unique<QFile>(QFileInfo(headerPath).dir().filePath(url));
        if (!file->open(QIODevice::ReadOnly))
            return DDC_FileDoesNotExist;
        data = std::move(file);
    }
    return readTdmHeader(f, xml, std::move(data));
}

// Copies values of a generated sequence out as the requested type. It reads memoryNumbers, so the
// channel must be one that readImplicitLinear filled.
int readTdmMemoryNumbers(const Channel& c, uint64_t first, size_t count, DDCDataType as, void* out)
{
    // Comparing with the remainder avoids a sum that could wrap. Of 10 values, first 8 with count
    // 2 passes and count 3 is refused; first 10 with count 0 is allowed.
    if (first > c.count || count > c.count - first)
        return DDC_InvalidArgument;
    const double* src = c.memoryNumbers.data() + first;
    const auto put = [&](auto* dst) {
        using T = std::remove_pointer_t<decltype(dst)>;
        for (size_t i = 0; i < count; ++i) {
            // Converting a double that does not fit an integer type is undefined in C++, so a
            // value outside the range, or nan, becomes 0. As uint8_t, 254.9 gives 254 and 300
            // gives 0.
            const double v = src[i];
            if constexpr (std::is_integral_v<T>)
                dst[i] = std::isfinite(v) && v >= double(std::numeric_limits<T>::min())
                        && v <= double(std::numeric_limits<T>::max())
                    ? T(v)
                    : T(0);
            else
                dst[i] = T(v);
        }
        return int(DDC_NoError);
    };
    switch (as) {
    case DDC_UInt8:
        return put(static_cast<uint8_t*>(out));
    case DDC_Int16:
        return put(static_cast<int16_t*>(out));
    case DDC_Int32:
        return put(static_cast<int32_t*>(out));
    case DDC_Float:
        return put(static_cast<float*>(out));
    case DDC_Double:
        return put(static_cast<double*>(out));
    // Strings and time stamps cannot be asked for from generated numbers.
    default:
        return DDC_InvalidDataType;
    }
}

} // namespace qztdm
