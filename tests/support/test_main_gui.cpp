#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/curvekit/qzcError.h"
#include "platform/widgets/qzWidgetKit.h"

#include <QApplication>

#include <gtest/gtest.h>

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
    return RUN_ALL_TESTS();
}
