/*
 * Sends blocking HTTP requests through one QNetworkAccessManager and reports failures in the
 * Response; a form file that cannot be opened throws instead. The public verbs pack their
 * arguments for run(), which checks address and proxy, holds the busy flag and walks the
 * redirects. once() performs a single hop, waits in a nested event loop and sorts out how it
 * ended. A download passes a Sink through both, and download() decides afterwards whether the file
 * takes its name. Login, headers and limits are members read again at each hop, so they must be
 * set before the call.
 */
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
#include <QTimer>

#include <limits>

namespace qz::http {

// Read anew by run() for each request of a client without its own setProxy() value, so a changed
// setting takes effect with the next request.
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

// The transport error goes first because a refused redirect or a failed file write can carry a
// status as well. A complete 404 reply has no such text and gives "HTTP-Status 404 Not Found"; a
// 2xx reply gives an empty string.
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
    // Tells a disk problem from a network one: both end in an abort of the reply, and download()
    // then puts failText in place of the network message.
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
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); // followed by run() itself
}

THttpClient::~THttpClient() = default;

void THttpClient::setBasicAuth(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

// The header name, not the token, switches the bearer login on in once(), so an empty name falls
// back to Authorization instead of turning it off. A basic login set earlier stays stored; in the
// same header the bearer value replaces it.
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

Response THttpClient::post(const QUrl& url, const QByteArray& body, const QByteArray& contentType, BodyKind kind)
{
    return run("POST", url, &body, contentType, nullptr, nullptr, kind);
}

Response THttpClient::put(const QUrl& url, const QByteArray& body, const QByteArray& contentType, BodyKind kind)
{
    return run("PUT", url, &body, contentType, nullptr, nullptr, kind);
}

Response THttpClient::del(const QUrl& url)
{
    return run("DELETE", url, nullptr, {}, nullptr, nullptr);
}

// Reads each file whole into memory, so the form needs room for all its files at once. Ownership
// of the finished form passes to run() with release(); until then the unique_ptr frees it when a
// file cannot be opened and the exception leaves.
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
            // A quote would end the quoted file name early: a"b.txt is sent as a%22b.txt.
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
    // The file is kept only if the transport and the disk both succeeded; a failed commit
    // therefore turns a reply with status 200 into one with transportOk false.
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
    // The disk error caused the abort, so its text replaces the one once() made from the aborted
    // reply.
    if (sink.failed) {
        r.transportOk = false;
        r.error = sink.failText;
    }
    return r;
}

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isHttps(const QUrl& url)
{
    return url.scheme() == QLatin1String("https");
}

int portOf(const QUrl& url)
{
    return url.port(isHttps(url) ? 443 : 80);
}

