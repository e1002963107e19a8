/*
 * Keeps one pugixml document in memory, fills it from a file or builds it on first use, and gives
 * access to its attributes and element texts by path or by node. The path methods resolve their
 * path through GetPathNode and then work on the node found, much as the methods ending in XML do
 * with a node from the caller. Names of elements are matched without regard to case, names of
 * attributes exactly. Changes stay in memory until SaveToFile or SaveToUtf8File replaces the
 * target file. The local helpers decode text files and hold INI files for import and export.
 */
#include "base/qzXmlFile.h"

#include "base/qzFormat.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The array owns the bytes, so a pointer from constData() on the temporary lives only to the end
// of the calling expression. That is enough for pugixml, which copies names and values during the
// call.
QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

QString fromUtf8(const char* s)
{
    return QString::fromUtf8(s);
}

// pugixml hands over its output in several chunks, so write appends and never replaces. The target
// array must outlive the writer.
struct ByteWriter : pugi::xml_writer {
    QByteArray* out;
    explicit ByteWriter(QByteArray* o)
        : out(o)
    {
    }
    void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), qsizetype(size)); }
};

// Raised when a method that needs a node gets a null one; this is a mistake of the caller, unlike
// a missing path or value.
[[noreturn]] void internalError(const char* what)
{
    throw qz::EInvalidOperation(QStringLiteral("INTERNAL:TxmlIniFile.%1(aNode=nil)!").arg(QString::fromLatin1(what)));
}

// Text of a file: UTF-8 (with or without BOM), else Windows-1252 as older tools wrote it.
QString decodeText(const QByteArray& data)
{
    QByteArray bytes = data;
    // Removed before decoding, because the Windows-1252 fallback would turn the three bytes into
    // visible characters.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // held back for a next call.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The assignment to QString runs the conversion, so hasError() has a meaning only after this
    // line.
    QString s = dec(bytes);
    if (!dec.hasError())
        return s;
    QStringDecoder cp1252("windows-1252");
    // Whether this codec exists depends on the Qt build. Latin-1 is the last resort and differs
    // from Windows-1252 in the range 0x80 to 0x9F.
    if (cp1252.isValid())
        return cp1252(bytes);
    return QString::fromLatin1(bytes);
}

// An INI file in memory, sections and keys in file order; names compared without regard to case.
// Sections and keys are found through hashes of their case-folded names, so reading and writing
// stay linear in the size of the file however many keys a section has.
struct IniFile {
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> keys;
        // Holds positions, not pointers, since the vector moves its elements when it grows. They
        // stay valid because entries are never removed or reordered.
        QHash<QString, size_t> index; // case-folded key -> position in keys
    };
    std::vector<Section> sections;
    QHash<QString, size_t> sectionIndex; // case-folded name -> position in sections

    // Finds a section or appends an empty one. It returns a position because a reference would
    // dangle after the next push_back. The first spelling of a name is kept: after "[Main]", a
    // later "[MAIN]" continues the same section.
    size_t section(const QString& name)
    {
        const QString folded = name.toCaseFolded();
        const auto it = sectionIndex.constFind(folded);
        if (it != sectionIndex.constEnd())
            return *it;
        sections.push_back({ name, {}, {} });
        sectionIndex.insert(folded, sections.size() - 1);
        return sections.size() - 1;
    }

    // The last value wins, while the key keeps its first spelling and place: "Lang=de" followed by
    // "LANG=en" leaves "Lang=en". ImportIniFile relies on the keys of a section being distinct.
    static void set(Section& s, const QString& key, const QString& value)
    {
        const QString folded = key.toCaseFolded();
        const auto it = s.index.constFind(folded);
        if (it != s.index.constEnd()) {
            s.keys[*it].second = value;
            return;
        }
        s.keys.emplace_back(key, value);
        s.index.insert(folded, s.keys.size() - 1);
    }

    void write(const QString& sectionName, const QString& key, const QString& value)
    {
        set(sections[section(sectionName)], key, value);
    }

    // Merges the file into what is already held. Comments, lines without "=" and lines before the
    // first section header are not kept, so they are absent from text() as well.
    void load(const QString& fileName)
    {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            throw qz::EFileError(qz::_("Die Datei %1 kann nicht gelesen werden.").arg(fileName));
        // Empty until the first header is met. It is a position, because section() may move the
        // sections in memory.
        std::optional<size_t> current;
        for (const QString& raw : qz::textLines(decodeText(f.readAll()))) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                current = section(line.mid(1, line.size() - 2).trimmed());
                continue;
            }
            if (!current)
                continue;
            // The first "=" divides the line, so "url=a=b" gives the key "url" and the value
            // "a=b".
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            set(sections[*current], line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
    }

    // Written as UTF-8 without BOM, even if the text was read as Windows-1252; decodeText tries
    // UTF-8 first, so the result can be loaded again.
    QByteArray text() const
    {
        QString s;
        for (const Section& sec : sections) {
            s += QLatin1Char('[') + sec.name + QLatin1String("]\r\n");
            for (const auto& kv : sec.keys)
                s += kv.first + QLatin1Char('=') + kv.second + QLatin1String("\r\n");
            s += QLatin1String("\r\n");
        }
        return s.toUtf8();
    }
};

