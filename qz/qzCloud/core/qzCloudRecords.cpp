/*
 * Fetches a device's record lists from the server, turns the XML replies into owned record
 * objects, and builds and reads back the small job files sent to a device. A fetch builds a path
 * from the serial number and a time range, lets the device's list object perform the request, and
 * hands the reply to the matching reader, which clears the target list and fills it. Record
 * contents and files are fetched later and separately, through URLs made from the server root and
 * a relative part stored in the record. Records hold a plain pointer to their device, so it must
 * outlive them. A file request goes the other way: job text is written to a temporary file, which
 * is then passed on as a server message.
 */
#include "qz/qzCloud/core/qzCloudRecords.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "qz/qzCloud/core/qzCloudRESTBase.h"
#include "qz/qzCloud/http/qzHttpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <pugixml.hpp>

#include <cmath>

namespace {

// A missing child yields a null node, whose text is empty, so the returned string alone can't tell
// a missing element from an empty one. Callers that care pass present.
QString text(const pugi::xml_node& node, const char* name, bool* present = nullptr)
{
    const pugi::xml_node c = node.child(name);
    if (present)
        *present = bool(c);
    return QString::fromUtf8(c.text().get());
}

// Numbers of the record lists: 0 when the text is not an integer.
qint64 intOf(const pugi::xml_node& node, const char* name)
{
    // Text that can't be read becomes 0 and raises nothing: " 42 " gives 42, while "4x" and a
    // missing element both give 0.
    bool ok = false;
    const qint64 v = text(node, name).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QDateTime utcOf(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC);
}

// Loads a reply; false for an empty text, EConvertError for one that is no XML.
bool load(pugi::xml_document& doc, const QString& xml)
{
    // Blank text must be caught before parsing, because the parser would report it as an error.
    // The list readers treat it as an empty reply, not as a failure.
    if (xml.trimmed().isEmpty())
        return false;
    const QByteArray utf8 = xml.toUtf8();
    const pugi::xml_parse_result r = doc.load_buffer(utf8.constData(), size_t(utf8.size()));
    if (!r)
        throw qz::EConvertError(qz::Format(
            qz::_("Die Antwort des Servers ist kein gültiges XML: %s"), { QString::fromUtf8(r.description()) }));
    return true;
}

// Works in a single pass over the input, so the "&" of an inserted entity is never escaped again:
// a&"b becomes a&amp;&quot;b.
QString escapeAttr(const QString& v)
{
    QString r;
    r.reserve(v.size());
    for (QChar c : v) {
        switch (c.unicode()) {
        case '&':
            r += QLatin1String("&amp;");
            break;
        case '"':
            r += QLatin1String("&quot;");
            break;
        case '<':
            r += QLatin1String("&lt;");
            break;
        case '>':
            r += QLatin1String("&gt;");
            break;
        default:
            r += c;
        }
    }
    return r;
}

// Puts one ready-made element into the request frame as its third line. The text goes in as it is,
// so callers must escape attribute values first.
QByteArray jobFrame(const QString& line3)
{
    const QString crlf = QStringLiteral("\r\n");
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>") + crlf
        + QStringLiteral("<request>") + crlf + line3 + crlf + QStringLiteral("</request>") + crlf)
        .toUtf8();
}

// Seconds for use in a path. An invalid date gives 0; a date before 1970 gives a negative number,
// which becomes 0 only when clamp is set.
qint64 unixOf(const QDateTime& d, bool clamp)
{
    const qint64 s = d.isValid() ? d.toSecsSinceEpoch() : 0;
    return clamp && s < 0 ? 0 : s;
}

} // namespace

// --- records --------------------------------------------------------------------------------------

TCloudItemBase::TCloudItemBase(TCloudDevice* aDevice)
    : Device(aDevice)
{
    // Checked once here because BaseURL and the fetching methods follow Device without testing it
    // again.
    if (!aDevice)
        throw qz::EArgumentException(QStringLiteral("Device of TCloudDataItem shall not be NULL"));
}

TCloudItemBase::~TCloudItemBase() = default;

