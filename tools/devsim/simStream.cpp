/*
 * Answers an app's live-data commands with blocks of synthetic samples whose values follow from a
 * running index. The constructor turns the scenario into bounded settings, and install() hooks the
 * open, poll and close commands into a target. Each poll counts itself, looks for a fault planned
 * for that number, and otherwise builds one payload in the configured layout and frames it. The
 * sample index carries over from poll to poll, so consecutive blocks join without a gap. Open and
 * close only answer OK: they neither reset that index nor gate polling.
 */
#include "tools/devsim/simStream.h"

#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace devsim {

namespace {

// The pattern of a command: its header, in capitals (matched in any case).
QString headerOf(const QString& command)
{
    // Only the part before the first space is kept, so "MEAS:DATA? 1" gives "MEAS:DATA?" and the
    // argument plays no part in the pattern.
    return command.section(QLatin1Char(' '), 0, 0).toUpper();
}

} // namespace

Stream::Stream(const nlohmann::json& s)
{
    m_open = jsonText(s, "open", QStringLiteral("MEAS:DATA:OPEN 1"));
    m_poll = jsonText(s, "poll", QStringLiteral("MEAS:DATA? 1"));
    m_close = jsonText(s, "close", QStringLiteral("MEAS:DATA:CLOSE 1"));
    m_raw = jsonText(s, "format") == QLatin1String("raw");
    m_channels = std::max(1, s.value("channels", 1));
    m_samplesPerPoll = std::max(0, s.value("samplesPerPoll", 100));
    m_trailer = s.value("trailer", true);
    m_block = jsonText(s, "block");
    // The upper bound keeps the column count within the uint16 field that appBlock() writes.
    m_columns = std::clamp(s.value("columns", 8), 1, 65535);
    m_spacingNs = s.value("spacingNs", qint64(2000000));
    m_startNs = s.value("startNs", qint64(0));
    m_recordPrefix = std::clamp(s.value("recordPrefix", 0), 0, 65535);
    // Entries that are not arrays of exactly four elements are skipped.
    if (s.contains("frames") && s["frames"].is_array())
        for (const auto& f : s["frames"])
            if (f.is_array() && f.size() == 4)
                m_frames.push_back(
                    { f[0].get<quint16>(), f[1].get<quint16>(), f[2].get<quint16>(), f[3].get<quint16>() });
    // std::stoi throws on a key that does not begin with a number, so the keys must be poll
    // numbers.
    if (s.contains("faults") && s["faults"].is_object())
        for (const auto& [k, v] : s["faults"].items())
            if (v.is_string())
                m_faults[std::stoi(k)] = QString::fromStdString(v.get<std::string>());
}

void Stream::install(const std::shared_ptr<Stream>& stream, Target& target)
{
    auto ok = [](const Header&, const QString&, Response& r) {
        r.text = QStringLiteral("OK");
        return true;
    };
    target.addHandler(headerOf(stream->m_open), ok);
    target.addHandler(headerOf(stream->m_close), ok);
    // The captured shared_ptr keeps the stream alive as long as the handler, while the target is
    // held by reference only.
    target.addHandler(headerOf(stream->m_poll), [stream, &target](const Header&, const QString&, Response& r) {
        const Response answer = stream->poll(target);
        r.reply = answer.reply;
        r.text = answer.text;
        r.raw = answer.raw;
        return true;
    });
}

QByteArray Stream::block(const QByteArray& payload) const
{
    // 800 payload bytes give "#3800" and then the data; an empty payload gives "#10".
    const QByteArray length = QByteArray::number(payload.size());
    return '#' + QByteArray::number(length.size()) + length + payload;
}

