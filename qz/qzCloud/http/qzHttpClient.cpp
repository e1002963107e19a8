#include "qz/qzCloud/http/qzHttpClient.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/net/qzNetScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QSslConfiguration>

namespace qz::http {

ProxySettings proxyFromSettings()
{
    const TvrkGlobalSettings* s = GlobalSettings()->Settings();
    ProxySettings p;
    p.active = s->ProxyActive();
    p.server = s->ProxyServer();
    p.port = s->ProxyPort();
    p.user = s->ProxyUsername();
    p.password = s->ProxyPassword();
    return p;
}

QString userAgentFromSettings()
{
    return GlobalSettings()->Settings()->ProxyAgent();
}

QByteArray Response::header(const QByteArray& name) const
{
    for (const auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

QString Response::errorText() const
{
    if (!error.isEmpty())
        return error;
    if (!ok())
        return qz::Format(qz::_("HTTP-Status %d %s"), { status, QString::fromUtf8(statusText) });
    return {};
}

// Where a download goes while it arrives: a file that takes the target's name only on commit.
struct THttpClient::Sink {
    QSaveFile file;
    bool opened = false;
    bool failed = false;
    QString failText;

    explicit Sink(const QString& path)
        : file(path)
    {
    }
};

THttpClient::THttpClient()
    : m_nam(std::make_unique<QNetworkAccessManager>())
{
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

THttpClient::~THttpClient() = default;

void THttpClient::setBasicAuth(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

void THttpClient::setBearerToken(const QString& token, const QByteArray& header)
{
    m_bearer = token;
    m_bearerHeader = header.isEmpty() ? QByteArray("Authorization") : header;
}

void THttpClient::clearAuth()
{
    m_user.clear();
    m_password.clear();
    m_bearer.clear();
    m_bearerHeader.clear();
}

void THttpClient::setHeader(const QByteArray& name, const QByteArray& value)
{
    removeHeader(name);
    m_headers.append({ name, value });
}

void THttpClient::removeHeader(const QByteArray& name)
{
    m_headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void THttpClient::addCaCertificates(const QList<QSslCertificate>& certs)
{
    // A client that is set up again before each request keeps each authority once.
    for (const QSslCertificate& c : certs) {
        if (!m_caCerts.contains(c))
            m_caCerts.append(c);
    }
}

bool THttpClient::addCaCertificateFile(const QString& path)
{
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(path, QSsl::Pem);
    addCaCertificates(certs);
    return !certs.isEmpty();
}

QString THttpClient::loggableUrl(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

Response THttpClient::get(const QUrl& url)
{
    return run("GET", url, nullptr, {}, nullptr, nullptr);
}

Response THttpClient::post(const QUrl& url, const QByteArray& body, const QByteArray& contentType)
{
    return run("POST", url, &body, contentType, nullptr, nullptr);
}

Response THttpClient::put(const QUrl& url, const QByteArray& body, const QByteArray& contentType)
{
    return run("PUT", url, &body, contentType, nullptr, nullptr);
}

Response THttpClient::del(const QUrl& url)
{
    return run("DELETE", url, nullptr, {}, nullptr, nullptr);
}

Response THttpClient::postMultipart(const QUrl& url, const std::vector<FormPart>& parts)
{
    // Built as a whole before anything is sent, so a file that cannot be read sends nothing.
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const FormPart& p : parts) {
        QHttpPart part;
        if (p.filePath.isEmpty()) {
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                QByteArray("form-data; name=\"") + p.name + QByteArray("\""));
            part.setBody(p.value);
        } else {
            QFile f(p.filePath);
            if (!f.open(QIODevice::ReadOnly))
                throw EFileError(qz::Format(qz::_("Die Datei \"%s\" kann nicht geöffnet werden: %s"),
                    { QDir::toNativeSeparators(p.filePath), f.errorString() }));
            const QByteArray data = f.readAll();
            QByteArray fileName = QFileInfo(p.filePath).fileName().toUtf8();
            fileName.replace('"', "%22");
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                QByteArray("form-data; name=\"") + p.name + QByteArray("\"; filename=\"") + fileName
                    + QByteArray("\""));
            part.setHeader(QNetworkRequest::ContentTypeHeader,
                p.contentType.isEmpty() ? QByteArray("application/octet-stream") : p.contentType);
            part.setBody(data);
        }
        multipart->append(part);
    }
    return run("POST", url, nullptr, {}, multipart.release(), nullptr);
}

Response THttpClient::download(const QUrl& url, const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        Response r;
        r.error
            = qz::Format(qz::_("Der Ordner \"%s\" kann nicht angelegt werden."), { QDir::toNativeSeparators(folder) });
        return r;
    }
    Sink sink(filePath);
    Response r = run("GET", url, nullptr, {}, nullptr, &sink);
    if (r.ok() && !sink.failed) {
        if (!sink.opened)
            sink.opened = sink.file.open(QIODevice::WriteOnly); // an empty body is still a file
        if (sink.opened && sink.file.commit())
            return r;
        r.transportOk = false;
        r.error = qz::Format(qz::_("Die Datei \"%s\" kann nicht geschrieben werden: %s"),
            { QDir::toNativeSeparators(filePath), sink.file.errorString() });
        return r;
    }
    if (sink.opened)
        sink.file.cancelWriting();
    if (sink.failed) {
        r.transportOk = false;
        r.error = sink.failText;
    }
    return r;
}

Response THttpClient::run(const QByteArray& method, const QUrl& url, const QByteArray* body,
    const QByteArray& contentType, QHttpMultiPart* multipartRaw, Sink* sink)
{
    std::unique_ptr<QHttpMultiPart> multipart(multipartRaw);
    Response r;
    if (m_busy) {
        r.error = qz::_("Es läuft bereits eine Anfrage.");
        return r;
    }
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        r.error = qz::Format(qz::_("Ungültige Adresse: %s"), { loggableUrl(url) });
        return r;
    }
    const ProxySettings proxy = m_proxy ? *m_proxy : proxyFromSettings();
    if (!qz::net::targetAllowed(url.host()) || (proxy.active && !qz::net::targetAllowed(proxy.server))) {
        r.error = qz::Format(qz::_("Die Adresse %s ist nicht erlaubt (nur dieser Rechner)."), { loggableUrl(url) });
        return r;
    }
    QScopedValueRollback busy(m_busy, true);

    if (proxy.active && !proxy.server.isEmpty())
        m_nam->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, proxy.server, quint16(proxy.port), proxy.user, proxy.password));
    else
        m_nam->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    QNetworkRequest req(url);
    const QString agent = m_userAgent ? *m_userAgent : userAgentFromSettings();
    if (!agent.isEmpty())
        req.setHeader(QNetworkRequest::UserAgentHeader, agent);
    for (const auto& [k, v] : m_headers)
        req.setRawHeader(k, v);
    if (!m_user.isEmpty() && !m_password.isEmpty())
        req.setRawHeader("Authorization", "Basic " + (m_user + QLatin1Char(':') + m_password).toUtf8().toBase64());
    if (!m_bearerHeader.isEmpty())
        req.setRawHeader(m_bearerHeader, "Bearer " + m_bearer.toUtf8());
    if (body && !contentType.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (url.scheme() == QLatin1String("https") && !m_caCerts.isEmpty()) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificates(m_caCerts);
        req.setSslConfiguration(conf);
    }