// Whether the login meant for `origin` may go to `target`: the same scheme, host and port, or the
// same host on https after http (a server that moves its plain address to TLS).
bool sameServer(const QUrl& origin, const QUrl& target)
{
    if (origin.host().compare(target.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (origin.scheme() == target.scheme())
        return portOf(origin) == portOf(target);
    // From http to https the ports are not compared, since they differ by nature (80 and 443);
    // from https to http the answer is no.
    return !isHttps(origin) && isHttps(target);
}

} // namespace

// The flag lets once() tell an abort on request from a time-out or a broken connection. Without a
// running reply it has no lasting effect, because run() clears it before its first hop.
void THttpClient::cancel()
{
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
}

Response THttpClient::run(const QByteArray& method, const QUrl& url, const QByteArray* body,
    const QByteArray& contentType, QHttpMultiPart* multipartRaw, Sink* sink, BodyKind kind)
{
    // Takes ownership at once, so the early returns below free the form too.
    std::unique_ptr<QHttpMultiPart> multipart(multipartRaw);
    Response r;
    // A slot or timer that fires during the nested wait can call in again; it is turned away here,
    // before m_cancelled or the proxy of the running exchange is touched.
    if (m_busy) {
        r.error = qz::_("Es läuft bereits eine Anfrage.");
        return r;
    }
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        r.error = qz::Format(qz::_("Ungültige Adresse: %s"), { loggableUrl(url) });
        return r;
    }
    const ProxySettings proxy = m_proxy ? *m_proxy : proxyFromSettings();
    // With a proxy the connection goes to the proxy, so its host has to pass as well.
    if (!qz::net::targetAllowed(url.host()) || (proxy.active && !qz::net::targetAllowed(proxy.server))) {
        r.error = qz::Format(qz::_("Die Adresse %s ist nicht erlaubt (nur dieser Rechner)."), { loggableUrl(url) });
        return r;
    }
    QScopedValueRollback busy(m_busy, true);
    m_cancelled = false;

    if (proxy.active && !proxy.server.isEmpty())
        m_nam->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, proxy.server, quint16(proxy.port), proxy.user, proxy.password));
    else
        m_nam->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    // Redirects are followed here, hop by hop, so that each target is checked before anything
    // goes to it.
    QUrl current = url;
    QByteArray verb = method;
    const QByteArray* sendBody = body;
    QByteArray type = contentType;
    bool withLogin = true;
    // hop counts the redirects already followed: the reply at hop 9 may still lead on as the
    // tenth, the one at hop 10 is refused, so at most 11 requests go out.
    for (int hop = 0;; ++hop) {
        r = once(verb, current, sendBody, type, multipart.get(), sink, withLogin);
        if (!r.transportOk || !isRedirect(r.status))
            return r;
        const QByteArray location = r.header("Location");
        if (location.isEmpty())
            return r;
        // Location may be relative; it is resolved against the hop that sent it, not against the
        // first URL.
        const QUrl next = current.resolved(QUrl(QString::fromUtf8(location)));
        // 303 asks for a GET; 301 and 302 turn a POST into a GET as every browser does; 307
        // and 308 repeat the request as it was.
        const bool repeat = r.status == 307 || r.status == 308 || (r.status != 303 && verb != "POST");
        // A DELETE answered with 302 is repeated as DELETE but carries nothing; a POST answered
        // with 307 carries its body, with 302 it does not.
        const bool carriesBody = repeat && (sendBody || multipart);
        // The first reason that applies is reported. A form is refused on a 307 or 308 even to the
        // same server, while a credentials body may go on within that server.
        QString refusal;
        if (hop >= kMaxRedirects)
            refusal = qz::Format(qz::_("mehr als %d Weiterleitungen"), { kMaxRedirects });
        else if (!next.isValid() || (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https")))
            refusal = qz::_("ungültiges Ziel");
        else if (isHttps(current) && !isHttps(next))
            refusal = qz::_("von https auf unverschlüsseltes http");
        else if (!qz::net::targetAllowed(next.host()))
            refusal = qz::_("die Adresse ist nicht erlaubt (nur dieser Rechner)");
        else if (carriesBody && multipart)
            refusal = qz::_("die gesendeten Dateien würden erneut gesendet");
        else if (carriesBody && kind == BodyKind::Credentials && !sameServer(url, next))
            refusal = qz::_("die Anmeldedaten würden an einen anderen Server gesendet");
        if (!refusal.isEmpty()) {
            r.transportOk = false;
            r.error = qz::Format(qz::_("Weiterleitung von %s nach %s abgelehnt: %s"),
                { loggableUrl(current), loggableUrl(next), refusal });
            GlobalLogger()->Write(r.error, lml_warning);
            return r;
        }
        // The form can be freed here because the reply that read from it was deleted when once()
        // returned.
        if (!repeat) {
            verb = "GET";
            sendBody = nullptr;
            type.clear();
            multipart.reset();
        }
        // The login belongs to the first server: once a hop leaves it, it stays behind.
        if (!sameServer(url, next))
            withLogin = false;
        current = next;
    }
}

Response THttpClient::once(const QByteArray& method, const QUrl& url, const QByteArray* body,
    const QByteArray& contentType, QHttpMultiPart* multipart, Sink* sink, bool withLogin)
{
    Response r;
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QString agent = m_userAgent ? *m_userAgent : userAgentFromSettings();
    if (!agent.isEmpty())
        req.setHeader(QNetworkRequest::UserAgentHeader, agent);
    // Headers set by the caller can hold a login too: after a hop to another server both
    // Authorization and the named bearer header are left out, the rest still goes.
    for (const auto& [k, v] : m_headers) {
        if (withLogin
            || (k.compare("Authorization", Qt::CaseInsensitive) != 0
                && (m_bearerHeader.isEmpty() || k.compare(m_bearerHeader, Qt::CaseInsensitive) != 0)))
            req.setRawHeader(k, v);
    }
    // Order matters: setRawHeader() replaces an equal name, so the basic login overrides a
    // caller's Authorization header, and a bearer token in the same header overrides both.
    if (withLogin && !m_user.isEmpty() && !m_password.isEmpty())
        req.setRawHeader("Authorization", "Basic " + (m_user + QLatin1Char(':') + m_password).toUtf8().toBase64());
    if (withLogin && !m_bearerHeader.isEmpty())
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
        raw = m_nam->post(req, multipart);
    else if (body)
        raw = m_nam->sendCustomRequest(req, method, *body);
    else
        raw = m_nam->sendCustomRequest(req, method);
    std::unique_ptr<QNetworkReply> reply(raw);
    // Lets cancel() reach this reply during the wait. Declared after reply, it is destroyed before
    // it, so m_reply is null again before the object is deleted.
    QScopedValueRollback current(m_reply, raw);

    auto statusOf = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    auto toFile = [&] {
        const int status = statusOf();
        return sink && status >= 200 && status < 300;
    };
    // Transfers into or out of a file end only after a silence: every block starts the limit anew.
    const bool streaming = sink || multipart;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(m_idleTimeoutMs);
    bool idleExpired = false;
    bool tooLarge = false;
    if (streaming) {
        QObject::connect(&idle, &QTimer::timeout, reply.get(), [&] {
            idleExpired = true;
            reply->abort();
        });
        // Started before the first byte, so connecting and waiting for the reply count as silence
        // too.
        idle.start();
    }
    auto activity = [&] {
        if (streaming)
            idle.start();
    };
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(), [&](qint64 done, qint64 total) {
        activity();
        if (multipart && m_progress && total > 0 && !m_progress(done, total))
            cancel();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 done, qint64 total) {
        activity();
        // Error pages and redirects count as activity but are not shown as progress; a false from
        // the handler ends the exchange like a call of cancel().
        if (toFile() && m_progress && !m_progress(done, total))
            cancel();
    });
    // A reply read into memory is refused as soon as it announces or reaches more than the limit.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        if (sink)
            return;
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > m_replyLimit) {
            tooLarge = true;
            reply->abort();
        }
    });
    QByteArray received;
    qint64 discarded = 0;
    // With a limit of 1000 and 900 bytes received, a block of 100 still fits and one of 101 ends
    // the exchange; the block that goes over is dropped.
    auto keep = [&](const QByteArray& chunk) {
        if (received.size() + chunk.size() > m_replyLimit) {
            tooLarge = true;
            reply->abort();
            return;
        }
        received += chunk;
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        activity();
        if (!sink) {
            keep(reply->readAll());
            return;
        }
        if (sink->failed || !toFile()) {
            // An error page or a redirect never reaches the file; neither may it grow without end.
            discarded += reply->readAll().size();
            if (discarded > m_replyLimit) {
                tooLarge = true;
                reply->abort();
            }
            return;
        }
        // Opened only now, at the first 2xx block, so that an error status creates no file.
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

    // Streaming leaves the ending to the idle timer: the largest int is about 24.8 days in
    // milliseconds.
    qz::net::EventWait wait(streaming ? std::numeric_limits<int>::max() : m_timeoutMs);
    wait.wakeOn(reply.get(), &QNetworkReply::finished);
    QNetworkReply* rp = reply.get();
    const bool finished = wait.wait([rp] { return rp->isFinished(); });
    idle.stop();
    if (!finished) {
        r.timedOut = true;
        reply->abort();
    }
    r.timedOut = r.timedOut || idleExpired;
    r.cancelled = m_cancelled;
    r.tooLarge = tooLarge;

    r.status = statusOf();
    r.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    r.headers = reply->rawHeaderPairs();
    // Takes what arrived after the last readyRead; this may cross the limit itself, which is why
    // tooLarge is copied once more below.
    if (!sink && !tooLarge)
        keep(reply->readAll());
    r.tooLarge = tooLarge;
    const QNetworkReply::NetworkError err = reply->error();
    // Errors below 200 are those of the connection, TLS and proxy (also a body cut short); the
    // others only mirror the HTTP status of a complete reply.
    const bool transportError
        = r.timedOut || r.cancelled || r.tooLarge || (err != QNetworkReply::NoError && int(err) < 200);
    // A 404 comes as Qt error 203 with status 404: above 199, so transportOk is true, error stays
    // empty and errorText() builds its line from the status.
    r.transportOk = !transportError && r.status > 0;
    // Also filled after a time-out or a cancel with the part that had arrived, so a non-empty body
    // does not prove success.
    if (!sink && !r.tooLarge)
        r.body = std::move(received);
    // Cancel goes first because its abort also leaves a network error in the reply. A failed file
    // write lands in the last branch, and download() replaces that text.
    if (r.cancelled)
        r.error = qz::Format(qz::_("Abgebrochen: %s"), { loggableUrl(url) });
    else if (r.tooLarge)
        r.error = qz::Format(qz::_("Die Antwort von %s ist größer als %d kB und wurde abgebrochen."),
            { loggableUrl(url), int(m_replyLimit / 1024) });
    else if (idleExpired)
        r.error = qz::Format(
            qz::_("Zeitüberschreitung: %d ms lang keine Daten von %s"), { m_idleTimeoutMs, loggableUrl(url) });
    else if (r.timedOut)
        r.error = qz::Format(qz::_("Zeitüberschreitung nach %d ms bei %s"), { m_timeoutMs, loggableUrl(url) });
    else if (!r.transportOk)
        r.error = qz::Format(qz::_("Keine Antwort von %s: %s"), { loggableUrl(url), reply->errorString() });
    GlobalLogger()->Write(
        qz::Format(QStringLiteral("HTTP %s %s: %d"), { QString::fromLatin1(method), loggableUrl(url), r.status }),
        lml_debuglowest);
    return r;
}

} // namespace qz::http
