#include "qz/qzDevices/core/livedata/qzNuvoDevicesReplyParser.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/livedata/qzLiveDataConsts.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <algorithm>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

bool allDigits(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

} // namespace

TNuvoReplyParser::TNuvoReplyParser(TNuvoDevicesBuffer& buffer)
    : m_buffer(buffer)
{
}

void TNuvoReplyParser::SetTrace(const qz::DebugObject& sender, const QString& pollCommand)
{
    m_sender = sender;
    m_pollCommand = pollCommand;
}

template <typename... A> void TNuvoReplyParser::trace(const char* format, const A&... args) const
{
    if (TqzDebugLogger::GlobEnable())
        DebugLogFmt(
            m_sender, QStringLiteral("DataReader:%s: ") + QString::fromUtf8(format), qz::Args(m_pollCommand, args...));
}

void TNuvoReplyParser::BeginOpen()
{
    m_openPending = true;
    m_openLine.clear();
}

void TNuvoReplyParser::BeginReply()
{
    m_state = State::Header;
    m_header.clear();
    m_lastSampleCount = 0;
    m_dataBlockLen = 0;
    m_bytesReceived = 0;
    m_discard = false;
    m_firstRun = true;
}

void TNuvoReplyParser::Abandon()
{
    if (m_state == State::Payload) {
        if (!m_discard)
            m_buffer.TruncateTo(m_replyStart);
        // The rest of the block may still be on its way; it must not be taken for the next reply.
        m_skip = m_dataBlockLen - m_bytesReceived;
    }
    m_state = State::Idle;
    m_lastSampleCount = 0;
}

void TNuvoReplyParser::complete()
{
    if (m_bytesReceived == 0 || m_discard)
        m_lastSampleCount = 0;
    m_state = State::Idle;
}

bool TNuvoReplyParser::Feed(const char* data, int len)
{
    if (!data || len <= 0)
        return false;
    trace(m_format == srfRAW ? "ParseRaw; len=%d" : "ParseCount; len=%d", len);
    int i = 0;
    if (m_skip > 0) {
        const int n = std::min(m_skip, len);
        m_skip -= n;
        i += n;
    }
    if (m_openPending && i < len) {
        const char* end = std::find(data + i, data + len, '\n');
        const int n = int(end - (data + i));
        if (m_openLine.size() < livedata::kMaxOpenReplyBytes)
            m_openLine.append(data + i, std::min<qsizetype>(n, livedata::kMaxOpenReplyBytes - m_openLine.size()));
        i += n;
        if (end == data + len)
            return false;
        ++i; // the line feed
        m_openPending = false;
        const QString text = QString::fromUtf8(m_openLine).trimmed();
        trace("ParseOpen, Result=%s", text);
        if (OnOpenReply)
            OnOpenReply(text);
    }
    while (i < len && m_state == State::Header) {
        const char c = data[i++];
        if (m_header.isEmpty() && isBlank(c))
            continue; // the line end of an earlier reply
        m_header.append(c);
        switch (headerByte()) {
        case Step::More:
            break;
        case Step::Done:
            complete();
            return true;
        case Step::Block:
            startPayload();
            if (m_dataBlockLen == 0) {
                complete();
                return true;
            }
            break;
        }
    }
    if (m_state == State::Payload && payload(data, len, i)) {
        complete();
        return true;
    }
    return false; // anything left after a complete reply or while none is awaited is dropped
}

TNuvoReplyParser::Step TNuvoReplyParser::fail(const QString& message)
{
    m_lastSampleCount = 0;
    if (OnError)
        OnError(message);
    return Step::Done;
}

