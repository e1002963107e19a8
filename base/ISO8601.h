#pragma once

// ISO 8601 texts of dates and times: the basic form that settings files of format version 2
// carry (20240131T123456), the extended form with a zone designator that the stream files carry
// (2024-01-31T12:34:56Z), and the parsers that read both and turn the designator into a bias.
//
// A bias is in minutes with the sign of "UTC = local time + bias": central European summer time
// is -120, a designator "+01:00" gives -60. Date-time values are local wall time as written; the
// designator only sets the bias.

#include "base/qzException.h"
#include "base/qzTypes.h"

#include <QString>

class QTimeZone;

// Raised by the IsoStrTo* parsers.
class ETextDataError : public qz::EConvertError {
public:
    using EConvertError::EConvertError;
    QString className() const override { return QStringLiteral("ETextDataError"); }
};

// Parts of a text that FormatIsoDateTime writes (a set of these bits).
enum TIsoFormatFlag : unsigned {
    iffDate = 1,
    iffTime = 2,
    iffMilliseconds = 4,
    iffBasic = 8, // no "-" and ":" separators
    iffTimeZone = 16, // zone designator from the bias
};
using TIsoFormatFlags = unsigned;

// DateTimeSeparator: 0 "T", 1 a blank. DecimalSeparator: 0 ",", 1 ".".
QString FormatIsoDateTime(
    TIsoFormatFlags flags, int bias, int dateTimeSeparator, TDateTime value, int decimalSeparator);

QString IsoDateToStr(TDateTime value); // 20240131
QString IsoTimeToStr(TDateTime value); // 123456
QString IsoDateTimeToStr(TDateTime value); // 20240131T123456
QString IsoDateTimeWithOffset(TDateTime value); // 20240131T123456+0100 (zone of this machine)

// Bias of the local zone at the local date-time `value`; an ambiguous local time (the hour that
// repeats in autumn) counts as daylight-saving time.
int LocalTimeZoneBias(TDateTime value);
int LocalTimeZoneBias(TDateTime value, const QTimeZone& zone);

// The date part replaces the whole days of `value`, its time of day stays.
bool TryIsoStrToDate(const QString& text, TDateTime& value);
// The time replaces the time of day of `value`, its whole days stay.
bool TryIsoStrToTime(const QString& text, TDateTime& value, int& bias);
bool TryIsoStrToDateTime(const QString& text, TDateTime& value, int& bias);

TDateTime IsoStrToDate(const QString& text);
TDateTime IsoStrToTime(const QString& text, int& bias);
TDateTime IsoStrToDateTime(const QString& text, int& bias);