QString TCloudItemBase::BaseURL() const
{
    QString root = Device->Devices->GetBaseURL();
    // The relative URLs of the records are appended directly to this root, so without the slash
    // the last folder and the first part of the record's URL would run together.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

bool TCloudItemBase::SaveToFile(const QString& aFilename, const QString& aURL)
{
    return qz::cloud::downloadToFile(*Device->Devices, aFilename, aURL);
}

bool qz::cloud::downloadToFile(const TCloudDevicesBase& list, const QString& aFilename, const QString& aURL)
{
    qz::http::THttpClient client;
    // Must come before the request, since this is where the client receives what the list wants it
    // to use, authentication included.
    list.PrepareClient(client);
    client.setProgressHandler(list.OnTransferProgress);
    const QUrl url(aURL);
    const qz::http::Response r = client.download(url, aFilename);
    // Written for failed transfers too, so the debug log holds the status of each download. Both
    // messages that mention the URL take it from loggableUrl and not from aURL itself; keep to
    // that when adding log lines.
    GlobalLogger()->Write(qz::Format(qz::_("Download %s. Status (\"%s\",%d)"),
                              { qz::http::THttpClient::loggableUrl(url), QString::fromUtf8(r.statusText), r.status }),
        lml_debug);
    if (!r.ok()) {
        GlobalLogger()->Write(qz::Format(qz::_("Fehler beim Datei Download von \"%s\": \"%s\""),
                                  { aFilename, qz::http::THttpClient::loggableUrl(url) })
                + QLatin1Char(' ') + r.errorText(),
            lml_error);
        return false;
    }
    GlobalLogger()->Write(qz::Format(qz::_("Datei gespeichert: %s"), { aFilename }), lml_debug);
    return true;
}

QString TCloudDataItem::Filename() const
{
    // For "/rec/a.bin" the last slash is at 4 and the result is "a.bin".
    const int p = DeviceFileName.lastIndexOf(QLatin1Char('/'));
    if (p < 0)
        return {};
    if (p == DeviceFileName.size() - 1)
        throw qz::EConvertError(QStringLiteral("TCloudDataItem.GetFile liefert NULL!"));
    return DeviceFileName.mid(p + 1);
}

QString TCloudTextContentItem::GetDataAsText()
{
    // Uses a new client and a new request on each call and caches nothing, so calling this in a
    // loop costs one round trip per call.
    qz::http::THttpClient client;
    Device->Devices->PrepareClient(client);
    const qz::http::Response r = client.get(QUrl(BaseURL() + DataURL));
    if (!r.ok())
        throw qz::Exception(r.errorText());
    return QString::fromUtf8(r.body);
}

void TCloudStatusItem::ReadContent()
{
    ReadContentText(GetDataAsText());
}

void TCloudStatusItem::ReadContentText(const QString& text)
{
    // Stored before parsing, so the raw text stays available even when it is blank, is not XML or
    // holds a bad number.
    Content = text;
    pugi::xml_document doc;
    if (!load(doc, text))
        return;
    // Strict, unlike intOf: a bad number raises and ends the reading. Fields set from earlier
    // entries keep their new values, and later entries are not read.
    const auto number = [](const QString& t) {
        bool ok = false;
        const double v = t.trimmed().toDouble(&ok);
        if (!ok)
            throw qz::EConvertError(qz::Format(qz::_("'%s' ist kein gültiger Gleitkommawert"), { t }));
        return v;
    };
    // Fields change only for keys that are found. Reading a second text into the same item
    // therefore keeps older values for keys the new text lacks.
    for (const pugi::xml_node& c : doc.document_element().children()) {
        if (c.type() != pugi::node_element || std::string_view(c.name()) != "status")
            continue;
        const QString key = QString::fromUtf8(c.attribute("key").value());
        const QString value = QString::fromUtf8(c.attribute("value").value());
        if (key == QLatin1String("gps")) {
            // Expected order is date, time, latitude, longitude. A shorter value fills just the
            // leading fields: "05.03.2024,07:08:09" sets the time and leaves both coordinates as
            // they were.
            const QStringList p = value.split(QLatin1Char(','));
            if (p.size() > 1) {
                // Always day.month.year and the time, whatever the user's locale.
                GPSTime = QDateTime::fromString(p[0].trimmed() + p[1].trimmed(), QStringLiteral("dd.MM.yyyyHH:mm:ss"));
                // fromString yields local time. This relabels it as UTC without moving the clock,
                // so 07:08:09 stays 07:08:09; toUTC would shift it by the local offset.
                GPSTime.setTimeSpec(Qt::UTC);
            }
            if (p.size() > 2)
                GPSLatitude = number(p[2]);
            if (p.size() > 3)
                GPSLongitude = number(p[3]);
        } else if (key == QLatin1String("uptime")) {
            // Only the first word is the number; a unit may follow. "123.6 s" gives "123.6", which
            // is rounded to 124.
            const QString word = value.trimmed().section(QLatin1Char(' '), 0, 0);
            Uptime = std::llround(number(word));
        } else if (key == QLatin1String("external SD card OK")) {
            // Anything but "true" counts as corrupt, even an empty value. sdUnknown remains only
            // when the key never appears.
            SDCardState = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? sdOK : sdCorrupt;
        } else if (key == QLatin1String("version")) {
            // Skips the 6 letters of the marker and takes the next 6 characters, blanks included:
            // "halvet 1.2.3" gives " 1.2.3", trimmed to "1.2.3". A longer version is cut off.
            const int p = value.indexOf(QLatin1String("halvet"));
            if (p >= 0)
                HalvetVersion = value.mid(p + 6, 6).trimmed();
        }
    }
}

bool TCloudDataList::ContainsDeviceFileName(const QString& aDeviceFilename) const
{
    int index = -1;
    return ContainsDeviceFileName(aDeviceFilename, index);
}

// Finds the first match, ignoring case. index is always written, with -1 when there is no match,
// so an earlier value never survives the call.
bool TCloudDataList::ContainsDeviceFileName(const QString& aDeviceFilename, int& index) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Items(i)->DeviceFileName.compare(aDeviceFilename, Qt::CaseInsensitive) == 0) {
            index = i;
            return true;
        }
    }
    index = -1;
    return false;
}

