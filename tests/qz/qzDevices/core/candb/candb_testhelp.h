#pragma once

// Helpers of the CAN database tests.

#include <QByteArray>
#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << b.toStdString() << '"';
}
QT_END_NAMESPACE

namespace candbtest {

inline QString fixture(const char* name)
{
    return QStringLiteral(QZ_TEST_SOURCE_DIR "/fixtures/") + QString::fromLatin1(name);
}

} // namespace candbtest
