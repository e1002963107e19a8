// Every German text of the sources must be in the template locale/qzsuite.pot, or it cannot be
// translated: the template is extracted afresh and compared with the committed one.

#include "support/testutil.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(MessageTemplate, HoldsEveryTextOfTheSources)
{
    QTemporaryDir tmp;
    const QString fresh = tmp.path() + QStringLiteral("/fresh.pot");
    const QString root = qztest::sourceRoot();

    QProcess extract;
    extract.setWorkingDirectory(root);
    extract.start(root + QStringLiteral("/scripts/update-pot"), { QStringLiteral("-o"), fresh });
    ASSERT_TRUE(extract.waitForFinished(120000));
    ASSERT_EQ(extract.exitCode(), 0) << extract.readAllStandardError().toStdString();

    QProcess compare;
    compare.start(QStringLiteral("msgcmp"),
        { QStringLiteral("--use-untranslated"), root + QStringLiteral("/locale/qzsuite.pot"), fresh });
    ASSERT_TRUE(compare.waitForFinished(60000));
    // msgcmp names the line of each missing text in the fresh template: show the text itself.
    const QString report = QString::fromUtf8(compare.readAllStandardError());
    const QStringList freshLines = QString::fromUtf8(qztest::readFile(fresh)).split(QLatin1Char('\n'));
    QString missing;
    static const QRegularExpression lineRef(QStringLiteral("fresh\\.pot:(\\d+):"));
    for (auto it = lineRef.globalMatch(report); it.hasNext();) {
        // The reported line is the msgstr; the text is the msgid above it.
        int first = it.next().captured(1).toInt() - 1;
        const int end = first + 1;
        while (first > 0 && first <= freshLines.size() && !freshLines[first - 1].startsWith(QLatin1String("msgid")))
            --first;
        for (int i = std::max(first, 1); i < end && i <= freshLines.size(); ++i)
            missing += QStringLiteral("  ") + freshLines[i - 1] + QLatin1Char('\n');
    }
    EXPECT_EQ(compare.exitCode(), 0)
        << "Texts in the sources are missing from locale/qzsuite.pot:\n"
        << missing.toStdString() << report.toStdString()
        << "\nRegenerate the template with scripts/update-pot (or: cmake --build <build> --target update-pot),"
           " translate the new entries in locale/*.po and commit them.";
}

TEST(MessageTemplate, EveryCatalogueTranslatesEveryText)
{
    // msgfmt leaves out fuzzy and empty entries without a word, so the program would quietly show
    // the German text: every entry of every catalogue must be translated and not fuzzy.
    const QString root = qztest::sourceRoot();
    const QStringList catalogues
        = QDir(root + QStringLiteral("/locale")).entryList({ QStringLiteral("*.po") }, QDir::Files, QDir::Name);
    ASSERT_FALSE(catalogues.isEmpty());
    for (const QString& name : catalogues) {
        QProcess stats;
        stats.start(QStringLiteral("msgfmt"),
            { QStringLiteral("--statistics"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                root + QStringLiteral("/locale/") + name });
        ASSERT_TRUE(stats.waitForFinished(60000));
        ASSERT_EQ(stats.exitCode(), 0) << stats.readAllStandardError().toStdString();
        const QString report = QString::fromUtf8(stats.readAllStandardError()).trimmed();
        EXPECT_FALSE(report.contains(QLatin1String("fuzzy")) || report.contains(QLatin1String("untranslated")))
            << name.toStdString() << ": " << report.toStdString()
            << "\nTranslate the new entries (msgstr \"\") and remove the \"#, fuzzy\" marks.";
    }
}

} // namespace
