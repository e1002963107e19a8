/*
 * Stores an object tree in an XML document and reads it back: simple properties and string lists
 * become attributes, object properties become child elements, and list entries become "Item"
 * elements. SetObjectXML and GetObjectXML handle one object each and recurse for nested ones,
 * properties first and list content after. Reading is tolerant: a value that fails is reported and
 * the next one is tried, unless the OnObjectReadException handler asks to stop. Exclusions and
 * former property names sit in process-wide registries behind a mutex and have to be registered
 * before the save or load they should affect. The functions at the end wrap a store around a file
 * and turn exceptions into a log entry and a false result.
 */
#include "base/qzXMLObjectStore.h"

#include "base/qzDebugLog.h"
#include "base/qzLog.h"
#include "base/qzPropertyList.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

const QString kLogSender = QStringLiteral("TqzXMLObjectStore");

// Shared by every store in the process. Both maps use registryKey and are guarded by the one
// mutex, so each access has to lock it first.
struct Registries {
    QMutex mutex;
    QHash<QString, TqzExcludeProperties> exclusions;
    QHash<QString, QStringList> formerNames;
};

// A function-local static is built on first use, so registrations made during static
// initialisation elsewhere find it ready.
Registries& registries()
{
    static Registries r;
    return r;
}

// Upper case makes registration and lookup independent of case: "TFoo.Bar" and "tfoo.BAR" both
// give "TFOO.BAR".
QString registryKey(const QString& className, const QString& propertyName)
{
    return (className + QLatin1Char('.') + propertyName).toUpper();
}

// The lookup uses the class name of the object's own meta object and does not walk up to base
// classes, so an entry has to name the concrete class.
bool isExcluded(const QObject* data, const QString& propertyName, TqzExcludeProperty what)
{
    Registries& r = registries();
    QMutexLocker lock(&r.mutex);
    // Saves building a key for each property when nothing is registered.
    if (r.exclusions.isEmpty())
        return false;
    const auto it
        = r.exclusions.constFind(registryKey(QString::fromLatin1(data->metaObject()->className()), propertyName));
    return it != r.exclusions.constEnd() && (*it & what);
}

// Returns a copy, so callers can go through the names after the lock is released.
QStringList formerNamesOf(const QObject* data, const QString& propertyName)
{
    Registries& r = registries();
    QMutexLocker lock(&r.mutex);
    if (r.formerNames.isEmpty())
        return {};
    return r.formerNames.value(registryKey(QString::fromLatin1(data->metaObject()->className()), propertyName));
}

QString nodeName(const pugi::xml_node& n)
{
    return QString::fromUtf8(n.name());
}

// Pads indexes in log lines: 7 gives "007", while 1234 stays as it is.
QString pad3(int i)
{
    return QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
}

QString hexPtr(const void* p)
{
    return QStringLiteral("%1").arg(quintptr(p), 16, 16, QLatin1Char('0')).toUpper();
}

QString objectDescription(const QObject* o)
{
    return DebugObjectName(o);
}

QString classAndIdentity(const QObject* o)
{
    return QStringLiteral("%1(0x%2)").arg(QString::fromLatin1(o->metaObject()->className()), hexPtr(o));
}

// Overwrites an existing attribute in place, which keeps its position in the element. The name is
// checked just before a new attribute is added.
void setAttribute(pugi::xml_node node, const QString& name, const QString& value)
{
    const QByteArray n = name.toUtf8();
    pugi::xml_attribute a = node.attribute(n.constData());
    if (!a) {
        qz::checkXmlName(name);
        a = node.append_attribute(n.constData());
    }
    a.set_value(value.toUtf8().constData());
}

// The attribute of a property, or of the first of its former names that the element has.
pugi::xml_attribute findAttribute(pugi::xml_node node, const QObject* data, const QString& name, QString* formerUsed)
{
    pugi::xml_attribute a = node.attribute(name.toUtf8().constData());
    if (a)
        return a;
    // The current name has priority; former names are tried in the order they were registered.
    // formerUsed is written on a hit alone, so callers must pass in an empty string and can test
    // it afterwards.
    for (const QString& former : formerNamesOf(data, name)) {
        a = node.attribute(former.trimmed().toUtf8().constData());
        if (a) {
            *formerUsed = former.trimmed();
            return a;
        }
    }
    return {};
}

