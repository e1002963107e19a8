/*
 * Fetches a cloud server's device list as XML, keeps the devices as owned objects and posts job
 * files to them. A GET runs from Request through RequestURL and Execute, which sends it on one
 * reused client and leaves the reply in the Response fields; callers take an empty text as
 * failure. ReadDeviceList turns the reply into devices and reuses the objects of the previous read
 * by serial number, so pointers to them survive a refresh. Job uploads go another way, with a
 * client of their own and the address from MessageURL. Derived lists change authentication and
 * addressing by overriding PrepareClient, RequestURL and the credential getters.
 */
#include "qz/qzCloud/core/qzCloudRESTBase.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "qz/qzCloud/http/qzHttpClient.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <QFile>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

const QByteArray kXmlAccept = "application/xml, text/plain; q=0.9, text/html;q=0.8";

// A missing child reads as empty text, because pugixml lets a null node be queried; `present` is
// the way to tell it from an empty element.
QString childText(const pugi::xml_node& node, const char* name, bool* present = nullptr)
{
    const pugi::xml_node c = node.child(name);
    if (present)
        *present = bool(c);
    return QString::fromUtf8(c.text().get());
}

// Raises for a missing element, an empty one, text that is no number and a number beyond the range
// of int. The element name goes into the message, as the value alone would not tell which field
// failed.
int requiredInt(const pugi::xml_node& node, const char* name)
{
    bool present = false;
    const QString t = childText(node, name, &present).trimmed();
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!present || !ok)
        throw qz::EConvertError(
            qz::Format(qz::_("'%s' ist kein gültiger ganzzahliger Wert (%s)"), { t, QString::fromLatin1(name) }));
    return v;
}

QDateTime requiredUnixTime(const pugi::xml_node& node, const char* name)
{
    bool present = false;
    const QString t = childText(node, name, &present).trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!present || !ok)
        throw qz::EConvertError(
            qz::Format(qz::_("'%s' ist kein gültiger Gleitkommawert (%s)"), { t, QString::fromLatin1(name) }));
    // A server may send any number: only seconds between the years 1 and 9999 are a time (and
    // fit the milliseconds of a date-time).
    constexpr double kFirstSecond = -62135596800.0; // 0001-01-01T00:00:00Z
    constexpr double kLastSecond = 253402300799.0; // 9999-12-31T23:59:59Z
    if (!std::isfinite(v) || v < kFirstSecond || v > kLastSecond)
        throw qz::EConvertError(qz::Format(
            qz::_("'%s' liegt außerhalb des gültigen Datumsbereichs (%s)"), { t, QString::fromLatin1(name) }));
    // Fractions of a second survive as milliseconds: "1700000000.5" becomes 1700000000500. The
    // range check above keeps the product far inside qint64.
    return QDateTime::fromMSecsSinceEpoch(qint64(v * 1000.0), Qt::UTC);
}

} // namespace

// --- TCloudDevice -------------------------------------------------------------------------------

TCloudDevice::TCloudDevice(TCloudDevicesBase* devices)
    : Devices(devices)
{
}

TCloudDevice::~TCloudDevice() = default;

// Computed from GPSInfo at each call, so new text from SetData needs no further update; 0 is the
// fallback given to the conversion.
double TCloudDevice::LocationLatitude() const
{
    return TqzSCPI::StrToFloatDef(TqzSCPI::GetField(GPSInfo, 0), 0);
}

double TCloudDevice::LocationLongitude() const
{
    return TqzSCPI::StrToFloatDef(TqzSCPI::GetField(GPSInfo, 1), 0);
}

