#pragma once

// Passwords between memory and a settings file. In memory a password is plain text; in the file
// it is protected for the current user (platform/os/qzSecrets.h). A plain value found in an older
// file is read as it stands and protected at the next save.
//
// A stored value that cannot be decrypted here (the key file was lost, the file comes from
// another user) is kept as it was and written back unchanged while the password stays empty in
// memory, so that a save does not destroy it; setting a new password replaces it.
//
// Nothing here raises; problems go to the program log at warning or error level, naming only
// `what` (the property), never the password.

#include <QString>
#include <QStringList>

namespace qz {

// One password.
class StoredSecret {
public:
    const QString& plain() const { return m_plain; }
    void setPlain(const QString& v)
    {
        m_plain = v;
        m_kept.clear();
    }
    QString toStored(const QString& what) const;
    void fromStored(const QString& stored, const QString& what);
    // Whether a stored value was read that cannot be decrypted here (the password is then empty).
    bool undecryptable() const { return m_plain.isEmpty() && !m_kept.isEmpty(); }

private:
    QString m_plain;
    QString m_kept; // a stored value that could not be decrypted
};

// A list of passwords, one a line, held in memory as a plain list that callers may edit.
// `kept` holds undecryptable stored values at their index (empty elsewhere).
QStringList secretListToStored(const QStringList& plain, const QStringList& kept, const QString& what);
QStringList secretListFromStored(const QStringList& stored, QStringList& kept, const QString& what);

// A list of "name=password" lines (e.g. serial number = device password). `kept` holds
// "name=stored" lines of undecryptable values, used while that name's password is empty.
QStringList secretValuesToStored(const QStringList& plain, const QStringList& kept, const QString& what);
QStringList secretValuesFromStored(const QStringList& stored, QStringList& kept, const QString& what);

// Name=value lines, the way the settings keep device names and logins: names compare without
// regard to case; the first "=" ends the name.
QString listValue(const QStringList& list, const QString& name);
// Sets the value of `name`; an empty value removes the entry.
void setListValue(QStringList& list, const QString& name, const QString& value);
int listIndexOfName(const QStringList& list, const QString& name);

} // namespace qz
