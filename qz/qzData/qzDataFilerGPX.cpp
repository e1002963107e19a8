/*
 * Builds one GPX track from a longitude and a latitude channel, with heights when a height channel
 * is set, and writes it to the file. The channels come from the signal fields, not from the
 * filer's own list, so both position signals must be set before Save. DocumentBytes pairs the
 * samples by index, drops unusable and repeated positions and returns the whole document, which
 * Save then hands to the atomic file writer. Errors leave as exceptions.
 */
#include "qz/qzData/qzDataFilerGPX.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"

#include <QFileInfo>

#include <charconv>
#include <cmath>

namespace {

const char* const kEol = "\r\n";

QByteArray escaped(const QString& s)
{
    QString t = s;
    // The ampersand has to go first: done last, it would also hit the entities just inserted and
    // turn "&lt;" into "&amp;lt;".
    t.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    t.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    t.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return t.toUtf8();
}

void appendFixed(QByteArray& out, double v, int decimals)
{
    char buf[64];
    // std::to_chars ignores the locale, so the decimal sign is a point as XML readers expect. It
    // rounds to the given decimals: 48.123456789 with 8 becomes 48.12345679.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr - buf);
}

// yyyy-mm-ddThh:nn:ssZ of whole Unix milliseconds.
void appendTime(QByteArray& out, int64_t unixMs)
{
    TDateTime dt = qz::UnixMsToDateTime(unixMs);
    int year, month, day, hour, minute, second, msec;
    qz::DecodeDateTime(dt, year, month, day, hour, minute, second, msec);
    char buf[64];
    const int n
        = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
    out.append(buf, n);
}

} // namespace

TqzDataFilerGPX::TqzDataFilerGPX(const QString& aFilename)
    : TqzDataFiler(aFilename)
{
}

TqzDataFilerGPX::~TqzDataFilerGPX() = default;

bool TqzDataFilerGPX::Load()
{
    throw qz::ENotSupported(QStringLiteral("Not implemented yet!"));
}

QByteArray TqzDataFilerGPX::DocumentBytes() const
{
    if (!FSignalLongitude || !FSignalLatitude)
        throw qz::EArgumentException(qz::_("Longitude oder Latitude Signal sind nicht gesetzt!"));
    const auto* lon = qobject_cast<const TqzChannelXY*>(FSignalLongitude.data());
    if (!lon)
        throw qz::EArgumentException(qz::_("Nur XY-Signale werden beim GPX-Export unterstützt!"));
    const auto* lat = qobject_cast<const TqzChannelXY*>(FSignalLatitude.data());
    if (!lat)
        throw qz::EConvertError(qz::_("Ungültige Typumwandlung: %1 (%2) ist kein XY-Kanal")
                                    .arg(FSignalLatitude->Name(), FSignalLatitude->ClassName()));
    // Samples are paired by index, so the shorter channel ends the track: 1000 longitudes and 998
    // latitudes give at most 998 points.
    const int64_t n = std::min(lon->Count(), lat->Count());
    const TqzChannelTuple* height = FSignalHeigth.data();
    // Checking the last index once covers the height reads in the loop. An empty track is left
    // out, as its last index would be -1.
    if (height && n > 0)
        height->CheckValidIndex(n - 1); // a height channel shorter than the track

    QByteArray out;
    auto line = [&](const QByteArray& l) {
        out += l;
        out += kEol;
    };
    line(R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>)");
    line(R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="Wikipedia")");
    line(R"(     xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")");
    line(R"(     xsi:schemaLocation="http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd">)");
    line("\t<metadata>");
    line("\t\t<name>" + escaped(QFileInfo(Filename()).fileName()) + "</name>");
    line("\t\t<desc>Export from Travenor YLF Format to GPX.</desc>");
    line("\t\t<author><name>Travenor GmbH</name></author>");
    line("\t</metadata>");
    line("\t<trk>");
    line("\t\t<name>" + escaped(FTrackName) + "</name>");
    line("\t\t<desc>" + escaped(FTrackDesc) + "</desc>");
    line("\t\t<trkseg>");

    // Trigger and x both come from the latitude channel; the longitude channel gives only its
    // values.
    const int64_t triggerMs = qz::DateTimeToUnixMs(lat->TriggerTime());
    bool havePoint = false;
    double lastLat = 0;
    double lastLon = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double la = lat->ValueY(i);
        double lo = lon->ValueY(i);
        const double x = lat->ValueX(i);
        // GPX takes longitudes from -180 up to but not including 180: 180 (or what the 8 decimals
        // round to it) is the same meridian as -180.
        constexpr double halfStep = 0.5e-8;
        // 179.999999996 would print as 180.00000000; shifted by 360 it prints as -180.00000000.
        if (std::fabs(lo - 180.0) < halfStep)
            lo -= 360.0;
        // The tests are negated so that NaN, which fails every comparison, is skipped too. The
        // bound on x keeps the milliseconds below 1e15, well inside int64_t.
        if (!(std::fabs(la) < 90.0 + halfStep) || !(lo > -180.0 - halfStep && lo < 180.0) || !(std::fabs(x) < 1e12))
            continue; // no position, or no time
        // Compares with the last point written, not the last sample. The first and last samples
        // are exempt, so a stop at the end still shows when the track ended.
        if (i != 0 && i != n - 1 && havePoint && la == lastLat && lo == lastLon)
            continue; // the same position again
        out += "\t\t\t<trkpt lat=\"";
        appendFixed(out, la, 8);
        out += "\" lon=\"";
        appendFixed(out, lo, 8);
        out += "\">";
        out += kEol;
        if (height) {
            const double h = height->ValueY(i);
            if (std::isfinite(h)) {
                out += "\t\t\t\t<ele>";
                appendFixed(out, h, 1);
                out += "</ele>";
                out += kEol;
            }
        }
        out += "\t\t\t\t<time>";
        appendTime(out, triggerMs + static_cast<int64_t>(std::trunc(x * 1000.0)));
        out += "</time>";
        out += kEol;
        line("\t\t\t</trkpt>");
        havePoint = true;
        lastLat = la;
        lastLon = lo;
    }
    line("\t\t</trkseg>");
    line("\t</trk>");
    line("</gpx>");
    return out;
}

bool TqzDataFilerGPX::Save()
{
    // The document is complete before the writer is called, so a missing or unsuitable signal
    // raises without touching the file.
    qz::writeFileAtomic(Filename(), DocumentBytes());
    return true;
}
