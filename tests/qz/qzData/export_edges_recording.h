/*
 * One fixed data set is written out twice: bytes() encodes it as a stream file, and expectations()
 * lists the same names, times and values as JSON. Both take the samples from channels() and the
 * track from fixes() and fixTime(), so a change there reaches both sides, while names, units and
 * steps are repeated in the specs of bytes() and have to be changed with them. The functions keep
 * no state and can be called in any order. bytes() picks channels by index, which ties the order
 * in channels() to the block numbers.
 */
#pragma once

// A recording made by the stream-file generator with what exports lose first: the largest and
// smallest doubles, denormals, NaN, both infinities, 32- and 64-bit counters, a GPS track, a text
// channel and the unit "Ω", on times with an odd number of nanoseconds. Beside it, what each
// channel holds as the suite reads it (the doubles the values convert to, the absolute times in
// ns), written as JSON for the outside readers' checks (tests/qz/qzData/fixtures/export/
// export_check.py): doubles as the 16 hex digits of their bits, times as integers.

#include "tools/ylfgen/ylfGen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace edges {

// 2024-01-31T12:34:56.123456789Z
inline constexpr int64_t T0 = qz::ylfgen::DefaultStartNs + 123456789;

// t runs parallel to y, or to texts for the text channel. It is filled in full for "eq" too,
// although the stream file then holds just the first time and the step.
struct Channel {
    QString name;
    QString unit;
    QString kind; // "xy", "eq", "text"
    std::vector<int64_t> t; // absolute ns of every sample
    std::vector<double> y;
    QStringList texts;
    // Step between samples in ns; it stays 0 for channels that store a time with each sample.
    int64_t dxNs = 0; // eq
};

// Comparing bits tells -0.0 from 0 and lets NaN equal itself. The zero padding keeps the width
// fixed: the smallest denormal gives 0000000000000001, and -0.0 gives 8000000000000000.
inline QString hexBits(double v)
{
    return QStringLiteral("%1").arg(std::bit_cast<uint64_t>(v), 16, 16, QLatin1Char('0'));
}

// The order matters: bytes() reads edges, counter, signed, big, resistance, long and text as
// indices 0 to 6. A new channel in between shifts the later ones.
inline std::vector<Channel> channels()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<Channel> c;
    Channel e { QStringLiteral("edges"), QStringLiteral("V"), QStringLiteral("xy") };
    // min() / 3 lies below the smallest normal double and so is another denormal.
    // 0.30000000000000004 needs all 17 significant digits; with 16 it would read back as 0.3.
    e.y = { std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min() / 3, std::numeric_limits<double>::quiet_NaN(), inf, -inf,
        0.30000000000000004, -0.0, 1.0 / 3 };
    // The step is 1 ms plus 3 ns, so times cut to microseconds no longer match: sample 1 lies at
    // T0 + 1000003.
    for (size_t i = 0; i < e.y.size(); ++i)
        e.t.push_back(T0 + int64_t(i) * 1000003);
    c.push_back(e);
    Channel u { QStringLiteral("counter"), QString(), QStringLiteral("xy") };
    // The first two values are above the int32 maximum and turn negative if they are read as
    // signed.
    u.y = { 2654435761.0, 4294967295.0, 0 };
    Channel s { QStringLiteral("signed"), QString(), QStringLiteral("xy") };
    s.y = { -2000000100.0, 2147483647.0, -2147483648.0 };
    Channel b { QStringLiteral("big"), QString(), QStringLiteral("xy") };
    // These are the rounded doubles: UINT64_MAX becomes 18446744073709551616 and 9007199254740993
    // becomes 9007199254740992. bytes() writes the exact integers instead.
    b.y = { static_cast<double>(UINT64_MAX), static_cast<double>(9007199254740993ULL), 0 };
    for (Channel* k : { &u, &s, &b }) {
        for (int i = 0; i < 3; ++i)
            k->t.push_back(T0 + 5 + i * 333333333LL);
        c.push_back(*k);
    }
    Channel r { QStringLiteral("resistance"), QStringLiteral("Ω"), QStringLiteral("eq") };
    r.dxNs = 1000000;
    for (int i = 0; i < 200; ++i) {
        // i * 0.1 carries rounding errors that a short decimal form loses; i = 3 gives
        // 0.30000000000000004.
        r.y.push_back(i == 0 ? std::numeric_limits<double>::denorm_min() : i * 0.1);
        r.t.push_back(T0 + i * r.dxNs);
    }
    c.push_back(r);
    Channel l { QStringLiteral("long"), QStringLiteral("bar"), QStringLiteral("eq") };
    l.dxNs = 500000;
    for (int i = 0; i < 1000; ++i) {
        l.y.push_back(i / 3.0);
        // This channel starts 7 ns after resistance and has another step and length, so the two
        // share no time axis.
        l.t.push_back(T0 + 7 + i * l.dxNs);
    }
    c.push_back(l);
    Channel t { QStringLiteral("text"), QString(), QStringLiteral("text") };
    // The texts cover characters outside ASCII, a text that looks like a number, and a semicolon
    // and quote that a CSV writer has to quote.
    t.texts = { QStringLiteral("Start Ω ä"), QStringLiteral("12"), QStringLiteral("a;b\"c") };
    for (int i = 0; i < 3; ++i)
        t.t.push_back(T0 + 13 + i * 500000000LL);
    c.push_back(t);
    return c;
}

