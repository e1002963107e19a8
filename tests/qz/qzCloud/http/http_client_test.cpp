// The blocking HTTP client against the shared loopback server, plain and TLS.

#include "qz/qzCloud/http/qzHttpClient.h"

#include "../cloud_log_lines.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "support/httpsrv/httpServer.h"
#include "support/testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using qz::http::FormPart;
using qz::http::THttpClient;
using qztest::HttpServer;

namespace {

// No proxy and a fixed agent, whatever the settings of the machine say.
void plain(THttpClient& c)
{
    c.setProxy({});
    c.setUserAgent(QStringLiteral("qz-test/1"));
    // Generous compared with the delays of the test servers. Tests about a limit set their own
    // value after plain(), since a call before it would be overwritten.
    c.setTimeoutMs(10000);
}

} // namespace

TEST(HttpClient, MethodsSendBodyTypeAgentAndHeaders)
{
    HttpServer srv;
    srv.on("GET", "/a", [](const auto&, httplib::Response& res) { res.set_content("got", "text/plain"); });
    // The prefixes "p:" and "u:" show which route answered, and the echoed body shows that the
    // content arrived unchanged.
    srv.on("POST", "/a", [](const auto& r, httplib::Response& res) { res.set_content("p:" + r.body, "text/plain"); });
    srv.on("PUT", "/a", [](const auto& r, httplib::Response& res) { res.set_content("u:" + r.body, "text/plain"); });
    // A reply without a body: ok() must rest on the status and not on content being there.
    srv.on("DELETE", "/a", [](const auto&, httplib::Response& res) { res.status = 204; });
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    c.setHeader("Accept", "application/xml");
    const QUrl url(srv.url() + QStringLiteral("/a"));

    auto r = c.get(url);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.body, "got");
    r = c.post(url, "{\"x\":1}", "application/json");
    EXPECT_EQ(r.body, "p:{\"x\":1}");
    r = c.put(url, "b", "text/plain");
    EXPECT_EQ(r.body, "u:b");
    r = c.del(url);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.status, 204);
    // No route matches, yet the exchange itself is complete. transportOk tells whether an answer
    // came at all, ok() also asks for a good status, so a 404 sets the first and not the second.
    r = c.get(QUrl(srv.url() + QStringLiteral("/none")));
    EXPECT_TRUE(r.transportOk);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, 404);

    const auto reqs = srv.requests();
    // The unanswered path is recorded too, which makes five requests: GET, POST, PUT, DELETE and
    // the 404.
    ASSERT_EQ(reqs.size(), 5u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].header("User-Agent"), "qz-test/1");
    EXPECT_EQ(reqs[0].header("Accept"), "application/xml");
    EXPECT_EQ(reqs[1].header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[2].method, "PUT");
    EXPECT_EQ(reqs[3].method, "DELETE");
    EXPECT_FALSE(reqs[0].hasHeader("Authorization"));
}

TEST(HttpClient, BasicAuthOnlyWithUserAndPassword)
{
    HttpServer srv;
    srv.reply("GET", "/x", 200, "ok");
    ASSERT_TRUE(srv.start());
    // A half-filled login counts as no login: both values must be non-empty before the header is
    // sent.
    struct Row {
        const char* name;
        QString user, password;
        bool sent;
    } rows[] = {
        { "both", "anna", "geheim", true },
        { "user only", "anna", "", false },
        { "password only", "", "geheim", false },
        { "none", "", "", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Leaves just the request of this row in the record; the new client below likewise starts
        // without the login of the row before.
        srv.clearRequests();
        THttpClient c;
        plain(c);
        c.setBasicAuth(row.user, row.password);
        EXPECT_TRUE(c.get(QUrl(srv.url() + QStringLiteral("/x"))).ok());
        const auto reqs = srv.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].hasHeader("Authorization"), row.sent);
        if (row.sent) {
            // The expected value is user and password joined by a colon and encoded as Base64, as
            // Basic authentication defines it.
            EXPECT_EQ(reqs[0].header("Authorization"), "Basic " + QByteArray("anna:geheim").toBase64().toStdString());
        }
    }
}

