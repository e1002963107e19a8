/*
 * Routes requests to open URLs and start programs through one process-wide pointer, g_installed,
 * with a Qt-backed instance answering while it is null; a scope object swaps the pointer
 * temporarily, and the recording variant only stores what it was asked.
 */
#include "platform/widgets/qzDesktopServices.h"

#include <QDesktopServices>
#include <QProcess>

namespace qz {

DesktopServices::~DesktopServices() = default;

namespace {
DesktopServices* g_installed = nullptr; // not owned
}

bool QtDesktopServices::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool QtDesktopServices::startProgram(
    const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

DesktopServices& desktopServices()
{
    // Built on the first call and kept until the program exits, so the fallback reference stays
    // valid between calls.
    static QtDesktopServices qtServices;
    return g_installed ? *g_installed : qtServices;
}

void setDesktopServices(DesktopServices* s)
{
    g_installed = s;
}

ScopedDesktopServices::ScopedDesktopServices(DesktopServices& s)
    : m_previous(g_installed)
{
    g_installed = &s;
}

// Puts back whatever was installed before, null included. Nested scopes must therefore end in
// reverse order of their creation, or an outer service is reinstated too early.
ScopedDesktopServices::~ScopedDesktopServices()
{
    g_installed = m_previous;
}

bool RecordingDesktopServices::openUrl(const QUrl& url)
{
    m_requests << Request { Request::Url, url.isLocalFile() ? url.toLocalFile() : url.toString(), {}, {} };
    return result;
}

bool RecordingDesktopServices::startProgram(
    const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    m_requests << Request { Request::Program, program, arguments, workingDirectory };
    return result;
}

QStringList RecordingDesktopServices::targets() const
{
    QStringList out;
    for (const auto& r : m_requests)
        out << r.target;
    return out;
}

} // namespace qz