bool TCloudMessageList::ContainsMsg(const QString& Filename, const QString& Tag) const
{
    bool found = false;
    for (const auto& m : m_items) {
        // Declared inside the loop because the reader leaves its outputs alone when an attribute
        // is missing; otherwise a message could match with the name or tag of the one before it.
        QString name, tag;
        // Content that is not XML simply doesn't match, but a failed fetch raises out of the whole
        // search. The loop goes on after a hit, so that can happen even when a match was already
        // found.
        if (TCloudUtils::ReadRequestFileMsgValues(m->GetDataAsText(), name, tag)
            && name.compare(Filename, Qt::CaseInsensitive) == 0 && tag.compare(Tag, Qt::CaseInsensitive) == 0)
            found = true;
    }
    return found;
}

void TCloudStatusList::SortDescending()
{
    // Stable, so records with the same DateTime keep the server's order. Only the owning pointers
    // move; record pointers obtained earlier stay valid, but indexes do not.
    std::stable_sort(
        m_items.begin(), m_items.end(), [](const auto& a, const auto& b) { return a->DateTime < b->DateTime; });
}

// --- list readers -----------------------------------------------------------------------------------

namespace qz::cloud {

void ReadDataList(TCloudDevice* device, const QString& xml, TCloudDataList& list)
{
    // Cleared before parsing, so a reply that is not XML leaves an empty list behind when the
    // error is raised. Pointers to the old records dangle from here on.
    list.Clear();
    pugi::xml_document doc;
    if (!load(doc, xml))
        return;
    // With a different root element, child() gives a null node without children, so the list stays
    // empty and no error is raised.
    for (const pugi::xml_node& c : doc.child("FileList").children()) {
        // Skips nodes that are not elements. The element's own name is not checked, so any element
        // below the root becomes a record.
        if (c.type() != pugi::node_element)
            continue;
        TCloudDataItem* item = list.Add(std::make_unique<TCloudDataItem>(device));
        item->DateTime = utcOf(intOf(c, "StartTime"));
        item->Status = int(intOf(c, "Status"));
        item->DeviceFileName = text(c, "FileName");
        item->ServerFileName = text(c, "LocalName");
        item->Tag = text(c, "Tag");
    }
}

void ReadMessageList(TCloudDevice* device, const QString& xml, TCloudMessageList& list)
{
    list.Clear();
    pugi::xml_document doc;
    if (!load(doc, xml))
        return;
    for (const pugi::xml_node& c : doc.child("MessageList").children()) {
        if (c.type() != pugi::node_element)
            continue;
        TCloudMessageItem* item = list.Add(std::make_unique<TCloudMessageItem>(device));
        item->ID = int(intOf(c, "ID"));
        item->Status = int(intOf(c, "Status"));
        bool present = false;
        text(c, "Time", &present);
        // Separates two cases: without a Time element the date is null, while a Time that is no
        // integer is read as 0 and gives the start of 1970.
        item->DateTime = present ? utcOf(intOf(c, "Time")) : QDateTime();
        item->MessageType = int(intOf(c, "Type"));
        // The name comes from the device's list object, looked up by the server's number and not
        // by the enum ordinal.
        item->MessageTypeText = device->Devices->MessageTypeName(item->MessageType);
        item->DataURL = text(c, "Data");
        item->TimeToLive = int(intOf(c, "TTL"));
        item->ReturnID = int(intOf(c, "ReturnID"));
    }
}

void ReadStatusList(TCloudDevice* device, const QString& xml, TCloudStatusList& list)
{
    list.Clear();
    pugi::xml_document doc;
    if (!load(doc, xml))
        return;
    int index = 0;
    for (const pugi::xml_node& c : doc.child("StatusList").children()) {
        if (c.type() != pugi::node_element)
            continue;
        // The try covers one record, so a failure costs only that record's remaining fields. The
        // item is added to the list before its fields are read and stays there, partly filled.
        try {
            TCloudStatusItem* item = list.Add(std::make_unique<TCloudStatusItem>(device));
            item->ID = int(intOf(c, "ID"));
            bool present = false;
            text(c, "Time", &present);
            item->DateTime = present ? utcOf(intOf(c, "Time")) : QDateTime();
            item->StatusType = text(c, "Type");
            item->StatusTypeAsEnum = TCloudUtils::GetStatusFlagType(item->StatusType);
            const QString pv = text(c, "ProtocolVersion", &present);
            // Without the element both version fields keep their defaults. The text is stored even
            // when no number can be taken from it; the number then stays 0.
            if (present) {
                item->ProtocolVersion = pv;
                bool ok = false;
                const int n = qz::ExtractDigits(pv).trimmed().toInt(&ok);
                if (ok)
                    item->ProtocolVersionAsNumber = n;
            }
            item->DataURL = text(c, "Data");
        } catch (const std::exception&) {
            GlobalLogger()->Write(qz::Format(qz::_("Fehler beim Lesen von Statuseintrag %d"), { index }), lml_error);
        }
        // Counts elements from 0 for the log message. It stands outside the try so that a failed
        // record still advances it.
        ++index;
    }
}

void ReadEventList(TCloudDevice* device, const QString& xml, TCloudEventList& list)
{
    list.Clear();
    pugi::xml_document doc;
    if (!load(doc, xml))
        return;
    for (const pugi::xml_node& c : doc.child("TriggerList").children()) {
        if (c.type() != pugi::node_element)
            continue;
        list.Add(std::make_unique<TCloudEventItem>(device))->ID = int(intOf(c, "ID"));
    }
}

QString IsoUtcText(const QDateTime& utc)
{
    // Converts first, so a local date-time is also written correctly: 08:08:09.040 at one hour
    // ahead of UTC becomes "T07:08:09.040Z".
    const QDateTime d = utc.toUTC();
    return QString::asprintf("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", d.date().year(), d.date().month(), d.date().day(),
        d.time().hour(), d.time().minute(), d.time().second(), d.time().msec());
}

QByteArray RequestFileJobText(const QString& deviceFileName, const QString& tag)
{
    // A blank tag leaves the attribute out altogether. On reading back, ReadRequestFileMsgValues
    // then doesn't touch its FileTag.
    if (tag.trimmed().isEmpty())
        return jobFrame(QStringLiteral("  <file name=\"%1\"/>").arg(escapeAttr(deviceFileName)));
    // Both values go into one arg call, which replaces the places in a single pass. With chained
    // calls, a file name containing "%2" would itself be filled with the tag.
    return jobFrame(
        QStringLiteral("  <file name=\"%1\" tag=\"%2\"/>").arg(escapeAttr(deviceFileName), escapeAttr(tag)));
}

QByteArray RequestListJobText(const QString& tag, const QDateTime& startUtc, const QDateTime& endUtc)
{
    return jobFrame(QStringLiteral("  <timesegment tag=\"%1\" start=\"%2\" end=\"%3\"/>")
                        .arg(escapeAttr(tag), IsoUtcText(startUtc), IsoUtcText(endUtc)));
}

QString SafeFileNamePart(const QString& text)
{
    QString r = text;
    for (QChar& c : r) {
        const char16_t u = c.unicode();
        // Plain ASCII ranges on purpose: QChar's own letter test would also accept letters such as
        // "ä". The length is kept, but different inputs can meet: "A.1" and "A/1" both give "A_1".
        const bool keep
            = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!keep)
            c = QLatin1Char('_');
    }
    return r;
}

} // namespace qz::cloud

