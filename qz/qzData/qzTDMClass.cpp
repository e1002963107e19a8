/*
 * Writes channels into TDM or TDMS files and reads such files back through the DDC library,
 * translating its status codes, property values and timestamps. A writer creates the file in its
 * constructor, collects groups through AddChannel and completes the target in save(); its
 * destructor only closes the handle. A reader fetches properties, groups and channel descriptions
 * in its constructor, while the values follow when GetData is called on a channel. The channels
 * use library handles of the reader's open file, so GetData belongs within the reader's lifetime.
 * The writer reports failures as ETDMError, except in save(), which returns false and keeps the
 * text; the reader leaves them in OpenResult or in a channel's Error.
 */
#include "qz/qzData/qzTDMClass.h"

#include "base/qzFormat.h"
#include "base/qzTranslate.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr const char* FileDescriptionText = "Travenor TDM(s) export";
constexpr const char* FileAuthorText = "Travenor GmbH";
constexpr const char* GroupDescriptionText = "Travenor data export";
constexpr const char* DefaultGroupName = "Group_1";

// The standard channel properties that GetNonStandardProperties leaves out.
const char* const StandardChannelProperties[] = { "name", "description", "unit_string", "maximum", "minimum",
    "novaluekey", "displaytype", "monotony", "wf_increment", "wf_start_offset", "wf_start_time", "wf_samples",
    "wf_time_pref", "wf_xname", "wf_xunit_string" };

// Returns a temporary: utf8(x).c_str() is valid until the end of the full expression, so it can be
// passed to a library call but must not be stored.
std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

QString fromUtf8(const std::string& s)
{
    // The size is passed along, so a text with a zero byte inside is not cut off there.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The "assertion" errors of the writer: the text the caller recognises, then the library's reason.
[[noreturn]] void raise(const QString& text, int ddcResult)
{
    throw qz::ETDMError(text + QStringLiteral(" (") + qz::tdmErrorText(ddcResult) + QStringLiteral(")"));
}

// For library calls whose failure needs no cause from the file system; TTDMWriter::checkWrite adds
// that one.
void check(int ddcResult, const QString& text)
{
    if (ddcResult != DDC_NoError)
        raise(text, ddcResult);
}

// A property value as text: texts as they are, integers in decimal, floats and times in the
// user's format.
QString valueText(const DDCValue& v)
{
    // The type has to match the alternative that the value holds, as std::get throws otherwise. A
    // type without a case ends as an empty text.
    switch (DDC_ValueType(v)) {
    case DDC_UInt8:
        return QString::number(std::get<uint8_t>(v));
    case DDC_Int16:
        return QString::number(std::get<int16_t>(v));
    case DDC_Int32:
        return QString::number(std::get<int32_t>(v));
    case DDC_Float:
        return qz::FloatToStr(std::get<float>(v));
    case DDC_Double:
        return qz::FloatToStr(std::get<double>(v));
    case DDC_String:
        return fromUtf8(std::get<std::string>(v));
    case DDC_Timestamp:
        return qz::DateTimeToStr(qz::TimestampToDateTime(std::get<DDCTimestamp>(v)));
    }
    return {};
}

// A numeric property, or `fallback` when there is none or it is not a number.
double numberProperty(DDCChannelHandle h, const char* name, double fallback)
{
    DDCValue v;
    if (DDC_GetChannelProperty(h, name, &v) != DDC_NoError)
        return fallback;
    // Only numeric types count: a string property "5" is not parsed and gives the fallback, as
    // does a timestamp.
    switch (DDC_ValueType(v)) {
    case DDC_UInt8:
        return std::get<uint8_t>(v);
    case DDC_Int16:
        return std::get<int16_t>(v);
    case DDC_Int32:
        return std::get<int32_t>(v);
    case DDC_Float:
        return std::get<float>(v);
    case DDC_Double:
        return std::get<double>(v);
    default:
        return fallback;
    }
}

QString groupPropertyText(DDCChannelGroupHandle h, const char* name)
{
    DDCValue v;
    // A missing property and an empty one both come out as empty text.
    return DDC_GetChannelGroupProperty(h, name, &v) == DDC_NoError ? valueText(v) : QString();
}

} // namespace

