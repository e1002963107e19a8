#pragma once

// Opening files, folders and addresses with the desktop's programs, and starting programs, goes
// through DesktopServices, so that tests see what would have been opened without opening it.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace qz {

class DesktopServices {
public:
    virtual ~DesktopServices();

    // The desktop's handler for the address (a file, a folder, a web page). False when none ran.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts a program detached, with an argument list (never through a shell). False when it
    // could not be started.
    virtual bool startProgram(
        const QString& program, const QStringList& arguments, const QString& workingDirectory = {})
        = 0;

    bool openFile(const QString& path) { return openUrl(QUrl::fromLocalFile(path)); }
    bool openFolder(const QString& path) { return openUrl(QUrl::fromLocalFile(path)); }
};

// QDesktopServices and QProcess::startDetached.
class QtDesktopServices : public DesktopServices {
public:
    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory) override;
};

// The services in use: the one installed by setDesktopServices, else the Qt one.
DesktopServices& desktopServices();
// Installs s (not owned); nullptr goes back to the Qt services. A program's start-up function and
// tests only. Like the prompts, the services are used on the GUI thread.
void setDesktopServices(DesktopServices* s);

class ScopedDesktopServices {
public:
    explicit ScopedDesktopServices(DesktopServices& s);
    ~ScopedDesktopServices();
    ScopedDesktopServices(const ScopedDesktopServices&) = delete;
    ScopedDesktopServices& operator=(const ScopedDesktopServices&) = delete;

private:
    DesktopServices* m_previous;
};

// A fake for tests: records each request and answers with `result` (true unless set otherwise).
class RecordingDesktopServices : public DesktopServices {
public:
    struct Request {
        enum Kind { Url, Program } kind;
        QString target; // the address (local files as paths) or the program
        QStringList arguments;
        QString workingDirectory;
    };

    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory) override;

    const QList<Request>& requests() const { return m_requests; }
    // The targets in order ("url" requests as local paths where they are files).
    QStringList targets() const;
    void clear() { m_requests.clear(); }

    bool result = true;

private:
    QList<Request> m_requests;
};

} // namespace qz
