#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qztest {

// Folder of the tree's sources and of the test fixtures.
QString sourceRoot();
QString fixturePath(const QString& relative); // below tests/

// Runs /usr/bin/python3 (Debian's modules) with a script and arguments; returns its exit code and
// collects standard output. Fails the calling test when Python cannot be started.
int runPython(const QString& script, const QStringList& args, QByteArray* out = nullptr,
    const QByteArray& stdinData = {}, QByteArray* err = nullptr);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& data);
// Sets the file's modification time to a local time "yyyy-MM-dd HH:mm" (as "touch -d" would,
// without starting a program: the thread sanitizer loses track of a thread that starts one
// through QProcess).
bool setModified(const QString& path, const QString& localTime);

// Sets environment variables and puts them back as they were (also unset) on restore() or at
// the latest when the object goes.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { restore(); }

    void set(const char* name, const QString& value);
    // Last set, first restored.
    void restore();

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

// Runs the event loop until `done` holds or timeoutMs passed; returns whether `done` held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// The locale pass of scripts/test: when QZ_TEST_DECIMAL_SEPARATOR is set, the process's locale (Qt's
// system locale and the C library's, after the application object set it) must use that decimal
// separator, so that a pass meant for a German desktop cannot run in C unnoticed. Empty when it
// does (or when nothing is asked), else why not.
QString localePassMismatch();

} // namespace qztest
