// The blocking HTTP client against the shared loopback server, plain and TLS.

#include "qz/qzCloud/http/qzHttpClient.h"

#include "../cloud_log_lines.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "support/httpsrv/httpServer.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    c.setTimeoutMs(10000);
}

} // namespace

TEST(HttpClient, MethodsSendBodyTypeAgentAndHeaders)
{
    HttpServer srv;
    srv.on("GET", "/a", [](const auto&, httplib::Response& res) { res.set_content("got", "text/plain"); });
    srv.on("POST", "/a", [](const auto& r, httplib::Response& res) { res.set_content("p:" + r.body, "text/plain"); });
    srv.on("PUT", "/a", [](const auto& r, httplib::Response& res) { res.set_content("u:" + r.body, "text/plain"); });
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
    r = c.get(QUrl(srv.url() + QStringLiteral("/none")));
    EXPECT_TRUE(r.transportOk);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, 404);

    const auto reqs = srv.requests();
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
        srv.clearRequests();
        THttpClient c;
        plain(c);
        c.setBasicAuth(row.user, row.password);
        EXPECT_TRUE(c.get(QUrl(srv.url() + QStringLiteral("/x"))).ok());
        const auto reqs = srv.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].hasHeader("Authorization"), row.sent);
        if (row.sent) {
            EXPECT_EQ(reqs[0].header("Authorization"), "Basic " + QByteArray("anna:geheim").toBase64().toStdString());
        }
    }
}

TEST(HttpClient, BearerTokenInNamedHeaderAndNeverLogged)
{
    cloudtest::LogLines log;
    HttpServer srv;
    srv.reply("GET", "/x", 200, "ok");
    ASSERT_TRUE(srv.start());
    THttpClient c;
    plain(c);
    c.setBearerToken(QStringLiteral("tok-SECRET-123"), "X-Authorization");
    EXPECT_TRUE(c.get(QUrl(srv.url() + QStringLiteral("/x"))).ok());
    c.setBasicAuth(QStringLiteral("anna"), QStringLiteral("pw-SECRET-456"));
    QUrl withUser(srv.url() + QStringLiteral("/x"));
    withUser.setUserName(QStringLiteral("anna"));
    withUser.setPassword(QStringLiteral("url-SECRET-789"));
    EXPECT_TRUE(c.get(withUser).ok());
    const auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].header("X-Authorization"), "Bearer tok-SECRET-123");
    EXPECT_FALSE(reqs[0].hasHeader("Authorization"));
    EXPECT_FALSE(log.all().isEmpty()); // the requests are logged ...
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET"))); // ... without any secret
    EXPECT_FALSE(log.contains(QStringLiteral("Basic ")));
}

TEST(HttpClient, MultipartKeepsFieldOrderAndFileBytes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("job.xml"));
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
    EXPECT_EQ(reqs[0].parts[2].filename, "job.xml");
    EXPECT_EQ(reqs[0].parts[2].content, bytes.toStdString());

    // A file part that cannot be read sends nothing.
    srv.clearRequests();
    EXPECT_THROW(c.postMultipart(QUrl(srv.url() + QStringLiteral("/up")),
                     { FormPart::field("device", "SN1"), FormPart::file("userfile", dir.filePath("missing")) }),
        qz::EFileError);
    EXPECT_TRUE(srv.requests().empty());
}

TEST(HttpClient, TimeOutEndsTheWait)
{
    HttpServer srv;
    srv.on("GET", "/slow", [](const auto&, httplib::Response& res) {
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
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_TRUE(r.error.contains(QStringLiteral("Zeitüberschreitung"))) << r.error.toStdString();
}

TEST(HttpClient, RefusedPortIsATransportError)
{
    const quint16 port = [] {
        HttpServer s;
        s.start();
        return quint16(s.port());
    }(); // free again once the server is gone
    THttpClient c;
    plain(c);
    const auto r = c.get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
    EXPECT_FALSE(r.transportOk);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(HttpClient, ProxyOffIgnoresTheEnvironmentsProxy)
{
    qztest::ScopedEnv env;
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

    const QString target = dir.filePath(QStringLiteral("sub/dir/data.bin"));
    auto r = c.download(QUrl(srv.url() + QStringLiteral("/file")), target);
    EXPECT_TRUE(r.ok()) << r.errorText().toStdString();
    EXPECT_EQ(qztest::readFile(target), QByteArray::fromStdString(big));

    const QString nf = dir.filePath(QStringLiteral("nf.bin"));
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
    r = c.download(QUrl(srv.url() + QStringLiteral("/cut")), cut);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(qztest::readFile(cut), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
        QStringList { QStringLiteral("cut.bin") }); // nothing half-written beside it
}

TEST(HttpClient, TlsTrustsTheTestAuthorityOnlyThroughTheOption)
{
    HttpServer srv(HttpServer::Tls::Trusted);
    srv.reply("GET", "/x", 200, "secure");
    ASSERT_TRUE(srv.start()) << HttpServer::caFile().toStdString();
    for (bool localhostName : { false, true }) {
        SCOPED_TRACE(localhostName ? "localhost" : "127.0.0.1");
        const QUrl url(srv.url(localhostName) + QStringLiteral("/x"));
        THttpClient untrusting;
        plain(untrusting);
        const auto bad = untrusting.get(url);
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
    ASSERT_TRUE(c.addCaCertificateFile(HttpServer::caFile()));
    const auto r = c.get(QUrl(srv.url() + QStringLiteral("/x")));
    EXPECT_FALSE(r.transportOk);
    EXPECT_TRUE(r.body.isEmpty());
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
