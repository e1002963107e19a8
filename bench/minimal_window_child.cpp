// The reference of the start-up benchmark: a minimal Qt Widgets window (menu bar, status bar, one
// label), started and reported like kavrel's child.

#include "bench/benchFirstFrame.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.menuBar()->addMenu(QStringLiteral("Datei"))->addAction(QStringLiteral("Beenden"));
    window.statusBar()->showMessage(QStringLiteral("Bereit"));
    window.setCentralWidget(new QLabel(QStringLiteral("Hallo"), &window));
    return qzbench::showAndReportFirstFrame(window);
}