// --- TCloudUtils ------------------------------------------------------------------------------------

namespace {
// Indexed by TCloudServerStatusFlagType, so the order must match the enum exactly, and the entry
// for UNKNWON must stay last.
const char* const kFlagNames[] = { "PING", "ATTN", "RETURN_SCPI", "RETURN_FILE", "RETURN_ERROR", "RETURN_BASH",
    "UPLOAD", "RETURN_LIST", "UNKNWON" };
}

TCloudServerStatusFlagType TCloudUtils::GetStatusFlagType(const QString& AFlag)
{
    // Stops before UNKNWON, which is the answer for any text not found.
    for (int i = 0; i < UNKNWON; ++i) {
        if (AFlag.compare(QLatin1String(kFlagNames[i]), Qt::CaseInsensitive) == 0)
            return TCloudServerStatusFlagType(i);
    }
    return UNKNWON;
}

QString TCloudUtils::GetStatusFlagTypeAsString(TCloudServerStatusFlagType AFlag)
{
    // The range test matters because an enum variable can hold a number cast from elsewhere; such
    // a value gives the last name and not a read past the array.
    return QLatin1String(kFlagNames[AFlag >= PING && AFlag <= UNKNWON ? AFlag : UNKNWON]);
}

bool TCloudUtils::ParseTimestampFromFileName(const QString& Filename, QDateTime& ADateTime)
{
    QString name = QFileInfo(Filename).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // Only the last two parts count, so the front may contain underscores itself:
    // "dev_1_20240305_070809.bin" gives "20240305" and "070809", that is 5 March 2024, 07:08:09.
    const QStringList parts = name.split(QLatin1Char('_'));
    if (parts.size() < 2)
        return false;
    const QString d = parts[parts.size() - 2];
    const QString t = parts[parts.size() - 1];
    // One flag per number. A part that is too short gives an empty piece, whose conversion fails,
    // so "2024_0708" is rejected. Characters after the eighth of the date or the sixth of the time
    // are ignored.
    bool ok[6] = {};
    const int y = d.mid(0, 4).toInt(&ok[0]);
    const int mo = d.mid(4, 2).toInt(&ok[1]);
    const int da = d.mid(6, 2).toInt(&ok[2]);
    const int h = t.mid(0, 2).toInt(&ok[3]);
    const int mi = t.mid(2, 2).toInt(&ok[4]);
    const int s = t.mid(4, 2).toInt(&ok[5]);
    for (bool b : ok) {
        if (!b)
            return false;
    }
    const QDate date(y, mo, da);
    const QTime time(h, mi, s);
    // Digits alone are not enough: month 13 or hour 25 converts well but is no date or time.
    // ADateTime is written only after this test, so on false it keeps its old value.
    if (!date.isValid() || !time.isValid())
        return false;
    ADateTime = QDateTime(date, time, Qt::UTC);
    return true;
}

