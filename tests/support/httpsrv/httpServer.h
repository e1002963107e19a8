#pragma once

// The shared loopback HTTP(S) server of the tests. A test declares its routes, starts the server
// on a free port of 127.0.0.1 and afterwards reads the capture of every request it received (in
// the order they arrived, unrouted ones included: those get 404). Handlers run on the server's
// threads: they must only touch state that is safe to share.
//
// Requests in proxy form ("GET http://host/path HTTP/1.1") are served like any other: routes match
// the path without scheme and host, the capture keeps the target as sent. So a test can hand the
// server to a client as its HTTP proxy and see which host names it asked for without resolving them.
// An optional delay before every answer makes requests overlap; mostAtOnce() tells how many were
// answered at the same time at the most.
//
// TLS uses the certificates of the CTest fixture "httpsrv_certs" (made by openssl): a test
// authority (caFile()) and a server certificate for localhost/127.0.0.1, or one for another host
// name (Tls::WrongHost).

#include <httplib.h>

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace qztest {

struct HttpPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct HttpRequestRecord {
    std::string method;
    std::string path; // decoded path without the query (and without scheme and host in proxy form)
    std::string target; // the request target as sent (still percent-encoded; absolute in proxy form)
    bool proxyForm = false; // the target was absolute ("http://host/path")
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // raw body as received (empty for multipart/form-data: see parts)
    std::vector<HttpPart> parts; // multipart/form-data parts in the order sent
    std::vector<std::string> matches; // captures of the route pattern

    bool hasHeader(const std::string& name) const;
    std::string header(const std::string& name) const; // "" when absent
    std::string host() const { return header("Host"); }
    std::string userAgent() const { return header("User-Agent"); }
};

using HttpHandler = std::function<void(const HttpRequestRecord& req, httplib::Response& res)>;

class HttpServer {
public:
    enum class Tls { None, Trusted, WrongHost };

    explicit HttpServer(Tls tls = Tls::None);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Routes are declared before start(); pattern is a regular expression of the whole path. The
    // first route that matches answers (a GET route answers HEAD too).
    void on(const std::string& method, const std::string& pattern, HttpHandler handler);
    // Shorthand: a fixed reply.
    void reply(const std::string& method, const std::string& pattern, int status, const std::string& body,
        const std::string& contentType = "text/plain");

    bool start();
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" or "https://..." (host "localhost" when asked for).
    QString url(bool localhostName = false) const;

    std::vector<HttpRequestRecord> requests() const;
    void clearRequests();

    // Every answer waits this long (after the capture, before the handler); 0 = none.
    void setDelayMs(int ms) { m_delayMs = ms; }
    // The most requests that were being answered at the same time since start().
    int mostAtOnce() const { return m_most; }

    static QString certDir();
    static QString caFile();

private:
    struct Route {
        std::string method;
        std::regex pattern;
        HttpHandler handler;
    };

    void capture(const HttpRequestRecord& r);
    void handle(
        const httplib::Request& req, httplib::Response& res, const std::string& raw, std::vector<HttpPart>* parts);
    void answer(const HttpRequestRecord& r, const HttpHandler* h, httplib::Response& res);

    Tls m_tls;
    std::vector<Route> m_routes; // fixed once started
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<HttpRequestRecord> m_requests;
    std::atomic<int> m_delayMs { 0 };
    std::atomic<int> m_active { 0 };
    std::atomic<int> m_most { 0 };
};

} // namespace qztest