// The type test skips comments and text between the elements. A null parent has no children in
// pugixml, so it yields a null node instead of failing.
pugi::xml_node firstChildCi(pugi::xml_node parent, const QString& name)
{
    const QByteArray n = name.toUtf8();
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && qz::xmlNameEquals(c.name(), n))
            return c;
    return {};
}

// Takes the name as UTF-8 so that loops over many siblings convert it once.
pugi::xml_node nextSiblingCi(pugi::xml_node after, const QByteArray& name)
{
    for (pugi::xml_node c = after.next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && qz::xmlNameEquals(c.name(), name))
            return c;
    return {};
}

// A missing attribute counts as 0, while text that is no integer throws: " 3 " gives 3, but "3x"
// and an empty text raise EConvertError, which GetObjectXML catches and reports.
int countAttribute(pugi::xml_node node)
{
    const pugi::xml_attribute a = node.attribute("Count");
    if (!a)
        return 0;
    bool ok = false;
    const QString text = QString::fromUtf8(a.value());
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw qz::EConvertError(qz::_("'%1' ist kein gültiger Integerwert").arg(text));
    return n;
}

} // namespace

void RegisterExcludeProperty(const QString& className, const QString& propertyName, TqzExcludeProperties what)
{
    Registries& r = registries();
    QMutexLocker lock(&r.mutex);
    // A second registration for the same property replaces the first; the flags are not combined.
    r.exclusions.insert(registryKey(className, propertyName), what);
}

// The order of formerNames is the search order when reading, so the most likely name belongs
// first. A later call for the same property replaces the list.
void RegisterFormerPropertyNames(const QString& className, const QString& propertyName, const QStringList& formerNames)
{
    Registries& r = registries();
    QMutexLocker lock(&r.mutex);
    r.formerNames.insert(registryKey(className, propertyName), formerNames);
}

// Affects the whole process, including stores that already exist, because the registries are
// consulted on each property access.
void ClearObjectStoreRegistries()
{
    Registries& r = registries();
    QMutexLocker lock(&r.mutex);
    r.exclusions.clear();
    r.formerNames.clear();
}

TqzXMLObjectStore::TqzXMLObjectStore(const QString& docElementName, int version)
    : TqzXmlFile(docElementName, version)
{
}

TqzXMLObjectStore::~TqzXMLObjectStore() = default;

void TqzXMLObjectStore::log(const QString& s)
{
    if (OnLogMessage)
        OnLogMessage(this, s);
}

// doBreak stays as the caller set it unless the handler changes it. Without a handler the failure
// becomes a warning and reading goes on.
void TqzXMLObjectStore::reportReadFailure(const QString& message, bool& doBreak)
{
    if (OnObjectReadException)
        OnObjectReadException(message, doBreak);
    else
        GlobalLogger()->Warning(message, kLogSender);
}

void TqzXMLObjectStore::SetObject(const QString& path, QObject* data)
{
    SetObjectXML(GetPathNode(path, true), data);
}

void TqzXMLObjectStore::SetObjectXML(pugi::xml_node parent, const QString& path, QObject* data)
{
    SetObjectXML(CreateXMLNode(parent, path), data);
}

