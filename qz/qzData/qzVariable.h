#pragma once

// A measurement variable: a named value with a unit, a comment, free tags and change
// notification. The common base of every channel of the data model.
//
// Every variable enters the process-wide variable list (GetGlobalVarList) once it is fully built
// and leaves it when it is destroyed. Build variables with qz::createVariable<T>(...), which runs
// the step after the most derived constructor (the generated name and the entry into the list).
//
// Ownership: whoever creates a variable owns it (a std::unique_ptr or a QObject parent). A
// variable list frees only the variables handed to it with TqzVarList::AddOwned, so no list ever
// frees a variable that another object still holds. A variable that is freed leaves the
// process-wide list, then tells its handlers (qzvDelete), and then leaves every list that still
// holds it, so that no list keeps a dangling entry.

#include "base/qzMethod.h"
#include "base/qzPersistent.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

enum TqzVariableChangeAction {
    qzvPropertyChanged,
    qzvDataChanged,
    qzvDataAppended,
    qzvDataDeleted,
    qzvDataCleared,
    qzvRenamed,
    qzvDelete,
    qzvReplaced,
    qzvReadRequestsChanged,
};

class TqzVariableBase;
class TqzVarList;

// Change handler: (sender, action). Two handlers bound to the same method of the same object are
// the same handler.
using TqzVariableNotifyEvent = qz::Method<void(TqzVariableBase*, TqzVariableChangeAction)>;

class TqzVariableBase : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString FullName READ GetFullName WRITE SetFullName)
    Q_PROPERTY(QString DisplayName READ DisplayName WRITE SetDisplayName)
    Q_PROPERTY(QString Namespace READ Namespace WRITE SetNamespace)
    Q_PROPERTY(bool Readonly READ Readonly WRITE SetReadonly)
    Q_PROPERTY(int ReadRequests READ ReadRequests)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
    Q_PROPERTY(QString YUnit READ YUnit WRITE SetYUnit)
    Q_PROPERTY(qz::DateTimeValue CreationTime READ CreationTime WRITE SetCreationTime)

