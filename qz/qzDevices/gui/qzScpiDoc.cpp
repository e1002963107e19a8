/*
 * Keeps the texts that document SCPI commands in a pugixml tree and, independently of that tree,
 * asks a device for the commands it knows. Get and Set reach an entry through element(), which
 * turns each part of a path into an element name and adds what is missing, while Entries walks the
 * tree read-only and rebuilds the paths. Texts pass through setTextOf and textOf, which escape on
 * writing and undo it on reading. BuildScpiCommandTree talks to the device solely through the send
 * function it is given and recurses through addLevel.
 */
#include "qz/qzDevices/gui/qzScpiDoc.h"

#include "base/qzException.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/gui/qzDevicesGuiTexts.h"

#include <QFile>

#include <pugixml.hpp>

#include <cstring>
#include <sstream>

namespace qz::devgui {

namespace {

// The four replacements of the documentation format, in the order they are applied.
const std::pair<const char*, const char*> kReplacements[] = {
    { "?", "______" },
    { "[", "BOBOBO" },
    { "]", "BCBCBC" },
    { "*", "XXXX" },
};

bool isNameStart(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

bool isNameChar(QChar c)
{
    const ushort u = c.unicode();
    return isNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// "_xHHHH_" at position i: the code, else -1.
int escapeAt(const QString& s, qsizetype i)
{
    if (i + 7 > s.size() || s[i] != QLatin1Char('_') || s[i + 1] != QLatin1Char('x') || s[i + 6] != QLatin1Char('_'))
        return -1;
    int v = 0;
    for (int k = 2; k < 6; ++k) {
        const int h = hexValue(s[i + k]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

// toUpper() also turns the marker into "_X", which escapeAt would not recognise, so the small x is
// put back: 0x3a goes from "_x003a_" over "_X003A_" to "_x003A_".
QString escaped(ushort code)
{
    return QStringLiteral("_x%1_")
        .arg(code, 4, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("_X"), QLatin1String("_x"));
}

QString utf8(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

QString PartToElementName(const QString& part)
{
    // An element needs a name, so the empty part gets a marker. A real part "_x_" cannot collide
    // with it, because its first underscore is escaped and it becomes "_x005F_x_".
    if (part.isEmpty())
        return QStringLiteral("_x_");
    QString s = part;
    // Done before the escaping, whose loop then meets plain name characters in place of these
    // four: "ERR?" becomes "ERR______". A leading digit is still escaped, "1A" giving "_x0031_A".
    for (const auto& [from, to] : kReplacements)
        s.replace(QLatin1String(from), QLatin1String(to));
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const bool valid = i == 0 ? isNameStart(c) : isNameChar(c);
        const bool looksLikeEscape = c == QLatin1Char('_') && i + 1 < s.size() && s[i + 1] == QLatin1Char('x');
        if (valid && !looksLikeEscape)
            out += c;
        else
            out += escaped(c.unicode());
    }
    return out;
}

QString ElementNameToPart(const QString& name)
{
    if (name == QLatin1String("_x_"))
        return {};
    QString s;
    s.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        const int code = escapeAt(name, i);
        if (code >= 0) {
            s += QChar(ushort(code));
            i += 7;
        } else {
            s += name[i];
            ++i;
        }
    }
    for (const auto& [from, to] : kReplacements)
        s.replace(QLatin1String(to), QLatin1String(from));
    return s;
}

TqzScpiDoc::TqzScpiDoc()
    : m_doc(std::make_unique<pugi::xml_document>())
{
    New();
}

// Defined here because the unique_ptr needs the complete pugi::xml_document to delete it, and the
// header only declares that type.
TqzScpiDoc::~TqzScpiDoc() = default;

void TqzScpiDoc::New()
{
    m_doc->reset();
    pugi::xml_node decl = m_doc->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    m_doc->append_child(kDocRootElement);
}

void TqzScpiDoc::LoadFromBytes(const QByteArray& bytes)
{
    // Parsed into a separate document that replaces the current one at the end, so a failed parse
    // leaves the loaded texts as they were.
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result r = doc->load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!r)
        throw qz::EReadError(qz::_("Die SCPI Dokumentation kann nicht gelesen werden: %1 (Position %2)")
                                 .arg(QString::fromUtf8(r.description()))
                                 .arg(qlonglong(r.offset)));
    if (!doc->document_element())
        doc->append_child(kDocRootElement);
    m_doc = std::move(doc);
}

void TqzScpiDoc::Load(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::_("Die Datei %1 kann nicht geöffnet werden: %2").arg(fileName, f.errorString()));
    LoadFromBytes(f.readAll());
}

QByteArray TqzScpiDoc::ToBytes() const
{
    std::ostringstream out;
    m_doc->save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    const std::string s = out.str();
    return QByteArray(s.data(), qsizetype(s.size()));
}

void TqzScpiDoc::Save(const QString& fileName) const
{
    qz::writeFileAtomic(fileName, ToBytes());
}

// Walks down from the document element, one level per part, and returns the last node; an empty
// path yields the document element itself. The nodes are handles into m_doc, so New() or a load
// makes them invalid.
pugi::xml_node TqzScpiDoc::element(const QStringList& path)
{
    pugi::xml_node node = m_doc->document_element();
    for (const QString& part : path) {
        const QByteArray name = PartToElementName(part).toUtf8();
        pugi::xml_node child = node.child(name.constData());
        if (!child) {
            child = node.append_child(name.constData());
            // The part is stored as it is, without the C-style escapes of the other fields, and
            // collect() reads it back the same way.
            child.append_child(kDocCommand).text().set(part.toUtf8().constData());
            child.append_child(kDocDescription);
            child.append_child(kDocParameters);
            child.append_child(kDocResult);
            child.append_child(kDocExample);
        }
        node = child;
    }
    return node;
}

namespace {

QString textOf(const pugi::xml_node& node, const char* child)
{
    return TqzSCPI::StrEscapedToString(utf8(node.child(child).text().get()));
}

void setTextOf(pugi::xml_node& node, const char* child, const QString& text)
{
    pugi::xml_node c = node.child(child);
    if (!c)
        c = node.append_child(child);
    c.text().set(TqzSCPI::StringToStrEscaped(text).toUtf8().constData());
}

bool isField(const char* name)
{
    for (const char* f : { kDocCommand, kDocDescription, kDocParameters, kDocResult, kDocExample })
        if (std::strcmp(name, f) == 0)
            return true;
    return false;
}

// Goes depth first and joins the parts with ":", so "ERR?" below "SYST" is filed under
// "SYST:ERR?". If a path occurs twice, the later element's texts replace the earlier ones.
void collect(const pugi::xml_node& node, const QString& prefix, std::map<QString, ScpiDocEntry>& out)
{
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() != pugi::node_element || isField(child.name()))
            continue;
        const pugi::xml_node cmd = child.child(kDocCommand);
        // The command child holds the exact part; the element name is decoded only where that
        // child is missing.
        const QString part = cmd ? utf8(cmd.text().get()) : ElementNameToPart(utf8(child.name()));
        const QString path = prefix.isEmpty() ? part : prefix + QLatin1Char(':') + part;
        out[path] = ScpiDocEntry { textOf(child, kDocDescription), textOf(child, kDocParameters),
            textOf(child, kDocResult), textOf(child, kDocExample) };
        collect(child, path, out);
    }
}

} // namespace

ScpiDocEntry TqzScpiDoc::Get(const QStringList& path)
{
    const pugi::xml_node n = element(path);
    return ScpiDocEntry { textOf(n, kDocDescription), textOf(n, kDocParameters), textOf(n, kDocResult),
        textOf(n, kDocExample) };
}

void TqzScpiDoc::Set(const QStringList& path, const ScpiDocEntry& entry)
{
    pugi::xml_node n = element(path);
    setTextOf(n, kDocDescription, entry.Description);
    setTextOf(n, kDocParameters, entry.Parameters);
    setTextOf(n, kDocResult, entry.Result);
    if (!entry.Example.isEmpty())
        setTextOf(n, kDocExample, entry.Example);
}

std::map<QString, ScpiDocEntry> TqzScpiDoc::Entries() const
{
    std::map<QString, ScpiDocEntry> out;
    collect(m_doc->document_element(), {}, out);
    return out;
}

namespace {

// Sends the probe for one level and descends into entries that end with ":". The prefix is made of
// the raw entries with their colons: after "SYST:" the next probe goes out as "SYST:__?", and a
// reply "VERS?" is queried as "SYST:VERS?".
void addLevel(const std::function<QString(const QString&)>& send, const ScpiTreeOptions& options, const QString& prefix,
    int depth, std::vector<ScpiCommandNode>& out, bool& limited)
{
    const QStringList entries = TqzSCPI::SplitReply(send(prefix + QLatin1String(kNamespaceProbe)));
    for (const QString& entry : entries) {
        if (entry.toUpper().startsWith(QLatin1String("ERR")))
            continue;
        ScpiCommandNode node;
        QString name = entry;
        if (name.startsWith(QLatin1Char(':')))
            name.remove(0, 1);
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        node.Command = name;
        if (entry.endsWith(QLatin1Char(':'))) {
            node.Namespace = true;
            // The top level has depth 0, so a MaxDepth of 2 asks the levels 0 and 1. The flag is
            // set but never cleared, so one cut branch is enough to report it.
            if (depth + 1 < options.MaxDepth)
                addLevel(send, options, prefix + entry, depth + 1, node.Children, limited);
            else
                limited = true;
        }
        if (entry.endsWith(QLatin1Char('?'))) {
            QString query = prefix + entry;
            // For example "VOLT:" and "[default]?" give "VOLT:[default]?", sent as "VOLT?"; the
            // node keeps the marker in Command.
            query.remove(QLatin1String(kDefaultMarker));
            if (!options.ExecuteQuery || options.ExecuteQuery(query))
                node.Example = send(query);
        }
        out.push_back(std::move(node));
    }
}

} // namespace

std::vector<ScpiCommandNode> BuildScpiCommandTree(
    const std::function<QString(const QString&)>& send, const ScpiTreeOptions& options, bool* depthLimited)
{
    std::vector<ScpiCommandNode> top;
    bool limited = false;
    addLevel(send, options, {}, 0, top, limited);
    if (depthLimited)
        *depthLimited = limited;
    return top;
}

bool IsSkippedQuery(const QString& query)
{
    // Trimmed first, because with a leading space the part before the first space would be empty.
    // "MEAS:DATA? 1" is cut to "DATA? 1" and then to "DATA?", which matches.
    QString last = query.section(QLatin1Char(':'), -1).trimmed().toUpper();
    last = last.section(QLatin1Char(' '), 0, 0);
    for (const char* p : { "ERR", "DATA", "FETC" })
        if (last.startsWith(QLatin1String(p)))
            return true;
    return false;
}

} // namespace qz::devgui