Response Stream::poll(Target& target)
{
    // Counted before the lookup, so key 1 hits the first poll; faulty polls count too.
    ++m_polls;
    Response r;
    const QByteArray count = QByteArray::number(m_samplesPerPoll);
    const QByteArray lead = m_raw ? QByteArray() : count + ',';
    const QByteArray trailer = m_trailer ? QByteArray("\n") : QByteArray();
    const auto it = m_faults.find(m_polls);
    const QString fault = it == m_faults.end() ? QString() : it->second;
    if (fault == QLatin1String("err")) {
        target.pushError(QStringLiteral("-221,\"Settings conflict\""));
        r.text = QStringLiteral("ERR");
        return r;
    }
    if (fault == QLatin1String("silence")) {
        r.reply = false;
        return r;
    }
    if (fault == QLatin1String("badhash"))
        r.raw = lead + "#A0008" + QByteArray(8, 'x') + trailer;
    else if (fault == QLatin1String("badlength"))
        r.raw = lead + "#40x08" + QByteArray(8, 'x') + trailer;
    else if (fault == QLatin1String("nohash"))
        r.raw = lead + QByteArray(30, '0') + trailer;
    else if (fault == QLatin1String("empty"))
        r.raw = "0\n";
    else if (fault == QLatin1String("zero"))
        r.raw = lead + "#10" + trailer;
    else if (fault == QLatin1String("overflow"))
        r.raw = lead + block(QByteArray(4000000, '\0')) + trailer;
    // Bytes are present here only if a fault built them. Returning now leaves m_next alone, so the
    // next good poll continues the sequence. An unknown fault name falls through to normal data.
    if (!r.raw.isEmpty()) {
        r.text = QStringLiteral("<%1 %2 Byte>").arg(fault).arg(r.raw.size());
        return r;
    }

    if (m_block == QLatin1String("records")) {
        const QByteArray payload = floatRecords(m_samplesPerPoll);
        r.raw = lead + block(payload) + trailer;
        r.text = QStringLiteral("<records %1 Byte>").arg(payload.size());
        return r;
    }
    if (!m_block.isEmpty()) {
        const QByteArray payload
            = m_block == QLatin1String("sent") ? sentBlock(m_samplesPerPoll) : appBlock(m_samplesPerPoll);
        r.raw = lead + block(payload) + trailer;
        r.text = QStringLiteral("<%1 block %2 Byte>").arg(m_block).arg(payload.size());
        return r;
    }
    QByteArray payload(qsizetype(m_samplesPerPoll) * m_channels * 8, '\0');
    char* out = payload.data();
    // With two channels, sample 5 is stored as 5 and 1000005.
    for (int i = 0; i < m_samplesPerPoll; ++i, ++m_next)
        for (int c = 0; c < m_channels; ++c, out += 8)
            qToLittleEndian(double(m_next) + 1e6 * c, out);
    r.raw = lead + block(payload) + trailer;
    // Logs the readable lead and block header instead of the binary data. For "100,#3800" the '#'
    // is at index 4 and its digit is 3, so 4 + 2 + 3 = 9 characters are kept.
    r.text = QString::fromLatin1(r.raw.left(r.raw.indexOf('#') + 2 + (r.raw[r.raw.indexOf('#') + 1] - '0')))
        + QStringLiteral(" <%1 Byte>").arg(payload.size());
    return r;
}

QByteArray Stream::floatRecords(int rows)
{
    const qsizetype size = m_recordPrefix + qsizetype(m_columns) * 4;
    QByteArray out(qsizetype(rows) * size, '\0');
    char* p = out.data();
    for (int i = 0; i < rows; ++i, ++m_next) {
        // The prefix bytes stay zero from the buffer's initial fill.
        p += m_recordPrefix;
        for (int c = 0; c < m_columns; ++c, p += 4)
            qToLittleEndian<float>(float(double(m_next) + 1e6 * c), p);
    }
    return out;
}

QByteArray Stream::appBlock(int rows)
{
    const bool seismic = m_block == QLatin1String("seismic");
    // The header sizes are 8 + 4 + 4 bytes for seismic and 8 + 4 + 8 + 2 for the other layout,
    // which carries its own column count.
    const int header = seismic ? 16 : 22;
    QByteArray out(header + qsizetype(rows) * m_columns * 4, '\0');
    char* p = out.data();
    // Must be written before the loop advances m_next, as it is the time of the first row.
    qToLittleEndian<qint64>(m_startNs + m_next * m_spacingNs, p);
    if (seismic) {
        qToLittleEndian<quint32>(quint32(m_spacingNs), p + 12);
    } else {
        qToLittleEndian<qint64>(m_spacingNs, p + 12);
        qToLittleEndian<quint16>(quint16(m_columns), p + 20);
    }
    p += header;
    for (int i = 0; i < rows; ++i, ++m_next)
        for (int c = 0; c < m_columns; ++c, p += 4)
            qToLittleEndian<float>(float(double(m_next) + 1e6 * c), p);
    return out;
}

QByteArray Stream::sentBlock(int frames)
{
    // A start of 0 counts as unset. The clock is read once and stored, so later frames stay evenly
    // spaced from it.
    if (m_startNs == 0)
        m_startNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    // Without frames the loop must not run, since the modulo below would divide by zero.
    if (m_frames.empty())
        frames = 0;
    QByteArray out(qsizetype(frames) * 16, '\0');
    char* p = out.data();
    for (int i = 0; i < frames; ++i, ++m_next, p += 16) {
        // The running index picks the frame, so the cycle continues across polls: with 3 frames
        // and 100 samples per poll, the second poll starts at frame 100 % 3 = 1.
        const auto& f = m_frames[std::size_t(m_next % qint64(m_frames.size()))];
        qToLittleEndian<qint64>(m_startNs + m_next * m_spacingNs, p);
        for (int k = 0; k < 4; ++k)
            qToLittleEndian<quint16>(f[std::size_t(k)], p + 8 + 2 * k);
    }
    return out;
}

} // namespace devsim
