/*
 * Recognises commands that carry a secret by their header alone, hides their arguments and
 * replies, and reads recorded command texts back. Commands and replies share one header test, so a
 * word added there changes the masking of both. A recorded text is split into commands and note
 * lines by the same comment mark that opens the written note.
 */
#include "qz/qzDevices/core/scpi/qzScpiSecrets.h"

#include "base/qzTranslate.h"

#include <QStringList>

namespace qz::scpi {

namespace {

// Index just past the header, with leading blanks counted in: "  A:KEY x" gives 7.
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
    // The dashboard uplink's "user name" is its access token.
    static const char* const kTokenGroups[] = { "THINGSBOARD", "DASHBOARD" };
    for (const char* g : kTokenGroups) {
        // Leading colons make no node, so ":THINGSBOARD:USERNAME" matches too, while a third node
        // rules the match out.
        if (nodes.size() == 2 && nodes[0] == QLatin1String(g)
            && (nodes[1] == QLatin1String("USERNAME") || nodes[1] == QLatin1String("USERNAME?")))
            return true;
    }
    // A word counts anywhere inside a node, so "WPAKEY" and "PASSWORD?" match, and so does
    // "KEYBOARD".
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
    // Without arguments, as in a query, there is nothing to hide.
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

QString recordedSecretsNote()
{
    return QLatin1String(kCommentMark) + QLatin1Char(' ')
        + qz::_("Passwörter und Schlüssel sind nicht gespeichert; beim Einspielen behält das Gerät seine eigenen.");
}

bool isRecordedNote(const QString& line)
{
    return line.trimmed().startsWith(QLatin1String(kCommentMark));
}

QStringList recordedCommands(const QString& text, QStringList* notes)
{
    QStringList out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // trimmed() leaves a byte-order mark in place; it would hide a comment mark or become part
        // of the first command.
        if (line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (line.isEmpty())
            continue;
        if (isRecordedNote(line)) {
            // Dropping one character relies on the comment mark being one character long.
            if (notes)
                *notes << line.mid(1).trimmed();
            continue;
        }
        out << line;
    }
    return out;
}

} // namespace qz::scpi
