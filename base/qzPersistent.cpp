/*
 * Copies published properties between objects and implements the assignment protocol, the owning
 * collection and the owning object list. An assignment starts at the target, which asks the source
 * to copy itself through AssignTo; where no override knows the pair, the base raises
 * EConvertError. A collection instead clears itself and assigns the source's items one by one into
 * items from its own factory. Both containers hold their items in unique pointers, so removing an
 * entry destroys the object unless it is extracted.
 */
#include "base/qzPersistent.h"

#include "base/qzTranslate.h"

#include <QMetaProperty>

namespace {

QString className(const QObject* o)
{
    return o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("nil");
}

void checkIndex(int index, int count, const char* where)
{
    if (index < 0 || index >= count)
        throw qz::ERangeError(QStringLiteral("%1: Index (%2) außerhalb des zulässigen Bereiches")
                                  .arg(QString::fromLatin1(where))
                                  .arg(index));
}

} // namespace

namespace qz {

// Properties are matched by name and need the same type on both sides, so an int is not converted
// to a qint64. Counting starts behind QObject's own properties, which keeps objectName out of the
// copy.
void AssignPublishedProperties(const QObject& source, QObject& dest)
{
    const QMetaObject* sm = source.metaObject();
    const QMetaObject* dm = dest.metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < sm->propertyCount(); ++i) {
        const QMetaProperty sp = sm->property(i);
        const int di = dm->indexOfProperty(sp.name());
        // An unknown name gives -1, which this comparison also catches.
        if (di < QObject::staticMetaObject.propertyCount() || !sp.isReadable())
            continue;
        const QMetaProperty dp = dm->property(di);
        if (dp.metaType() != sp.metaType())
            continue;
        // The content of a sub-object is copied, not its pointer; otherwise both owners would
        // refer to one object.
        if (sp.metaType().flags() & QMetaType::PointerToQObject) {
            auto* from = qobject_cast<TPersistent*>(sp.read(&source).value<QObject*>());
            auto* to = qobject_cast<TPersistent*>(dp.read(&dest).value<QObject*>());
            if (from && to && from != to)
                to->Assign(from);
            continue;
        }
        if (dp.isWritable())
            dp.write(&dest, sp.read(&source));
    }
}

} // namespace qz

TPersistent::TPersistent(QObject* parent)
    : QObject(parent)
{
}

TPersistent::~TPersistent() = default;

void TPersistent::Assign(const TPersistent* source)
{
    if (source) {
        source->AssignTo(this);
        return;
    }
    throw qz::EConvertError(
        qz::_("%1 kann nicht zu %2 zugewiesen werden.").arg(QStringLiteral("nil"), className(this)));
}

void TPersistent::AssignTo(TPersistent* dest) const
{
    throw qz::EConvertError(qz::_("%1 kann nicht zu %2 zugewiesen werden.").arg(className(this), className(dest)));
}

TCollectionItem::TCollectionItem(QObject* parent)
    : TPersistent(parent)
{
}

// Searches the collection on each call, so the result follows deletions; -1 means the item belongs
// to no collection.
int TCollectionItem::Index() const
{
    if (!m_collection)
        return -1;
    for (int i = 0; i < m_collection->Count(); ++i)
        if (m_collection->Items(i) == this)
            return i;
    return -1;
}

TCollection::TCollection(ItemFactory factory, QObject* parent)
    : TPersistent(parent)
    , m_factory(std::move(factory))
{
}

TCollection::~TCollection() = default;

TCollectionItem* TCollection::Items(int index) const
{
    checkIndex(index, Count(), "TCollection.Items");
    return m_items[size_t(index)].get();
}

TCollectionItem* TCollection::Add()
{
    // The factory must return an object, because the back pointer is set on it before the
    // collection takes ownership.
    std::unique_ptr<TCollectionItem> item = m_factory();
    item->m_collection = this;
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

void TCollection::Delete(int index)
{
    checkIndex(index, Count(), "TCollection.Delete");
    m_items.erase(m_items.begin() + index);
}

void TCollection::Clear()
{
    m_items.clear();
}

void TCollection::Assign(const TPersistent* source)
{
    const auto* other = qobject_cast<const TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Must come before Clear, which would destroy the very items to be copied.
    if (other == this)
        return;
    Clear();
    // If an item's Assign throws, the collection keeps the items added so far; the old ones are
    // already gone.
    for (int i = 0; i < other->Count(); ++i)
        Add()->Assign(other->Items(i));
}

namespace qz {

ObjectListBase::ObjectListBase(QObject* parent)
    : QObject(parent)
{
}

ObjectListBase::~ObjectListBase() = default;

QObject* ObjectListBase::Item(int index) const
{
    checkIndex(index, Count(), "TObjectList.Items");
    return m_items[size_t(index)].get();
}

int ObjectListBase::Add(std::unique_ptr<QObject> item)
{
    m_items.push_back(std::move(item));
    return Count() - 1;
}

void ObjectListBase::Insert(int index, std::unique_ptr<QObject> item)
{
    // An index equal to Count() is valid here and appends; checkIndex alone would refuse it.
    if (index < 0 || index > Count())
        checkIndex(index, Count(), "TObjectList.Insert");
    m_items.insert(m_items.begin() + index, std::move(item));
}

void ObjectListBase::Delete(int index)
{
    checkIndex(index, Count(), "TObjectList.Delete");
    m_items.erase(m_items.begin() + index);
}

std::unique_ptr<QObject> ObjectListBase::Extract(int index)
{
    checkIndex(index, Count(), "TObjectList.Extract");
    // Ownership is moved out first, so erase destroys just an empty pointer.
    std::unique_ptr<QObject> item = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
    return item;
}

int ObjectListBase::IndexOf(const QObject* item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

void ObjectListBase::Clear()
{
    m_items.clear();
}

} // namespace qz

TqzVarObjectList::TqzVarObjectList(QObject* parent)
    : qz::ObjectListBase(parent)
{
}

TqzVarObjectList::~TqzVarObjectList() = default;

void TqzVarObjectList::VarObjectWriteProviderInfo(int, TqzXMLObjectStore&, pugi::xml_node) { }

void TqzVarObjectList::VarObjectProvideObject(int, TqzXMLObjectStore&, pugi::xml_node) { }

void TqzVarObjectList::VarObjectOnProvidedAll() { }