// False means only that the text did not parse. Attributes that are missing leave the outputs
// untouched, so callers should pass empty strings; with several file elements the last value wins.
bool TCloudUtils::ReadRequestFileMsgValues(const QString& XmlText, QString& Filename, QString& FileTag)
{
    pugi::xml_document doc;
    const QByteArray utf8 = XmlText.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return false;
    for (const pugi::xml_node& c : doc.document_element().children("file")) {
        if (const pugi::xml_attribute a = c.attribute("name"))
            Filename = QString::fromUtf8(a.value());
        if (const pugi::xml_attribute a = c.attribute("tag"))
            FileTag = QString::fromUtf8(a.value());
    }
    return true;
}

bool TCloudUtils::ReadRequestListMsgValues(
    const QString& XmlText, QDateTime& StartDate, QDateTime& EndDate, QString& FileTag)
{
    pugi::xml_document doc;
    const QByteArray utf8 = XmlText.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return false;
    // Removes the "Z", parses the rest as local time and relabels it as UTC, so times with and
    // without the letter give the same result. Text that can't be parsed gives an invalid date.
    const auto isoUtc = [](QString v) {
        if (v.endsWith(QLatin1Char('Z')))
            v.remove(QLatin1Char('Z'));
        QDateTime d = QDateTime::fromString(v, Qt::ISODateWithMs);
        d.setTimeSpec(Qt::UTC);
        return d;
    };
    for (const pugi::xml_node& c : doc.document_element().children("timesegment")) {
        if (const pugi::xml_attribute a = c.attribute("start"))
            StartDate = isoUtc(QString::fromUtf8(a.value()));
        if (const pugi::xml_attribute a = c.attribute("end"))
            EndDate = isoUtc(QString::fromUtf8(a.value()));
        if (const pugi::xml_attribute a = c.attribute("tag"))
            FileTag = QString::fromUtf8(a.value());
    }
    return true;
}

