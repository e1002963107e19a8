#pragma once

// The live-data reader of one app stream. It holds its own TCP connection to the app's SCPI port,
// opens the device's data stream, polls it at the device list's refresh interval, reassembles
// each reply into its double buffer (TNuvoReplyParser) and hands every complete reply to the
// app's data handler, whose decoder turns the bytes into channel values.
//
// Threads: the connection, the polling, the time-outs and the framing run on the reader's own
// thread, which touches nothing of the GUI. It hands each complete reply to the GUI thread by a
// queued call and waits until the decoder there is done, so appending and decoding never run at
// the same time; errors and the error query after an error reply go to the GUI thread the same
// way. The read time-out runs only while a reply is awaited, so polls go out whatever the refresh
// interval. Stop waits (keeping events flowing) for the reply in flight and one last poll, so the
// values measured up to the stop are handed over, then sends the close command.
//
// A program installs the reader for its apps at start-up: SetNuvoDataReaderFactory(
// TNuvoDevicesDataReader::Create), and SetNuvoStreamReaderFactory(CreateForHandler) for apps with a
// second stream.

#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesBuffers.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

namespace livedata::detail {
class CallQueue;
class ReaderWorker;
struct ReaderShared;
} // namespace livedata::detail

class TNuvoDevicesDataReader : public QObject, public TNuvoDataReaderBase {
    Q_OBJECT
public:
    // Connects to the app's device address and SCPI port and waits for the connection (events keep
    // flowing) at most the device list's SCPI client time-out; without it the reader stays closed.
    TNuvoDevicesDataReader(TNuvoApp& owner, TNuvoDevicesDataHandler* dataHandler, QObject* parent = nullptr);
    ~TNuvoDevicesDataReader() override;

    // The reader of an app, with the app's data handler.
    static std::unique_ptr<TNuvoDataReaderBase> Create(TNuvoApp& app);
    // The reader of a further stream of the app, feeding the handler given.
    static std::unique_ptr<TNuvoDataReaderBase> CreateForHandler(TNuvoApp& app, TNuvoDevicesDataHandler& handler);

    // Sends the open command and starts polling (nothing when not connected).
    void Start() override;
    // Hands over the reply in flight and one last poll, then sends the close command (not when
    // the connection is gone) and ends polling.
    void Stop() override;
    bool Connected() const override;
    int LastSampleCount() const override;
    qint64 SampleCount() const override;

    TNuvoApp* Owner() const { return m_owner; }
    TNuvoDevicesDataHandler* DataHandler() const { return m_dataHandler; }
    // The device list's refresh interval in ms (200 without a list).
    int RefreshRate() const;
    int ReadTimeOut() const { return m_readTimeOut; }
    void SetReadTimeOut(int ms) { m_readTimeOut = ms; }
    TNuvoReaderCommand Command() const;
    const TNuvoDevicesBuffer& DataBuffer() const { return *m_dataBuffer; }

signals:
    // The reader thread connected, lost its connection or finished; wakes the waits of the GUI
    // thread.
    void workerStateChanged();

private:
    friend class livedata::detail::ReaderWorker;

    // On the GUI thread: one complete reply to the data handler.
    void handOver();
    void reportError(const QString& message);
    void sendErrorQuery();
    QString deviceName() const;
    QString appName() const;

    QPointer<TNuvoApp> m_owner;
    QPointer<TNuvoDevicesDataHandler> m_dataHandler; // the app's (not owned)
    std::unique_ptr<TNuvoDevicesBuffer> m_dataBuffer;
    std::unique_ptr<livedata::detail::ReaderShared> m_shared;
    std::unique_ptr<livedata::detail::CallQueue> m_calls; // what the reader thread hands over
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<livedata::detail::ReaderWorker> m_worker; // lives on m_thread
    std::atomic<qint64> m_sampleCount { 0 };
    int m_readTimeOut;
    bool m_started = false;
};
