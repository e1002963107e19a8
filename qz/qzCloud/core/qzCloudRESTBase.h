#pragma once

// The program's client of a cloud server: one TCloudDevicesBase per bookmarked server holds the
// server's devices (an owning list of TCloudDevice), sends its REST requests (XML replies) and posts
// job files into a device's mailbox. Every request runs on the calling (GUI) thread and waits in a
// nested event loop. Network and server errors are logged and give an empty text or false; only a
// missing job file and conversion errors while a device is filled raise.
//
// Times of the server are instants: QDateTime values in UTC, which a view shows with
// toLocalTime(). (Converting each of them to local time while a list is read would cost more than
// the whole rest of the read.)

#include "qz/qzCloud/core/qzCloudRecords.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace pugi {
class xml_node;
}
namespace qz::http {
class THttpClient;
}

class TCloudDevicesBase;

// A QObject, so that navigation nodes and documents hold it by a guarded pointer: a device the
// server no longer lists is freed, and whoever still showed it sees null instead of freed memory.
class TCloudDevice : public QObject {
    Q_OBJECT
public:
    explicit TCloudDevice(TCloudDevicesBase* devices);
    ~TCloudDevice() override;

    QString GPSInfo; // "latitude,longitude"
    QString Name;
    int SSHPort = 0;
    QString Manufacturer;
    QString ProtocolVersion;
    QString Type_;
    int DeviceManagerPort = 0;
    QDateTime ProductionDate; // null when the server gives none
    QString Serialnumber;
    QString SSHKey;
    int Status = 0;
    QDateTime TimeAdded;
    QString Family;
    QString FirmwareVersion;
    QString IPList;
    QString MAC;
    TCloudDevicesBase* Devices; // not owned
    QDateTime LastContact;
    TCloudDataList DataList;
    TCloudMessageList MessageList;
    TCloudStatusList StatusList;
    TCloudEventList EventList;
    int ProtocolVersionAsNumber = 0;

    double LocationLatitude() const;
    double LocationLongitude() const;

    // Reads the child elements of a device node; a missing DeviceManagerPort, TimeAdded, Status or
    // LastStatusTime raises EConvertError. A null node changes nothing.
    virtual void SetData(const pugi::xml_node& node);
    // Reads the device again from the server ("API/devices/element/<serial>").
    virtual void Refresh();
    // Whole minutes since the last contact are at most DurationInMinutes.
    bool IsOnline(int DurationInMinutes) const;
    // Posts a job file to this device's mailbox; see TCloudDevicesBase::CreateServerMessage.
    virtual bool CreateServerMessage(
        const QString& Filename, TCloudServerMessageType MessageType, QString& Result, int TimeToLive);

    // List fetches: FromDate and ToDate are taken as UTC and sent as whole Unix seconds (a FromDate
    // before 1970 as 0, except for events). The list is emptied first.
    void GetDataList(const QDateTime& FromDate, const QDateTime& ToDate);
    void GetDataList(
        const QDateTime& FromDate, const QDateTime& ToDate, TCloudServerFileStatus AStatus, const QString& ATag);
    std::unique_ptr<TCloudDataList> GetDataListEx(
        const QDateTime& FromDate, const QDateTime& ToDate, TCloudServerFileStatus AStatus, const QString& ATag);
    void GetMessageList(const QDateTime& FromDate, const QDateTime& ToDate);
    void GetMessageList(const QDateTime& FromDate, const QDateTime& ToDate, TCloudServerMessageStatus AStatus);
    void GetMessageList(const QDateTime& FromDate, const QDateTime& ToDate, TCloudServerMessageStatus AStatus,
        TCloudServerMessageType AMessageType);
    std::unique_ptr<TCloudMessageList> GetMessageListEx(const QDateTime& FromDate, const QDateTime& ToDate,
        TCloudServerMessageStatus AStatus, TCloudServerMessageType AMessageType);
    void GetStatusList(const QDateTime& FromDate, const QDateTime& ToDate);
    void GetEventList(const QDateTime& FromDate, const QDateTime& ToDate);

    // The request paths of the fetches above (before the "API/" handling of the list).
    static QString DataListPath(const QString& serial, const QDateTime& from, const QDateTime& to);
    static QString DataListPath(const QString& serial, const QDateTime& from, const QDateTime& to,
        TCloudServerFileStatus status, const QString& tag);
    static QString MessageListPath(
        const QString& serial, const QDateTime& from, const QDateTime& to, int status = -1, int typeNumber = -1);
    static QString StatusListPath(const QString& serial, const QDateTime& from, const QDateTime& to);
    static QString EventListPath(const QString& serial, const QDateTime& from, const QDateTime& to);