// Appends to FileItems and does not clear it, so results of several texts can be collected.
// Element names are compared without regard to case here, unlike in the other two job readers.
bool TCloudUtils::ReadReturnListValues(const QString& XmlText, TCloudReturnListItemArray& FileItems)
{
    pugi::xml_document doc;
    const QByteArray utf8 = XmlText.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return false;
    // Shared across the loops because the status stands on the surrounding element: it is set once
    // there and copied into the records pushed for its children.
    TCloudReturnListItem current;
    for (const pugi::xml_node& files : doc.document_element().children()) {
        if (files.type() != pugi::node_element
            || QString::fromUtf8(files.name()).compare(QLatin1String("files"), Qt::CaseInsensitive) != 0)
            continue;
        if (const pugi::xml_attribute a = files.attribute("status"))
            current.Status = QString::fromUtf8(a.value());
        for (const pugi::xml_node& f : files.children()) {
            if (f.type() != pugi::node_element)
                continue;
            if (QString::fromUtf8(f.name()).compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
                if (const pugi::xml_attribute a = f.attribute("name")) {
                    current.Filename = QString::fromUtf8(a.value());
                    QDateTime d;
                    // Parsed into a local first, so a name without a timestamp doesn't alter
                    // FileStartDate.
                    if (ParseTimestampFromFileName(current.Filename, d))
                        current.FileStartDate = d;
                }
                if (const pugi::xml_attribute a = f.attribute("tag"))
                    current.Tag = QString::fromUtf8(a.value());
            }
            FileItems.push_back(current);
        }
    }
    return true;
}

// --- list fetches and jobs of TCloudDevice ----------------------------------------------------------

