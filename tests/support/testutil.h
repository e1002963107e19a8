#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

} // namespace qztest