// Reads two hex digits at i, for example "1F" as 1 * 16 + 15 = 31. The caller must make sure that
// i + 1 is still inside the string.
int hexPair(const QString& s, qsizetype i)
{
    const int hi = qz::hexDigitValue(s.at(i));
    const int lo = qz::hexDigitValue(s.at(i + 1));
    if (hi < 0 || lo < 0)
        throw qz::EConvertError(qz::_("'%1' ist kein gültiger Hexadezimalwert").arg(s.mid(i, 2)));
    return hi * 16 + lo;
}

} // namespace

namespace qz {

QString xmlName(const pugi::xml_node& node)
{
    return fromUtf8(node.name());
}

// Compares byte by byte and folds A to Z itself, which spares two string conversions for the usual
// ASCII names. The first non-ASCII byte on either side sends the whole names to Qt's Unicode
// comparison, so "Höhe" matches "HÖHE".
bool xmlNameEquals(const char* name, const QByteArray& other)
{
    const char* o = other.constData();
    bool ascii = true;
    for (qsizetype i = 0;; ++i) {
        const unsigned char a = uchar(name[i]);
        const unsigned char b = i < other.size() ? uchar(o[i]) : 0;
        // One name has ended. If both end here they are equal; otherwise the lengths differ, and
        // as ascii is still true the result is false.
        if (a == 0 || b == 0) {
            if (a == b)
                return true;
            break;
        }
        if ((a | b) & 0x80) {
            ascii = false;
            break;
        }
        const unsigned char la = (a >= 'A' && a <= 'Z') ? a + 32 : a;
        const unsigned char lb = (b >= 'A' && b <= 'Z') ? b + 32 : b;
        if (la != lb)
            return false;
    }
    if (ascii)
        return false;
    return QString::fromUtf8(name).compare(QString::fromUtf8(other), Qt::CaseInsensitive) == 0;
}

// Guards the places where new names enter the document, since pugixml would store a bad name as it
// is and the saved file could not be parsed again. "a1" passes; "1a" fails because a digit may not
// come first.
void checkXmlName(const QString& name)
{
    bool ok = !name.isEmpty();
    for (qsizetype i = 0; ok && i < name.size(); ++i) {
        const ushort c = name.at(i).unicode();
        const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0xC0;
        const bool inner = start || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7;
        ok = i == 0 ? start : inner;
        // The multiplication and division signs lie above 0xC0 and would pass the range test for
        // letters.
        if (c == 0xD7 || c == 0xF7)
            ok = false;
    }
    if (!ok)
        throw EConvertError(QStringLiteral("Ungültiger XML-Name: \"%1\"").arg(name));
}

} // namespace qz

TqzXmlFile::TqzXmlFile(const QString& docElementName, int version)
    : m_docElementName(docElementName)
    , m_docElementVersion(version)
    , m_xml(std::make_unique<pugi::xml_document>())
{
}

TqzXmlFile::~TqzXmlFile() = default;

// The field serves a root element created later, the attribute one that already exists; both are
// set so that they agree.
void TqzXmlFile::SetDocElementVersion(int version)
{
    m_docElementVersion = version;
    pugi::xml_node de = m_xml->document_element();
    if (de) {
        pugi::xml_attribute a = de.attribute("version");
        if (!a)
            a = de.append_attribute("version");
        a.set_value(version);
    }
}