namespace qz {

QString tdmErrorText(int ddcResult)
{
    if (ddcResult == DDC_NoError)
        return {};
    // The library's description serves as the key for the translation.
    return qz::tr(DDC_GetLibraryErrorDescription(ddcResult));
}

// Splits the day count into a whole day and the ns within it, then both into their fields. Returns
// false for NaN, infinity and days outside the years 1 to 9999, and leaves aTimestamp untouched in
// that case. floor makes it work before day 0 as well: -0.25 is day -1 at 18:00.
bool DateTimeToTimestamp(TDateTime aValue, DDCTimestamp& aTimestamp)
{
    if (!std::isfinite(aValue))
        return false;
    // The value counts days linearly (as the Unix conversions of the channels do), so the time
    // of day is the distance from the day's start.
    long double days = std::floor(static_cast<long double>(aValue));
    int64_t ns = std::llround((static_cast<long double>(aValue) - days) * 86400e9L);
    // Rounding can yield a full day: for -1e-20 the floor is -1 and the rest rounds to 1.0, which
    // is 86400 s. The carry turns this into day 0, 00:00, instead of an hour of 24.
    if (ns >= int64_t(86400) * 1000000000) {
        ns -= int64_t(86400) * 1000000000;
        days += 1;
    }
    // Tested after the carry, which may have moved the day past the upper limit.
    if (days < -693593 || days > 2958465) // 0001-01-01 .. 9999-12-31
        return false;
    int year, month, day;
    DecodeDate(static_cast<double>(days), year, month, day);
    const int64_t secs = ns / 1000000000;
    aTimestamp.year = static_cast<uint32_t>(year);
    aTimestamp.month = static_cast<uint32_t>(month);
    aTimestamp.day = static_cast<uint32_t>(day);
    aTimestamp.hour = static_cast<uint32_t>(secs / 3600);
    aTimestamp.minute = static_cast<uint32_t>(secs / 60 % 60);
    aTimestamp.second = static_cast<uint32_t>(secs % 60);
    // The ns below one second, as ms with a fraction: 123456789 ns become 123.456789.
    aTimestamp.milliSecond = static_cast<double>(ns % 1000000000) / 1e6;
    return true;
}

// The same split as in DateTimeToTimestamp, but in integers throughout, so no ns is lost on the
// way to the fields.
bool UnixNsToTimestamp(int64_t aNs, DDCTimestamp& aTimestamp)
{
    constexpr int64_t NsPerDay = int64_t(86400) * 1000000000;
    int64_t days = aNs / NsPerDay;
    int64_t ns = aNs % NsPerDay;
    // Integer division truncates towards zero, so times before 1970 leave a negative rest. For aNs
    // = -1 the day 0 and rest -1 become day -1 and 86399999999999 ns, which is 1969-12-31 23:59:59
    // and 999.999999 ms.
    if (ns < 0) {
        ns += NsPerDay;
        --days;
    }
    const QDate date = QDate::fromJulianDay(2440588 + days); // 1970-01-01
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return false;
    const int64_t secs = ns / 1000000000;
    aTimestamp.year = static_cast<uint32_t>(date.year());
    aTimestamp.month = static_cast<uint32_t>(date.month());
    aTimestamp.day = static_cast<uint32_t>(date.day());
    aTimestamp.hour = static_cast<uint32_t>(secs / 3600);
    aTimestamp.minute = static_cast<uint32_t>(secs / 60 % 60);
    aTimestamp.second = static_cast<uint32_t>(secs % 60);
    aTimestamp.milliSecond = static_cast<double>(ns % 1000000000) / 1e6;
    return true;
}

// The inverse direction: 2024-01-01 12:00 gives 45292.5. A date that cannot be encoded gives 0,
// the same value as midnight of day zero.
TDateTime TimestampToDateTime(const DDCTimestamp& aTimestamp)
{
    TDateTime date = 0;
    if (!TryEncodeDate(int(aTimestamp.year), int(aTimestamp.month), int(aTimestamp.day), date))
        return 0;
    // Summed in long double, so that the fraction of a second is rounded only once, in the final
    // conversion to TDateTime.
    const long double seconds = static_cast<long double>(aTimestamp.hour) * 3600 + aTimestamp.minute * 60
        + aTimestamp.second + static_cast<long double>(aTimestamp.milliSecond) / 1000;
    return static_cast<TDateTime>(static_cast<long double>(date) + seconds / 86400);
}

// Returns one name per channel, in the order of aChannels, such that the names in the file differ
// even when case is ignored. The first holder of a name keeps it and later ones get a number. No
// entry may be null, as each is dereferenced.
QStringList UniqueTDMNames(const std::vector<const TqzChannelBase*>& aChannels)
{
    // The names a channel takes up in the file, which must match those that TTDMWriter::AddChannel
    // builds. Comparing these and not the plain names finds a simple channel “a_X” in the way of
    // an XY channel “a”, which then becomes “a_1”.
    auto fileNames = [](const TqzChannelBase* c, const QString& base) {
        if (qobject_cast<const TqzChannelXY*>(c) || qobject_cast<const TqzChannelStrings*>(c))
            return QStringList { base + QStringLiteral("_X"), base + QStringLiteral("_Y") };
        return QStringList { base };
    };
    auto clash = [](const QStringList& a, const QStringList& b) {
        for (const QString& x : a) {
            if (b.contains(x, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    QStringList result;
    QStringList taken; // the file names of the channels done so far
    for (size_t i = 0; i < aChannels.size(); ++i) {
        const TqzChannelBase* c = aChannels[i];
        const QString name = c->Name();
        QString chosen = name;
        if (clash(fileNames(c, name), taken)) {
            // A new name must not be taken by an earlier channel nor by a later one's own name.
            QStringList later;
            // For the names A, A, A_1 the second channel finds A_1 among the later ones and
            // becomes A_2, so the third can keep its own name.
            for (size_t k = i + 1; k < aChannels.size(); ++k)
                later += fileNames(aChannels[k], aChannels[k]->Name());
            // Ends at the latest when n has passed all numbers in use, since both lists are
            // finite.
            for (int n = 1;; ++n) {
                chosen = name + QStringLiteral("_") + QString::number(n);
                const QStringList candidate = fileNames(c, chosen);
                if (!clash(candidate, taken) && !clash(candidate, later))
                    break;
            }
        }
        // Adds the names finally chosen, not the original ones, since these are what the following
        // channels must avoid.
        taken += fileNames(c, chosen);
        result += chosen;
    }
    return result;
}

} // namespace qz

// --- writer -------------------------------------------------------------------------------------

TTDMWriter::TTDMWriter(const QString& aFilename)
    : FFilename(aFilename)
{
    // A ".tdm" name (any case) makes the TDM form: the XML header with its data file beside it.
    const bool tdm = QFileInfo(aFilename).suffix().compare(QLatin1String("tdm"), Qt::CaseInsensitive) == 0;
    // An existing target is replaced only by a complete save, never deleted up front.
    const int rc = DDC_CreateFileReplacing(
        utf8(aFilename).c_str(), tdm ? "TDM" : "TDMS", "", FileDescriptionText, "", FileAuthorText, &FFileHandle);
    // A failed creation leaves no writer behind: the constructor throws and the destructor does
    // not run.
    if (rc != DDC_NoError)
        raise(qz::tr("DDC_CreateFile: Creating TDM(S) file failed: ") + aFilename, rc);
}

TTDMWriter::~TTDMWriter()
{
    // Does not save. Whatever was added since the last successful save() is not written by an
    // explicit step here.
    if (FFileHandle)
        DDC_CloseFile(FFileHandle);
}

QString TTDMWriter::errorText(int ddcResult) const
{
    QString text = qz::tdmErrorText(ddcResult);
    // Only this code has a further cause to ask for. The cause comes in the local 8-bit encoding,
    // unlike the UTF-8 texts elsewhere in the writer.
    if (ddcResult == DDC_CouldNotSaveFile) {
        const std::string cause = DDC_GetFileWriteFailureCause(FFileHandle);
        if (!cause.empty())
            text += QLatin1Char(' ') + qz::tr("Ursache: %1").arg(QString::fromLocal8Bit(cause.c_str()));
    }
    return text;
}

void TTDMWriter::checkWrite(int ddcResult, const QString& text) const
{
    if (ddcResult != DDC_NoError)
        throw qz::ETDMError(text + QStringLiteral(" (") + errorText(ddcResult) + QStringLiteral(")"));
}

// The unit is a parameter of its own because an XY channel turns into two library channels, one
// with the x unit and one with the y unit. Both carry the comment of the same source channel.
DDCChannelHandle TTDMWriter::AddLibraryChannel(DDCChannelGroupHandle aGroup, const QString& aName,
    const TqzChannelBase& aChannel, const QString& aUnit, DDCDataType aType)
{
    DDCChannelHandle h = 0;
    check(DDC_AddChannel(aGroup, aType, utf8(aName).c_str(), utf8(aChannel.Comment()).c_str(), utf8(aUnit).c_str(), &h),
        qz::tr("Adding channel to group failed: ") + aName);
    return h;
}

// Asks the library for one group and puts all channels into it; an empty group name becomes
// DefaultGroupName. The names are used as given, with _X and _Y added for pairs, so they should
// already be distinct, as UniqueTDMNames makes them. If a channel throws, those before it have
// already been added to the file.
void TTDMWriter::AddChannel(const QString& aGroupName, const std::vector<TTDMChannelRef>& aChannels)
{
    const QString group = aGroupName.isEmpty() ? QString::fromLatin1(DefaultGroupName) : aGroupName;
    DDCChannelGroupHandle g = 0;
    check(DDC_AddChannelGroup(FFileHandle, utf8(group).c_str(), GroupDescriptionText, &g),
        qz::tr("Assertion fehlgeschlagen"));
    for (const TTDMChannelRef& ref : aChannels) {
        const TqzChannelBase* c = ref.Channel;
        if (const auto* simple = qobject_cast<const TqzChannelSimple*>(c)) {
            const DDCChannelHandle h = AddLibraryChannel(g, ref.Name, *simple, simple->YUnit());
            SetDefaultChannelProperties(h, *simple, simple->Count());
            checkWrite(DDC_AppendDataValues(h, simple->Data().pData(), size_t(simple->Data().Count())),
                qz::tr("Can not append values to channel: ") + ref.Name);
        } else if (const auto* xy = qobject_cast<const TqzChannelXY*>(c)) {
            const QString nameX = ref.Name + QStringLiteral("_X");
            const QString nameY = ref.Name + QStringLiteral("_Y");
            const DDCChannelHandle hx = AddLibraryChannel(g, nameX, *xy, xy->xUnit());
            SetDefaultChannelProperties(hx, *xy, xy->Count());
            const DDCChannelHandle hy = AddLibraryChannel(g, nameY, *xy, xy->YUnit());
            SetDefaultChannelProperties(hy, *xy, xy->Count());
            // An empty pair still gets both of its channels with their properties; only the values
            // are left out.
            if (xy->Count() > 0) {
                checkWrite(DDC_AppendDataValues(hx, xy->DataX().pData(), size_t(xy->Count())),
                    qz::tr("Appending values to channel: ") + nameX);
                checkWrite(DDC_AppendDataValues(hy, xy->DataY().pData(), size_t(xy->Count())),
                    qz::tr("Appending values to channel: ") + nameY);
            }
        } else if (const auto* texts = qobject_cast<const TqzChannelStrings*>(c)) {
            // Time-stamped texts as an XY pair: the times as doubles and the texts as strings.
            const QString nameX = ref.Name + QStringLiteral("_X");
            const QString nameY = ref.Name + QStringLiteral("_Y");
            const int64_t n = texts->Count();
            const DDCChannelHandle hx = AddLibraryChannel(g, nameX, *texts, texts->xUnit());
            SetDefaultChannelProperties(hx, *texts, n);
            const DDCChannelHandle hy = AddLibraryChannel(g, nameY, *texts, texts->YUnit(), DDC_String);
            SetDefaultChannelProperties(hy, *texts, n);
            if (n > 0) {
                check(DDC_AppendDataValues(hx, texts->DataX().pData(), size_t(n)),
                    qz::tr("Appending values to channel: ") + nameX);
                std::vector<std::string> bytes;
                std::vector<const char*> pointers;
                bytes.reserve(size_t(n));
                for (const QString& t : texts->DataStrings())
                    bytes.push_back(utf8(t));
                // The pointers are taken in a second loop, once `bytes` has its final content: a
                // vector that grows moves its strings, and pointers to short ones would dangle.
                // Both vectors have to live until the append call returns.
                for (const std::string& b : bytes)
                    pointers.push_back(b.c_str());
                check(DDC_AppendDataValues(hy, pointers.data(), pointers.size()),
                    qz::tr("Appending values to channel: ") + nameY);
            }
        } else {
            // A null channel ends here as well, because qobject_cast of null gives null in each
            // branch above; it is reported as “nil”.
            throw qz::ETDMError(qz::tr("TDM - Error: ") + qz::tr("Channel type is unknown so it is not supported!")
                + qz::tr(" Classname: ") + (c ? c->ClassName() : QStringLiteral("nil")));
        }
    }
}

// Gives a library channel its waveform properties. For a pair, AddChannel calls this for both
// halves with the same source and count, so either half tells the step, the offset and the start
// time.
void TTDMWriter::SetDefaultChannelProperties(
    DDCChannelHandle aChannelHandle, const TqzChannelBase& aChannel, int64_t aCount)
{
    const QString failed = qz::tr("Assertion fehlgeschlagen");
    check(DDC_CreateChannelPropertyDouble(aChannelHandle, "wf_increment", aChannel.xDelta()), failed);
    check(DDC_CreateChannelPropertyDouble(aChannelHandle, "wf_start_offset", aChannel.xOffset()), failed);
    // From the exact trigger time: the date-time resolves today's dates only to about 0.6 us.
    DDCTimestamp t;
    if (!qz::UnixNsToTimestamp(aChannel.TriggerTimeNs(), t))
        raise(failed, DDC_InvalidTimeValue);
    check(DDC_CreateChannelPropertyTimestampComponents(
              aChannelHandle, "wf_start_time", t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliSecond),
        failed);
    // The property is a 32-bit integer, so a larger count is capped: 3000000000 is stored as
    // 2147483647. Without the cap the cast could turn it negative.
    const auto samples = static_cast<int32_t>(std::min<int64_t>(aCount, std::numeric_limits<int32_t>::max()));
    check(DDC_CreateChannelPropertyV(aChannelHandle, "wf_samples", DDCValue(samples)), failed);
}

// Reports failure by its result, not by an exception. FLastError then holds the text with the
// cause, and a later successful save clears it.
bool TTDMWriter::save()
{
    const int rc = DDC_SaveFile(FFileHandle);
    FLastError = rc == DDC_NoError ? QString() : errorText(rc);
    return rc == DDC_NoError;
}

// --- reader -------------------------------------------------------------------------------------

bool TTDMChannel::GetData(TqzChannelSimple& aChannel)
{
    // An error stays for good: after a failed read, or when ReadChannel could not read the start
    // time, each further call returns false at once.
    if (!Error.isEmpty())
        return false;
    // Only a pointer to the caller's channel, which is not owned here.
    ChannelSimpleRef = &aChannel;
    // The limit comes from SetCount below, which is given an int. It applies to texts and times as
    // well.
    if (Datacount > uint64_t(std::numeric_limits<int>::max())) {
        Error = qz::tr("Der Kanal „%1“ hat mehr Werte, als ein Kanal fassen kann (%2).").arg(Name).arg(Datacount);
        return false;
    }
    const auto n = static_cast<size_t>(Datacount);
    int rc = DDC_NoError;
    switch (Datatype) {
    // Texts go to StringData; aChannel receives no values for this type.
    case DDC_String: {
        std::vector<std::string> texts;
        rc = DDC_GetDataValuesString(DataHandle, 0, n, texts);
        // Cleared first, so that a second call does not append the texts again.
        StringData.clear();
        for (const std::string& s : texts)
            StringData += fromUtf8(s);
        break;
    }
    case DDC_Timestamp: {
        std::vector<DDCTimestamp> times(n);
        rc = DDC_GetDataValuesTimestampComponents(DataHandle, 0, n, times.data());
        break;
    }
    default:
        // Sized before the call, because the library writes n doubles straight into this buffer.
        // After a failure the count goes back to 0, so no partly filled values remain visible.
        aChannel.Data().SetCount(static_cast<int>(n));
        rc = DDC_GetDataValues(DataHandle, 0, n, aChannel.Data().pData());
        if (rc != DDC_NoError)
            aChannel.Data().SetCount(0);
        break;
    }
    if (rc != DDC_NoError) {
        Error = qz::tr("Die Werte des Kanals „%1“ können nicht gelesen werden: %2").arg(Name, qz::tdmErrorText(rc));
        return false;
    }
    return true;
}

// Returns “name=value” entries for the properties outside StandardChannelProperties, with the
// values as valueText formats them. If the names cannot be read, the list is empty.
QStringList TTDMChannel::GetNonStandardProperties() const
{
    QStringList result;
    std::vector<std::string> names;
    if (DDC_GetChannelPropertyNames(DataHandle, names) != DDC_NoError)
        return result;
    for (const std::string& n : names) {
        bool standard = false;
        // Compares exactly, including case: a property “Unit_String” would count as non-standard.
        for (const char* s : StandardChannelProperties)
            standard = standard || n == s;
        if (!standard)
            result
                += fromUtf8(n) + QLatin1Char('=') + TTDMReader::GetChannelPropertyStringvalue(DataHandle, fromUtf8(n));
    }
    return result;
}

TTDMReader::TTDMReader(const QString& aFilename)
    : FFilename(aFilename)
{
    // The type comes from the extension, not from the first "." of the path.
    const QString ext = QFileInfo(aFilename).suffix().toUpper();
    // Leaves before OpenResult is assigned, so for a path that is not a file it keeps its initial
    // value.
    if (!QFileInfo(aFilename).isFile())
        return;
    if (ext != QLatin1String("TDMS") && ext != QLatin1String("TDM")) {
        OpenResult = DDC_InvalidArgument;
        return;
    }
    OpenResult = DDC_OpenFileEx(utf8(aFilename).c_str(), utf8(ext).c_str(), 1, &FileHandle);
    if (OpenResult != DDC_NoError) {
        // Keeps the destructor from closing a handle that was never opened.
        FileHandle = 0;
        return;
    }

    std::vector<std::string> names;
    DDC_GetFilePropertyNames(FileHandle, names);
    for (const std::string& n : names) {
        DDCValue v;
        // A property that cannot be read is passed over; the others are still taken.
        if (DDC_GetFileProperty(FileHandle, n.c_str(), &v) != DDC_NoError)
            continue;
        const QString text = valueText(v);
        // Four known names go to their own fields, “datetime” is dropped, and the rest are
        // collected as “name=value”. In those values a comma becomes a dot and a space an
        // underscore, so “1,5 mm” is kept as “1.5_mm”. The replacement works on a copy, as it
        // changes the string in place.
        if (n == "name")
            Name = text;
        else if (n == "description")
            FileDescription = text;
        else if (n == "author")
            FileAuthor = text;
        else if (n == "title")
            FileTitle = text;
        else if (n != "datetime")
            slFileProperties += fromUtf8(n) + QLatin1Char('=')
                + QString(text).replace(QLatin1Char(','), QLatin1Char('.')).replace(QLatin1Char(' '), QLatin1Char('_'));
    }

    std::vector<DDCChannelGroupHandle> groups;
    DDC_GetChannelGroups(FileHandle, groups);
    Groupcount = static_cast<uint32_t>(groups.size());
    for (DDCChannelGroupHandle gh : groups) {
        auto g = std::make_unique<TTDMGroup>();
        g->FGroupHandle = gh;
        g->Name = groupPropertyText(gh, "name");
        g->Description = groupPropertyText(gh, "description");
        std::vector<DDCChannelHandle> channels;
        DDC_GetChannels(gh, channels);
        g->ChannelCount = static_cast<uint32_t>(channels.size());
        // Only properties, type and count are fetched per channel, which keeps opening a large
        // file cheap in memory. ReadChannel needs DataHandle, so it is set first.
        for (DDCChannelHandle ch : channels) {
            auto c = std::make_unique<TTDMChannel>();
            c->DataHandle = ch;
            ReadChannel(*c);
            g->Channels.push_back(std::move(c));
        }
        Groups.push_back(std::move(g));
    }
}

TTDMReader::~TTDMReader()
{
    if (FileHandle)
        DDC_CloseFile(FileHandle);
}

// Fills the description of a channel from its handle. Missing numbers get neutral values: a step
// of 1, and 0 for the offset, the minimum and the maximum.
void TTDMReader::ReadChannel(TTDMChannel& c)
{
    const DDCChannelHandle h = c.DataHandle;
    c.Name = GetChannelPropertyStringvalue(h, QStringLiteral("name"));
    c.Description = GetChannelPropertyStringvalue(h, QStringLiteral("description"));
    c.UnitString = GetChannelPropertyStringvalue(h, QStringLiteral("unit_string"));
    c.xDelta = numberProperty(h, "wf_increment", 1);
    c.x0ffset = numberProperty(h, "wf_start_offset", 0);
    c.Minimum = numberProperty(h, "minimum", 0);
    c.Maximum = numberProperty(h, "maximum", 0);
    int exists = 0;
    // Asked separately to tell a missing start time from an unreadable one. Without the property
    // TriggerTime keeps its initial value and the channel stays usable; if reading it fails, Error
    // is set and GetData will refuse the channel.
    DDC_ChannelPropertyExists(h, "wf_start_time", &exists);
    if (exists) {
        DDCTimestamp t;
        const int rc = DDC_GetChannelPropertyTimestampComponents(h, "wf_start_time", &t);
        if (rc == DDC_NoError)
            c.TriggerTime = qz::TimestampToDateTime(t);
        else
            c.Error = qz::tr("Die Startzeit (wf_start_time) des Kanals „%1“ ist nicht lesbar: %2")
                          .arg(c.Name, qz::tdmErrorText(rc));
    }
    DDC_GetDataType(h, &c.Datatype);
    DDC_GetNumDataValues(h, &c.Datacount);
    c.HasNoValues = c.Datacount == 0;
}

QString TTDMReader::GetChannelPropertyStringvalue(DDCChannelHandle aChannelHandle, const QString& aPropertyName)
{
    DDCValue v;
    // An absent property gives an empty text, not an error, so channels without a description or a
    // unit need no special treatment.
    if (DDC_GetChannelProperty(aChannelHandle, utf8(aPropertyName).c_str(), &v) != DDC_NoError)
        return {};
    return valueText(v);
}
