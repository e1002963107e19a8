// A child program for the archive tests: scans the folder it is given once (writing the side
// files as the workstation's index does) and ends. The tests kill it at random points.

#include "qz/qzData/vrkDataFileSearchThread.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    TSearchYLFFilesThread t;
    t.SetRootFolder(QString::fromLocal8Bit(argv[1]));
    t.Start();
    t.WaitFor();
    return 0;
}
