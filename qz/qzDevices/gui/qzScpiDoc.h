#pragma once

// The SCPI command documentation of one app version, and the command tree as the device reports
// it, without a window.
//
// Documentation file: document element "SCPI"; one element per part of a command path (split at
// ":"), nested in path order; each carries the children "command" (the part itself),
// "description", "parameters", "result" and "example", the texts written with C-style escapes.
// An element is named after its part with "?" -> "______", "[" -> "BOBOBO", "]" -> "BCBCBC" and
// "*" -> "XXXX" (the names files of earlier versions carry); any other character that an XML name
// cannot hold, and a "_x" that would read as such an escape, is written as "_xHHHH_" (its UTF-16
// code in hex), so every XML reader accepts the file and ElementNameToPart gives the part back.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace qz::devgui {

QString PartToElementName(const QString& part);
QString ElementNameToPart(const QString& name);

struct ScpiDocEntry {
    QString Description;
    QString Parameters;
    QString Result;
    QString Example;
    bool operator==(const ScpiDocEntry&) const = default;
};

class TqzScpiDoc {
public:
    TqzScpiDoc();
    ~TqzScpiDoc();
    TqzScpiDoc(const TqzScpiDoc&) = delete;
    TqzScpiDoc& operator=(const TqzScpiDoc&) = delete;

    // A new, empty document with the element "SCPI".
    void New();
    // Reads a file; qz::Exception (German, with the parser's reason and offset) when it cannot be
    // read or is no documentation.
    void Load(const QString& fileName);
    void LoadFromBytes(const QByteArray& bytes);
    // Writes the document (UTF-8, indented) atomically; qz::Exception when that fails.
    void Save(const QString& fileName) const;
    QByteArray ToBytes() const;

    // The texts of a command path; the elements are made when missing.
    ScpiDocEntry Get(const QStringList& path);
    // Sets description, parameters and result, and the example when it is not empty.
    void Set(const QStringList& path, const ScpiDocEntry& entry);
    // Every documented path ("SYST:ERR?") with its texts, read without changing the document.
    std::map<QString, ScpiDocEntry> Entries() const;

private:
    pugi::xml_node element(const QStringList& path);
    std::unique_ptr<pugi::xml_document> m_doc;
};

// One node of the command tree as the device lists it.
struct ScpiCommandNode {
    QString Command; // without leading and trailing ":"
    bool Namespace = false;
    QString Example; // the reply of an executed query
    std::vector<ScpiCommandNode> Children;
};

struct ScpiTreeOptions {
    int MaxDepth = 12;
    // Asked for each query before it is sent (the full command); false leaves the example empty.
    std::function<bool(const QString& query)> ExecuteQuery;
};

// Asks the device level by level with "<prefix>__?". Entries beginning with "ERR" (any case) are
// left out; levels deeper than MaxDepth are not asked (`depthLimited` tells whether that
// happened). Queries go out with every ":[default]" removed.
std::vector<ScpiCommandNode> BuildScpiCommandTree(
    const std::function<QString(const QString&)>& send, const ScpiTreeOptions& options, bool* depthLimited = nullptr);

// Whether a query is one the explorer leaves alone unless asked otherwise: reading the error
// queue or data (its last part begins with "ERR", "DATA" or "FETC").
bool IsSkippedQuery(const QString& query);

} // namespace qz::devgui
