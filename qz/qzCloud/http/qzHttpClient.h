#pragma once

// A blocking HTTP(S) client for the cloud, dashboard and update requests. Every call runs on the
// calling (GUI) thread and waits in a nested event loop with a time-out, so the window (and the
// wait window) stays responsive; a client never starts a second exchange while one waits.
//
// Authentication: basic (sent only while both user name and password are non-empty) or a bearer
// token in a header of the caller's choice. Proxy and user agent come from the global settings
// unless the caller sets them. A body is kept in memory or streamed into a file that appears under
// its name only once the whole body has arrived with a 2xx status.
//
// Time limits: a reply read into memory must be complete within the overall limit (setTimeoutMs)
// and may not grow beyond the reply limit (setReplyLimit; a server that keeps sending is cut
// there with a message). Downloads into a file and multipart uploads have no overall limit: they
// end only when nothing has been received or sent for the inactivity limit (setIdleTimeoutMs),
// report their progress and can be cancelled.
//
// Redirects are followed by the client itself, each hop only after its target passes the
// loopback guard and is no less safe scheme (never from https to http). The login (basic or
// bearer) goes only to the server of the first URL: the same scheme, host and port, or the same
// host on https after http. A hop to another server drops the Authorization and bearer headers
// and goes on (file hosts); a 307/308 that would re-send a body marked as holding credentials
// (a login) to another server is refused.
//
// Logs and traces of this client name the method, the URL without user information and the
// status; never an Authorization value, a token or a password.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qz::http {

inline constexpr int kDefaultTimeoutMs = 30000;
// Downloads and uploads: the longest silence between two blocks.
inline constexpr int kDefaultIdleTimeoutMs = 30000;
// The largest reply read into memory by default (lists and JSON documents; a cloud server's list
// of 20,000 devices is about 9 MB).
inline constexpr qint64 kDefaultReplyLimit = 16 * 1024 * 1024;
// Redirects followed for one request at the most.
inline constexpr int kMaxRedirects = 10;

// Whether a request body holds credentials (a login): such a body never follows a 307/308 to
// another server.
enum class BodyKind { Plain, Credentials };

// Progress of a download or upload: bytes done and the total (-1 when unknown). Returning false
// cancels the exchange.
using ProgressHandler = std::function<bool(qint64 done, qint64 total)>;

struct ProxySettings {
    bool active = false; // false: no proxy at all (proxy variables of the environment are ignored)
    QString server;
    int port = 0;
    QString user;
    QString password;
};

// The proxy and the user agent of the global settings.
ProxySettings proxyFromSettings();
QString userAgentFromSettings();

// One part of a multipart/form-data body: a field (value) or a file (filePath, sent under the
// file's name).
struct FormPart {
    QByteArray name;
    QByteArray value;
    QString filePath; // non-empty: a file part; its content is read when the form is sent
    QByteArray contentType; // file parts: default application/octet-stream

    static FormPart field(QByteArray name, QByteArray value)
    {
        return FormPart { std::move(name), std::move(value), {}, {} };
    }
    static FormPart file(QByteArray name, QString path, QByteArray contentType = {})
    {
        return FormPart { std::move(name), {}, std::move(path), std::move(contentType) };
    }
};

struct Response {
    bool transportOk = false; // a reply with a status came back
    bool timedOut = false; // the overall or the inactivity limit ended the exchange
    bool cancelled = false; // cancelled through cancel() or the progress handler
    bool tooLarge = false; // the reply went beyond the reply limit
    int status = 0; // HTTP status code; 0 without a reply
    QByteArray statusText; // reason phrase of the reply
    QByteArray body; // empty for downloads into a file
    QString error; // German text of a transport error, empty otherwise
    QList<std::pair<QByteArray, QByteArray>> headers;

    bool ok() const { return transportOk && status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;
    // The failure as one German line: the transport error, or status code and reason.
    QString errorText() const;
};

class THttpClient {
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // The overall limit of an exchange whose reply is read into memory.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    // Downloads into a file and multipart uploads: the longest time without a block received or
    // sent; every block starts it anew.
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }
    int idleTimeoutMs() const { return m_idleTimeoutMs; }
    // The largest reply body read into memory (bytes); larger replies fail with tooLarge.
    void setReplyLimit(qint64 bytes) { m_replyLimit = bytes; }
    qint64 replyLimit() const { return m_replyLimit; }
    // Called with the progress of downloads and uploads (on the calling thread, during the wait).
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }
    // Ends the running exchange (from a slot or timer during the wait); the response says
    // cancelled and a download leaves no file.
    void cancel();

    // Basic authentication for the target (never for the proxy); used only while both are set.
    void setBasicAuth(const QString& user, const QString& password);
    // A token sent as "<header>: Bearer <token>" ("Authorization" when no header is named).
    void setBearerToken(const QString& token, const QByteArray& header = "Authorization");
    void clearAuth();

    // Further request headers (Accept, Accept-Charset ...); a repeated name replaces the value.
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);

    void setProxy(const ProxySettings& proxy) { m_proxy = proxy; }
    void setUserAgent(const QString& agent) { m_userAgent = agent; }
    // Authorities trusted in addition to the system's (a company or test authority).
    void addCaCertificates(const QList<QSslCertificate>& certs);
    // Reads PEM certificates from a file; false when it holds none.
    bool addCaCertificateFile(const QString& path);

    Response get(const QUrl& url);
    Response post(
        const QUrl& url, const QByteArray& body, const QByteArray& contentType, BodyKind kind = BodyKind::Plain);
    Response put(
        const QUrl& url, const QByteArray& body, const QByteArray& contentType, BodyKind kind = BodyKind::Plain);
    Response del(const QUrl& url);
    // multipart/form-data with the parts in the given order. A file part that cannot be read
    // raises EFileError before anything is sent.
    Response postMultipart(const QUrl& url, const std::vector<FormPart>& parts);
    // GET into a file: written beside the target and renamed into place only when the whole body
    // of a 2xx reply has arrived; otherwise no file is left (an existing one stays as it was). The
    // target's folder is created when missing.
    Response download(const QUrl& url, const QString& filePath);

    bool busy() const { return m_busy; }

    // The URL as logs may show it: without user name and password.
    static QString loggableUrl(const QUrl& url);

private:
    struct Sink;
    Response run(const QByteArray& method, const QUrl& url, const QByteArray* body, const QByteArray& contentType,
        class QHttpMultiPart* multipart, Sink* sink, BodyKind kind = BodyKind::Plain);
    // One request without following a redirect; `withLogin` false leaves out the login headers.
    Response once(const QByteArray& method, const QUrl& url, const QByteArray* body, const QByteArray& contentType,
        class QHttpMultiPart* multipart, Sink* sink, bool withLogin);

    std::unique_ptr<QNetworkAccessManager> m_nam;
    int m_timeoutMs = kDefaultTimeoutMs;
    int m_idleTimeoutMs = kDefaultIdleTimeoutMs;
    qint64 m_replyLimit = kDefaultReplyLimit;
    ProgressHandler m_progress;
    class QNetworkReply* m_reply = nullptr; // the reply being waited for; not owned
    bool m_cancelled = false;
    QString m_user;
    QString m_password;
    QByteArray m_bearerHeader;
    QString m_bearer;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    std::optional<ProxySettings> m_proxy;
    std::optional<QString> m_userAgent;
    QList<QSslCertificate> m_caCerts;
    bool m_busy = false;
};

} // namespace qz::http
