// The reference of the start-up benchmark: a minimal Qt Widgets window (menu bar, status bar, one
// label), started and reported like kavrel's child.

#include "bench/benchFirstFrame.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.menuBar()->addMenu(QStringLiteral("Datei"))->addAction(QStringLiteral("Beenden"));
    window.statusBar()->showMessage(QStringLiteral("Bereit"));
    window.setCentralWidget(new QLabel(QStringLiteral("Hallo"), &window));
    window.resize(1200, 800);
    qzbench::FirstFrame frame(window, [&window] {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        window.close();
    });
    window.show();
    return app.exec();
}