QString TCloudDevice::DataListPath(const QString& serial, const QDateTime& from, const QDateTime& to)
{
    // A null start means "from 1970" and gives 0. The end is not clamped, so a null end gives 0 as
    // well, not an open range.
    return QStringLiteral("API/filelist/list/deviceid/%1/StartTime/%2/%3")
        .arg(serial)
        .arg(unixOf(from, true))
        .arg(unixOf(to, false));
}

QString TCloudDevice::DataListPath(const QString& serial, const QDateTime& from, const QDateTime& to,
    TCloudServerFileStatus status, const QString& tag)
{
    const QString base = DataListPath(serial, from, to);
    // csfALL is no status the server is asked for, so it adds no Status part. With csfRequested
    // and the tag "x" the path ends in "/Tag/x/Status/1".
    if (status == csfALL && tag.isEmpty())
        return base + QLatin1Char('/');
    if (status == csfALL)
        return base + QStringLiteral("/Tag/") + tag;
    if (tag.isEmpty())
        return base + QStringLiteral("/Status/%1").arg(int(status));
    return base + QStringLiteral("/Tag/%1/Status/%2").arg(tag).arg(int(status));
}

QString TCloudDevice::MessageListPath(
    const QString& serial, const QDateTime& from, const QDateTime& to, int status, int typeNumber)
{
    QString p = QStringLiteral("API/messages/list/deviceid/%1/Time/%2/%3")
                    .arg(serial)
                    .arg(unixOf(from, true))
                    .arg(unixOf(to, false));
    if (status >= 0)
        p += QStringLiteral("/Status/%1").arg(status);
    // The type is added only behind a status. A type given with a negative status is dropped, and
    // the path covers all types.
    if (status >= 0 && typeNumber >= 0)
        p += QStringLiteral("/Type/%1").arg(typeNumber);
    return p;
}

QString TCloudDevice::StatusListPath(const QString& serial, const QDateTime& from, const QDateTime& to)
{
    return QStringLiteral("API/status/list/deviceid/%1/Time/%2/%3")
        .arg(serial)
        .arg(unixOf(from, true))
        .arg(unixOf(to, false));
}

QString TCloudDevice::EventListPath(const QString& serial, const QDateTime& from, const QDateTime& to)
{
    // Unlike in the other paths, the start is not clamped, so a date before 1970 appears as a
    // negative number.
    return QStringLiteral("API/triggerevents/list/deviceid/%1/eventtime/%2/%3")
        .arg(serial)
        .arg(unixOf(from, false))
        .arg(unixOf(to, false));
}

void TCloudDevice::GetDataList(const QDateTime& FromDate, const QDateTime& ToDate)
{
    QString t;
    // The list is replaced only after the request returns; if the request raises, DataList still
    // holds the previous records.
    Devices->Request(DataListPath(Serialnumber, FromDate, ToDate), t);
    qz::cloud::ReadDataList(this, t, DataList);
}

void TCloudDevice::GetDataList(
    const QDateTime& FromDate, const QDateTime& ToDate, TCloudServerFileStatus AStatus, const QString& ATag)
{
    QString t;
    Devices->Request(DataListPath(Serialnumber, FromDate, ToDate, AStatus, ATag), t);
    qz::cloud::ReadDataList(this, t, DataList);
}

std::unique_ptr<TCloudDataList> TCloudDevice::GetDataListEx(
    const QDateTime& FromDate, const QDateTime& ToDate, TCloudServerFileStatus AStatus, const QString& ATag)
{
    // Fills a list of its own that the caller then owns, leaving DataList and its records alone.
    // The records still point to this device, so the list must not be used after the device is
    // gone.
    auto list = std::make_unique<TCloudDataList>();
    QString t;
    Devices->Request(DataListPath(Serialnumber, FromDate, ToDate, AStatus, ATag), t);
    qz::cloud::ReadDataList(this, t, *list);
    return list;
}

void TCloudDevice::GetMessageList(const QDateTime& FromDate, const QDateTime& ToDate)
{
    QString t;
    Devices->Request(MessageListPath(Serialnumber, FromDate, ToDate), t);
    qz::cloud::ReadMessageList(this, t, MessageList);
}