    QNetworkReply* raw = nullptr;
    if (multipart)
        raw = m_nam->post(req, multipart.get());
    else if (body)
        raw = m_nam->sendCustomRequest(req, method, *body);
    else
        raw = m_nam->sendCustomRequest(req, method);
    std::unique_ptr<QNetworkReply> reply(raw);

    auto statusOf = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    if (sink) {
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
            const int status = statusOf();
            if (sink->failed || status < 200 || status >= 300) {
                reply->readAll(); // an error page never reaches the file
                return;
            }
            if (!sink->opened) {
                sink->opened = sink->file.open(QIODevice::WriteOnly);
                if (!sink->opened) {
                    sink->failed = true;
                    sink->failText = qz::Format(qz::_("Die Datei \"%s\" kann nicht geschrieben werden: %s"),
                        { QDir::toNativeSeparators(sink->file.fileName()), sink->file.errorString() });
                    reply->abort();
                    return;
                }
            }
            const QByteArray chunk = reply->readAll();
            if (sink->file.write(chunk) != chunk.size()) {
                sink->failed = true;
                sink->failText = qz::Format(qz::_("Die Datei \"%s\" kann nicht geschrieben werden: %s"),
                    { QDir::toNativeSeparators(sink->file.fileName()), sink->file.errorString() });
                reply->abort();
            }
        });
    }

    qz::net::EventWait wait(m_timeoutMs);
    wait.wakeOn(reply.get(), &QNetworkReply::finished);
    QNetworkReply* rp = reply.get();
    const bool finished = wait.wait([rp] { return rp->isFinished(); });
    if (!finished) {
        r.timedOut = true;
        reply->abort();
    }

    r.status = statusOf();
    r.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    r.headers = reply->rawHeaderPairs();
    const QNetworkReply::NetworkError err = reply->error();
    // Errors below 200 are those of the connection, TLS and proxy (also a body cut short); the
    // others only mirror the HTTP status of a complete reply.
    const bool transportError = r.timedOut || (err != QNetworkReply::NoError && int(err) < 200);
    r.transportOk = !transportError && r.status > 0;
    if (!sink)
        r.body = reply->readAll();
    if (r.timedOut)
        r.error = qz::Format(qz::_("Zeitüberschreitung nach %d ms bei %s"), { m_timeoutMs, loggableUrl(url) });
    else if (!r.transportOk)
        r.error = qz::Format(qz::_("Keine Antwort von %s: %s"), { loggableUrl(url), reply->errorString() });
    GlobalLogger()->Write(
        qz::Format(QStringLiteral("HTTP %s %s: %d"), { QString::fromLatin1(method), loggableUrl(url), r.status }),
        lml_debuglowest);
    return r;
}

} // namespace qz::http