TEST(HttpClient, BearerTokenInNamedHeaderAndNeverLogged)
{
    // Created before the first request, so that no line is missed. All three passwords and tokens
    // below contain "SECRET", so one search covers them.
    cloudtest::LogLines log;
    HttpServer srv;
    srv.reply("GET", "/x", 200, "ok");
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    c.setBearerToken(QStringLiteral("tok-SECRET-123"), "X-Authorization");
    EXPECT_TRUE(c.get(QUrl(srv.url() + QStringLiteral("/x"))).ok());
    c.setBasicAuth(QStringLiteral("anna"), QStringLiteral("pw-SECRET-456"));
    // A login inside the URL is a further way for a password to reach the log, since requests are
    // logged with their address.
    QUrl withUser(srv.url() + QStringLiteral("/x"));
    withUser.setUserName(QStringLiteral("anna"));
    withUser.setPassword(QStringLiteral("url-SECRET-789"));
    EXPECT_TRUE(c.get(withUser).ok());
    const auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].header("X-Authorization"), "Bearer tok-SECRET-123");
    EXPECT_FALSE(reqs[0].hasHeader("Authorization"));
    // Guards the two checks that follow: they would pass on an empty log without proving a thing.
    EXPECT_FALSE(log.all().isEmpty()); // the requests are logged ...
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET"))); // ... without any secret
    // A logged Basic header would hold the password in Base64, where the search for "SECRET"
    // cannot find it.
    EXPECT_FALSE(log.contains(QStringLiteral("Basic ")));
}

TEST(HttpClient, MultipartKeepsFieldOrderAndFileBytes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("job.xml"));
    // The length is given because the data contains a zero byte, at which a plain string
    // constructor would stop. 15 = "line1" 5, CR LF 2, the bytes 00 and ff 2, "<x/>" 4, CR LF 2.
    // Line ends and non-text bytes must pass through unchanged.
    const QByteArray bytes("line1\r\n\x00\xff<x/>\r\n", 15);
    qztest::writeFile(file, bytes);
    HttpServer srv;
    srv.reply("POST", "/up", 200, "");
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    const auto r = c.postMultipart(QUrl(srv.url() + QStringLiteral("/up")),
        { FormPart::field("device", "SN1"), FormPart::field("type", "9"), FormPart::file("userfile", file) });
    EXPECT_TRUE(r.ok()) << r.errorText().toStdString();
    const auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_EQ(reqs[0].parts.size(), 3u);
    EXPECT_EQ(reqs[0].parts[0].name, "device");
    EXPECT_EQ(reqs[0].parts[0].content, "SN1");
    EXPECT_EQ(reqs[0].parts[1].name, "type");
    EXPECT_EQ(reqs[0].parts[2].name, "userfile");
    // Just the file name is sent, without the directory it was read from.
    EXPECT_EQ(reqs[0].parts[2].filename, "job.xml");
    EXPECT_EQ(reqs[0].parts[2].content, bytes.toStdString());

    // A file part that cannot be read sends nothing.
    srv.clearRequests();
    // An unreadable file is reported by an exception and not through the result, so callers need
    // both paths. It must be noticed before the request goes out, or the server would receive half
    // a form.
    EXPECT_THROW(c.postMultipart(QUrl(srv.url() + QStringLiteral("/up")),
                     { FormPart::field("device", "SN1"), FormPart::file("userfile", dir.filePath("missing")) }),
        qz::EFileError);
    EXPECT_TRUE(srv.requests().empty());
}

TEST(HttpClient, TimeOutEndsTheWait)
{
    HttpServer srv;
    srv.on("GET", "/slow", [](const auto&, httplib::Response& res) {
        // 1500 ms against the client's 200 ms: wide enough apart that a slow machine does not blur
        // the result.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("late", "text/plain");
    });
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    c.setTimeoutMs(200);
    const auto r = c.get(QUrl(srv.url() + QStringLiteral("/slow")));
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.ok());
    // A request that timed out hands over no partial content.
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_TRUE(r.error.contains(QStringLiteral("Zeitüberschreitung"))) << r.error.toStdString();
}