// Creates the declaration and the root element when the document has no root, and otherwise
// changes nothing, so methods can call it freely. The name is checked first: if it is refused, the
// document is still untouched.
void TqzXmlFile::CheckInitialized()
{
    if (m_xml->document_element())
        return;
    qz::checkXmlName(m_docElementName);
    // XML allows the declaration only at the very start, hence prepend_child.
    if (m_xml->first_child().type() != pugi::node_declaration) {
        pugi::xml_node decl = m_xml->prepend_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
    }
    pugi::xml_node de = m_xml->append_child(utf8(m_docElementName).constData());
    de.append_attribute("version").set_value(m_docElementVersion);
}

// A missing file is no error and leaves the document as it is. The content is parsed into a second
// document, which replaces the current one after the checks, so a failure keeps the old tree.
void TqzXmlFile::LoadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::_("Die Datei %1 kann nicht gelesen werden.").arg(fileName));
    const QByteArray data = f.readAll();
    auto doc = std::make_unique<pugi::xml_document>();
    // The default flags drop the declaration and comments; both are requested here so that they
    // survive the next save. load_buffer copies the data, so the array need not outlive the call.
    const pugi::xml_parse_result r = doc->load_buffer(data.constData(), size_t(data.size()),
        pugi::parse_default | pugi::parse_declaration | pugi::parse_comments, pugi::encoding_auto);
    // Tested before the general failure, because this status also makes the result false and would
    // otherwise be reported as a syntax error.
    if (r.status == pugi::status_no_document_element)
        throw qz::EReadError(qz::_("Die Datei %1 ist leer!").arg(fileName));
    if (!r)
        throw qz::EReadError(qz::_("Die Datei %1 ist keine gültige XML-Datei (Fehler bei Zeichen %2: %3).")
                                 .arg(fileName)
                                 .arg(qint64(r.offset))
                                 .arg(QString::fromLatin1(r.description())));
    const pugi::xml_node de = doc->document_element();
    const pugi::xml_attribute version = de.attribute("version");
    // Without the attribute, the version set earlier stays in force.
    if (version) {
        bool ok = false;
        const QString text = fromUtf8(version.value());
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            throw qz::EConvertError(qz::_("'%1' ist kein gültiger Integerwert").arg(text));
        m_docElementVersion = v;
    }
    const QString name = fromUtf8(de.name());
    // This comparison is exact, unlike the lookup of elements below the root.
    if (name != m_docElementName)
        throw qz::EReadError(qz::_("Falsches Dateiformat: %1 gefunden - %2 erwartet.").arg(name, m_docElementName));
    // Destroys the previous document; node and attribute handles taken from it must not be used
    // afterwards.
    m_xml = std::move(doc);
    CheckInitialized();
}

// Does not create a root element itself, which is why writeFile calls CheckInitialized first.
QByteArray TqzXmlFile::ToXml() const
{
    QByteArray out;
    ByteWriter w(&out);
    m_xml->save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
    return out;
}

void TqzXmlFile::writeFile(const QString& fileName, bool withBom)
{
    CheckInitialized();
    const QString folder = QFileInfo(fileName).absolutePath();
    // mkdir creates a single level, so the parent of the folder must already exist.
    if (!QFileInfo::exists(folder))
        QDir().mkdir(folder);
    QByteArray data;
    if (withBom)
        data = QByteArray("\xEF\xBB\xBF");
    data += ToXml();
    qz::writeFileAtomic(fileName, data);
}

void TqzXmlFile::SaveToFile(const QString& fileName)
{
    writeFile(fileName, false);
}

void TqzXmlFile::SaveToUtf8File(const QString& fileName)
{
    writeFile(fileName, true);
}

void TqzXmlFile::ConfigureProlog(const QString& version, const QString& encoding)
{
    CheckInitialized();
    pugi::xml_node decl = m_xml->first_child();
    if (decl.type() != pugi::node_declaration)
        decl = m_xml->prepend_child(pugi::node_declaration);
    // Both attributes are removed and put in front again, encoding first and version second. This
    // leaves version before encoding, the order XML demands, and avoids duplicates.
    decl.remove_attribute("version");
    decl.remove_attribute("encoding");
    decl.prepend_attribute("encoding") = utf8(encoding).constData();
    decl.prepend_attribute("version") = utf8(version).constData();
}