// Works in two independent steps, properties for a TPersistent and then list content by list type,
// so an object that is both gets both in the same element. A null object leaves the node
// unchanged.
void TqzXMLObjectStore::SetObjectXML(pugi::xml_node node, QObject* data)
{
    if (!data)
        return;
    const bool persistent = qobject_cast<TPersistent*>(data) != nullptr;
    if (persistent) {
        TqzPropertyList list;
        // GetPersistentXML passes on the same setting, so values are written and parsed under one
        // format.
        list.SetIsoFormat(IsoFormat());
        list.SetInstance(data);
        for (int i = 0; i < list.Count(); ++i) {
            TqzProperty& p = *list.Properties(i);
            if (isExcluded(data, p.Name(), exP_Set))
                continue;
            // A write-only property has no value to fetch, so it is noted in the log and passed
            // over.
            if (!p.IsReadable()) {
                if (logging())
                    log(QStringLiteral("SetObjectXML:%1:Skipping mailbox (Write-Only) propperty %2.")
                            .arg(nodeName(node), p.Name()));
                continue;
            }
            // A string list is packed into one attribute as CRLF-separated text, which textLines
            // splits again on reading. Other objects get an element named after the property; a
            // null object writes nothing.
            if (p.TypeKind() == tkClass) {
                if (p.IsStringList()) {
                    setAttribute(node, p.Name(), qz::crlfText(p.AsStrings()));
                } else if (QObject* sub = p.AsObject()) {
                    SetObjectXML(GetXMLNode(node, p.Name(), true), sub);
                }
                continue;
            }
            setAttribute(node, p.Name(), p.GetStringValue());
        }
    }

    if (auto* vlist = qobject_cast<TqzVarObjectList*>(data)) {
        // Providers are appended at the end and the reader takes the first Count of them, so
        // leftovers of an earlier save would be read in place of the new ones.
        while (node.first_child())
            node.remove_child(node.first_child());
        setAttribute(node, QStringLiteral("Count"), QString::number(vlist->Count()));
        for (int i = 0; i < vlist->Count(); ++i) {
            // Each entry gets a Provider even when its item is no TPersistent and has no Item
            // element. That keeps the Provider's position equal to the list index the reader works
            // with.
            pugi::xml_node provider = node.append_child("Provider");
            vlist->VarObjectWriteProviderInfo(i, *this, provider);
            QObject* item = vlist->Item(i);
            if (qobject_cast<TPersistent*>(item))
                SetObjectXML(provider.append_child("Item"), item);
        }
    } else if (auto* coll = qobject_cast<TCollection*>(data)) {
        setAttribute(node, QStringLiteral("Count"), QString::number(coll->Count()));
        const QByteArray item("Item");
        // Just the old Item elements are removed here, because the properties step above may have
        // placed child elements for object properties in the same node.
        for (pugi::xml_node c = firstChildCi(node, QStringLiteral("Item")); c;) {
            // The successor has to be fetched before the removal, since a removed node can no
            // longer be used to find its sibling.
            const pugi::xml_node next = nextSiblingCi(c, item);
            node.remove_child(c);
            c = next;
        }
        for (int i = 0; i < coll->Count(); ++i)
            SetObjectXML(node.append_child("Item"), coll->Items(i));
    } else if (auto* olist = qobject_cast<qz::ObjectListBase*>(data)) {
        for (int i = olist->Count() - 1; i >= 0; --i) {
            QObject* item = olist->Item(i);
            if (qobject_cast<TPersistent*>(item))
                SetObjectXML(node.append_child("Item"), item);
        }
    } else if (!persistent && logging()) {
        // A TPersistent that is no list is complete after its properties, so the message is kept
        // for objects that neither step could handle.
        log(QStringLiteral("SetObjectXML:%1:Data=%2 not implemented").arg(nodeName(node), objectDescription(data)));
    }
}

void TqzXMLObjectStore::GetObject(const QString& path, QObject* data)
{
    GetObjectXML(GetPathNode(path, false), data);
}

void TqzXMLObjectStore::GetObjectXML(pugi::xml_node parent, const QString& path, QObject* data)
{
    // A null parent stands for the node that belongs to the empty path.
    if (!parent)
        parent = GetPathNode(QString(), false);
    GetObjectXML(firstChildCi(parent, path), data);
}