// Fields are assigned one after the other, so an exception leaves the device half updated: with a
// bad Status, TimeAdded is already new while Name and LastContact still hold their old values. The
// serial number comes first and is therefore set even then.
void TCloudDevice::SetData(const pugi::xml_node& node)
{
    if (!node)
        return;
    Serialnumber = childText(node, "ID");
    Manufacturer = childText(node, "Manufacturer");
    Family = childText(node, "Family");
    Type_ = childText(node, "Type");
    ProtocolVersion = childText(node, "ProtocolVersion");
    bool ok = false;
    const int pv = qz::ExtractDigits(ProtocolVersion).trimmed().toInt(&ok);
    // Without a usable number the earlier value stays, which matters for a device object that is
    // reused.
    if (ok)
        ProtocolVersionAsNumber = pv;
    MAC = childText(node, "MAC");
    IPList = childText(node, "IPList");
    DeviceManagerPort = requiredInt(node, "DeviceManagerPort");
    FirmwareVersion = childText(node, "FirmwareVersion");
    bool present = false;
    const QString pd = childText(node, "ProductionDate", &present).trimmed();
    // Reset first, so a reused device does not keep an old date when the server sends none or
    // sends text that is no whole number.
    ProductionDate = QDateTime();
    if (present) {
        const qint64 s = pd.toLongLong(&ok);
        if (ok)
            ProductionDate = QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
    }
    TimeAdded = requiredUnixTime(node, "TimeAdded");
    Status = requiredInt(node, "Status");
    Name = childText(node, "Name").trimmed();
    // A device without a name is shown by its serial number; a dashboard list may rename it
    // afterwards.
    if (Name.isEmpty())
        Name = Serialnumber;
    GPSInfo = childText(node, "Location");
    LastContact = requiredUnixTime(node, "LastStatusTime");
}

void TCloudDevice::Refresh()
{
    QString text;
    Devices->Request(QStringLiteral("API/devices/element/") + Serialnumber, text);
    // A failed request leaves the device as it was. Malformed XML and bad required fields raise to
    // the caller instead.
    if (text.isEmpty())
        return;
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        throw qz::EConvertError(qz::_("Die Antwort des Servers ist kein gültiges XML."));
    // With another root element this is a null node, and SetData then changes nothing.
    SetData(doc.child("DezOdiDevice"));
}

bool TCloudDevice::IsOnline(int DurationInMinutes) const
{
    if (!LastContact.isValid())
        return false;
    // Whole minutes, seconds dropped: with a limit of 5, a contact 359 s ago counts as 5 and is
    // online, one 360 s ago counts as 6 and is not. A contact time ahead of the clock gives a
    // negative age and counts as online.
    const qint64 minutes = LastContact.secsTo(Devices->Now()) / 60;
    return minutes <= DurationInMinutes;
}

bool TCloudDevice::CreateServerMessage(
    const QString& Filename, TCloudServerMessageType MessageType, QString& Result, int TimeToLive)
{
    return Devices->CreateServerMessage(
        QStringLiteral("API/messages/element"), Filename, Result, TimeToLive, MessageType, Serialnumber);
}

// --- TCloudDevicesBase ----------------------------------------------------------------------------

TCloudDevicesBase::TCloudDevicesBase()
    : m_client(std::make_unique<qz::http::THttpClient>())
{
}

// Defined here because the header only forward-declares THttpClient, and unique_ptr needs the
// complete type to delete it.
TCloudDevicesBase::~TCloudDevicesBase() = default;

// Takes ownership. The returned pointer stays valid while the list holds the device, since a
// growing vector moves only the unique_ptrs.
TCloudDevice* TCloudDevicesBase::Add(std::unique_ptr<TCloudDevice> d)
{
    m_devices.push_back(std::move(d));
    return m_devices.back().get();
}

QDateTime TCloudDevicesBase::Now() const
{
    return Clock ? Clock() : QDateTime::currentDateTimeUtc();
}

QString TCloudDevicesBase::GetPassword() const
{
    return m_password;
}

QString TCloudDevicesBase::GetUserName() const
{
    return m_user;
}

void TCloudDevicesBase::SetPassword(const QString& Value)
{
    m_password = Value;
}

void TCloudDevicesBase::SetUserName(const QString& Value)
{
    m_user = Value;
}

QString TCloudDevicesBase::GetBaseURL() const
{
    // The last "/" of the path; the two of "scheme://" never count, so a bookmark without a path
    // is its own root.
    const int schemeEnd = m_restBaseUrl.indexOf(QLatin1String("://"));
    const int minPos = schemeEnd >= 0 ? schemeEnd + 3 : 1;
    const int last = m_restBaseUrl.lastIndexOf(QLatin1Char('/'));
    if (last >= minPos)
        return m_restBaseUrl.left(last);
    return m_restBaseUrl;
}