// Walks down from the root element, which is not named in the path; an empty path yields the root
// itself. One backslash anywhere makes the backslash the only separator, so "A\B/C" has the parts
// "A" and "B/C". With canCreate, missing elements are added, and a part that is no valid name
// raises EConvertError.
pugi::xml_node TqzXmlFile::GetPathNode(const QString& nodePath, bool canCreate)
{
    CheckInitialized();
    pugi::xml_node node = m_xml->document_element();
    const QChar sep = nodePath.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    QStringList parts = nodePath.split(sep);
    // Lets "A/B/" mean the same as "A/B", and turns the single empty part of an empty path into no
    // parts.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    for (const QString& part : parts) {
        if (part.isEmpty() && !canCreate)
            return {};
        node = GetXMLNode(node, part, canCreate);
        if (!node)
            return {};
    }
    return node;
}

bool TqzXmlFile::PathExists(const QString& path)
{
    return bool(GetPathNode(path, false));
}

void TqzXmlFile::DeletePath(const QString& path)
{
    pugi::xml_node node = GetPathNode(path, false);
    // The root is spared, so an empty path deletes nothing.
    if (node && node != m_xml->document_element())
        node.parent().remove_child(node);
}

pugi::xml_node TqzXmlFile::GetXMLNode(pugi::xml_node parent, const QString& nodeName, bool canCreate)
{
    return GetXMLNode(parent, nodeName, 0, canCreate);
}

// The index counts from 0 among the child elements of that name; a null parent stands for the
// root. If there is no such element and canCreate is set, one element is appended, whatever the
// index was.
pugi::xml_node TqzXmlFile::GetXMLNode(pugi::xml_node parent, const QString& nodeName, int index, bool canCreate)
{
    CheckInitialized();
    if (!parent)
        parent = m_xml->document_element();
    const QByteArray name = utf8(nodeName);
    int seen = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        // The order of the tests matters: seen goes up only for a matching element, so comments,
        // texts and other names do not shift the index.
        if (c.type() == pugi::node_element && qz::xmlNameEquals(c.name(), name) && seen++ == index)
            return c;
    }
    if (canCreate)
        return CreateXMLNode(parent, nodeName);
    return {};
}

pugi::xml_node TqzXmlFile::CreateXMLNode(pugi::xml_node parent, const QString& nodeName)
{
    CheckInitialized();
    qz::checkXmlName(nodeName);
    if (!parent)
        parent = m_xml->document_element();
    return parent.append_child(utf8(nodeName).constData());
}

// Here the index is a position among all child nodes, comments and texts included, unlike in
// GetXMLNode. An index past the end appends.
pugi::xml_node TqzXmlFile::CreateXMLNode(pugi::xml_node parent, const QString& nodeName, int index)
{
    CheckInitialized();
    qz::checkXmlName(nodeName);
    if (!parent)
        parent = m_xml->document_element();
    pugi::xml_node at = parent.first_child();
    for (int i = 0; at && i < index; ++i)
        at = at.next_sibling();
    if (!at)
        return parent.append_child(utf8(nodeName).constData());
    return parent.insert_child_before(utf8(nodeName).constData(), at);
}

// Adds a slash only where none is there yet: "A", "B/" and "C" give "A/B/C". An empty part in the
// middle adds no second slash.
QString TqzXmlFile::JoinPaths(const QStringList& parts)
{
    QString s;
    for (const QString& p : parts) {
        if (!s.isEmpty() && !s.endsWith(QLatin1Char('/')))
            s += QLatin1Char('/');
        s += p;
    }
    return s;
}

// Invalid and null values become an empty text. Booleans are handled apart because QVariant would
// write them in lower case.
QString TqzXmlFile::VariantToText(const QVariant& value)
{
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return qz::FloatToStr(value.toDouble());
    default:
        return value.toString();
    }
}

void TqzXmlFile::WriteValue(const QString& path, const QString& valueName, const QVariant& value)
{
    WriteValueXML(GetPathNode(path, true), valueName, value);
}

// Raises EReadError for a missing path or value, whereas ReadValueXML answers a missing value with
// an invalid QVariant. The result holds text, whatever type was written.
QVariant TqzXmlFile::ReadValue(const QString& path, const QString& valueName)
{
    const pugi::xml_node node = GetPathNode(path, false);
    if (!node)
        throw qz::EReadError(qz::_("Der Pfad \"%1\" existiert nicht").arg(path));
    const pugi::xml_attribute a = node.attribute(utf8(valueName).constData());
    if (!a)
        throw qz::EReadError(qz::_("Der Wert \"%1.%2\" existiert nicht!").arg(path, valueName));
    return QVariant(fromUtf8(a.value()));
}

