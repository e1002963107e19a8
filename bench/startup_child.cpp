// The child of bench_startup: one program's start from main to its first window, in a process of
// its own (so that nothing is cached from an earlier start).
//
//   startup_child pellquin|drabwick
//
// Runs the program's start-up function, builds and shows its main window, lets the event loop
// paint it once and prints the seconds since main began; exits 1 on failure.

#include "base/qzException.h"
#include "programs/drabwick/drabwickStartup.h"
#include "programs/pellquin/lib/qzDataFilePellquinDlg.h"
#include "programs/pellquin/pellquinStartup.h"
#include "qz/qzDevices/core/candb/gui/qzNuvoRidEdeDlgDBCEditor.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    QElapsedTimer clock;
    clock.start();
    if (argc != 2 || (std::strcmp(argv[1], "pellquin") != 0 && std::strcmp(argv[1], "drabwick") != 0)) {
        std::fprintf(stderr, "Aufruf: startup_child pellquin|drabwick\n");
        return 2;
    }
    QApplication app(argc, argv);
    if (std::strcmp(argv[1], "pellquin") == 0) {
        const auto services = pellquin::startUp(app);
        auto window = qz::makeForm<TFormPellquin>();
        window->show();
        QApplication::processEvents();
        std::printf("%.9f\n", clock.nsecsElapsed() / 1e9);
    } else {
        const auto services = drabwick::startUp(app);
        auto editor = qz::makeForm<TFrmDbcEditor>();
        editor->show();
        QApplication::processEvents();
        std::printf("%.9f\n", clock.nsecsElapsed() / 1e9);
    }
    return 0;
}