void TCloudDevicesBase::SetBaseURL(const QString& Value)
{
    // A blank value keeps the earlier address.
    if (Value.trimmed().isEmpty())
        return;
    QString v = Value;
    // GetBaseURL cuts at the last "/", so a trailing one left here would make it remove nothing
    // but that slash.
    if (v.endsWith(QLatin1Char('/')))
        v.chop(1);
    m_restBaseUrl = v;
}

// The credentials come from the virtual getters, so a derived list's own user and password are
// used. The hook runs last and can override the authentication.
void TCloudDevicesBase::PrepareClient(qz::http::THttpClient& client) const
{
    if (m_useBearer)
        client.setBearerToken(m_bearerHeaderToken, "X-Authorization");
    else
        client.setBasicAuth(GetUserName(), GetPassword());
    if (OnConfigureClient)
        OnConfigureClient(client);
}

QString TCloudDevicesBase::RequestURL(const QString& aCommand) const
{
    // Below an ".../API" address the commands lose their "API/"; elsewhere they get one, unless
    // they already start with it (never ".../API/API/...").
    QString resource = aCommand;
    if (m_restBaseUrl.contains(QLatin1String("/API")))
        resource.remove(QLatin1String("API/"));
    else if (!resource.startsWith(QLatin1String("API/")))
        resource.prepend(QLatin1String("API/"));
    while (resource.startsWith(QLatin1Char('/')))
        resource.remove(0, 1);
    return m_restBaseUrl + QLatin1Char('/') + resource;
}

QString TCloudDevicesBase::MessageURL(const QString& aCommand) const
{
    QString root = GetBaseURL();
    if (root.contains(QLatin1String("/API")))
        root.replace(QLatin1String("API/"), QLatin1String("/"));
    QString command = aCommand;
    command.replace(QLatin1String("API/"), QLatin1String("/"));
    if (!command.startsWith(QLatin1Char('/')))
        command.prepend(QLatin1Char('/')); // never ".../APIaddconfig/..."
    return root + QLatin1String("/API") + command;
}

// Has three outcomes: false with errorText when no reply came, true with ResponseContent for a
// good status, and true with ResponseError set for any other status.
bool TCloudDevicesBase::Execute(
    const QString& url, const QByteArray& accept, const QByteArray& acceptCharset, QString& errorText)
{
    ResponseContent.clear();
    ResponseError = false;
    ResponseErrorText.clear();
    // The client is reused, so authentication from the previous request has to go before the
    // current one is set.
    m_client->clearAuth();
    PrepareClient(*m_client);
    // Set after PrepareClient, so these values win over an Accept header from the configuration
    // hook.
    m_client->setHeader("Accept", accept);
    if (acceptCharset.isEmpty())
        m_client->removeHeader("Accept-Charset");
    else
        m_client->setHeader("Accept-Charset", acceptCharset);
    const qz::http::Response r = m_client->get(QUrl(url));
    if (!r.transportOk) {
        errorText = r.errorText();
        return false;
    }
    if (r.ok()) {
        ResponseContent = QString::fromUtf8(r.body);
    } else {
        // The body of an error reply is not kept. ResponseContent stays empty, which callers rely
        // on to recognise the failure.
        ResponseError = true;
        ResponseErrorText = QString::fromUtf8(r.statusText);
    }
    return true;
}

// Only a transport error is logged here; an error status shows in ResponseError and
// ResponseErrorText and as an empty Text.
bool TCloudDevicesBase::Request(const QString& aCommand, QString& Text)
{
    Text.clear();
    QString error;
    if (!Execute(RequestURL(aCommand), kXmlAccept, {}, error)) {
        GlobalLogger()->Write(qz::Format(QStringLiteral("%s (URL=%s/%s)"),
                                  { error, qz::http::THttpClient::loggableUrl(QUrl(m_restBaseUrl)), aCommand }),
            lml_error);
        return false;
    }
    Text = ResponseContent;
    return !ResponseError;
}

