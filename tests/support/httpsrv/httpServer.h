#pragma once

// The shared loopback HTTP(S) server of the tests. A test declares its routes, starts the server
// on a free port of 127.0.0.1 and afterwards reads the capture of every request it received (in
// the order they arrived, unrouted ones included: those get 404). Handlers run on the server's
// threads: they must only touch state that is safe to share.
//
// TLS uses the certificates of the CTest fixture "httpsrv_certs" (made by openssl): a test
// authority (caFile()) and a server certificate for localhost/127.0.0.1, or one for another host
// name (Tls::WrongHost).

#include <httplib.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
    std::string path; // decoded path without the query
    std::string target; // path and query as sent (still percent-encoded)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // raw body as received (empty for multipart/form-data: see parts)
    std::vector<HttpPart> parts; // multipart/form-data parts in the order sent
    std::vector<std::string> matches; // captures of the route pattern

    bool hasHeader(const std::string& name) const;
    std::string header(const std::string& name) const; // "" when absent
};

using HttpHandler = std::function<void(const HttpRequestRecord& req, httplib::Response& res)>;

class HttpServer {
public:
    enum class Tls { None, Trusted, WrongHost };

    explicit HttpServer(Tls tls = Tls::None);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Routes are declared before start(); pattern is a regular expression of the whole path.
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

    static QString certDir();
    static QString caFile();

private:
    void capture(const HttpRequestRecord& r);
    void handle(const httplib::Request& req, httplib::Response& res, const std::string& raw, const HttpHandler& h,
        std::vector<HttpPart>* parts);

    Tls m_tls;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<HttpRequestRecord> m_requests;
};

} // namespace qztest
