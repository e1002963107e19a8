/*
 * Builds date-time values from the system clock and from QDateTime.
 */
#include "base/qzDateTime.h"

namespace qz {

TDateTime NowUtc()
{
    return UnixMsToDateTime(QDateTime::currentMSecsSinceEpoch());
}

TDateTime NowLocal()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Adding the offset to the UTC count makes it read as wall-clock time: an offset of 7200 s
    // adds 7200000 ms.
    return UnixMsToDateTime(now.toMSecsSinceEpoch() + qint64(now.offsetFromUtc()) * 1000);
}

TDateTime QDateTimeToDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0.0;
    static const QDate base(1899, 12, 30);
    const qint64 day = base.daysTo(dt.date());
    const double frac = static_cast<double>(dt.time().msecsSinceStartOfDay()) / static_cast<double>(MSecsPerDay);
    return day < 0 ? static_cast<double>(day) - frac : static_cast<double>(day) + frac;
}

} // namespace qz