TNuvoReplyParser::Step TNuvoReplyParser::headerByte()
{
    const qsizetype hash = m_header.indexOf('#');
    if (m_format == srfRAW) {
        if (m_header.front() == '#')
            return headerBlock(0);
        // Not a block: a line of text (an error) or nothing the reader knows.
        if (m_header.back() == '\n') {
            if (OnTextReply)
                OnTextReply(QString::fromUtf8(m_header).trimmed());
            return Step::Done;
        }
    } else {
        const qsizetype comma = m_header.indexOf(',');
        if (comma < 0) {
            if (m_header.back() == '\n') {
                // The count alone, or a line of text.
                const QByteArray line = m_header.trimmed();
                if (allDigits(line)) {
                    m_lastSampleCount = TqzSCPI::StrToIntDef(QString::fromLatin1(line), 0);
                    return Step::Done;
                }
                if (OnTextReply)
                    OnTextReply(QString::fromUtf8(line));
                return Step::Done;
            }
        } else {
            if (m_header.size() == comma + 1)
                m_lastSampleCount = TqzSCPI::StrToIntDef(QString::fromLatin1(m_header.left(comma)), 0);
            if (hash > comma)
                return headerBlock(hash);
            // No block after the count: a line end, or no "#" within its first bytes.
            if (m_header.back() == '\n' || m_header.size() >= livedata::kBlockSearchBytes)
                return Step::Done;
        }
    }
    if (m_header.size() >= livedata::kMaxHeaderBytes)
        return fail(qz::Format(
            qz::_("Ungültige Antwort: kein Datenblock in den ersten %d Byte"), int(livedata::kMaxHeaderBytes)));
    return Step::More;
}

TNuvoReplyParser::Step TNuvoReplyParser::headerBlock(qsizetype hash)
{
    // "#", the digit count n, then n digits of the payload length.
    if (m_header.size() < hash + 2)
        return Step::More;
    const char n = m_header[hash + 1];
    if (!isDigit(n))
        return fail(qz::_("Ungültiger Datenblock: nach \"#\" folgt keine Ziffer"));
    const int digits = n - '0';
    if (m_header.size() < hash + 2 + digits)
        return Step::More;
    const QByteArray lengthText = m_header.mid(hash + 2, digits);
    if (digits > 0 && !allDigits(lengthText))
        return fail(qz::Format(
            qz::_("Ungültiger Datenblock: die Länge \"%s\" ist keine Zahl"), QString::fromLatin1(lengthText)));
    m_dataBlockLen = digits > 0 ? lengthText.toInt() : 0;
    return Step::Block;
}

void TNuvoReplyParser::startPayload()
{
    // The header is read byte by byte and ends with its last length digit: the payload starts
    // with the next byte of the chunk.
    m_state = State::Payload;
    m_bytesReceived = 0;
    m_replyStart = m_buffer.BufferCount();
    m_discard = false;
    trace("Blocksize=%d; LastSampleCount=%d; FBytesReceived=%d", m_dataBlockLen, m_lastSampleCount, 0);
    if (!m_buffer.Fits(m_dataBlockLen)) {
        // It can never fit: read past it so that the next reply starts where it should.
        m_discard = true;
        if (OnError)
            OnError(qz::Format(qz::_("NuvoDevicesBuffer Push: Pufferüberlauf bei %d Byte!"), m_buffer.BufferSize()));
    }
}

bool TNuvoReplyParser::payload(const char* data, int len, int& i)
{
    const int n = std::min(len - i, m_dataBlockLen - m_bytesReceived);
    if (n > 0 && !m_discard) {
        trace(m_firstRun ? "Daten an Puffer anhängen - erster Block" : "Daten an Puffer anhängen - Folgeblock");
        try {
            m_buffer.WaitForUnlock();
            m_buffer.Append(data + i, n);
            trace("Daten wurden an den Puffer angehängt; neue Puffergröße=%d Byte", m_buffer.BufferCount());
        } catch (const std::exception& e) {
            // The reply is read past from here on; what it stored goes.
            m_buffer.TruncateTo(m_replyStart);
            m_discard = true;
            if (OnError)
                OnError(qz::exceptionMessage(e));
        }
        m_firstRun = false;
    }
    if (n > 0) {
        m_bytesReceived += n;
        i += n;
        trace(
            "Blocksize=%d; LastSampleCount=%d; FBytesReceived=%d", m_dataBlockLen, m_lastSampleCount, m_bytesReceived);
    }
    return m_bytesReceived >= m_dataBlockLen;
}