TEST(HttpClient, RefusedPortIsATransportError)
{
    // The lambda's server gives up its port when it is destroyed on return, so the number is a
    // real one with nobody listening.
    const quint16 port = [] {
        HttpServer s;
        s.start();
        return quint16(s.port());
    }(); // free again once the server is gone
    THttpClient c;
    plain(c);
    const auto r = c.get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
    EXPECT_FALSE(r.transportOk);
    // No HTTP answer was received, so there is no status to report; 0 keeps this apart from any
    // real status code.
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(HttpClient, ProxyOffIgnoresTheEnvironmentsProxy)
{
    qztest::ScopedEnv env;
    // Both spellings are set, since programs differ in which one they read, and both before the
    // client is created. If either were used, the request would go to port 9 and the body could
    // not be "direct".
    env.set("http_proxy", QStringLiteral("http://127.0.0.1:9"));
    env.set("HTTP_PROXY", QStringLiteral("http://127.0.0.1:9"));
    HttpServer srv;
    srv.reply("GET", "/x", 200, "direct");
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    EXPECT_EQ(c.get(QUrl(srv.url() + QStringLiteral("/x"))).body, "direct");
}

TEST(HttpClient, DownloadCompleteRenamesErrorsAndCutsLeaveNoFile)
{
    QTemporaryDir dir;
    std::string big(200000, 'x');
    // A repeating alphabet instead of one letter, so that a lost or swapped block shows up in the
    // comparison unless it is shifted by a multiple of 26.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 26);
    HttpServer srv;
    srv.on(
        "GET", "/file", [&](const auto&, httplib::Response& res) { res.set_content(big, "application/octet-stream"); });
    srv.reply("GET", "/missing", 404, "<html>not found</html>", "text/html");
    srv.on("GET", "/cut", [](const auto&, httplib::Response& res) {
        // Promises 100000 bytes, sends 1000 and drops the connection.
        res.set_content_provider(
            100000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
                // The provider is called again with offset 1000 after the first block; returning
                // false then makes the server give up the reply 99000 bytes short.
                if (offset > 0)
                    return false;
                std::string part(1000, 'c');
                sink.write(part.data(), part.size());
                return true;
            });
    });
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);

    // sub/dir does not exist yet: the download has to create the directories of its target.
    const QString target = dir.filePath(QStringLiteral("sub/dir/data.bin"));
    auto r = c.download(QUrl(srv.url() + QStringLiteral("/file")), target);
    EXPECT_TRUE(r.ok()) << r.errorText().toStdString();
    EXPECT_EQ(qztest::readFile(target), QByteArray::fromStdString(big));

    const QString nf = dir.filePath(QStringLiteral("nf.bin"));
    // The server does send a body with the 404. It is an error page and must not end up under the
    // target name.
    r = c.download(QUrl(srv.url() + QStringLiteral("/missing")), nf);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, 404);
    EXPECT_FALSE(QFile::exists(nf));

    const QString cut = dir.filePath(QStringLiteral("cut.bin"));
    r = c.download(QUrl(srv.url() + QStringLiteral("/cut")), cut);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(QFile::exists(cut));
    // An existing file of that name stays as it was.
    qztest::writeFile(cut, "old");
    // The old content can survive only if the data is collected elsewhere and put in place once it
    // is complete.
    r = c.download(QUrl(srv.url() + QStringLiteral("/cut")), cut);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(qztest::readFile(cut), "old");
    // Lists the top directory alone, so data.bin in sub/dir does not appear. What is left is the
    // file the test wrote itself.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
        QStringList { QStringLiteral("cut.bin") }); // nothing half-written beside it
}

TEST(HttpClient, TlsTrustsTheTestAuthorityOnlyThroughTheOption)
{
    HttpServer srv(HttpServer::Tls::Trusted);
    srv.reply("GET", "/x", 200, "secure");
    ASSERT_TRUE(srv.start()) << HttpServer::caFile().toStdString();
    // The certificate has to hold for the address as well as for the name.
    for (bool localhostName : { false, true }) {
        SCOPED_TRACE(localhostName ? "localhost" : "127.0.0.1");
        const QUrl url(srv.url(localhostName) + QStringLiteral("/x"));
        // Two clients, so that the authority added to the second cannot help the first.
        THttpClient untrusting;
        plain(untrusting);
        const auto bad = untrusting.get(url);
        // The failure happens in the TLS handshake, before any HTTP status exists, and is
        // therefore a transport error.
        EXPECT_FALSE(bad.transportOk);
        EXPECT_FALSE(bad.error.isEmpty());

        THttpClient trusting;
        plain(trusting);
        ASSERT_TRUE(trusting.addCaCertificateFile(HttpServer::caFile()));
        const auto good = trusting.get(url);
        EXPECT_TRUE(good.ok()) << good.errorText().toStdString();
        EXPECT_EQ(good.body, "secure");
    }
}

