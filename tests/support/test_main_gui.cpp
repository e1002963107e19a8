#include "base/qzException.h"
#include "base/qzFormatSettings.h"
#include "base/qzTranslate.h"
#include "platform/curvekit/qzcError.h"
#include "platform/widgets/qzWidgetKit.h"
#include "support/testutil.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the programs' start-up functions do: the kits' texts and errors go through the tree's
    // translation and error reporter, so tests see them where the programs do.
    qz::setWidgetKitHooks({ &qz::_, &qz::reportError });
    qzc::setErrorSink(&qz::reportError);
    // The German pass runs with the program's format settings as the desktop gives them.
    QString why = qztest::localePassMismatch();
    const QString expected = qEnvironmentVariable("QZ_TEST_DECIMAL_SEPARATOR");
    if (why.isEmpty() && !expected.isEmpty() && QString(qz::FormatSettings::current().DecimalSeparator) != expected)
        why = QStringLiteral(
            "the program's format settings use \"%1\" as decimal separator, the locale pass expects \"%2\"")
                  .arg(qz::FormatSettings::current().DecimalSeparator)
                  .arg(expected);
    if (!why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    return RUN_ALL_TESTS();
}
