// sondrum started as its main starts it (application object, start-up function, main window); once
// the window has painted its first frame it writes "shown" to standard output and ends the way the
// program ends. A child of the sondrum start-up benchmark.

#include "bench/benchFirstFrame.h"
#include "programs/sondrum/lib/FormYlfUtilMain.h"
#include "programs/sondrum/sondrumStartup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const auto services = sondrum::startUp(app);
    if (services->ShouldExit())
        return services->ExitCode();
    auto window = services->MakeMainWindow();
    return qzbench::showAndReportFirstFrame(*window);
}
