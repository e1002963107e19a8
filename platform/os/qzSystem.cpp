/*
 * Looks up the effective user in the Unix user database and falls back to environment variables;
 * the location query is a constant refusal.
 */
#include "platform/os/qzSystem.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace qz::os {

QString loginUserName()
{
#ifdef Q_OS_UNIX
    long bufSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit.
    if (bufSize <= 0)
        bufSize = 16384;
    std::vector<char> buf(static_cast<size_t>(bufSize));
    passwd pw {};
    passwd* result = nullptr;
    // getpwuid_r returns 0 even when no entry matches, so result is tested too.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name)
        return QString::fromLocal8Bit(result->pw_name);
#endif
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    return name;
}

bool computerLocation(double& latitude, double& longitude, double& altitude)
{
    latitude = 0.0;
    longitude = 0.0;
    altitude = 0.0;
    return false;
}

} // namespace qz::os
