// A child program for the tests of the process temporary folder: forms the folder, puts a file
// in it, prints the folder's path and ends in the way the first argument names.
//   app    with an application object that ends normally
//   noapp  without an application object
//   exit   std::exit while the application object still lives

#include "base/qzUtils.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "app";
    std::unique_ptr<QCoreApplication> app;
    if (std::strcmp(mode, "noapp") != 0)
        app = std::make_unique<QCoreApplication>(argc, argv);
    const QString dir = qz::GetProcessTempDir(QStringLiteral("sub"));
    QFile f(dir + QStringLiteral("file.txt"));
    if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
        return 2;
    f.close();
    std::printf("%s\n", qz::GetProcessTempDir().toUtf8().constData());
    std::fflush(stdout);
    if (std::strcmp(mode, "exit") == 0)
        std::exit(0);
    return 0;
}
