// A child program that uses the process-wide logger and ends without freeing it, as a program
// that skips the orderly shut-down does: the logger is destroyed among the statics at exit and
// must not touch anything that is already gone.

#include "base/qzLog.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    GlobalLogger()->Warning(QStringLiteral("Ende ohne Aufräumen"));
    return 0;
}