void TCloudDevice::GetMessageList(const QDateTime& FromDate, const QDateTime& ToDate, TCloudServerMessageStatus AStatus)
{
    QString t;
    Devices->Request(MessageListPath(Serialnumber, FromDate, ToDate, int(AStatus)), t);
    qz::cloud::ReadMessageList(this, t, MessageList);
}

void TCloudDevice::GetMessageList(const QDateTime& FromDate, const QDateTime& ToDate, TCloudServerMessageStatus AStatus,
    TCloudServerMessageType AMessageType)
{
    QString t;
    // The server counts kinds from 1: csmBash has ordinal 2 and is sent as "/Type/3". The status
    // is sent with its plain ordinal.
    Devices->Request(MessageListPath(Serialnumber, FromDate, ToDate, int(AStatus), int(AMessageType) + 1), t);
    qz::cloud::ReadMessageList(this, t, MessageList);
}

std::unique_ptr<TCloudMessageList> TCloudDevice::GetMessageListEx(const QDateTime& FromDate, const QDateTime& ToDate,
    TCloudServerMessageStatus AStatus, TCloudServerMessageType AMessageType)
{
    auto list = std::make_unique<TCloudMessageList>();
    QString t;
    Devices->Request(MessageListPath(Serialnumber, FromDate, ToDate, int(AStatus), int(AMessageType) + 1), t);
    qz::cloud::ReadMessageList(this, t, *list);
    return list;
}

void TCloudDevice::GetStatusList(const QDateTime& FromDate, const QDateTime& ToDate)
{
    QString t;
    Devices->Request(StatusListPath(Serialnumber, FromDate, ToDate), t);
    qz::cloud::ReadStatusList(this, t, StatusList);
}

void TCloudDevice::GetEventList(const QDateTime& FromDate, const QDateTime& ToDate)
{
    QString t;
    Devices->Request(EventListPath(Serialnumber, FromDate, ToDate), t);
    qz::cloud::ReadEventList(this, t, EventList);
}

bool TCloudDevice::RequestDeviceFile(const QString& DeviceFileName, int TimeToLive, const QString& Tag)
{
    QTemporaryFile file(QDir(qz::GetProcessTempDir()).filePath(QStringLiteral("requestfile_XXXXXX.xml")));
    // The real name exists only once the file is open, so the message for this failure shows the
    // template.
    if (!file.open())
        throw qz::EFileError(
            qz::Format(qz::_("Die Datei \"%s\" kann nicht angelegt werden."), { file.fileTemplate() }));
    const QByteArray job = qz::cloud::RequestFileJobText(DeviceFileName, Tag);
    // The flush belongs to the test: write may only fill a buffer, and a full disk would then show
    // up later, after an incomplete job had been sent.
    if (file.write(job) != job.size() || !file.flush())
        throw qz::EFileError(qz::Format(qz::_("Die Datei \"%s\" kann nicht geschrieben werden."), { file.fileName() }));
    // Closing keeps both the file and its name, so the job can be opened by path. The file is
    // deleted when the local object goes out of scope, so it must live until CreateServerMessage
    // has returned.
    file.close();
    QString result;
    return CreateServerMessage(file.fileName(), csmRequestFile, result, TimeToLive); // the file goes with `file`
}

bool TCloudDevice::CreateRequestFileList(
    const QDateTime& StartDate, const QDateTime& EndDate, const QString& ATag, int TimeToLife, QString& Result)
{
    // The name is fixed per serial number, so a new request takes the place of the former one.
    // "AB/12.3" becomes "requestlist_AB_12_3.xml"; an unchanged slash would point into another
    // folder.
    const QString path = QDir(qz::GetProcessTempDir(QStringLiteral("scpi")))
                             .filePath(QStringLiteral("requestlist_") + qz::cloud::SafeFileNamePart(Serialnumber)
                                 + QStringLiteral(".xml"));
    // Removed first so that no earlier request remains under this name if the new one can't be
    // written.
    QFile::remove(path);
    qz::writeFileAtomic(path, qz::cloud::RequestListJobText(ATag, StartDate, EndDate));
    return CreateServerMessage(path, csmRequesList, Result, TimeToLife);
}
