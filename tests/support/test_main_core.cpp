/*
 * Runs tests without a GUI; the locale check follows the application object, which sets the
 * process's locale.
 */
#include "support/testutil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    if (const QString why = qztest::localePassMismatch(); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    return RUN_ALL_TESTS();
}