bool TCloudDevicesBase::ReadDeviceList(const QString& XmlText)
{
    pugi::xml_document doc;
    const QByteArray utf8 = XmlText.toUtf8();
    const auto logFailure = [this](const QString& reason) {
        GlobalLogger()->Write(
            qz::Format(qz::_("Die Geräteliste für die URL %s konnte nicht erzeugt werden. Ist die URL gültig?"),
                { qz::http::THttpClient::loggableUrl(QUrl(m_restBaseUrl)) })
                + QLatin1Char(' ') + reason,
            lml_error);
    };
    const pugi::xml_parse_result parsed = doc.load_buffer(utf8.constData(), size_t(utf8.size()));
    // Leaves before the list is touched, so a malformed reply keeps the devices of the last read.
    if (!parsed) {
        logFailure(QString::fromUtf8(parsed.description()));
        return false;
    }
    // The devices of the last read, by serial number: each is taken over once by the record of
    // its serial number; those left over are freed at the end.
    std::vector<std::unique_ptr<TCloudDevice>> previous = std::move(m_devices);
    m_devices.clear();
    // Looked up by the case-folded serial (the key of a case-insensitive comparison); a serial
    // that repeats hands out its earlier devices one by one in list order.
    struct Earlier {
        // Positions in `previous`. If "A1" and "a1" stood at 0 and 3, this holds {0, 3}: the first
        // record of that serial takes 0, the second takes 3 and a third gets a new device.
        std::vector<size_t> indexes;
        size_t taken = 0;
    };
    std::unordered_map<QString, Earlier> bySerial;
    bySerial.reserve(previous.size());
    for (size_t i = 0; i < previous.size(); ++i) {
        // Devices without a serial number cannot be matched and are replaced by new objects.
        if (previous[i] && !previous[i]->Serialnumber.isEmpty())
            bySerial[previous[i]->Serialnumber.toCaseFolded()].indexes.push_back(i);
    }
    const auto takePrevious = [&](const QString& serial) -> std::unique_ptr<TCloudDevice> {
        if (serial.isEmpty() || bySerial.empty())
            return nullptr;
        const auto found = bySerial.find(serial.toCaseFolded());
        if (found == bySerial.end() || found->second.taken >= found->second.indexes.size())
            return nullptr;
        // Moving the pointer out leaves a null in `previous`, so a reused device is not freed with
        // the leftovers when the function ends.
        return std::move(previous[found->second.indexes[found->second.taken++]]);
    };
    bool complete = true;
    try {
        for (const pugi::xml_node& child : doc.child("DeviceList").children()) {
            if (child.type() != pugi::node_element)
                continue;
            // The serial is read ahead of SetData, because it decides which object the record
            // fills.
            std::unique_ptr<TCloudDevice> reused = takePrevious(QString::fromUtf8(child.child("ID").text().get()));
            // The device joins the list before it is filled, so a record that raises still leaves
            // its device there, filled up to the bad field.
            TCloudDevice* d = Add(reused ? std::move(reused) : std::make_unique<TCloudDevice>(this));
            d->SetData(child);
        }
    } catch (const std::exception& e) {
        // The first bad record ends the read: records after it are not taken over, and their
        // earlier devices are freed.
        logFailure(qz::exceptionMessage(e));
        complete = false;
    }
    return complete;
}

