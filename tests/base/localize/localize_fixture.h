#pragma once

// Builds test catalogues with msgfmt into a temporary locale folder.

#include "support/testutil.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace qztest {

// Runs msgfmt on tests/base/localize/fixtures/<po> and writes
// <localeRoot>/<lang>/LC_MESSAGES/<domain>.mo; returns the .mo path.
inline QString buildCatalogue(const QString& po, const QString& localeRoot, const QString& lang, const QString& domain,
    const QStringList& extraArgs = {})
{
    const QString dir = localeRoot + QLatin1Char('/') + lang + QStringLiteral("/LC_MESSAGES");
    QDir().mkpath(dir);
    const QString mo = dir + QLatin1Char('/') + domain + QStringLiteral(".mo");
    QProcess p;
    p.start(QStringLiteral("msgfmt"),
        QStringList { extraArgs } << QStringLiteral("-o") << mo
                                  << fixturePath(QStringLiteral("base/localize/fixtures/") + po));
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return mo;
}

} // namespace qztest
