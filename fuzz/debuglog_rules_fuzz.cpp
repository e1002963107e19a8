// Fuzz target of the developer trace's rules file: any bytes as the allow-list beside the trace,
// loaded when the trace is switched on.
//
// Oracles: every line that is not blank becomes one rule, as it stands, and nothing else does; an
// object whose class a rule names is traced, an object that no rule names is not.

#include "base/qzDebugLog.h"

#include "fuzz/qzFuzzHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString g_home;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_home = qzfuzz::fuzzHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = g_home + QStringLiteral("/trace/");
    {
        TqzDebugLogger logger(folder);
        logger.SetLogFilename(QStringLiteral("trace.log"));
        logger.SetIniFilename(QStringLiteral("rules.ini"));
        QFile rules(logger.IniFileFullName());
        if (!QDir().mkpath(folder) || !rules.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || rules.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
        rules.close();
        logger.SetGlobEnable(true);

        // The rules are the lines of the UTF-8 text that are not blank (a byte order mark is no
        // part of them).
        const QStringList lines = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size))
                                      .split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        QStringList expected;
        for (const QString& l : lines)
            if (!l.trimmed().isEmpty())
                expected << l;
        if (logger.FilterList() != expected)
            std::abort();

        const int anchor = 0;
        if (!expected.isEmpty())
            logger.LogMessage(qz::DebugObject(expected.first(), &anchor), QStringLiteral("fuzz-named-by-a-rule"));
        logger.LogMessage(
            qz::DebugObject(QStringLiteral("TNamedByNoRule"), &anchor + 1), QStringLiteral("fuzz-named-by-no-rule"));
        logger.FlushLogFile();
        const QByteArray trace = readAll(logger.LogFileFullName());
        if (!expected.isEmpty() && !trace.contains("fuzz-named-by-a-rule"))
            std::abort();
        const bool anyNamesIt = expected.contains(QStringLiteral("TNamedByNoRule"), Qt::CaseInsensitive)
            || std::any_of(expected.begin(), expected.end(), [](const QString& r) {
                   return r.startsWith(QLatin1String("op:"), Qt::CaseInsensitive)
                       || r.startsWith(QLatin1String("th:"), Qt::CaseInsensitive);
               });
        if (!expected.isEmpty() && !anyNamesIt && trace.contains("fuzz-named-by-no-rule"))
            std::abort();
        logger.SetGlobEnable(false);
    }
    return 0;
}