TEST(HttpClient, TlsRefusesACertificateForAnotherHost)
{
    HttpServer srv(HttpServer::Tls::WrongHost);
    srv.reply("GET", "/x", 200, "secure");
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    // The authority is accepted here, which leaves the host name as the reason for the refusal.
    ASSERT_TRUE(c.addCaCertificateFile(HttpServer::caFile()));
    const auto r = c.get(QUrl(srv.url() + QStringLiteral("/x")));
    EXPECT_FALSE(r.transportOk);
    EXPECT_TRUE(r.body.isEmpty());
    // The connection is given up before the request is sent, so no header or login reaches the
    // wrong host.
    EXPECT_TRUE(srv.requests().empty());
}

TEST(HttpClient, OnlyLoopbackInLoopbackOnlyMode)
{
    qz::net::ScopedLoopbackOnly scope(true);
    THttpClient c;
    plain(c);
    const auto r = c.get(QUrl(QStringLiteral("http://192.0.2.1/x")));
    EXPECT_FALSE(r.transportOk);
    EXPECT_FALSE(r.error.isEmpty());
}

namespace {

// A server that answers `path` with a redirect to `target`.
void redirect(HttpServer& srv, const std::string& method, const std::string& path, int status, const QString& target)
{
    // The handler runs long after this function has returned; it keeps its own copies of status
    // and target.
    const std::string to = target.toStdString();
    srv.on(method, path, [status, to](const auto&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", to);
    });
}

// Sends `total` bytes in blocks of `block` bytes, one every `everyMs` milliseconds.
void streamSteadily(HttpServer& srv, const std::string& path, size_t total, size_t block, int everyMs)
{
    // Everything is captured by value, as the handler outlives this call. The first block goes out
    // at once and each later one after a pause, so n blocks take (n - 1) * everyMs.
    srv.on("GET", path, [=](const auto&, httplib::Response& res) {
        res.set_content_provider(
            total, "application/octet-stream", [=](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
                // The last block may be shorter: 10000 bytes in blocks of 4096 give 4096, 4096 and
                // 1808.
                const std::string part(std::min(block, total - offset), 'd');
                // A failed write means the client has gone; passing the result on ends the stream.
                return sink.write(part.data(), part.size());
            });
    });
}

} // namespace

TEST(HttpClient, RedirectsKeepTheLoginAtHomeAndFollowToOtherHosts)
{
    // Both servers listen on this machine and differ in their port, so for two plain http
    // addresses another port already means another server.
    HttpServer home;
    HttpServer other;
    other.reply("GET", "/file", 200, "far");
    other.on("POST", "/store",
        [](const auto& r, httplib::Response& res) { res.set_content("got:" + r.body, "text/plain"); });
    // Has to run before home is set up, because its port becomes part of the redirect targets.
    ASSERT_TRUE(other.start());
    redirect(home, "GET", "/jump", 302, other.url() + QStringLiteral("/file"));
    redirect(home, "GET", "/near", 302, QStringLiteral("/file"));
    home.reply("GET", "/file", 200, "near");
    // 307 and 308 keep method and body, unlike 302, for which clients commonly switch a POST to
    // GET. They are the cases in which a body could travel to another server.
    redirect(home, "POST", "/store", 307, other.url() + QStringLiteral("/store"));
    redirect(home, "POST", "/login", 307, other.url() + QStringLiteral("/store"));
    redirect(home, "POST", "/relogin", 308, QStringLiteral("/again"));
    home.on("POST", "/again",
        [](const auto& r, httplib::Response& res) { res.set_content("again:" + r.body, "text/plain"); });
    ASSERT_TRUE(home.start());

    for (const bool bearer : { false, true }) {
        SCOPED_TRACE(bearer ? "bearer" : "basic");
        // Each round counts from zero, or the second would see the requests of the first.
        home.clearRequests();
        other.clearRequests();
        THttpClient c;
        plain(c);
        if (bearer)
            c.setBearerToken(QStringLiteral("tok"), "X-Authorization");
        else
            c.setBasicAuth(QStringLiteral("u"), QStringLiteral("secret"));
        const QByteArray loginHeader = bearer ? "X-Authorization" : "Authorization";

        // A file host elsewhere gets the request without the login.
        auto r = c.get(QUrl(home.url() + QStringLiteral("/jump")));
        EXPECT_TRUE(r.ok()) << r.errorText().toStdString();
        EXPECT_EQ(r.body, "far");
        // The same server keeps it.
        r = c.get(QUrl(home.url() + QStringLiteral("/near")));
        EXPECT_EQ(r.body, "near");
        // A plain body may follow a 307 to another server, without the login.
        r = c.post(QUrl(home.url() + QStringLiteral("/store")), "data", "text/plain");
        EXPECT_EQ(r.body, "got:data");
        // A login body never does; on the same server it does.
        r = c.post(QUrl(home.url() + QStringLiteral("/login")), "{\"password\":\"pw\"}", "application/json",
            qz::http::BodyKind::Credentials);
        // /login points to the same place as /store, which worked. What makes the difference is
        // that the body is marked as Credentials, so callers who send a password must pass that
        // kind.
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error.contains(QStringLiteral("Weiterleitung"))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("Anmeldedaten"))) << r.error.toStdString();
        r = c.post(QUrl(home.url() + QStringLiteral("/relogin")), "{\"password\":\"pw\"}", "application/json",
            qz::http::BodyKind::Credentials);
        EXPECT_EQ(r.body, "again:{\"password\":\"pw\"}");

        const auto far = other.requests();
        // Two and not three: /file and /store arrived, the redirected login did not.
        ASSERT_EQ(far.size(), 2u);
        for (const auto& q : far) {
            EXPECT_FALSE(q.hasHeader("Authorization")) << q.path;
            EXPECT_FALSE(q.hasHeader("X-Authorization")) << q.path;
            EXPECT_EQ(q.body.find("pw"), std::string::npos);
        }
        EXPECT_EQ(far[1].body, "data");
        // Covers the redirected requests /file and /again as well as the first ones, so the login
        // is kept across a redirect on the same server.
        for (const auto& q : home.requests())
            EXPECT_TRUE(q.hasHeader(loginHeader.toStdString())) << q.path;
    }
}

