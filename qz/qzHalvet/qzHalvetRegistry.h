#pragma once

// The process-wide registry of module types: one record per factory key with a display name, a
// description and the settings class (as a factory function) that edits it. Filled by one explicit
// call in each program's start-up function (RegisterStaticModuleTypes) and by the framework
// settings page with the types a device reports; the first registration of a factory wins.

#include "qz/qzHalvet/qzHalvetTypes.h"

#include <functional>
#include <memory>
#include <vector>

// The settings class of a record: makes a module with an instance name and a factory.
using THalvetModuleClass
    = std::function<std::unique_ptr<THalvetModuleBase>(const QString& aModulName, const QString& aFactory)>;

template <class T> THalvetModuleClass HalvetModuleClassOf()
{
    return [](const QString& aModulName, const QString& aFactory) -> std::unique_ptr<THalvetModuleBase> {
        return NewHalvetModule<T>(aModulName, aFactory);
    };
}

class THalvetModulClassInfo {
public:
    THalvetModulClassInfo(QString aModuelName, QString aFactory, QString aDesc, THalvetModuleClass aClasstype);
    const QString& ModuleName() const { return FModuleName; }
    const QString& FactoryName() const { return FFactoryName; }
    const QString& Description() const { return FDescription; }
    const THalvetModuleClass& Classtype() const { return FClasstype; }
    // The JSON a new module of the type starts with; empty without a class.
    QString GetJSON() const;

private:
    QString FModuleName;
    QString FFactoryName;
    QString FDescription;
    THalvetModuleClass FClasstype;
};
using THalvetModulClassInfoArray = std::vector<const THalvetModulClassInfo*>;

// The registry in registration order (created on first use, freed by FreeModuleClassList).
const std::vector<std::unique_ptr<THalvetModulClassInfo>>& ModuleClassList();
void FreeModuleClassList();
void RegisterModuleClass(
    const QString& aName, const QString& aFactory, const QString& aDescription, THalvetModuleClass aClass);
// The first record whose factory equals the text (A to Z without regard to case), or nullptr.
const THalvetModulClassInfo* FindModuleClassInfo(const QString& aFactory);

// The programs that carry the model; each registers its module types in its own order.
enum class THalvetProgram { Kavrel, Sondrum };
// The static registrations of a program, made once by its start-up function.
void RegisterStaticModuleTypes(THalvetProgram program);
