/*
 * Serves test requests over httplib and records them. start() sends the registered methods to
 * handle(), which builds a record, picks the first matching route and captures the record before
 * answer() waits and runs the handler. The capture list is shared between server threads under
 * m_mutex, while counters and delay are atomics. m_routes has no lock, so routes must be complete
 * before start().
 */
#include "support/httpsrv/httpServer.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace qztest {

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// The path of an absolute ("proxy form") target without its scheme and host; others as they are.
std::string originPath(const std::string& path, bool* proxyForm)
{
    const size_t scheme = path.find("://");
    *proxyForm = scheme != std::string::npos && scheme > 0 && path.front() != '/'
        && std::all_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(scheme),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
    if (!*proxyForm)
        return path;
    const size_t slash = path.find('/', scheme + 3);
    return slash == std::string::npos ? std::string("/") : path.substr(slash);
}

} // namespace

bool HttpRequestRecord::hasHeader(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
}

// The first of several equal names wins. An absent header and an empty one both give "", so use
// hasHeader() to tell them apart.
std::string HttpRequestRecord::header(const std::string& name) const
{
    for (const auto& h : headers) {
        if (sameName(h.first, name))
            return h.second;
    }
    return {};
}

QString HttpServer::certDir()
{
    return QStringLiteral(QZ_HTTPSRV_CERTS);
}

QString HttpServer::caFile()
{
    return certDir() + QStringLiteral("/ca.crt");
}

HttpServer::HttpServer(Tls tls)
    : m_tls(tls)
{
    if (tls == Tls::None) {
        m_server = std::make_unique<httplib::Server>();
    } else {
        const std::string base
            = (certDir() + (tls == Tls::Trusted ? QStringLiteral("/server") : QStringLiteral("/wronghost")))
                  .toStdString();
        m_server = std::make_unique<httplib::SSLServer>((base + ".crt").c_str(), (base + ".key").c_str());
    }
    m_server->set_keep_alive_max_count(100);
    m_server->set_keep_alive_timeout(1); // stop() waits for open connections this long
}

HttpServer::~HttpServer()
{
    // Destroying a std::thread that is still joinable ends the program, so the thread must be
    // joined here.
    stop();
}

void HttpServer::capture(const HttpRequestRecord& r)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(r);
}

void HttpServer::handle(
    const httplib::Request& req, httplib::Response& res, const std::string& raw, std::vector<HttpPart>* parts)
{
    HttpRequestRecord r;
    r.method = req.method;
    r.path = originPath(req.path, &r.proxyForm);
    r.target = req.target;
    for (const auto& [k, v] : req.headers)
        r.headers.emplace_back(k, v);
    r.body = raw;
    if (parts)
        r.parts = std::move(*parts);
    const HttpHandler* h = nullptr;
    // HEAD looks up GET routes, while the record keeps the method as received.
    const std::string& method = r.method == "HEAD" ? std::string("GET") : r.method;
    for (const Route& route : m_routes) {
        std::smatch m;
        // The whole path must match: the pattern "/a" does not serve "/a/b". The groups are copied
        // as strings because m points into r.path.
        if (route.method == method && std::regex_match(r.path, m, route.pattern)) {
            for (size_t i = 1; i < m.size(); ++i)
                r.matches.push_back(m[i].str());
            h = &route.handler;
            break;
        }
    }
    // Capturing before answering means that a client holding its response can already find the
    // request in requests(), and a test can see a request that is still being delayed.
    capture(r);
    answer(r, h, res);
}

void HttpServer::answer(const HttpRequestRecord& r, const HttpHandler* h, httplib::Response& res)
{
    // The destructor lowers the count on every way out, also when a handler throws.
    struct Active {
        std::atomic<int>& n;
        ~Active() { --n; }
    } active { m_active };
    const int now = ++m_active;
    int most = m_most.load();
    // Raises the maximum without a lock. If another thread changed m_most meanwhile, the failed
    // exchange reloads most and the loop ends once it is at least now.
    while (now > most && !m_most.compare_exchange_weak(most, now)) { }
    // The wait lies inside the counted span, so delayed requests overlap in m_most.
    if (const int ms = m_delayMs.load(); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (h)
        (*h)(r, res);
    else
        res.status = 404;
}

void HttpServer::on(const std::string& method, const std::string& pattern, HttpHandler handler)
{
    // Growing the vector can move the routes, and handle() holds a pointer to a handler inside it,
    // so adding one while serving would break that pointer. A malformed pattern throws
    // std::regex_error.
    m_routes.push_back({ method, std::regex(pattern), std::move(handler) });
}

void HttpServer::reply(
    const std::string& method, const std::string& pattern, int status, const std::string& body, const std::string& ct)
{
    on(method, pattern, [status, body, ct](const HttpRequestRecord&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, ct);
    });
}

bool HttpServer::start()
{
    // The library hands every request to one place that captures it and picks the route itself:
    // the routes match the path of a proxy-form target too, and anything not routed gets 404.
    auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        std::string raw;
        std::vector<HttpPart> parts;
        if (req.is_multipart_form_data()) {
            // The library parses the parts itself; they arrive here in the order sent.
            reader(
                [&](const httplib::MultipartFormData& head) {
                    parts.push_back(HttpPart { head.name, head.filename, head.content_type, {} });
                    return true;
                },
                [&](const char* data, size_t n) {
                    // The library announces a part's head before its data, so back() is the part
                    // being filled. Content may come in several pieces.
                    parts.back().content.append(data, n);
                    return true;
                });
        } else {
            reader([&](const char* data, size_t n) {
                raw.append(data, n);
                return true;
            });
        }
        handle(req, res, raw, &parts);
    };
    auto noBody = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, req.body, nullptr); };
    // httplib sends HEAD requests to the Get handlers as well.
    m_server->Get(".*", noBody);
    m_server->Delete(".*", noBody);
    m_server->Post(".*", withBody);
    m_server->Put(".*", withBody);
    m_server->Patch(".*", withBody);
    // An SSL server is not valid when its certificate or key could not be loaded.
    if (!m_server->is_valid())
        return false;
    // Binding happens before the thread starts, so port() and url() are right as soon as start()
    // returns true.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only ends a server that runs its accept loop: wait for it to start.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_server->is_running();
}

void HttpServer::stop()
{
    // After the join the thread is no longer joinable, so a second call does nothing. The captured
    // requests remain readable.
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

QString HttpServer::url(bool localhostName) const
{
    return QStringLiteral("%1://%2:%3")
        .arg(m_tls == Tls::None ? QStringLiteral("http") : QStringLiteral("https"),
            localhostName ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"))
        .arg(m_port);
}

std::vector<HttpRequestRecord> HttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can walk it while more requests arrive.
    return m_requests;
}

void HttpServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

} // namespace qztest
