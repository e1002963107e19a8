/*
 * Converts passwords between the plain text used in memory and the protected form that is stored,
 * for single values, lists and name=value lines. When a value cannot be decrypted on loading, its
 * stored text is set aside as kept. Saving writes that text back as long as the plain value is
 * empty, so the kept data from a load has to reach the matching save or the password is lost.
 */
#include "base/qzStoredSecret.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/os/qzSecrets.h"

namespace qz {

namespace {

QString protect(const QString& plain, const QString& what)
{
    QString stored, error;
    if (!os::protectSecret(plain, stored, &error)) {
        GlobalLogger()->Error(
            qz::_("Das Passwort \"%1\" kann nicht geschützt gespeichert werden und wird nicht gespeichert: %2")
                .arg(what, error));
        // Empty rather than the plain text, so a failure drops the password instead of storing it
        // readable.
        return {};
    }
    return stored;
}

// True when the value was read; false when it is a protected value that cannot be decrypted.
bool unprotect(const QString& stored, QString& plain, const QString& what)
{
    QString error;
    if (os::unprotectSecret(stored, plain, &error))
        return true;
    GlobalLogger()->Warning(
        qz::_("Das gespeicherte Passwort \"%1\" kann nicht entschlüsselt werden: %2").arg(what, error));
    return false;
}

// The first equals sign separates: "a=b=c" has the name "a" and the value "b=c". A line without
// one is all name.
QString nameOf(const QString& line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

QString valueOf(const QString& line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

} // namespace

QString StoredSecret::toStored(const QString& what) const
{
    // A newly entered password wins over the kept text.
    if (m_plain.isEmpty() && !m_kept.isEmpty())
        return m_kept;
    return protect(m_plain, what);
}

void StoredSecret::fromStored(const QString& stored, const QString& what)
{
    // Cleared first, so that text kept by an earlier load cannot return after a successful one.
    m_kept.clear();
    if (!unprotect(stored, m_plain, what))
        m_kept = stored;
}

QStringList secretListToStored(const QStringList& plain, const QStringList& kept, const QString& what)
{
    QStringList out;
    out.reserve(plain.size());
    for (int i = 0; i < plain.size(); ++i) {
        // Entries match by position, and kept may be shorter or empty. Plain {"", "x"} with kept
        // {"K", ""} gives "K" and the protected "x".
        if (plain[i].isEmpty() && i < kept.size() && !kept[i].isEmpty())
            out << kept[i];
        else
            out << protect(plain[i], what);
    }
    return out;
}

QStringList secretListFromStored(const QStringList& stored, QStringList& kept, const QString& what)
{
    QStringList plain;
    kept.clear();
    bool anyKept = false;
    for (const QString& s : stored) {
        QString p;
        const bool ok = unprotect(s, p, what);
        plain << p;
        kept << (ok ? QString() : s);
        anyKept = anyKept || !ok;
    }
    // So kept is either empty or as long as stored, with empty texts holding the places of
    // readable entries.
    if (!anyKept)
        kept.clear();
    return plain;
}

QStringList secretValuesToStored(const QStringList& plain, const QStringList& kept, const QString& what)
{
    QStringList out;
    out.reserve(plain.size());
    for (const QString& line : plain) {
        // A line without an equals sign has no value to protect and passes unchanged.
        if (!line.contains(QLatin1Char('='))) {
            out << line;
            continue;
        }
        const QString name = nameOf(line);
        const QString value = valueOf(line);
        // Looked up by name, not position, so lines may be reordered between loading and saving.
        const QString keptValue = value.isEmpty() ? listValue(kept, name) : QString();
        out << name + QLatin1Char('=') + (keptValue.isEmpty() ? protect(value, what) : keptValue);
    }
    return out;
}

QStringList secretValuesFromStored(const QStringList& stored, QStringList& kept, const QString& what)
{
    QStringList plain;
    kept.clear();
    for (const QString& line : stored) {
        if (!line.contains(QLatin1Char('='))) {
            plain << line;
            continue;
        }
        const QString name = nameOf(line);
        QString p;
        if (unprotect(valueOf(line), p, what + QLatin1Char('[') + name + QLatin1Char(']'))) {
            plain << name + QLatin1Char('=') + p;
        } else {
            plain << name + QLatin1Char('=');
            // The whole line is kept, since saving finds it by its name.
            kept << line;
        }
    }
    return plain;
}

int listIndexOfName(const QStringList& list, const QString& name)
{
    for (int i = 0; i < list.size(); ++i) {
        // Case is ignored and the first match counts.
        if (nameOf(list[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString listValue(const QStringList& list, const QString& name)
{
    const int i = listIndexOfName(list, name);
    return i < 0 ? QString() : valueOf(list[i]);
}

void setListValue(QStringList& list, const QString& name, const QString& value)
{
    const int i = listIndexOfName(list, name);
    if (value.isEmpty()) {
        if (i >= 0)
            list.removeAt(i);
    } else if (i >= 0) {
        // The entry keeps its place but takes the spelling of the name given here.
        list[i] = name + QLatin1Char('=') + value;
    } else {
        list << name + QLatin1Char('=') + value;
    }
}

} // namespace qz
