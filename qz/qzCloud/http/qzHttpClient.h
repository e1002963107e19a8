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
// Logs and traces of this client name the method, the URL without user information and the
// status; never an Authorization value, a token or a password.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qz::http {

inline constexpr int kDefaultTimeoutMs = 30000;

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
    bool timedOut = false;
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

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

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
    Response post(const QUrl& url, const QByteArray& body, const QByteArray& contentType);
    Response put(const QUrl& url, const QByteArray& body, const QByteArray& contentType);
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
        class QHttpMultiPart* multipart, Sink* sink);

    std::unique_ptr<QNetworkAccessManager> m_nam;
    int m_timeoutMs = kDefaultTimeoutMs;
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
