/*
 * Turns the text answers of a module into typed values with small functions that keep no state.
 * List splitting, integer parsing and unescaping are left to the SCPI helpers; the ranges,
 * prefixes and fallback values are decided here.
 */
#include "qz/qzDevices/core/pindle/qzPindleReplies.h"

#include "base/qzFormat.h"
#include "qz/qzDevices/core/pindle/qzPindleConsts.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiReply.h"

#include <cstdint>

namespace qz::pindle {

QStringList SplitIdentification(const QString& reply)
{
    return qz::scpi::splitDelimitedText(reply, QLatin1Char(','));
}

TDateTime ProductionDateFromText(const QString& text)
{
    if (text.size() < 6)
        return 0;
    // Takes only the digits 0 to 9, so a sign or a blank rejects the whole date. The length test
    // above keeps at + 1 within the text, up to position 5.
    auto twoDigits = [&](int at, int& out) {
        const QChar a = text[at];
        const QChar b = text[at + 1];
        if (a < QLatin1Char('0') || a > QLatin1Char('9') || b < QLatin1Char('0') || b > QLatin1Char('9'))
            return false;
        out = (a.unicode() - '0') * 10 + (b.unicode() - '0');
        return true;
    };
    int yy = 0, mm = 0, dd = 0;
    if (!twoDigits(0, yy) || !twoDigits(2, mm) || !twoDigits(4, dd))
        return 0;
    TDateTime date = 0;
    return qz::TryEncodeDate(2000 + yy, mm, dd, date) ? date : 0;
}

uint32_t StrToUInt32Def(const QString& text, uint32_t def)
{
    // The SCPI integer reading, with a wider range.
    int64_t value = 0;
    // The value is held in 64 bits so the range can be checked before narrowing: -1 passes and
    // wraps to 4294967295, while 4294967296 gives def.
    if (!TqzSCPI::StrToInt64(text, value) || value < INT32_MIN || value > int64_t(UINT32_MAX))
        return def;
    return uint32_t(value);
}

QString PicVersionText(int32_t n)
{
    const uint32_t u = uint32_t(n);
    // Higher bits are masked off: 65802 (hex 1010A) also gives "01.0A".
    return qz::IntToHex((u >> 8) & 0xFFu, 2) + QLatin1Char('.') + qz::IntToHex(u & 0xFFu, 2);
}

QString DecimationFromReply(const QString& reply)
{
    const QLatin1String prefix(kDecimationPrefix);
    if (reply.startsWith(prefix))
        return reply.mid(prefix.size()).trimmed();
    return reply;
}

ERTDInputType RtdTypeFromReply(const QString& reply)
{
    if (reply == QLatin1String(kRtdTypePT100))
        return rtdPT100;
    if (reply == QLatin1String(kRtdTypePT1000))
        return rtdPT1000;
    return rtdUnknwon;
}

QString RtdTypeWord(ERTDInputType type)
{
    switch (type) {
    case rtdPT100:
        return QString::fromLatin1(kRtdTypePT100);
    case rtdPT1000:
        return QString::fromLatin1(kRtdTypePT1000);
    case rtdUnknwon:
        break;
    }
    return {};
}

QString CommentFromReply(const QString& reply)
{
    QString s = reply;
    if (s.startsWith(QLatin1Char('"')))
        s.remove(0, 1);
    // Each end is tested separately, so a lone quote is removed once and leaves an empty text.
    if (s.endsWith(QLatin1Char('"')))
        s.chop(1);
    return TqzSCPI::StrEscapedToString(s);
}

} // namespace qz::pindle
