// Fuzz target of the ISO 8601 texts of settings and stream files: any text is read or refused
// (the raising forms with their own error only), and a date-time read from a text is written and
// read back as the same value to the millisecond.

#include "base/ISO8601.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TDateTime value = 45322.5; // a time of day that the date forms keep
    int bias = 0;
    (void)TryIsoStrToDate(text, value);
    (void)TryIsoStrToTime(text, value, bias);
    try {
        (void)IsoStrToDate(text);
    } catch (const ETextDataError&) {
    }
    try {
        (void)IsoStrToTime(text, bias);
    } catch (const ETextDataError&) {
    }
    TDateTime v = 0;
    if (!TryIsoStrToDateTime(text, v, bias))
        return 0;
    for (const TIsoFormatFlags flags :
        { iffDate | iffTime | iffMilliseconds, iffDate | iffTime | iffMilliseconds | iffBasic }) {
        const QString written = FormatIsoDateTime(flags, 0, 0, v, 1);
        TDateTime back = 0;
        int backBias = 0;
        if (!TryIsoStrToDateTime(written, back, backBias) || std::abs(back - v) > 0.5 / 86400000.0)
            std::abort();
    }
    (void)FormatIsoDateTime(iffDate | iffTime | iffTimeZone, bias, 1, v, 0);
    return 0;
}
