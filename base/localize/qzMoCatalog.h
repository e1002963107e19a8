#pragma once

// Reader of GNU message catalogues (.mo files, as msgfmt writes them). Independent of the C
// library's locale: the programs choose their language themselves.
//
// Every count and offset read from the file is checked against its size; a damaged file is refused
// as a whole with a German message instead of being half-read.

#include <QByteArray>
#include <QHash>
#include <QString>

namespace qz {

class MoCatalog {
public:
    // Reads a catalogue from a file or from its bytes. On failure returns false, leaves the
    // catalogue empty and sets `error` (when given) to a German message (naming the file when
    // read from one). A catalogue whose strings add up to more than its bytes is refused.
    bool load(const QString& fileName, QString* error = nullptr);
    bool loadData(const QByteArray& data, QString* error = nullptr);

    // The translation of a message id (UTF-8, as in the source), or a null QString when the
    // catalogue has none or only an empty one. For plural entries the id is the singular and the
    // result the first form; an id with a context is "context\x04id".
    QString lookup(const QByteArray& msgid) const;

    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // The header entry (translation of the empty id): "Content-Type: ...", "Language: ..." lines.
    const QString& header() const { return m_header; }

private:
    bool read(const QByteArray& data, QString* error);

    QHash<QByteArray, QString> m_entries;
    QString m_header;
};

} // namespace qz