// The default stands in for a missing path or attribute; an attribute that exists but is empty
// gives the empty text.
QVariant TqzXmlFile::GetValueEx(const QString& path, const QString& valueName, const QVariant& def)
{
    return ValueExists(path, valueName) ? ReadValue(path, valueName) : def;
}

bool TqzXmlFile::ValueExists(const QString& path, const QString& valueName)
{
    const pugi::xml_node node = GetPathNode(path, false);
    return node && node.attribute(utf8(valueName).constData());
}

void TqzXmlFile::DeleteValue(const QString& path, const QString& valueName)
{
    pugi::xml_node node = GetPathNode(path, false);
    if (node)
        node.remove_attribute(utf8(valueName).constData());
}

void TqzXmlFile::WriteText(const QString& path, const QString& value)
{
    pugi::xml_node node = GetPathNode(path, true);
    if (!node)
        throw qz::EWriteError(qz::_("Der Pfad \"%1\" kann nicht erstellt werden").arg(path));
    WriteTextXML(node, value);
}

QString TqzXmlFile::ReadText(const QString& path)
{
    const pugi::xml_node node = GetPathNode(path, false);
    if (!node)
        throw qz::EReadError(qz::_("Der Pfad \"%1\" existiert nicht").arg(path));
    return ReadTextXML(node);
}

void TqzXmlFile::WriteValueXML(pugi::xml_node node, const QString& valueName, const QVariant& value)
{
    if (!node)
        internalError("WriteValueXML");
    const QByteArray name = utf8(valueName);
    pugi::xml_attribute a = node.attribute(name.constData());
    // The name needs checking only when the attribute is new, since an existing one was found
    // under exactly this name.
    if (!a) {
        qz::checkXmlName(valueName);
        a = node.append_attribute(name.constData());
    }
    a.set_value(utf8(VariantToText(value)).constData());
}

QVariant TqzXmlFile::ReadValueXML(pugi::xml_node node, const QString& valueName)
{
    if (!node)
        internalError("ReadValueXML");
    const pugi::xml_attribute a = node.attribute(utf8(valueName).constData());
    if (!a)
        return QVariant();
    return QVariant(fromUtf8(a.value()));
}

bool TqzXmlFile::ValueExistsXML(pugi::xml_node node, const QString& valueName)
{
    return node && node.attribute(utf8(valueName).constData());
}

QVariant TqzXmlFile::GetValueExXML(pugi::xml_node node, const QString& valueName, const QVariant& def)
{
    return ValueExistsXML(node, valueName) ? ReadValueXML(node, valueName) : def;
}

// Sets the first text child, or adds one if there is none; child elements and attributes stay.
void TqzXmlFile::WriteTextXML(pugi::xml_node node, const QString& value)
{
    if (!node)
        internalError("WriteTextXML");
    node.text().set(utf8(value).constData());
}

QString TqzXmlFile::ReadTextXML(pugi::xml_node node)
{
    if (!node)
        internalError("ReadTextXML");
    return fromUtf8(node.text().get());
}

void TqzXmlFile::ImportIniFile(const QString& fileName, const QString& path)
{
    if (!QFileInfo::exists(fileName))
        return;
    IniFile ini;
    try {
        ini.load(fileName);
        // Every key must be an attribute name before the element loses its old content.
        for (const IniFile::Section& s : ini.sections)
            for (const auto& kv : s.keys)
                qz::checkXmlName(kv.first);
    } catch (const qz::EConvertError& e) {
        throw qz::EReadError(qz::_("Die INI-Datei %1 kann nicht übernommen werden: %2").arg(fileName, e.message()));
    } catch (const std::bad_alloc&) {
        throw qz::EReadError(qz::_("Die INI-Datei %1 passt nicht in den Arbeitsspeicher.").arg(fileName));
    }
    pugi::xml_node node = GetPathNode(path, true);
    // Removes child nodes only, so attributes of the target element itself survive the import.
    while (node.first_child())
        node.remove_child(node.first_child());
    for (const IniFile::Section& s : ini.sections) {
        pugi::xml_node sec = node.append_child("Section");
        // Must be the first attribute of the element, because ExportToIniFile skips the first one
        // by its position. A section "[Main]" with "Lang=de" thus becomes an element with Section
        // "Main" and then Lang "de".
        pugi::xml_attribute name = sec.append_attribute("Section");
        name.set_value(utf8(s.name).constData());
        // Keys are distinct (without regard to case), so each is appended without a search; only
        // a key "Section" meets the attribute of the section's name, and replaces its value.
        for (const auto& [key, value] : s.keys) {
            if (key == QLatin1String("Section"))
                name.set_value(utf8(value).constData());
            else
                sec.append_attribute(utf8(key).constData()).set_value(utf8(value).constData());
        }
    }
}

