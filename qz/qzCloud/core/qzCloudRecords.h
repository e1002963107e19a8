#pragma once

// The records a cloud server keeps per device (recorded files, mailbox messages, status messages,
// trigger events), their XML list readers, the download of a record's file, the reading of a
// status message's content, and the helpers that read the mailbox job files back.
//
// Date-times of the records are UTC; a value the server leaves out is a null QDateTime.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class TCloudDevice;
class TCloudDevicesBase;

// Kind of a mailbox job; the server's number of a kind is its ordinal plus 1.
enum TCloudServerMessageType {
    csmSCPIDeviceManager = 0,
    csmSCPIApp,
    csmBash,
    csmFileDownload,
    csmFileUpload,
    csmAbort,
    csmReset,
    csmRequesList, // spelled so
    csmRequestFile
};

enum TCloudServerFileStatus { csfOnlyDevice = 0, csfRequested = 1, csfServer = 2, csfALL = 3 };
enum TCloudServerMessageStatus { csmsPending = 0, csmsSend = 1, csmsError = 2, csmsTimeout = 3 };
enum TCloudServerStatusFlagType {
    PING = 0,
    ATTN,
    RETURN_SCPI,
    RETURN_FILE,
    RETURN_ERROR,
    RETURN_BASH,
    UPLOAD,
    RETURN_LIST,
    UNKNWON // spelled so
};
enum TClouddeviceSDCardState { sdOK = 0, sdCorrupt = 1, sdUnknown = 2 };

class TCloudItemBase {
public:
    // Raises EArgumentException for a null device.
    explicit TCloudItemBase(TCloudDevice* aDevice);
    virtual ~TCloudItemBase();

    TCloudDevice* Device; // not owned
    // The server root of the device's list, ending in "/".
    QString BaseURL() const;
    // Downloads aURL into aFilename (the file appears only when the whole body of a 2xx reply came
    // in); logs and returns false otherwise.
    virtual bool SaveToFile(const QString& aFilename, const QString& aURL);
};

class TCloudDataItem : public TCloudItemBase {
public:
    using TCloudItemBase::SaveToFile;
    using TCloudItemBase::TCloudItemBase;

    // The part of DeviceFileName after its last "/"; empty without "/"; raises EConvertError when
    // DeviceFileName ends in "/".
    QString Filename() const;
    bool SaveToFile(const QString& aFilename) { return SaveToFile(aFilename, BaseURL() + ServerFileName); }

    QString DeviceFileName;
    int Status = 0;
    QString MimeType;
    QDateTime DateTime;
    QString ServerFileName;
    QString Tag;
    TCloudServerFileStatus StatusAsEnum() const { return TCloudServerFileStatus(Status); }
};

class TCloudTextContentItem : public TCloudItemBase {
public:
    using TCloudItemBase::TCloudItemBase;
    QString DataURL;
    // The text of BaseURL + DataURL; raises qz::Exception when it cannot be fetched.
    virtual QString GetDataAsText();
};

class TCloudMessageItem : public TCloudTextContentItem {
public:
    using TCloudTextContentItem::TCloudTextContentItem;
    int TimeToLive = 0;
    int ReturnID = 0;
    int ID = 0;
    int Status = 0;
    QDateTime DateTime;
    QString MessageTypeText;
    int MessageType = 0; // server number
    TCloudServerMessageType MessageTypeAsEnum() const { return TCloudServerMessageType(MessageType - 1); }
    TCloudServerMessageStatus StatusAsEnum() const { return TCloudServerMessageStatus(Status); }
};

class TCloudStatusItem : public TCloudTextContentItem {
public:
    using TCloudItemBase::SaveToFile;
    using TCloudTextContentItem::TCloudTextContentItem;
    bool SaveToFile(const QString& aFilename) { return SaveToFile(aFilename, BaseURL() + DataURL); }
    // Fetches the content file and reads it (ReadContentText); errors pass to the caller.
    void ReadContent();
    // Reads a content text already fetched.
    void ReadContentText(const QString& text);

