#include "qz/qzDevices/core/scpi/qzScpiSecrets.h"

#include <QStringList>

namespace qz::scpi {

namespace {

qsizetype headerEnd(const QString& command)
{
    qsizetype i = 0;
    while (i < command.size() && command[i].unicode() <= 32)
        ++i;
    while (i < command.size() && command[i].unicode() > 32)
        ++i;
    return i;
}

} // namespace

bool isSecretCommand(const QString& command)
{
    const QString header = command.left(headerEnd(command)).trimmed().toUpper();
    static const char* const kWords[] = { "PASS", "KEY", "SECRET", "TOKEN", "PSK" };
    const QStringList nodes = header.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& node : nodes) {
        for (const char* w : kWords) {
            if (node.contains(QLatin1String(w)))
                return true;
        }
    }
    return false;
}

QString maskCommand(const QString& command)
{
    if (!isSecretCommand(command))
        return command;
    const qsizetype end = headerEnd(command);
    if (command.mid(end).trimmed().isEmpty())
        return command;
    return command.left(end) + QLatin1Char(' ') + QLatin1String(kSecretMask);
}

QString maskReply(const QString& command, const QString& reply)
{
    // An empty reply and the bare error reply hide nothing.
    if (reply.isEmpty() || reply == QLatin1String("ERR") || !isSecretCommand(command))
        return reply;
    return QLatin1String(kSecretMask);
}

} // namespace qz::scpi
