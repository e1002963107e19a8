/*
 * Draws one PNG when constructed and answers GET requests with it from a listening thread.
 * Handlers may run side by side, so the request list is guarded by a mutex and the counters are
 * atomic. The constructor returns only once the server is running, so port() can be used at once.
 */
#include "tileserver.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <httplib.h>

#include <chrono>

namespace maptest {

TileServer::TileServer()
    : m_server(std::make_unique<httplib::Server>())
{
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(QColor(200, 220, 200));
    {
        QPainter p(&img);
        p.setPen(QColor(120, 140, 120));
        p.drawRect(0, 0, 255, 255);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    m_png = bytes.toStdString();

    m_server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back({ req.target, req.get_header_value("Host"), req.get_header_value("User-Agent") });
        }
        const int now = ++m_active;
        int most = m_most.load();
        // Raises the maximum without a lock: a failed exchange reloads most, and the loop ends
        // once another handler has stored a value at least as high.
        while (now > most && !m_most.compare_exchange_weak(most, now)) { }
        if (m_delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs.load()));
        --m_active;
        res.set_header("Cache-Control", "public, max-age=86400");
        res.set_content(m_png, "image/png");
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TileServer::~TileServer()
{
    // Stopping comes first, since the join waits for listen_after_bind() to return.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<CapturedRequest> TileServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TileServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

} // namespace maptest