TEST(HttpClient, RedirectToHttpsOfTheSameHostKeepsTheLoginAndNeverBack)
{
    HttpServer tls(HttpServer::Tls::Trusted);
    tls.reply("GET", "/secure", 200, "tls");
    HttpServer plainSrv;
    plainSrv.reply("GET", "/open", 200, "open");
    // The servers start in reverse order of the redirects, since each target needs a known port:
    // plainSrv, then tls, then bookmarked.
    ASSERT_TRUE(plainSrv.start());
    redirect(tls, "GET", "/down", 302, plainSrv.url() + QStringLiteral("/open"));
    ASSERT_TRUE(tls.start());
    HttpServer bookmarked;
    redirect(bookmarked, "GET", "/up", 302, tls.url() + QStringLiteral("/secure"));
    ASSERT_TRUE(bookmarked.start());

    THttpClient c;
    plain(c);
    ASSERT_TRUE(c.addCaCertificateFile(HttpServer::caFile()));
    c.setBasicAuth(QStringLiteral("u"), QStringLiteral("secret"));
    auto r = c.get(QUrl(bookmarked.url() + QStringLiteral("/up")));
    EXPECT_TRUE(r.ok()) << r.errorText().toStdString();
    EXPECT_EQ(r.body, "tls");
    ASSERT_EQ(tls.requests().size(), 1u);
    // The port changes here too, yet the login goes along, since the host is the same and the step
    // leads from http to https. Compare the test above, where another port under plain http loses
    // it.
    EXPECT_TRUE(tls.requests()[0].hasHeader("Authorization"));

    // From https down to plain http: refused, nothing sent there.
    r = c.get(QUrl(tls.url() + QStringLiteral("/down")));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(QStringLiteral("Weiterleitung"))) << r.error.toStdString();
    // Refused outright and not just followed without the login, even though the target is on the
    // same machine.
    EXPECT_TRUE(plainSrv.requests().empty());
}

TEST(HttpClient, RedirectOutsideTheGuardIsRefused)
{
    qz::net::ScopedLoopbackOnly scope(true);
    HttpServer srv;
    // The first address is allowed and the second is not, so the check has to be made for each hop
    // and not once at the start.
    redirect(srv, "GET", "/out", 302, QStringLiteral("http://192.0.2.1/x"));
    redirect(srv, "GET", "/loop", 302, QStringLiteral("/loop"));
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    auto r = c.get(QUrl(srv.url() + QStringLiteral("/out")));
    EXPECT_FALSE(r.transportOk);
    EXPECT_TRUE(r.error.contains(QStringLiteral("nicht erlaubt"))) << r.error.toStdString();
    // The one request is the first hop.
    EXPECT_EQ(srv.requests().size(), 1u);
    // A redirect loop ends after the allowed hops.
    r = c.get(QUrl(srv.url() + QStringLiteral("/loop")));
    EXPECT_FALSE(r.transportOk);
    // The record is not cleared in between: 1 request from /out, 1 first request to /loop, and
    // then one for each redirect that may be followed.
    EXPECT_EQ(srv.requests().size(), 2u + size_t(qz::http::kMaxRedirects));
}

