#pragma once

// A minimal tile server on loopback (cpp-httplib) for the map tests: every GET answers with a
// 256 x 256 PNG (cacheable for a day) and is captured (target, Host, User-Agent). It also serves
// requests in proxy form ("GET http://host/path"), so a test can hand it to the map as its proxy
// and see which host names the map asked for without resolving them.
//
// Kept small on purpose: when the shared HTTP server of the test support arrives, these routes
// move onto it.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace maptest {

struct CapturedRequest {
    std::string target; // the request target as sent (absolute in proxy form)
    std::string host;
    std::string userAgent;
};

class TileServer {
public:
    TileServer();
    ~TileServer();

    int port() const { return m_port; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    std::vector<CapturedRequest> requests() const;
    void clearRequests();
    // Each answer waits this long, so that requests overlap; the most answered at once.
    void setDelayMs(int ms) { m_delayMs = ms; }
    int mostAtOnce() const { return m_most; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_png;
    mutable std::mutex m_mutex;
    std::vector<CapturedRequest> m_requests;
    std::atomic<int> m_delayMs { 0 };
    std::atomic<int> m_active { 0 };
    std::atomic<int> m_most { 0 };
};

} // namespace maptest