// Fills an existing object from its element. Exceptions are caught here at each level of the
// recursion, so a failure inside a nested object ends that object while its parent and siblings
// are still read.
void TqzXMLObjectStore::GetObjectXML(pugi::xml_node node, QObject* data)
{
    // A missing element is no error: the object keeps the values it has.
    if (!node || !data)
        return;
    try {
        if (logging())
            log(QStringLiteral("GetObjectXML:%1:Entering %2").arg(nodeName(node), classAndIdentity(data)));
        bool broken = false;
        const bool persistent = qobject_cast<TPersistent*>(data) != nullptr;
        if (persistent) {
            broken = GetPersistentXML(node, data, {});
            if (logging())
                log(QStringLiteral("GetObjectXML:%1:Properties done for %2, Break=%3")
                        .arg(nodeName(node), classAndIdentity(data))
                        .arg(broken ? 1 : 0));
        }
        // When the handler stopped the properties, the list content is left alone as well, so the
        // list is not cleared.
        if (!broken) {
            if (auto* vlist = qobject_cast<TqzVarObjectList*>(data))
                readVarObjectList(node, vlist);
            else if (auto* coll = qobject_cast<TCollection*>(data))
                readCollection(node, coll);
            else if (!persistent && logging())
                log(QStringLiteral("GetObjectXML:%1:Data=%2 not implemented")
                        .arg(nodeName(node), objectDescription(data)));
        }
    } catch (const std::exception& e) {
        // The handler's answer has no effect here, because this object has already been abandoned.
        bool doBreak = false;
        reportReadFailure(qz::exceptionMessage(e), doBreak);
    } catch (...) {
        bool doBreak = false;
        reportReadFailure(qz::currentExceptionMessage(), doBreak);
    }
}

