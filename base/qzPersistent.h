#pragma once

// The base of every class whose objects are persisted by the object store (base/qzXMLObjectStore.h)
// or shown in a property inspector, and the containers the store knows.
//
// Published properties are Q_PROPERTY declarations of a TPersistent descendant; a property's name
// is its key in settings files, so a published name never changes without an entry in the
// former-name registry of the store. What is only public (not stored) stays a plain accessor.
//
// How a property's C++/Qt type maps to the kind of the property list (base/qzPropertyList.h)
// and so to its text in settings files:
//
//   bool                                   enumeration "False"/"True"
//   int, uint, short, ushort, qint8, quint8 integer, decimal (reads "0x" hex too)
//   qint64, quint64, long                  64-bit integer, decimal
//   char / QChar                           character "0x0041"
//   Q_ENUM enumeration                     enumeration, by value name (reads the ordinal too)
//   Q_FLAG flags (member k is bit k)       set "[a,c]" (declare READ/WRITE functions: moc cannot
//                                          take flags as MEMBER)
//   double, float                          float, 15 significant digits ("." from version 2 on)
//   qz::DateTimeValue / DateValue / TimeValue  date-time, date, time: ISO 8601 basic form from
//                                          version 2 on (20240131T123456), locale form before;
//                                          0 is the empty text
//   QString                                string as it is
//   QStringList                            string list: one attribute, each line followed by CR LF
//                                          (needs WRITE: a Qt string list is a value)
//   QVariant                               variant, as text; read back as a string
//   QUuid                                  GUID "{8-4-4-4-12}" upper case
//   pointer to a TPersistent or container  owned sub-object: a child element, written and read in
//                                          place (declare it READ only; the object is never
//                                          replaced by the store); other objects are not written
//   anything else                          not persisted (empty text)
//
// Events and interfaces get no Q_PROPERTY: the store would write them as empty texts and never
// read them back, so they are left out of the files.
//
// Containers:
//   TCollection        items of one TCollectionItem class: "Count" plus one "Item" element each
//   TqzVarObjectList   owning list of any objects, re-created through virtual hooks: "Count" plus
//                      one "Provider" element each (identifying attributes, then "Item")
//   qz::ObjectListBase / TObjectList<T>  generic owning list: written only, last item first

#include "base/qzException.h"
#include "base/qzTypes.h"

#include <QObject>
#include <QString>
#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace qz {

// Date-time kinds of published properties. Qt knows no declared alias of double, so these carry
// the declared type: the same value is written as a date-time, a date or a time of day.
struct DateTimeValue {
    TDateTime value = 0;
    DateTimeValue() = default;
    DateTimeValue(TDateTime v)
        : value(v)
    {
    }
    operator TDateTime() const { return value; }
};
struct DateValue {
    TDateTime value = 0;
    DateValue() = default;
    DateValue(TDateTime v)
        : value(v)
    {
    }
    operator TDateTime() const { return value; }
};
struct TimeValue {
    TDateTime value = 0;
    TimeValue() = default;
    TimeValue(TDateTime v)
        : value(v)
    {
    }
    operator TDateTime() const { return value; }
};

// Copies every published property that `source` and `dest` both have and that `dest` can write
// (owned sub-objects are assigned recursively when both are persistent). For Assign overrides of
// settings classes.
void AssignPublishedProperties(const QObject& source, QObject& dest);

} // namespace qz

Q_DECLARE_METATYPE(qz::DateTimeValue)
Q_DECLARE_METATYPE(qz::DateValue)
Q_DECLARE_METATYPE(qz::TimeValue)

// Persistent object with the assignment protocol: Assign(source) lets the source copy itself
// into this object (AssignTo); a class that knows neither side raises EConvertError.
class TPersistent : public QObject {
    Q_OBJECT
public:
    explicit TPersistent(QObject* parent = nullptr);
    ~TPersistent() override;

    virtual void Assign(const TPersistent* source);

protected:
    virtual void AssignTo(TPersistent* dest) const;
};

class TCollection;

class TCollectionItem : public TPersistent {
    Q_OBJECT
public:
    explicit TCollectionItem(QObject* parent = nullptr);
    TCollection* Collection() const { return m_collection; }
    int Index() const;

private:
    friend class TCollection;
    TCollection* m_collection = nullptr; // not owned: the collection owns this item
};

// Owns items of one class, made by the factory given at construction.
class TCollection : public TPersistent {
    Q_OBJECT
public:
    using ItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;

    explicit TCollection(ItemFactory factory, QObject* parent = nullptr);
    ~TCollection() override;

    template <typename T> static ItemFactory factoryOf()
    {
        return [] { return std::make_unique<T>(); };
    }

    int Count() const { return int(m_items.size()); }
    TCollectionItem* Items(int index) const; // ERangeError outside 0 .. Count-1
    TCollectionItem* Add();
    void Delete(int index);
    void Clear();
    // The factory of the items added from now on (an app that keeps its own channel class).
    void SetItemFactory(ItemFactory factory) { m_factory = std::move(factory); }

    // Items are assigned one by one into fresh items of this collection.
    void Assign(const TPersistent* source) override;

private:
    ItemFactory m_factory;
    std::vector<std::unique_ptr<TCollectionItem>> m_items;
};

namespace qz {

// Owning list of objects (items are freed when removed or when the list is cleared).
class ObjectListBase : public QObject {
    Q_OBJECT
public:
    explicit ObjectListBase(QObject* parent = nullptr);
    ~ObjectListBase() override;

    int Count() const { return int(m_items.size()); }
    QObject* Item(int index) const; // ERangeError outside 0 .. Count-1
    int Add(std::unique_ptr<QObject> item);
    void Insert(int index, std::unique_ptr<QObject> item);
    void Delete(int index);
    std::unique_ptr<QObject> Extract(int index);
    int IndexOf(const QObject* item) const;
    void Clear();

private:
    std::vector<std::unique_ptr<QObject>> m_items;
};

} // namespace qz

// A typed view of the generic owning list.
template <typename T> class TObjectList : public qz::ObjectListBase {
public:
    using qz::ObjectListBase::ObjectListBase;
    T* Items(int index) const { return static_cast<T*>(Item(index)); }
    int Add(std::unique_ptr<T> item) { return qz::ObjectListBase::Add(std::move(item)); }
};

class TqzXMLObjectStore;

// Owning list whose items the store re-creates by class: each item is written under a "Provider"
// element that carries what identifies its class (VarObjectWriteProviderInfo); on reading,
// VarObjectProvideObject creates (or finds) the item at each position before its properties
// are read.
class TqzVarObjectList : public qz::ObjectListBase {
    Q_OBJECT
public:
    explicit TqzVarObjectList(QObject* parent = nullptr);
    ~TqzVarObjectList() override;

    bool MergeWithImport() const { return m_mergeWithImport; }
    void SetMergeWithImport(bool v) { m_mergeWithImport = v; }

    virtual void VarObjectWriteProviderInfo(int index, TqzXMLObjectStore& storage, pugi::xml_node node);
    virtual void VarObjectProvideObject(int index, TqzXMLObjectStore& storage, pugi::xml_node node);
    virtual void VarObjectOnProvidedAll();

private:
    bool m_mergeWithImport = false;
};