// Merges into an existing file: keys that the document does not have keep their values. If the
// path is missing, the file is not touched.
void TqzXmlFile::ExportToIniFile(const QString& path, const QString& fileName)
{
    const pugi::xml_node node = GetPathNode(path, false);
    if (!node)
        return;
    IniFile ini;
    if (QFileInfo::exists(fileName))
        ini.load(fileName);
    for (pugi::xml_node sec = node.first_child(); sec; sec = sec.next_sibling()) {
        if (sec.type() != pugi::node_element)
            continue;
        const QString section = fromUtf8(sec.attribute("Section").value());
        pugi::xml_attribute a = sec.first_attribute();
        if (a)
            a = a.next_attribute(); // the first one is "Section"
        for (; a; a = a.next_attribute())
            ini.write(section, fromUtf8(a.name()), fromUtf8(a.value()));
        // This write also brings the section into the file when its element has no further
        // attributes.
        ini.write(section, QStringLiteral("*"), QString());
    }
    qz::writeFileAtomic(fileName, ini.text());
}

// A missing file leaves the stored text unchanged, while an empty file replaces it.
void TqzXmlFile::ImportFile(const QString& fileName, const QString& path)
{
    QFile f(fileName);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::_("Die Datei %1 kann nicht gelesen werden.").arg(fileName));
    WriteText(path, qz::crlfText(qz::textLines(decodeText(f.readAll()))));
}

// Creates the path if needed. Lines are split and joined anew, because parsing an XML file turns
// CR LF inside texts into LF.
void TqzXmlFile::ExportToFile(const QString& path, const QString& fileName)
{
    const pugi::xml_node node = GetPathNode(path, true);
    if (!node.text()) {
        // No value: no file.
        if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
            throw qz::EFileError(qz::_("Die Datei %1 kann nicht gelöscht werden.").arg(fileName));
        return;
    }
    // The atomic replace alone: a failed write keeps the old file.
    qz::writeFileAtomic(fileName, qz::crlfText(qz::textLines(fromUtf8(node.text().get()))).toUtf8());
}

// XORs each UTF-16 unit with the mask and writes it in hex, padded to at least two digits: "A"
// (0x41) with mask 0x0F gives "4E".
QString TqzXmlFile::Encrypt(const QString& value, quint8 mask)
{
    QString s;
    s.reserve(value.size() * 2);
    for (const QChar c : value)
        s += QStringLiteral("%1").arg(uint(c.unicode() ^ mask), 2, 16, QLatin1Char('0')).toUpper();
    return s;
}

// Applies the same XOR to each pair of digits: "4E" with mask 0x0F gives 0x41, "A". A single digit
// left at the end is ignored, and a pair that is not hex raises EConvertError.
QString TqzXmlFile::Decrypt(const QString& value, quint8 mask)
{
    QString s;
    for (qsizetype i = 0; i + 1 < value.size(); i += 2)
        s += QChar(char16_t(hexPair(value, i) ^ mask));
    return s;
}

// Writes the low byte of each unit, so the result has exactly two digits per unit; a len of 0
// gives an empty text.
QString TqzXmlFile::BufferToStr(const char16_t* buffer, int len)
{
    QString s;
    for (int i = 0; i < len; ++i)
        s += QStringLiteral("%1").arg(uint(buffer[i] & 0xFF), 2, 16, QLatin1Char('0')).toUpper();
    return s;
}

// The caller provides room for half as many units as value has characters; no terminator is added.
// "0AFF" stores 0x0A and 0xFF and returns 2. If a pair is not hex, the units before it have
// already been written.
int TqzXmlFile::StrToBuffer(const QString& value, char16_t* buffer)
{
    const int n = int(value.size() / 2);
    for (int i = 0; i < n; ++i)
        buffer[i] = char16_t(hexPair(value, qsizetype(i) * 2));
    return n;
}