    QString ProtocolVersion;
    QString StatusType;
    int ID = 0;
    QDateTime DateTime;
    double GPSLatitude = 0;
    double GPSLongitude = 0;
    QDateTime GPSTime;
    QString Content;
    int ProtocolVersionAsNumber = 0;
    TCloudServerStatusFlagType StatusTypeAsEnum = UNKNWON;
    int64_t Uptime = -1;
    TClouddeviceSDCardState SDCardState = sdUnknown;
    QString HalvetVersion;
};

class TCloudEventItem : public TCloudItemBase {
public:
    using TCloudItemBase::TCloudItemBase;
    QString Name;
    QString EventType;
    int ID = 0;
    int RequestGroup = 0;
};

// An owning list of records.
template <typename T> class TCloudOwningList {
public:
    int Count() const { return int(m_items.size()); }
    T* Items(int i) const { return m_items.at(size_t(i)).get(); }
    T* Add(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    void Clear() { m_items.clear(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

protected:
    std::vector<std::unique_ptr<T>> m_items;
};

class TCloudDataList : public TCloudOwningList<TCloudDataItem> {
public:
    bool ContainsDeviceFileName(const QString& aDeviceFilename) const;
    bool ContainsDeviceFileName(const QString& aDeviceFilename, int& index) const;
};

class TCloudMessageList : public TCloudOwningList<TCloudMessageItem> {
public:
    // True when some message's content, read as a file-request job, names this file and tag (both
    // case-insensitive). Fetches every message's content on the way.
    bool ContainsMsg(const QString& Filename, const QString& Tag) const;
};

class TCloudStatusList : public TCloudOwningList<TCloudStatusItem> {
public:
    // Orders the list by DateTime, oldest first (the name is the one callers know).
    void SortDescending();
};

using TCloudEventList = TCloudOwningList<TCloudEventItem>;

struct TCloudReturnListItem {
    QString Tag;
    QString Status;
    QString Filename;
    QDateTime FileStartDate;
};
using TCloudReturnListItemArray = std::vector<TCloudReturnListItem>;

// The XML list readers of the server's replies. An empty text leaves the list empty; a text that
// is no XML raises EConvertError. Status records are read one by one: a failing one is logged and
// the next one read.
namespace qz::cloud {
void ReadDataList(TCloudDevice* device, const QString& xml, TCloudDataList& list);
void ReadMessageList(TCloudDevice* device, const QString& xml, TCloudMessageList& list);
void ReadStatusList(TCloudDevice* device, const QString& xml, TCloudStatusList& list);
void ReadEventList(TCloudDevice* device, const QString& xml, TCloudEventList& list);

// The two job files (UTF-8, four lines ending in CR LF; attribute values escaped).
QByteArray RequestFileJobText(const QString& deviceFileName, const QString& tag);
QByteArray RequestListJobText(const QString& tag, const QDateTime& startUtc, const QDateTime& endUtc);
// "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ" of a UTC date-time.
QString IsoUtcText(const QDateTime& utc);
// A text from the server made safe as a part of a local file name: every character but ASCII
// letters, digits, "-" and "_" becomes "_" (so "." and "/" never walk out of a folder).
QString SafeFileNamePart(const QString& text);
// Downloads a URL of the list's server into a file with the list's authentication (basic, or the
// dashboard's bearer token): the file appears only when the whole body of a 2xx reply came in, so
// an error page never becomes a recorded file. Logs and returns false otherwise.
bool downloadToFile(const TCloudDevicesBase& list, const QString& aFilename, const QString& aURL);
} // namespace qz::cloud

class TCloudUtils {
public:
    static TCloudServerStatusFlagType GetStatusFlagType(const QString& AFlag);
    static QString GetStatusFlagTypeAsString(TCloudServerStatusFlagType AFlag);
    // "<anything>_YYYYMMDD_hhmmss.<ext>" gives that date and time (UTC, 0 ms).
    static bool ParseTimestampFromFileName(const QString& Filename, QDateTime& ADateTime);
    static bool ReadRequestFileMsgValues(const QString& XmlText, QString& Filename, QString& FileTag);
    static bool ReadRequestListMsgValues(
        const QString& XmlText, QDateTime& StartDate, QDateTime& EndDate, QString& FileTag);
    static bool ReadReturnListValues(const QString& XmlText, TCloudReturnListItemArray& FileItems);
};
