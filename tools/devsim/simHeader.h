#pragma once

// SCPI headers as the simulated devices understand them. A pattern names each node in its long
// form with the short form in capitals ("SYSTem:COMMunicate:NETwork:DEVice#:IP?"): a received node
// matches when its letters equal the short or the long form in any case. A node suffix is either
// none, fixed digits ("AP1") or "#" for any number ("DEVice#"). A trailing "?" makes the pattern a
// query; common commands start with "*".

#include <QString>
#include <QStringList>
#include <QVector>

namespace devsim {

struct PatternNode {
    QString shortForm; // upper case
    QString longForm; // upper case
    enum Suffix { None, Fixed, Any } suffix = None;
    QString digits; // for Fixed
};

struct Pattern {
    QString text;
    QVector<PatternNode> nodes;
    bool query = false;
};

// A received command split into its header nodes and its argument text.
struct Header {
    QStringList letters; // upper case, per node
    QStringList digits; // per node, empty when none
    bool query = false;
    QString argument; // trimmed text after the header
    bool valid = false;
};

Pattern parsePattern(const QString& text);
Header parseCommand(const QString& line);

// Whether the header matches the pattern; `captured` receives the digits of every "#" node.
bool matches(const Pattern& p, const Header& h, QStringList* captured = nullptr);
// Whether the header's nodes are a prefix of the pattern's (a namespace the pattern lies in). A
// "#" node also takes a node without digits.
bool isPrefixOf(const Header& ns, const Pattern& p);
// The long form of the pattern with the received digits: the key of a stored value.
QString valueKey(const Pattern& p, const Header& h);

} // namespace devsim