// Returns true when the failure handler asked to stop; the properties read up to then keep their
// new values. Names in ignoreList are compared without regard to case.
bool TqzXMLObjectStore::GetPersistentXML(pugi::xml_node node, QObject* data, const QStringList& ignoreList)
{
    TqzPropertyList list;
    list.SetIsoFormat(IsoFormat());
    list.SetInstance(data);
    const QString nn = logging() ? nodeName(node) : QString();
    if (logging())
        log(QStringLiteral("GetPersistentXML:%1:Data=%2:PropCount=%3")
                .arg(nn, objectDescription(data))
                .arg(list.Count()));

    for (int i = 0; i < list.Count(); ++i) {
        TqzProperty& p = *list.Properties(i);
        // Starts as false for each property, so a request to stop comes from a failure at this
        // very property.
        bool doBreak = false;
        if (isExcluded(data, p.Name(), exP_Get))
            continue;
        if (logging())
            log(QStringLiteral("GetPersistentXML:%1:Property[%2]=%3, GetProc=0x%4, SetProc=0x%5")
                    .arg(nn, pad3(i), p.Name(), hexPtr(p.GetProc()), hexPtr(p.SetProc())));
        if (ignoreList.contains(p.Name(), Qt::CaseInsensitive)) {
            if (logging())
                log(QStringLiteral("GetPersistentXML:%1:Property[%2]=%3, ignored explicitly")
                        .arg(nn, pad3(i), p.Name()));
            continue;
        }

        // Stays empty when the attribute carries the current name, which is how the log line below
        // knows that a former name was used.
        QString former;
        const pugi::xml_attribute attr = findAttribute(node, data, p.Name(), &former);
        if (!former.isEmpty() && logging())
            log(QStringLiteral("GetPersistentXML:%1:Property[%2]=%3 reading from former name %4")
                    .arg(nn, pad3(i), p.Name(), former));
        // A simple property without an attribute keeps its current value, so defaults set
        // beforehand survive files that lack it.
        if (attr) {
            const QString text = QString::fromUtf8(attr.value());
            // For class types an attribute can hold nothing but a string list; for other class
            // properties it is passed over.
            if (p.TypeKind() == tkClass) {
                if (p.IsStringList() && p.IsWritable()) {
                    if (logging())
                        log(QStringLiteral("GetPersistentXML:%1:Property[%2]=%3:=%4")
                                .arg(nn, pad3(i), p.Name(), QStringLiteral("Lese Stringliste...")));
                    // Catching here rather than in GetObjectXML confines a bad value to its
                    // property and lets the loop continue. Exceptions not derived from
                    // std::exception still end the whole object there.
                    try {
                        const QStringList lines = qz::textLines(text);
                        p.SetAsStrings(lines);
                        if (logging())
                            for (qsizetype k = 0; k < lines.size(); ++k)
                                log(QStringLiteral("GetPersistentXML:%1:Property[%2]=%3[%4]:=%5")
                                        .arg(nn, pad3(i), p.Name(), pad3(int(k)), lines[k]));
                    } catch (const std::exception& e) {
                        reportReadFailure(qz::_("Fehler beim Lesen von TStrings:%1:%2.%3")
                                              .arg(qz::exceptionMessage(e), nodeName(node), p.Name()),
                            doBreak);
                    }
                }
            } else if (p.IsWritable()) {
                if (logging())
                    log(QStringLiteral("GetPersistentXML:%1:Property[%2]=%3:=%4").arg(nn, pad3(i), p.Name(), text));
                // The report names element and property, for example the message followed by
                // "Item.Width", because the conversion error alone would not tell where the value
                // stood.
                try {
                    p.SetAsString(text);
                } catch (const std::exception& e) {
                    reportReadFailure(
                        qz::_("Fehler beim Lesen:%1:%2.%3").arg(qz::exceptionMessage(e), nodeName(node), p.Name()),
                        doBreak);
                }
            }
        } else if (QObject* sub = p.AsObject()) {
            // The element is read into the object the property already holds. None is created
            // here, so the owner must have set it up before loading.
            pugi::xml_node child = firstChildCi(node, p.Name());
            if (!child) {
                for (const QString& f : formerNamesOf(data, p.Name())) {
                    child = firstChildCi(node, f.trimmed());
                    if (child) {
                        if (logging())
                            log(QStringLiteral("GetPersistentXML:%1:Property[%2]=%3 reading from former name %4")
                                    .arg(nn, pad3(i), p.Name(), f.trimmed()));
                        break;
                    }
                }
            }
            if (logging())
                log(QStringLiteral("GetPersistentXML:%1:Property[%2]=%3:=class(%4)")
                        .arg(nn, pad3(i), p.Name(), QString::fromLatin1(sub->metaObject()->className())));
            // A stop requested while reading the nested object ends that object alone, as
            // GetObjectXML returns nothing; this loop goes on with the next property.
            if (child)
                GetObjectXML(child, sub);
        }
        if (doBreak)
            return true;
    }
    return false;
}

// Keeps a fixed order of calls: Clear unless merging, then for each Provider
// VarObjectProvideObject followed by the item's content, and VarObjectOnProvidedAll at the end. An
// exception from VarObjectProvideObject leaves the function, and the final call is then skipped.
void TqzXMLObjectStore::readVarObjectList(pugi::xml_node node, TqzVarObjectList* list)
{
    // Read before the list is cleared, so an invalid Count throws while the old items are still
    // there.
    const int n = countAttribute(node);
    const QString nn = logging() ? nodeName(node) : QString();
    if (logging())
        log(QStringLiteral("GetVarObjectListXML:%1:Data=TqzVarObjectList:Count=%2").arg(nn).arg(n));
    if (list->MergeWithImport()) {
        if (logging())
            log(QStringLiteral("GetVarObjectListXML:%1:Merge into %2 items").arg(nn).arg(list->Count()));
    } else {
        if (logging())
            log(QStringLiteral("GetVarObjectListXML:%1:(Re)Create all items").arg(nn));
        list->Clear();
    }
    const QByteArray providerName("Provider");
    pugi::xml_node provider = firstChildCi(node, QStringLiteral("Provider"));
    // Ends with whichever runs out first: Count 3 with two Providers handles two, and Count 2 with
    // three Providers ignores the last.
    for (int i = 0; i < n && provider; ++i, provider = nextSiblingCi(provider, providerName)) {
        const QString pn = logging() ? nodeName(provider) : QString();
        if (logging())
            log(QStringLiteral("GetVarObjectListXML:%1:%2[%3]:, Calling VarObjectProvideObject").arg(nn, pn, pad3(i)));
        // Has to come before Item(i) is fetched, as this is where the list gets the chance to
        // supply the object for the index.
        list->VarObjectProvideObject(i, *this, provider);
        const pugi::xml_node item = firstChildCi(provider, QStringLiteral("Item"));
        // The list may not have supplied an object, so its size is tested before Item(i) is used.
        // The index starts at 0 for a merge too.
        if (item && list->Count() > i) {
            QObject* obj = list->Item(i);
            const QString desc = logging() ? objectDescription(obj) : QString();
            if (logging())
                log(QStringLiteral("GetVarObjectListXML:%1:%2[%3]:%4, Calling GetObjectXML")
                        .arg(nn, pn, pad3(i), desc));
            GetObjectXML(item, obj);
            if (logging())
                log(QStringLiteral("GetVarObjectListXML:%1:%2[%3]:%4, Returned from GetObjectXML")
                        .arg(nn, pn, pad3(i), desc));
        }
    }
    if (logging())
        log(QStringLiteral("GetVarObjectListXML:%1:Count=%2, Calling VarObjectOnProvidedAll")
                .arg(nn)
                .arg(list->Count()));
    // Also runs when Count is 0 or no Provider was found, so the list is told about an empty
    // result as well.
    list->VarObjectOnProvidedAll();
}