bool TCloudDevicesBase::RequestDevices()
{
    try {
        QString text;
        Request(QStringLiteral("API/devices/list"), text);
        // The result of Request is not needed, since any failure leaves the text empty.
        if (text.isEmpty())
            return false;
        ReadDeviceList(text);
        AfterDeviceListRead();
        // True says that a reply came and was processed, not that each record could be read;
        // ReadDeviceList logs that case itself.
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TCloudDevicesBase::RequestAPIVersion(double& AVersion)
{
    // Set first, so every failure below leaves -1 as the mark of an unknown version.
    AVersion = -1.0;
    QString text;
    Request(QStringLiteral("API/version"), text);
    if (text.isEmpty())
        return false;
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return false;
    const pugi::xml_node v = doc.child("version");
    if (!v)
        return false;
    bool ok = false;
    const double value = QString::fromUtf8(v.text().get()).trimmed().toDouble(&ok);
    if (!ok)
        return false;
    AVersion = value;
    return true;
}

void TCloudDevicesBase::ReadMessageTypes()
{
    // Loaded once and then kept. After a failure or an empty list the next call asks the server
    // again.
    if (!MessageTypes.isEmpty())
        return;
    QString text;
    Request(QStringLiteral("API/messages/types"), text);
    if (text.isEmpty())
        return;
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return;
    for (const pugi::xml_node& c : doc.child("MessageTypeList").children()) {
        if (c.type() == pugi::node_element)
            MessageTypes << childText(c, "ID") + QLatin1Char('=') + childText(c, "Name");
    }
}

QString TCloudDevicesBase::MessageTypeName(int MessageType) const
{
    // The "=" belongs to the key, so type 1 does not match an entry such as "12=...". Nothing is
    // fetched here: before ReadMessageTypes has filled the list, the name is empty.
    const QString key = QString::number(MessageType) + QLatin1Char('=');
    for (const QString& e : MessageTypes) {
        if (e.startsWith(key))
            return e.mid(key.size());
    }
    return {};
}

// Equal names keep their current order. The next ReadDeviceList puts the list back into the
// server's order, so a sorted view must sort again.
void TCloudDevicesBase::SortByName()
{
    std::stable_sort(m_devices.begin(), m_devices.end(),
        [](const auto& a, const auto& b) { return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0; });
}

bool TCloudDevicesBase::CreateServerMessage(const QString& aCommand, const QString& Filename, QString& Result,
    int TimeToLive, TCloudServerMessageType MessageType, const QString& DeviceSerial)
{
    Result.clear();
    const bool withFile = MessageType != csmAbort && MessageType != csmReset;
    // Checked before any client is set up, so a missing file raises without anything being sent.
    if (withFile && !QFile::exists(Filename))
        throw qz::EFileError(qz::Format(
            qz::_("Die Datei \"%s\" existiert nicht und kann nicht auf den Server geladen werden!"), { Filename }));
    // A separate client keeps the progress handler and the upload's settings off the shared REST
    // client.
    qz::http::THttpClient client;
    PrepareClient(client);
    client.setProgressHandler(OnTransferProgress);
    const QString url = MessageURL(aCommand);
    std::vector<qz::http::FormPart> parts {
        qz::http::FormPart::field("device", DeviceSerial.toUtf8()),
        qz::http::FormPart::field("type", QByteArray::number(int(MessageType) + 1)),
        qz::http::FormPart::field("ttl", QByteArray::number(TimeToLive)),
    };
    if (withFile)
        parts.push_back(qz::http::FormPart::file("userfile", Filename));
    const qz::http::Response r = client.postMultipart(QUrl(url), parts);
    if (r.ok()) {
        Result = QString::fromUtf8(r.body);
        return true;
    }
    Result = r.errorText();
    // When the server did answer, its own explanation is appended after the status, as in
    // "<error>: <body>". After a transport error there is no reply to quote.
    if (r.transportOk && !r.body.trimmed().isEmpty())
        Result += QStringLiteral(": ") + QString::fromUtf8(r.body).trimmed();
    GlobalLogger()->Write(qz::Format(qz::_("Fehler bei CreateServerMessage auf %s: %s"),
                              { qz::http::THttpClient::loggableUrl(QUrl(url)), Result }),
        lml_error);
    return false;
}

// --- TCloudDevicesV1 -----------------------------------------------------------------------------

TCloudDevice* TCloudDevicesV1::GetDeviceBySerialNr(const QString& ASerialNr) const
{
    // Walks the list in its current order, so of several devices with the same serial number the
    // first one wins.
    for (int i = 0; i < Count(); ++i) {
        if (Items(i)->Serialnumber.compare(ASerialNr, Qt::CaseInsensitive) == 0)
            return Items(i);
    }
    return nullptr;
}