TEST(HttpClient, DownloadLongerThanTheOverallLimitCompletesWhileDataFlows)
{
    QTemporaryDir dir;
    HttpServer srv;
    // 3 s of steady data: 30 blocks of 4 KiB, one every 100 ms.
    streamSteadily(srv, "/steady", 30 * 4096, 4096, 100);
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    c.setTimeoutMs(1000); // would end a reply read into memory
    // The longest regular gap is 100 ms, a tenth of this limit, which starts anew whenever data
    // arrives.
    c.setIdleTimeoutMs(1000);
    std::vector<qint64> seen;
    // Returning true lets the download go on; false would cancel it.
    c.setProgressHandler([&](qint64 done, qint64) {
        seen.push_back(done);
        return true;
    });
    const QString target = dir.filePath(QStringLiteral("steady.bin"));
    QElapsedTimer clock;
    clock.start();
    const auto r = c.download(QUrl(srv.url() + QStringLiteral("/steady")), target);
    EXPECT_TRUE(r.ok()) << r.errorText().toStdString();
    // The 29 pauses add up to 2900 ms. More than 2000 ms proves that the download went well past
    // the 1000 ms that setTimeoutMs allows.
    EXPECT_GT(clock.elapsed(), 2000);
    EXPECT_EQ(QFileInfo(target).size(), 30 * 4096);
    ASSERT_FALSE(seen.empty());
    // The last report must name the full 122880 bytes, or a progress bar would stop short of its
    // end.
    EXPECT_EQ(seen.back(), 30 * 4096);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // The same stream read into memory ends at the overall limit.
    const auto mem = c.get(QUrl(srv.url() + QStringLiteral("/steady")));
    // Same address and same limits as before: get() is held to the overall limit, download() to
    // silence alone.
    EXPECT_TRUE(mem.timedOut);
    EXPECT_FALSE(mem.ok());
}

TEST(HttpClient, SilentDownloadAndCancelLeaveNoFile)
{
    QTemporaryDir dir;
    // Declared before the server, and so destroyed after it, because the handler refers to it.
    std::atomic<bool> release { false };
    HttpServer srv;
    srv.on("GET", "/stall", [&](const auto&, httplib::Response& res) {
        res.set_content_provider(
            100000, "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0) {
                    // Goes silent until the test is over (or 5 s at the most).
                    for (int i = 0; i < 100 && !release; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    // By now the client has normally given up; false ends the reply without the
                    // missing 99000 bytes.
                    return false;
                }
                const std::string part(1000, 's');
                return sink.write(part.data(), part.size());
            });
    });
    streamSteadily(srv, "/steady", 40 * 4096, 4096, 50);
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    // The first 1000 bytes arrive at once, so the wait should end roughly 400 ms after them.
    c.setIdleTimeoutMs(400);

    const QString stalled = dir.filePath(QStringLiteral("stall.bin"));
    QElapsedTimer clock;
    clock.start();
    auto r = c.download(QUrl(srv.url() + QStringLiteral("/stall")), stalled);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.timedOut);
    // Well below the 5 s of the stall, so it was the client that ended the wait and not the
    // server.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(r.error.contains(QStringLiteral("keine Daten"))) << r.error.toStdString();
    EXPECT_FALSE(QFile::exists(stalled));
    // Frees the server's thread from its sleep loop, so the rest of the test does not have to wait
    // for it.
    release = true;

    // Cancelled by the progress handler after the first blocks.
    const QString cancelled = dir.filePath(QStringLiteral("cancel.bin"));
    // With 4096 bytes done the handler returns true, at 8192 false: the cut comes early in a
    // stream of 163840 bytes.
    c.setProgressHandler([](qint64 done, qint64) { return done < 8192; });
    r = c.download(QUrl(srv.url() + QStringLiteral("/steady")), cancelled);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(QFile::exists(cancelled));
    // Cancelled from outside during the wait (as the wait window's button does).
    c.setProgressHandler({});
    // The stream lasts about 1950 ms, so 300 ms falls in its middle. The timer needs a running
    // event loop in this thread: download() blocks its caller but must still process events, or
    // cancel() would come too late.
    QTimer::singleShot(300, [&c] { c.cancel(); });
    r = c.download(QUrl(srv.url() + QStringLiteral("/steady")), cancelled);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "nothing half-written beside the targets";
}