void TqzXMLObjectStore::readCollection(pugi::xml_node node, TCollection* collection)
{
    // As with the other list, an invalid Count throws before Clear and leaves the collection
    // unchanged.
    const int n = countAttribute(node);
    const QString nn = logging() ? nodeName(node) : QString();
    if (logging())
        log(QStringLiteral("GetCollectionXML:%1:Data=TCollection:Count=%2").arg(nn).arg(n));
    // Existing items are replaced, not merged. Without a Count attribute the collection therefore
    // ends up empty.
    collection->Clear();
    const QByteArray itemName("Item");
    pugi::xml_node itemNode = firstChildCi(node, QStringLiteral("Item"));
    for (int i = 0; i < n && itemNode; ++i, itemNode = nextSiblingCi(itemNode, itemName)) {
        const QString in = logging() ? nodeName(itemNode) : QString();
        if (logging())
            log(QStringLiteral("GetCollectionXML:%1:[%2]:%3, Calling Add").arg(nn, pad3(i), in));
        TCollectionItem* item = collection->Add();
        if (logging())
            log(QStringLiteral("GetCollectionXML:%1:[%2]:%3, Calling GetObjectXML").arg(nn, pad3(i), in));
        // Failures are reported inside this call, so an item that could not be read completely
        // stays in the collection and the later ones keep their positions.
        GetObjectXML(itemNode, item);
        if (logging())
            log(QStringLiteral("GetCollectionXML:%1:[%2]:%3, Returned from GetObjectXML").arg(nn, pad3(i), in));
    }
}

