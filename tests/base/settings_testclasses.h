/*
 * Gives the settings tests small classes whose state is reachable through Qt properties, so that a
 * store can write and read them by name. Simple values sit in public members that a test sets and
 * compares directly. Sub-objects, collections and the device list are exposed by a getter alone,
 * so loading has to fill the object that the holder already owns. The device list also decides
 * which class each loaded item gets.
 */
#pragma once

// Persisted classes of the settings tests: one with a property of every kind, containers, and
// a provider list that re-creates its items by a kind attribute.

#include "base/qzPersistent.h"
#include "base/qzXMLObjectStore.h"

#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <memory>

class TTestSub : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(int Level MEMBER m_level)
public:
    using TPersistent::TPersistent;
    QString m_caption;
    int m_level = 0;
};

class TTestPersist : public TPersistent {
    Q_OBJECT
public:
    enum TColor { clRed, clGreen, clBlue };
    Q_ENUM(TColor)
    enum TMember { a = 1, b = 2, c = 4, d = 8 };
    // The enumerators are single bits, so a TMembers value combines them without overlap: a | c is
    // 1 + 4 = 5.
    Q_DECLARE_FLAGS(TMembers, TMember)
    Q_FLAG(TMembers)

private:
    Q_PROPERTY(int Int MEMBER m_int)
    Q_PROPERTY(uint Unsigned MEMBER m_unsigned)
    Q_PROPERTY(qint64 Big MEMBER m_big)
    Q_PROPERTY(QChar Letter MEMBER m_letter)
    Q_PROPERTY(char AnsiLetter MEMBER m_ansi)
    Q_PROPERTY(bool Flag MEMBER m_flag)
    Q_PROPERTY(TColor Color MEMBER m_color)
    Q_PROPERTY(TMembers Members READ Members WRITE SetMembers)
    Q_PROPERTY(double Real MEMBER m_real)
    Q_PROPERTY(float Single MEMBER m_single)
    Q_PROPERTY(qz::DateTimeValue Stamp MEMBER m_stamp)
    Q_PROPERTY(qz::DateValue Day MEMBER m_day)
    Q_PROPERTY(qz::TimeValue Clock MEMBER m_clock)
    Q_PROPERTY(QString Text MEMBER m_text)
    Q_PROPERTY(QStringList Lines MEMBER m_lines)
    Q_PROPERTY(QVariant Any MEMBER m_any)
    Q_PROPERTY(QUuid Guid MEMBER m_guid)
    Q_PROPERTY(TTestSub* Sub READ Sub)
    Q_PROPERTY(int ReadOnly READ ReadOnly)

public:
    // The sub-object exists as soon as the holder does, and the Sub property has no setter, so
    // Sub() returns the same object for the holder's whole life.
    explicit TTestPersist(QObject* parent = nullptr)
        : TPersistent(parent)
        , m_sub(new TTestSub(this))
    {
    }
    TTestSub* Sub() const { return m_sub; }
    int ReadOnly() const { return m_readOnly; }
    TMembers Members() const { return m_members; }
    void SetMembers(TMembers v) { m_members = v; }

    int m_int = 0;
    uint m_unsigned = 0;
    qint64 m_big = 0;
    QChar m_letter;
    char m_ansi = 0;
    bool m_flag = false;
    TColor m_color = clRed;
    TMembers m_members;
    double m_real = 0;
    float m_single = 0;
    qz::DateTimeValue m_stamp;
    qz::DateValue m_day;
    qz::TimeValue m_clock;
    QString m_text;
    QStringList m_lines;
    QVariant m_any;
    QUuid m_guid;
    int m_readOnly = 7;

private:
    TTestSub* m_sub; // owned as a child
};

// Properties visited in the ordinal order of their names.
class TTestOrder : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Zeta MEMBER m_zeta)
    Q_PROPERTY(int alpha MEMBER m_alpha)
    Q_PROPERTY(int Beta MEMBER m_beta)
