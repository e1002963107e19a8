#pragma once

// The framing of live-data replies, as the reader receives them in chunks of any size. A reply is
//   srfSAMPLECOUNT: the sample count in decimal, a comma and an IEEE 488.2 definite-length block
//                   ("#", one digit n, n digits giving the payload length L, L payload bytes), or
//                   the count alone followed by a line feed;
//   srfRAW:         the block alone;
// and in both formats a line of text (an error reply) instead. The payload goes straight into the
// buffer; everything before it is collected first, so a count or a block header split across
// chunks is read whole, and never a byte beyond a chunk. Bytes after the payload are dropped.
//
// A reply always ends: complete with its payload; complete without data when it carries no block,
// is a text line (OnTextReply), or is malformed (OnError with a German message); a payload that
// can never fit into the buffer is read past without storing it (OnError). A reply given up after
// its time-out (Abandon) leaves no partial payload in the buffer, and the rest of its block, when
// it still comes, is skipped.

#include "base/qzDebugLog.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesBuffers.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>

class TNuvoReplyParser {
public:
    explicit TNuvoReplyParser(TNuvoDevicesBuffer& buffer);

    TNuvoResponseFormat Format() const { return m_format; }
    void SetFormat(TNuvoResponseFormat v) { m_format = v; }
    // Trace lines name the reader (sender) and its poll command.
    void SetTrace(const qz::DebugObject& sender, const QString& pollCommand);

    // The open command was sent: its one-line reply is read before anything else.
    void BeginOpen();
    // A poll was sent: the next bytes are its reply.
    void BeginReply();
    // Takes one chunk; true when the reply in flight became complete with it.
    bool Feed(const char* data, int len);
    // Gives up the reply in flight (its time-out passed).
    void Abandon();

    bool Awaiting() const { return m_state != State::Idle; }
    // The sample count of the reply in flight or just completed (0 when it brought no payload).
    int LastSampleCount() const { return m_lastSampleCount; }
    int DataBlockLen() const { return m_dataBlockLen; }
    int BytesReceived() const { return m_bytesReceived; }

    // The trimmed text of a reply that is a line of text (not a count).
    std::function<void(const QString& text)> OnTextReply;
    // The open command's reply line, trimmed.
    std::function<void(const QString& text)> OnOpenReply;
    // A malformed reply or a payload too large for the buffer (German message).
    std::function<void(const QString& message)> OnError;

private:
    enum class State { Idle, Header, Payload };
    enum class Step { More, Done, Block };

    Step headerByte();
    Step headerCount();
    Step headerBlock(qsizetype hash);
    Step fail(const QString& message);
    void startPayload();
    // Takes payload bytes from data[i..len); true when the block is complete.
    bool payload(const char* data, int len, int& i);
    void complete();
    template <typename... A> void trace(const char* format, const A&... args) const;

    TNuvoDevicesBuffer& m_buffer;
    TNuvoResponseFormat m_format = srfSAMPLECOUNT;
    State m_state = State::Idle;
    QByteArray m_header; // the reply's bytes before its payload
    QByteArray m_openLine;
    bool m_openPending = false;
    bool m_discard = false; // the payload is read past, not stored
    bool m_firstRun = true; // the next payload bytes are the first of the reply
    int m_lastSampleCount = 0;
    int m_dataBlockLen = 0;
    int m_bytesReceived = 0;
    int m_replyStart = 0; // buffer count before the reply's payload
    int m_skip = 0; // bytes still to come of a block given up
    qz::DebugObject m_sender;
    QString m_pollCommand;
};