// Loads an existing file first and replaces just the part under path, so that what other callers
// stored in the same file survives. Returns false after logging when anything derived from
// std::exception stops the save.
bool SaveObjectToStoreFile(QObject* data, const QString& path, const QString& fileName, int version,
    const QString& docElementName, const TqzXMLObjectStoreLogEvent& onLogMessage)
{
    try {
        TqzXMLObjectStore store(docElementName, version);
        store.OnLogMessage = onLogMessage;
        if (QFileInfo::exists(fileName)) {
            try {
                store.LoadFromFile(fileName);
                // The version is raised but not lowered: a file of version 1 saved with version 2
                // becomes 2, while one of version 3 stays at 3.
                if (store.DocElementVersion() < version) {
                    if (onLogMessage)
                        onLogMessage(&store,
                            QStringLiteral("WARNING: File %1 is upgraded from format version %2 to %3")
                                .arg(fileName)
                                .arg(store.DocElementVersion())
                                .arg(version));
                    store.SetDocElementVersion(version);
                }
            } catch (const std::exception& e) {
                const QString failure = qz::exceptionMessage(e);
                if (onLogMessage)
                    onLogMessage(&store,
                        QStringLiteral("ERROR: File %1 failed to load, recreate at format version %2. "
                                       "Failure: %3")
                            .arg(fileName)
                            .arg(version)
                            .arg(failure));
                // Everything else the file held would be lost with it: keep it for the user.
                const QString backup = qz::moveFileAside(fileName);
                const QString note = qz::_("Die Einstellungsdatei %1 konnte nicht gelesen werden (%2) und wurde als %3 "
                                           "aufbewahrt; sie wird neu angelegt.")
                                         .arg(fileName, failure, backup);
                if (onLogMessage)
                    onLogMessage(&store, QStringLiteral("ERROR: ") + note);
                GlobalLogger()->Error(note, kLogSender);
                // Sets the requested version regardless of what the failed load left in the store.
                store.SetDocElementVersion(version);
            }
        }
        // Reached with a fresh store, a loaded one or one whose file was moved aside; the write is
        // the same in each case.
        store.SetObject(path, data);
        store.SaveToFile(fileName);
        return true;
    } catch (const std::exception& e) {
        // The store was declared inside the try block and is gone here, so onLogMessage, which
        // needs it, is not called and the global logger takes the message.
        GlobalLogger()->Error(qz::_("Die Einstellungen konnten nicht in %1 gespeichert werden: %2")
                                  .arg(fileName, qz::exceptionMessage(e)),
            kLogSender);
        return false;
    }
}

// The version 2 and the root name "ObjectStore" are repeated in the LoadObjectFromFile overloads
// and have to be changed together with them.
bool SaveObjectToFile(QObject* data, const QString& path, const QString& fileName)
{
    return SaveObjectToStoreFile(data, path, fileName, 2, QStringLiteral("ObjectStore"), {});
}

bool SaveObjectToFile(
    QObject* data, const QString& path, const QString& fileName, const TqzXMLObjectStoreLogEvent& onLogMessage)
{
    return SaveObjectToStoreFile(data, path, fileName, 2, QStringLiteral("ObjectStore"), onLogMessage);
}

bool LoadObjectFromStoreFile(QObject* data, const QString& path, const QString& fileName, int version,
    const QString& docElementName, const TqzXMLObjectStoreLogEvent& onLogMessage)
{
    // A missing file counts as success and leaves data untouched, so a first start simply runs on
    // the defaults.
    if (!QFileInfo::exists(fileName))
        return true;
    // Created outside the try block so that the handler below can still pass it to onLogMessage.
    TqzXMLObjectStore store(docElementName, version);
    store.OnLogMessage = onLogMessage;
    try {
        store.LoadFromFile(fileName);
        // Failures at single values are reported inside GetObjectXML and do not change the result:
        // true says that the file could be loaded, not that each value was accepted.
        store.GetObject(path, data);
        return true;
    } catch (const std::exception& e) {
        const QString note = qz::_("Die Einstellungsdatei %1 konnte nicht gelesen werden (%2); ihre Werte werden nicht "
                                   "übernommen, die Datei bleibt erhalten.")
                                 .arg(fileName, qz::exceptionMessage(e));
        if (onLogMessage)
            onLogMessage(&store, QStringLiteral("ERROR: ") + note);
        GlobalLogger()->Error(note, kLogSender);
        return false;
    }
}

bool LoadObjectFromFile(QObject* data, const QString& path, const QString& fileName)
{
    return LoadObjectFromStoreFile(data, path, fileName, 2, QStringLiteral("ObjectStore"), {});
}

// Differs from the shorter overload in the log callback alone, which receives the trace of the
// read as well as a load failure.
bool LoadObjectFromFile(
    QObject* data, const QString& path, const QString& fileName, const TqzXMLObjectStoreLogEvent& onLogMessage)
{
    return LoadObjectFromStoreFile(data, path, fileName, 2, QStringLiteral("ObjectStore"), onLogMessage);
}
