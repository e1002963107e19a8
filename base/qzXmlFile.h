#pragma once

// An XML document used as a hierarchical key/value store. A path of element names separated by
// "\" (or by "/" when the path holds no "\") addresses an element below the document element;
// element names are compared without regard to case, new elements keep the caller's spelling.
// A value is an attribute of that element; an element may also carry text. The document
// element has the owner's name and an integer "version" attribute, both checked on load.
//
// Files are written as UTF-8 through a temporary file that replaces the old one only when
// complete, so a crash never leaves half a settings file. Both UTF-8 with and without BOM are
// read.

#include "base/qzException.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <pugixml.hpp>

#include <memory>

class TqzXmlFile {
public:
    TqzXmlFile(const QString& docElementName, int version);
    virtual ~TqzXmlFile();
    TqzXmlFile(const TqzXmlFile&) = delete;
    TqzXmlFile& operator=(const TqzXmlFile&) = delete;

    const QString& DocElementName() const { return m_docElementName; }
    void SetDocElementName(const QString& name) { m_docElementName = name; }
    int DocElementVersion() const { return m_docElementVersion; }
    void SetDocElementVersion(int version);
    pugi::xml_document& XmlDocument() { return *m_xml; }

    // Document element on first use (with "version").
    virtual void CheckInitialized();
    // A missing file changes nothing. Raises for an empty file ("Die Datei %s ist leer!"), a
    // wrong document element ("Falsches Dateiformat: %s gefunden - %s erwartet.") and broken
    // XML; the previous document stays then.
    virtual void LoadFromFile(const QString& fileName);
    virtual void SaveToFile(const QString& fileName);
    // The same with a UTF-8 byte order mark in front.
    void SaveToUtf8File(const QString& fileName);
    void ConfigureProlog(const QString& version, const QString& encoding);
    // The XML text that SaveToFile writes.
    QByteArray ToXml() const;

    // Paths and nodes. A null node stands for "none".
    pugi::xml_node GetPathNode(const QString& nodePath, bool canCreate);
    bool PathExists(const QString& path);
    void DeletePath(const QString& path);
    pugi::xml_node GetXMLNode(pugi::xml_node parent, const QString& nodeName, bool canCreate);
    pugi::xml_node GetXMLNode(pugi::xml_node parent, const QString& nodeName, int index, bool canCreate);
    pugi::xml_node CreateXMLNode(pugi::xml_node parent, const QString& nodeName);
    pugi::xml_node CreateXMLNode(pugi::xml_node parent, const QString& nodeName, int index);
    static QString JoinPaths(const QStringList& parts);

    // Values (attributes) and texts by path.
    void WriteValue(const QString& path, const QString& valueName, const QVariant& value);
    QVariant ReadValue(const QString& path, const QString& valueName);
    QVariant GetValueEx(const QString& path, const QString& valueName, const QVariant& def);
    bool ValueExists(const QString& path, const QString& valueName);
    void DeleteValue(const QString& path, const QString& valueName);
    void WriteText(const QString& path, const QString& value);
    QString ReadText(const QString& path);

    // Values and texts of a given node; a null node is an internal error.
    void WriteValueXML(pugi::xml_node node, const QString& valueName, const QVariant& value);
    QVariant ReadValueXML(pugi::xml_node node, const QString& valueName); // null QVariant when absent
    bool ValueExistsXML(pugi::xml_node node, const QString& valueName);
    QVariant GetValueExXML(pugi::xml_node node, const QString& valueName, const QVariant& def);
    void WriteTextXML(pugi::xml_node node, const QString& value);
    QString ReadTextXML(pugi::xml_node node);

    // INI files: one "Section" element per section with the keys as attributes.
    void ImportIniFile(const QString& fileName, const QString& path);
    void ExportToIniFile(const QString& path, const QString& fileName);
    // A whole text file as the text of an element, and back.
    void ImportFile(const QString& fileName, const QString& path);
    void ExportToFile(const QString& path, const QString& fileName);

    // A reversible hex masking that hides a text from casual reading. It is no protection:
    // never use it for passwords or other secrets (those go through platform/os).
    static QString Encrypt(const QString& value, quint8 mask);
    static QString Decrypt(const QString& value, quint8 mask);
    // Low bytes of `len` 16-bit units as upper-case hex pairs, and back.
    static QString BufferToStr(const char16_t* buffer, int len);
    static int StrToBuffer(const QString& value, char16_t* buffer);

    // The text of a variant as it is stored ("True"/"False" for Booleans).
    static QString VariantToText(const QVariant& value);

private:
    void writeFile(const QString& fileName, bool withBom);

    QString m_docElementName;
    int m_docElementVersion;
    std::unique_ptr<pugi::xml_document> m_xml;
};

namespace qz {

// Element and attribute names of pugixml nodes as text, and the case-insensitive name match.
QString xmlName(const pugi::xml_node& node);
bool xmlNameEquals(const char* name, const QByteArray& utf8Name);
// A valid XML name; raises EConvertError ("Ungültiger XML-Name: \"%s\"") otherwise.
void checkXmlName(const QString& name);

} // namespace qz