public:
    using TPersistent::TPersistent;
    // Ordinal order compares character codes, so capitals precede small letters: Beta (66), Zeta
    // (90), alpha (97). Ignoring case would give alpha, Beta, Zeta, and the declaration order
    // differs from both.
    int m_zeta = 0, m_alpha = 0, m_beta = 0;
};

// The global-settings shape of the examples: Beta, Name, Active.
class TTestGlobals : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Beta MEMBER m_beta)
    Q_PROPERTY(QString Name MEMBER m_name)
    Q_PROPERTY(bool Active MEMBER m_active)
    Q_PROPERTY(double Ratio MEMBER m_ratio)
    Q_PROPERTY(qz::DateTimeValue Started MEMBER m_started)
public:
    using TPersistent::TPersistent;
    int m_beta = 0;
    QString m_name;
    bool m_active = false;
    double m_ratio = 0;
    qz::DateTimeValue m_started;
};

class TTestItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER m_name)
    Q_PROPERTY(double Value MEMBER m_value)
public:
    using TCollectionItem::TCollectionItem;
    QString m_name;
    double m_value = 0;
};

class TTestWithCollection : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Title MEMBER m_title)
    Q_PROPERTY(TCollection* Items READ Items)
public:
    explicit TTestWithCollection(QObject* parent = nullptr)
        : TPersistent(parent)
        , m_items(TCollection::factoryOf<TTestItem>(), this)
    {
    }
    TCollection* Items() { return &m_items; }
    // The cast is unchecked. It holds because the constructor gives the collection a factory for
    // TTestItem; another factory there would break it.
    TTestItem* item(int i) { return static_cast<TTestItem*>(m_items.Items(i)); }
    QString m_title;

private:
    TCollection m_items;
};

// Items of two classes, told apart by the provider attribute "Kind".
class TTestDevice : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Address MEMBER m_address)
public:
    using TPersistent::TPersistent;
    // The list writes this text as Kind, so an override needs a matching branch in
    // VarObjectProvideObject; without one its items come back as plain devices.
    virtual QString kind() const { return QStringLiteral("plain"); }
    QString m_address;
};

class TTestLogger : public TTestDevice {
    Q_OBJECT
    Q_PROPERTY(int Channels MEMBER m_channels)
public:
    using TTestDevice::TTestDevice;
    QString kind() const override { return QStringLiteral("logger"); }
    int m_channels = 0;
};

class TTestDeviceList : public TqzVarObjectList {
    Q_OBJECT
public:
    using TqzVarObjectList::TqzVarObjectList;
    int providedAll = 0;

    TTestDevice* device(int i) const { return static_cast<TTestDevice*>(Item(i)); }

    void VarObjectWriteProviderInfo(int index, TqzXMLObjectStore& storage, pugi::xml_node node) override
    {
        storage.WriteValueXML(node, QStringLiteral("Kind"), device(index)->kind());
    }
    void VarObjectProvideObject(int index, TqzXMLObjectStore& storage, pugi::xml_node node) override
    {
        // A node without Kind yields the empty default, which takes the plain branch below, like
        // every text other than "logger".
        const QString kind = storage.GetValueExXML(node, QStringLiteral("Kind"), QString()).toString();
        // When merging, an index the list already covers keeps its object. With two items present
        // and three in the file, indices 0 and 1 return here and index 2 adds a new one.
        if (MergeWithImport() && index < Count())
            return;
        if (kind == QStringLiteral("logger"))
            Add(std::make_unique<TTestLogger>());
        else
            Add(std::make_unique<TTestDevice>());
    }
    void VarObjectOnProvidedAll() override { ++providedAll; }
};

class TTestWithDevices : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TTestDeviceList* Devices READ Devices)
public:
    using TPersistent::TPersistent;
    TTestDeviceList* Devices() { return &m_devices; }

private:
    // Held by value, so the pointer from Devices() belongs to the holder and must not be deleted
    // by a caller.
    TTestDeviceList m_devices;
};
