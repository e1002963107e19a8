/*
 * Parses command patterns and received lines into the same shape, nodes of letters plus trailing
 * digits, and compares them node by node. Upper case is applied on both sides while parsing, so
 * the comparisons themselves are plain string equality. A header that matched can then be turned
 * into a key that is the same for short and long spellings.
 */
#include "tools/devsim/simHeader.h"

namespace devsim {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Takes digits from the end, so "DEVICE12" gives "DEVICE" and "12", while digits inside a name
// stay with the letters.
void splitNode(const QString& node, QString& letters, QString& digits)
{
    qsizetype e = node.size();
    while (e > 0 && isDigit(node[e - 1]))
        --e;
    letters = node.left(e);
    digits = node.mid(e);
}

} // namespace

Pattern parsePattern(const QString& text)
{
    Pattern p;
    p.text = text;
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('?'))) {
        p.query = true;
        t.chop(1);
    }
    if (t.startsWith(QLatin1Char(':')))
        t.remove(0, 1);
    for (const QString& raw : t.split(QLatin1Char(':'))) {
        PatternNode n;
        QString node = raw;
        if (node.endsWith(QLatin1Char('#'))) {
            n.suffix = PatternNode::Any;
            node.chop(1);
        }
        QString letters;
        QString digits;
        splitNode(node, letters, digits);
        if (!digits.isEmpty() && n.suffix == PatternNode::None) {
            n.suffix = PatternNode::Fixed;
            n.digits = digits;
        }
        // The short form ends at the first lower case letter: "DEVice" gives "DEV" and "DEVICE". A
        // node written all in capitals, such as "*IDN", gets two equal forms.
        qsizetype s = 0;
        while (s < letters.size() && !letters[s].isLower())
            ++s;
        n.shortForm = letters.left(s).toUpper();
        n.longForm = letters.toUpper();
        p.nodes << n;
    }
    return p;
}

Header parseCommand(const QString& line)
{
    Header h;
    const QString t = line.trimmed();
    qsizetype e = 0;
    // The header ends at the first blank or control character, so a tab separates the argument as
    // well as a space does. An empty header leaves valid false, and such a command matches
    // nothing.
    while (e < t.size() && t[e].unicode() > 32)
        ++e;
    QString header = t.left(e);
    h.argument = t.mid(e).trimmed();
    if (header.endsWith(QLatin1Char('?'))) {
        h.query = true;
        header.chop(1);
    }
    if (header.startsWith(QLatin1Char(':')))
        header.remove(0, 1);
    if (header.isEmpty())
        return h;
    for (const QString& node : header.split(QLatin1Char(':'))) {
        QString letters;
        QString digits;
        splitNode(node, letters, digits);
        h.letters << letters.toUpper();
        h.digits << digits;
    }
    h.valid = true;
    return h;
}

static bool nodeMatches(const PatternNode& n, const QString& letters, const QString& digits, bool prefixMode)
{
    if (letters != n.shortForm && letters != n.longForm)
        return false;
    switch (n.suffix) {
    case PatternNode::None:
        return digits.isEmpty();
    case PatternNode::Fixed:
        return digits == n.digits;
    case PatternNode::Any:
        return !digits.isEmpty() || prefixMode;
    }
    return false;
}

bool matches(const Pattern& p, const Header& h, QStringList* captured)
{
    if (!h.valid || p.query != h.query || p.nodes.size() != h.letters.size())
        return false;
    // Collected apart and handed over at the end, so a failed match leaves the caller's list
    // untouched.
    QStringList got;
    for (qsizetype i = 0; i < p.nodes.size(); ++i) {
        if (!nodeMatches(p.nodes[i], h.letters[i], h.digits[i], false))
            return false;
        if (p.nodes[i].suffix == PatternNode::Any)
            got << h.digits[i];
    }
    if (captured)
        *captured = got;
    return true;
}

bool isPrefixOf(const Header& ns, const Pattern& p)
{
    if (!ns.valid || ns.letters.size() > p.nodes.size())
        return false;
    for (qsizetype i = 0; i < ns.letters.size(); ++i) {
        if (!nodeMatches(p.nodes[i], ns.letters[i], ns.digits[i], true))
            return false;
    }
    return true;
}

// For the pattern "DEVice#:IP", both "DEV3:IP" and "DEVICE3:IP" give "DEVICE3:IP", so a value set
// by one spelling is found by the other.
QString valueKey(const Pattern& p, const Header& h)
{
    QStringList parts;
    for (qsizetype i = 0; i < p.nodes.size(); ++i) {
        const PatternNode& n = p.nodes[i];
        parts << n.longForm
                + (n.suffix == PatternNode::Fixed ? n.digits
                        : i < h.digits.size()     ? h.digits[i]
                                                  : QString());
    }
    return parts.join(QLatin1Char(':'));
}

} // namespace devsim
