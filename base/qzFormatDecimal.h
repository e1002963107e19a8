#pragma once

// Internal to the formatting service: a double as decimal digits, rounded the way the classic
// runtime rounds (half away from zero, from 17 significant digits).

#include <QChar>
#include <QString>

#include <string>

namespace qz::fmtdetail {

struct Decimal {
    bool negative = false;
    bool nan = false;
    bool inf = false;
    std::string digits; // significant digits without leading or trailing zeros; empty for zero
    int exponent = 0; // value = 0.digits * 10^exponent
};

Decimal toDecimal(double v);
// Keeps n significant digits (n <= 0 rounds to 0 or to one unit of the first place).
void roundTo(Decimal& d, int n);
QString special(const Decimal& d); // "NAN", "INF", "-INF"
void appendExponent(QString& out, int e, int minDigits, bool plusSign);
void appendGrouped(QString& out, const std::string& intDigits, QChar separator, bool group);

} // namespace qz::fmtdetail