// GPS positions: latitude, longitude, altitude at T0 + 17 + i * 1 s.
struct Fix {
    double lat, lon, alt;
};
inline std::vector<Fix> fixes()
{
    return { { 48.137154321, 11.575382, 519.25 }, { 48.13716, 11.5754, 520.5 }, { 48.1372, 11.57545, 521.75 } };
}
// The LL suffix makes the product 64-bit; in int it would overflow from i = 3 on.
inline int64_t fixTime(int i)
{
    return T0 + 17 + i * 1000000000LL;
}

// The recording, as the generator builds stream files.
inline QByteArray bytes()
{
    using namespace qz::ylfgen;
    // The numbers 1 to 8 near the end of the specs are the ones passed to block() below. The value
    // before them is the step in ns and has to equal dxNs of the same channel. gps comes before
    // text here, so text is block 8 but index 6 in channels().
    const std::vector<ChannelSpec> specs = {
        { QStringLiteral("edges"), QStringLiteral("V"), {}, QStringLiteral("double"), QStringLiteral("scalar"), 0, 1,
            4 },
        { QStringLiteral("counter"), {}, {}, QStringLiteral("uint32"), QStringLiteral("scalar"), 0, 2, 4 },
        { QStringLiteral("signed"), {}, {}, QStringLiteral("int32"), QStringLiteral("scalar"), 0, 3, 4 },
        { QStringLiteral("big"), {}, {}, QStringLiteral("uint64"), QStringLiteral("scalar"), 0, 4, 4 },
        { QStringLiteral("resistance"), QStringLiteral("Ω"), {}, QStringLiteral("double"), QStringLiteral("scalar"),
            1000000, 5, 4 },
        { QStringLiteral("long"), QStringLiteral("bar"), {}, QStringLiteral("double"), QStringLiteral("scalar"), 500000,
            6, 4 },
        { QStringLiteral("gps"), {}, {}, QStringLiteral("gpslocation"), QStringLiteral("scalar"), 0, 7, 4 },
        { QStringLiteral("text"), {}, {}, QStringLiteral("string"), QStringLiteral("scalar"), 0, 8, 4 },
    };
    QByteArray out = headerBytes(specs);
    const std::vector<Channel> ch = channels();
    Bytes e;
    e.u8(0x88).u32(uint32_t(ch[0].y.size()));
    for (size_t i = 0; i < ch[0].y.size(); ++i)
        e.i64(ch[0].t[i]).f64(ch[0].y[i]);
    out += block(1, e);
    Bytes u, s, b;
    u.u8(0x88).u32(3);
    s.u8(0x88).u32(3);
    b.u8(0x88).u32(3);
    // The integers are listed again because the doubles in channels() are already rounded, and
    // casting 2^64 back to uint64_t is undefined.
    const uint64_t bigs[] = { UINT64_MAX, 9007199254740993ULL, 0 };
    for (int i = 0; i < 3; ++i) {
        u.i64(ch[1].t[size_t(i)]).u32(uint32_t(ch[1].y[size_t(i)]));
        s.i64(ch[2].t[size_t(i)]).i32(int32_t(ch[2].y[size_t(i)]));
        b.i64(ch[3].t[size_t(i)]).u64v(bigs[i]);
    }
    out += block(2, u) + block(3, s) + block(4, b);
    // Equidistant channels write one start time, the count and the bare values. Index k belongs to
    // block k + 1, so resistance goes to block 5 and long to block 6.
    for (int k : { 4, 5 }) {
        Bytes eq;
        eq.u8(0x86).i64(ch[size_t(k)].t[0]).u32(uint32_t(ch[size_t(k)].y.size()));
        for (double v : ch[size_t(k)].y)
            eq.f64(v);
        out += block(uint16_t(k + 1), eq);
    }
    Bytes g;
    g.u8(0x88).u32(3);
    const std::vector<Fix> f = fixes();
    for (int i = 0; i < 3; ++i)
        g.i64(fixTime(i)).gps(f[size_t(i)].lat, f[size_t(i)].lon, f[size_t(i)].alt);
    out += block(7, g);
    // Each text is a block of its own with the same number 8. The length counts UTF-8 bytes, not
    // characters: "Start Ω ä" has 9 characters but 11 bytes.
    for (int i = 0; i < 3; ++i) {
        const QByteArray text = ch[6].texts[i].toUtf8();
        out += block(8, Bytes().u8(0x04).i64(ch[6].t[size_t(i)]).u32(uint32_t(text.size())).raw(text));
    }
    return out;
}

