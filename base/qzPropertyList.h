#pragma once

// The published properties of one object as a sorted list, each with its kind and its value as
// text in both directions. The text form is a file format: the object store writes every
// settings object through it (the mapping of Qt types to kinds is in base/qzPersistent.h).
//
// ISO mode (settings files of format version 2 and later): numbers with "." and date-times in
// ISO 8601 basic form; otherwise the user's locale form (version 1 files). Reading in ISO mode
// falls back to the locale form, so values left over from version 1 still load.

#include "base/qzException.h"
#include "base/qzPersistent.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <vector>

// Every failed text-to-value conversion; the property keeps its value.
class EqzPropertyException : public qz::Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("EqzPropertyException"); }
};

// Kinds of published properties, numbered as in the files' original type system.
enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure,
    tkMRecord
};

enum TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

class TqzPropertyList;

class TqzProperty {
public:
    // What an emulated property (one without a published description) stands for.
    enum class Emulation { None, SetMember, VariantType };

    TqzProperty(TqzPropertyList* owner, QObject* root, QObject* instance, int propertyIndex);
    // Emulated: a member of the set `parent` (bit `member`) or the "Type" of a variant.
    TqzProperty(TqzPropertyList* owner, QObject* root, QObject* instance, const TqzProperty& parent,
        Emulation emulation, int member);
    virtual ~TqzProperty();
    TqzProperty(const TqzProperty&) = delete;
    TqzProperty& operator=(const TqzProperty&) = delete;

    // Description.
    bool Emulated() const { return m_emulation != Emulation::None; }
    bool Custom() const { return false; }
    TqzPropertyList* Owner() const { return m_owner; }
    TqzProperty* OwnerProperty() const;
    int Level() const;
    QObject* Root() const { return m_root; }
    QObject* Instance() const { return m_instance; }
    const QMetaProperty& MetaProperty() const { return m_prop; }
    const QString& Name() const { return m_name; }
    QString FullName() const;
    QString TypeName() const;
    TTypeKind TypeKind() const { return m_kind; }
    TFloatType FloatType() const;
    qint64 MinValue() const;
    qint64 MaxValue() const;
    int EnumCount() const;
    bool IsStored() const;
    bool IsReadable() const;
    bool IsWritable() const;
    bool IsStringList() const { return m_stringList; }
    // Identities of the read and write access, for log lines (null when there is none).
    const void* GetProc() const;
    const void* SetProc() const;
    TqzPropertyList* Properties() const { return m_properties.get(); }

    // Enumeration value name of an ordinal ("False"/"True" for a set member), and back (the
    // ordinal of a name, else the number when the text is an integer, else -1).
    QString Names(qint64 value) const;
    qint64 Values(const QString& name) const;
    // The admissible texts: enumeration names, or the variant type names for "Type".
    virtual void ValuesList(QStringList& values) const;

    // Typed access; reading a kind an accessor does not serve gives zero, writing does nothing.
    qint64 AsInteger() const;
    void SetAsInteger(qint64 v);
    qint64 AsInt64() const { return AsInteger(); }
    void SetAsInt64(qint64 v) { SetAsInteger(v); }
    QChar AsChar() const;
    void SetAsChar(QChar c);
    bool AsBoolean() const;
    void SetAsBoolean(bool v);
    double AsFloat() const;
    void SetAsFloat(double v);
    TDateTime AsDateTime() const { return AsFloat(); }
    void SetAsDateTime(TDateTime v) { SetAsFloat(v); }
    TDateTime AsDate() const;
    TDateTime AsTime() const;
    QString AsString() const { return GetStringValue(); }
    // Writes only when the text differs from the current one (or the property cannot be read).
    void SetAsString(const QString& v);
    QVariant AsVariant() const;
    void SetAsVariant(const QVariant& v);
    QObject* AsObject() const;
    QUuid AsGuid() const;
    void SetAsGuid(const QUuid& v);
    QStringList AsStrings() const;
    void SetAsStrings(const QStringList& v);

    // The text form in both directions; SetStringValue raises EqzPropertyException
    // ("Invalid property value.") and keeps the value when the text is not one.
    virtual QString DisplayValue() const { return GetStringValue(); }
    virtual QString GetStringValue() const;
    virtual void SetStringValue(const QString& value);

    bool IsCompatibleObject(const QObject* object) const;

private:
    friend class TqzPropertyList;
    QVariant read() const;
    void write(const QVariant& v);
    qint64 ordinal() const;
    void setOrdinal(qint64 v);
    bool isoFormat() const;
    void setFromText(const QString& value);

    TqzPropertyList* m_owner; // not owned
    QObject* m_root; // not owned
    QObject* m_instance; // not owned
    QMetaProperty m_prop;
    Emulation m_emulation = Emulation::None;
    const TqzProperty* m_parent = nullptr; // the set or variant of an emulated property; not owned
    int m_member = 0; // bit of a set member
    QString m_name;
    TTypeKind m_kind = tkUnknown;
    QMetaEnum m_enum; // enumerations and sets
    int m_dateKind = 0; // 1 date-time, 2 date, 3 time
    bool m_bool = false; // Boolean enumeration
    bool m_stringList = false;
    std::unique_ptr<TqzPropertyList> m_properties;
};

class TqzPropertyList {
public:
    explicit TqzPropertyList(TqzProperty* owner = nullptr);
    virtual ~TqzPropertyList();
    TqzPropertyList(const TqzPropertyList&) = delete;
    TqzPropertyList& operator=(const TqzPropertyList&) = delete;

    QObject* Instance() const { return m_instance; }
    void SetInstance(QObject* instance);
    QObject* Root() const { return m_root; }
    void SetRoot(QObject* root);
    bool IsoFormat() const;
    void SetIsoFormat(bool v) { m_isoFormat = v; }

    virtual void Update();

    int Count() const { return int(m_properties.size()); }
    TqzProperty* Properties(int index) const; // nullptr outside 0 .. Count-1
    int IndexOf(const TqzProperty* item) const;
    int IndexOfName(const QString& name) const;
    // A dotted path ("A.B.C") descends through the sub-lists.
    TqzProperty* FindProperty(const QString& name) const;

    virtual int Compare(const TqzProperty& p1, const TqzProperty& p2) const;
    virtual bool Filter(const TqzProperty& p) const;
    virtual std::unique_ptr<TqzProperty> CreateProperty(int propertyIndex);
    virtual void AddEmulated(const TqzProperty& p);

    TqzProperty* Owner() const { return m_owner; }
    TqzPropertyList* OwnerList() const;
    int Level() const;

private:
    friend class TqzProperty;
    TqzProperty* m_owner; // not owned: the property whose sub-list this is
    std::vector<std::unique_ptr<TqzProperty>> m_properties;
    QObject* m_root = nullptr; // not owned
    QObject* m_instance = nullptr; // not owned
    bool m_isoFormat = false;
};

namespace qz {

// The float text of the property list: 15 significant digits (16 or 17 where 15 would not read
// back to the same double), fixed for decimal exponents -5 < e < 15, else scientific without "+"
// and leading zeros ("1E-5", "1.5E20").
QString PropertyFloatToStr(double v, QChar decimalSeparator);

// The variant type names of the emulated "Type" property, by variant type code.
QString VariantTypeName(const QVariant& v);

} // namespace qz