    // Asks the device to upload one recorded file (a file-request job); false when the post failed.
    bool RequestDeviceFile(const QString& DeviceFileName, int TimeToLive, const QString& Tag);
    // Asks the device to upload its files of one tag in a time range; Result is the server's reply
    // (or the failure); false when the post failed.
    bool CreateRequestFileList(
        const QDateTime& StartDate, const QDateTime& EndDate, const QString& ATag, int TimeToLife, QString& Result);
};

class TCloudDevicesBase : public QObject {
    Q_OBJECT
public:
    TCloudDevicesBase();
    ~TCloudDevicesBase() override;

    // The owning list of devices. Each RequestDevices refills it in place: a device whose serial
    // number is listed again keeps its object (updated from the new record), the others are
    // freed, new ones are added; the order is the server's.
    int Count() const { return int(m_devices.size()); }
    TCloudDevice* Items(int i) const { return m_devices.at(size_t(i)).get(); }
    TCloudDevice* Add(std::unique_ptr<TCloudDevice> d);
    void Clear() { m_devices.clear(); }

    QString BaseURL() const { return GetBaseURL(); }
    QString UserName() const { return GetUserName(); }
    QString Password() const { return GetPassword(); }
    // The REST client's base URL (the bookmark without a trailing "/").
    QString RESTBaseURL() const { return m_restBaseUrl; }

    QString ResponseContent;
    QString ResponseErrorText;
    bool ResponseError = false;
    QStringList MessageTypes; // "number=name"

    virtual QString GetPassword() const;
    virtual QString GetUserName() const;
    virtual void SetPassword(const QString& Value);
    virtual void SetUserName(const QString& Value);
    // Refills the device list from a "DeviceList" document (in place by serial number, see above);
    // true when all was read.
    virtual bool ReadDeviceList(const QString& XmlText);
    virtual void AfterDeviceListRead() { }
    // The server root: the base URL up to its last "/" of the path.
    virtual QString GetBaseURL() const;
    virtual void SetBaseURL(const QString& Value);
    virtual bool RequestDevices();
    virtual bool RequestAPIVersion(double& AVersion);
    // GET of a command; Text is the reply or empty (an error status or a failure).
    virtual bool Request(const QString& aCommand, QString& Text);
    // Posts a job file (multipart: device, type = ordinal + 1, ttl, userfile) to the mailbox. The
    // file must exist, except for csmAbort and csmReset, which are posted without a file part.
    // Result is the server's reply; on a transport error or a status outside 2xx it is the failure
    // (never empty) and the result false.
    virtual bool CreateServerMessage(const QString& aCommand, const QString& Filename, QString& Result, int TimeToLive,
        TCloudServerMessageType MessageType, const QString& DeviceSerial);
    virtual void ReadMessageTypes();
    QString MessageTypeName(int MessageType) const;
    void SortByName();

    // The URL a command goes to (the resource rule of this list).
    virtual QString RequestURL(const QString& aCommand) const;
    // The mailbox URL of a job command.
    QString MessageURL(const QString& aCommand) const;

    // Sets up a client for this server: authentication and whatever OnConfigureClient adds.
    virtual void PrepareClient(qz::http::THttpClient& client) const;
    // Applied to every HTTP client this list makes (trusted authorities, proxy, time-out); empty:
    // the global settings' proxy and agent, the system's authorities.
    std::function<void(qz::http::THttpClient&)> OnConfigureClient;
    // Progress of file downloads and job uploads (bytes done, total or -1); false cancels the
    // transfer. Set by the window that shows the progress, for the time of its wait.
    std::function<bool(qint64, qint64)> OnTransferProgress;
    // The clock of the online and re-login rules (UTC); empty: the system clock.
    std::function<QDateTime()> Clock;
    QDateTime Now() const;

protected:
    // Sends a GET and keeps the response state; false on a transport error (logged by the caller).
    bool Execute(const QString& url, const QByteArray& accept, const QByteArray& acceptCharset, QString& errorText);

    std::unique_ptr<qz::http::THttpClient> m_client; // the REST client
    QString m_restBaseUrl;
    QString m_user;
    QString m_password;
    QString m_bearerHeaderToken; // set by the dashboard-backed list
    bool m_useBearer = false;

private:
    std::vector<std::unique_ptr<TCloudDevice>> m_devices;
};

class TCloudDevicesV1 : public TCloudDevicesBase {
public:
    // First device whose serial number equals ASerialNr (case-insensitive), else null.
    TCloudDevice* GetDeviceBySerialNr(const QString& ASerialNr) const;
};

// A blank role gives a TCloudDevicesV1, any other a TCloudDevicesDashboard with that role; then
// BaseURL, Password and UserName are set in this order.
std::unique_ptr<TCloudDevicesBase> CreateCloudDevices(
    const QString& URL, const QString& User, const QString& Password, const QString& Role);