TEST(HttpClient, RepliesReadIntoMemoryAreCutAtTheLimit)
{
    // Counted in the server's thread and read in the test's; declared before the server because
    // the handler refers to it.
    std::atomic<qint64> sent { 0 };
    HttpServer srv;
    srv.on("GET", "/endless", [&](const auto&, httplib::Response& res) {
        // A chunked reply carries no length, so the client has to count what arrives.
        res.set_chunked_content_provider("text/xml", [&](size_t, httplib::DataSink& sink) {
            const std::string block(64 * 1024, '<');
            // Fails once the client has closed the connection, which is how the cut reaches the
            // server.
            if (!sink.write(block.data(), block.size()))
                return false;
            sent += qint64(block.size());
            return sent < qint64(2) * 1024 * 1024 * 1024; // 2 GiB at the most, should the cut fail
        });
    });
    srv.on("GET", "/announced", [](const auto&, httplib::Response& res) {
        // Here the length is announced up front, 1 GiB against a limit of 1 MiB; this case needs
        // its own check beside the counting one.
        res.set_content_provider(size_t(1) << 30, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
            const std::string block(64 * 1024, '{');
            return sink.write(block.data(), block.size());
        });
    });
    srv.reply("GET", "/small", 200, std::string(1000, 'k'));
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    constexpr qint64 limit = 1024 * 1024;
    c.setReplyLimit(limit);

    auto r = c.get(QUrl(srv.url() + QStringLiteral("/endless")));
    EXPECT_TRUE(r.tooLarge);
    EXPECT_FALSE(r.ok());
    // The part read before the cut is dropped, so a truncated document cannot be taken for a whole
    // one.
    EXPECT_TRUE(r.body.isEmpty());
    // The limit of 1048576 bytes appears in the message as 1024 kB.
    EXPECT_TRUE(r.error.contains(QStringLiteral("größer als 1024 kB"))) << r.error.toStdString();
    // The cut came at the limit, not at the end of the time: only what the socket buffers hold
    // went beyond it.
    EXPECT_LT(sent.load(), limit + 32 * 1024 * 1024);

    r = c.get(QUrl(srv.url() + QStringLiteral("/announced")));
    EXPECT_TRUE(r.tooLarge);
    EXPECT_FALSE(r.ok());

    r = c.get(QUrl(srv.url() + QStringLiteral("/small")));
    // The same client goes on working after two cut replies, and a body below the limit comes
    // through whole.
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.body.size(), 1000);
}

TEST(HttpClient, UploadsAreBoundBySilenceNotByTheOverallLimit)
{
    QTemporaryDir dir;
    qztest::writeFile(dir.filePath(QStringLiteral("job.txt")), QByteArray(64 * 1024, 'j'));
    HttpServer srv;
    srv.on("POST", "/up", [](const auto& r, httplib::Response& res) {
        // 600 ms lies above the overall limit of 200 ms and below the inactivity limit of 3000 ms,
        // so the outcome shows which of the two governs an upload.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        res.set_content(std::to_string(r.parts.size()), "text/plain");
    });
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    c.setTimeoutMs(200);
    c.setIdleTimeoutMs(3000);
    const auto r = c.postMultipart(QUrl(srv.url() + QStringLiteral("/up")),
        { FormPart::field("device", "SN1"), FormPart::file("userfile", dir.filePath(QStringLiteral("job.txt"))) });
    EXPECT_TRUE(r.ok()) << r.errorText().toStdString();
    // The server answers with the number of parts it received: one field and one file.
    EXPECT_EQ(r.body, "2");
    // A silence longer than the inactivity limit ends it.
    c.setIdleTimeoutMs(200);
    const auto silent = c.postMultipart(QUrl(srv.url() + QStringLiteral("/up")), { FormPart::field("device", "SN1") });
    // The server still takes 600 ms, now against 200 ms of allowed silence. Waiting for the answer
    // counts as silence too, so the limit must leave a server time to process an upload.
    EXPECT_TRUE(silent.timedOut);
    EXPECT_FALSE(silent.ok());
}