// The expectations for the checks: every channel above and the three GPS channels.
inline QByteArray expectations()
{
    QJsonArray list;
    auto add = [&](const Channel& c) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), c.name);
        o.insert(QStringLiteral("unit"), c.unit);
        o.insert(QStringLiteral("kind"), c.kind);
        QJsonArray t, y, texts;
        for (int64_t v : c.t)
            t.append(QString::number(v)); // beyond what a JSON double holds exactly
        // Bits as text also carry NaN and the infinities, which JSON numbers cannot express.
        for (double v : c.y)
            y.append(hexBits(v));
        for (const QString& s : c.texts)
            texts.append(s);
        o.insert(QStringLiteral("t"), t);
        o.insert(QStringLiteral("y"), y);
        o.insert(QStringLiteral("texts"), texts);
        o.insert(QStringLiteral("dx_ns"), QString::number(c.dxNs));
        list.append(o);
    };
    for (const Channel& c : channels())
        add(c);
    const std::vector<Fix> f = fixes();
    // The stream file has a single gps channel; reading splits it into these three, so they are
    // expected under these names.
    const char* names[] = { "gps_latitude", "gps_longitude", "gps_altitude" };
    const QString units[] = { QStringLiteral("°"), QStringLiteral("°"), QStringLiteral("m") };
    for (int k = 0; k < 3; ++k) {
        Channel g { QLatin1String(names[k]), units[k], QStringLiteral("xy") };
        for (int i = 0; i < 3; ++i) {
            g.t.push_back(fixTime(i));
            g.y.push_back(k == 0 ? f[size_t(i)].lat : k == 1 ? f[size_t(i)].lon : f[size_t(i)].alt);
        }
        add(g);
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("channels"), list } }).toJson(QJsonDocument::Compact);
}

} // namespace edges