public:
    explicit TqzVariableBase(QObject* parent = nullptr);
    ~TqzVariableBase() override;

    // The step after the most derived constructor: the generated name and the entry into the
    // process-wide list. qz::createVariable calls it; calling it again does nothing.
    void AfterConstruction();

    // Name and namespace. An empty name gives a generated one ("Var_0x" and 8 hex digits).
    const QString& Name() const { return FName; }
    virtual void SetName(const QString& Value);
    const QString& Namespace() const { return FNamespace; }
    void SetNamespace(const QString& Value);
    virtual QString GetFullName() const;
    void SetFullName(const QString& Value);
    QString FullName() const { return GetFullName(); }
    QString DisplayName() const { return FDisplayName.isEmpty() ? FName : FDisplayName; }
    void SetDisplayName(const QString& Value) { FDisplayName = Value; }
    const QString& LastName() const { return FLastName; }
    void SetLastName(const QString& Value) { FLastName = Value; }

    // Full-name rule: namespace + "." + name, a name with "." inside brackets ("dev1.app.[a.b]").
    static QString FullnameFrom(const QString& aName, const QString& aNamespace);
    // Raises EConvertError "Der Variablenname ist nicht geschlossen: %s" for "ab]".
    static void ParseVariableName(const QString& aFullName, QString& aNamespace, QString& aName);
    static void ParseVariableName(const QString& aFullName, QStringList& NameParts);
    static void ParseNamespace(const QString& aNamespace, QStringList& NamespaceParts);

    bool Readonly() const { return FReadonly; }
    void SetReadonly(bool Value) { FReadonly = Value; }
    int ReadRequests() const { return FReadRequests; }
    const QString& Comment() const { return FComment; }
    void SetComment(const QString& Value);
    const QString& YUnit() const { return FYUnit; }
    virtual void SetYUnit(const QString& Value);
    qz::DateTimeValue CreationTime() const { return FCreationTime; }
    void SetCreationTime(qz::DateTimeValue Value) { FCreationTime = Value; }

    double dTag() const { return FdTag; }
    void SetdTag(double Value) { FdTag = Value; }
    const QString& sTag() const { return FsTag; }
    void SetsTag(const QString& Value) { FsTag = Value; }
    int64_t iTag() const { return FiTag; }
    void SetiTag(int64_t Value) { FiTag = Value; }
    int64_t tTag() const { return FtTag; }
    void SettTag(int64_t Value) { FtTag = Value; }
    int NotifyIndex1() const { return FNotifyIndex1; }
    void SetNotifyIndex1(int Value) { FNotifyIndex1 = Value; }
    int NotifyIndex2() const { return FNotifyIndex2; }
    void SetNotifyIndex2(int Value) { FNotifyIndex2 = Value; }

    // Change handlers, called last registered first. A data receiver also counts in ReadRequests.
    void AddOnChangeProc(const TqzVariableNotifyEvent& Proc, bool isDataReceiver = false);
    void RemoveOnChangeProc(const TqzVariableNotifyEvent& Proc, bool isDataReceiver = false);
    int16_t NotificationListCount() const { return static_cast<int16_t>(FNotificationList.size()); }
    virtual void Notify(TqzVariableChangeAction Action);

    // Notifications are dropped (not kept) while an update holds; EndUpdate sends nothing.
    void BeginUpdate() { ++FUpdateLockCount; }
    void EndUpdate()
    {
        if (FUpdateLockCount > 0)
            --FUpdateLockCount;
    }
    bool IsUpdating() const { return FUpdateLockCount > 0; }
    void RefreshData() { Notify(qzvDataChanged); }

    // The value and its conversions.
    QVariant Value() const { return GetValue(); }
    virtual QVariant GetValue() const;
    virtual void SetValue(const QVariant& Value);
    virtual QString GetAsString() const;
    virtual double GetAsFloat() const;
    virtual int64_t GetAsInteger() const;
    virtual bool GetAsBoolean() const;
    virtual QString GetAsStringFmt() const;
    virtual void SetAsString(const QString& Value);
    virtual void SetAsFloat(double Value);
    virtual void SetAsInteger(int64_t Value);
    virtual void SetAsBoolean(bool Value);
    QString AsString() const { return GetAsString(); }
    double AsFloat() const { return GetAsFloat(); }
    int64_t AsInteger() const { return GetAsInteger(); }
    bool AsBoolean() const { return GetAsBoolean(); }
    QString AsStringFmt() const { return GetAsStringFmt(); }

    // The list that owns this variable (frees it), or null when its creator owns it.
    TqzVarList* OwnerList() const { return FOwnerList; }

private:
    friend class TqzVarList;

    QString FComment;
    std::vector<TqzVariableNotifyEvent> FNotificationList;
    double FdTag = 0;
    QString FsTag;
    int64_t FiTag = 0;
    QString FLastName;
    int FUpdateLockCount = 0;
    QString FDisplayName;
    QString FNamespace;
    bool FReadonly = false;
    int FReadRequests = 0;
    qz::DateTimeValue FCreationTime;
    int FNotifyIndex2 = 0;
    int FNotifyIndex1 = 0;
    int64_t FtTag = 0;
    QString FName;
    QString FYUnit;

    TqzVarList* FOwnerList = nullptr; // not owned: the list that owns this variable
    std::vector<TqzVarList*> FLists; // not owned: the lists that hold this variable (once per entry)
    bool FConstructed = false;
};

// A variable that holds any variant (initially the float 0).
class TqzVariable : public TqzVariableBase {
    Q_OBJECT
public:
    explicit TqzVariable(QObject* parent = nullptr);

    QVariant GetValue() const override { return FValue; }
    // A value of another type or another value is stored and sends qzvDataChanged.
    void SetValue(const QVariant& Value) override;

private:
    QVariant FValue;
};

namespace qz {

// Builds a variable of class T and runs its step after construction.
template <typename T, typename... Args> std::unique_ptr<T> createVariable(Args&&... args)
{
    auto v = std::make_unique<T>(std::forward<Args>(args)...);
    v->AfterConstruction();
    return v;
}

} // namespace qz
