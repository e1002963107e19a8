#pragma once

// Persists whole objects in an XML settings file by walking their published properties: an
// object is written below a path of the file and read back into an existing object. Several
// objects live in one file under different paths; writing one path keeps the others.
//
// Element of an object: one attribute per scalar property (its text from the property list, in
// ISO form from format version 2 on), a string list as one attribute with CR LF after each line,
// a child element per owned sub-object, and for containers "Count" with "Item" elements
// (collections) or "Provider" elements (TqzVarObjectList). See base/qzPersistent.h for the
// mapping of Qt types to texts.
//
// A settings file that cannot be read is never overwritten silently: before a save replaces it,
// it is moved aside to "<name>.bak" and the program log says so.

#include "base/qzPersistent.h"
#include "base/qzXmlFile.h"

#include <QStringList>

#include <functional>

// Exclusions of properties from the walk, as bits.
enum TqzExcludeProperty : unsigned {
    exP_Get = 1, // skipped when an object is read from a file
    exP_Set = 2, // skipped when an object is written to a file
};
using TqzExcludeProperties = unsigned;

using TqzXMLObjectStoreExceptionEvent = std::function<void(const QString& errorMessage, bool& doBreak)>;
class TqzXMLObjectStore;
using TqzXMLObjectStoreLogEvent = std::function<void(TqzXMLObjectStore* sender, const QString& s)>;

class TqzXMLObjectStore : public TqzXmlFile {
public:
    TqzXMLObjectStore(const QString& docElementName, int version);
    ~TqzXMLObjectStore() override;

    // Reports a value that could not be read; set doBreak to stop reading that object. Without a
    // handler the failure goes to the program log as a warning.
    TqzXMLObjectStoreExceptionEvent OnObjectReadException;
    // Trace of the walk, formatted only when a handler is attached.
    TqzXMLObjectStoreLogEvent OnLogMessage;

    bool IsoFormat() const { return DocElementVersion() > 1; }

    void SetObject(const QString& path, QObject* data);
    void SetObjectXML(pugi::xml_node parent, const QString& path, QObject* data);
    void SetObjectXML(pugi::xml_node node, QObject* data);
    void GetObject(const QString& path, QObject* data);
    void GetObjectXML(pugi::xml_node parent, const QString& path, QObject* data);
    // Never raises: failures go to OnObjectReadException (or the log).
    void GetObjectXML(pugi::xml_node node, QObject* data);
    // True when reading was broken off through doBreak.
    bool GetPersistentXML(pugi::xml_node node, QObject* data, const QStringList& ignoreList);

private:
    bool logging() const { return bool(OnLogMessage); }
    void log(const QString& s);
    void reportReadFailure(const QString& message, bool& doBreak);
    void readVarObjectList(pugi::xml_node node, TqzVarObjectList* list);
    void readCollection(pugi::xml_node node, TCollection* collection);
};

// Registries of the whole process (read during saves and loads; fill them at start-up).
// The key is the class name as the meta-object gives it and the property name.
void RegisterExcludeProperty(const QString& className, const QString& propertyName, TqzExcludeProperties what);
// Names under which a property was stored earlier, tried in order when its name is missing.
void RegisterFormerPropertyNames(const QString& className, const QString& propertyName, const QStringList& formerNames);
void ClearObjectStoreRegistries();

// Writes `data` under `path`, keeping everything else the file holds, and upgrades an older file
// to `version`. False on failure, with the reason in the program log (the file then stays as it
// was).
[[nodiscard]] bool SaveObjectToStoreFile(QObject* data, const QString& path, const QString& fileName, int version,
    const QString& docElementName, const TqzXMLObjectStoreLogEvent& onLogMessage);
[[nodiscard]] bool SaveObjectToFile(QObject* data, const QString& path, const QString& fileName);
[[nodiscard]] bool SaveObjectToFile(
    QObject* data, const QString& path, const QString& fileName, const TqzXMLObjectStoreLogEvent& onLogMessage);
// True for a missing file (data unchanged). False when the file cannot be read as this store: the
// reason goes to the program log (and onLogMessage), data stays unchanged and the file is kept as
// it is (the next save moves it aside).
[[nodiscard]] bool LoadObjectFromStoreFile(QObject* data, const QString& path, const QString& fileName, int version,
    const QString& docElementName, const TqzXMLObjectStoreLogEvent& onLogMessage);
[[nodiscard]] bool LoadObjectFromFile(QObject* data, const QString& path, const QString& fileName);
[[nodiscard]] bool LoadObjectFromFile(
    QObject* data, const QString& path, const QString& fileName, const TqzXMLObjectStoreLogEvent& onLogMessage);
