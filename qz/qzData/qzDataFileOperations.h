#pragma once

// Data-file operations: named actions on a list of recorded files (merge, cut, the exports, ...).
// Each operation class is registered once at program start in the one operation list of the
// process; every place that offers operations builds its entries from that list, in list order.
//
// A caller fills InputFiles with full paths, calls Execute and reads the result, ErrorText (shown
// in an error box on false) and OutputText (report lines). Operations with settings open them in
// EditProperties. The GUI operations run their work inside the modal wait window.
//
// Images: each operation carries a 32 x 32 and a 16 x 16 picture, loaded once when it is created,
// from the resource named after its upper-cased class name (":/qzdataops/<NAME>_LARGE.png" and
// ":/qzdataops/<NAME>.png"), else from the default "TQZDATAFILEOPERATION". They are kept as PNG
// bytes, so this library needs no GUI module; a view turns them into pictures.

#include "base/qzPersistent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TqzDataFileOperation : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QStringList OutputFiles READ OutputFiles WRITE SetOutputFiles)
    Q_PROPERTY(QByteArray LargeImage READ LargeImage WRITE SetLargeImage)
    Q_PROPERTY(QByteArray Image READ Image WRITE SetImage)
    Q_PROPERTY(QString OutputText READ OutputText WRITE SetOutputText)
    Q_PROPERTY(QString ErrorText READ ErrorText WRITE SetErrorText)
    Q_PROPERTY(QStringList InputFiles READ InputFiles WRITE SetInputFiles)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(QString Category READ Category WRITE SetCategory)
    Q_PROPERTY(bool HasEditPropertiesDlg READ HasEditPropertiesDlg WRITE SetHasEditPropertiesDlg)

public:
    // Name is the class name until a concrete class sets its own; the texts are empty. Create
    // operations through qz::createDataFileOperation, which also loads the images.
    TqzDataFileOperation();
    ~TqzDataFileOperation() override;

    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    const QStringList& OutputFiles() const { return FOutputFiles; }
    void SetOutputFiles(const QStringList& Value) { FOutputFiles = Value; }
    QStringList& OutputFileList() { return FOutputFiles; }
    const QByteArray& LargeImage() const { return FLargeImage; }
    void SetLargeImage(const QByteArray& Value) { FLargeImage = Value; }
    const QByteArray& Image() const { return FImage; }
    void SetImage(const QByteArray& Value) { FImage = Value; }
    const QString& OutputText() const { return FOutputText; }
    void SetOutputText(const QString& Value) { FOutputText = Value; }
    const QString& ErrorText() const { return FErrorText; }
    void SetErrorText(const QString& Value) { FErrorText = Value; }
    const QStringList& InputFiles() const { return FInputFiles; }
    void SetInputFiles(const QStringList& Value) { FInputFiles = Value; }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& Value) { FDescription = Value; }
    const QString& Category() const { return FCategory; }
    void SetCategory(const QString& Value) { FCategory = Value; }
    bool HasEditPropertiesDlg() const { return FHasEditPropertiesDlg; }
    void SetHasEditPropertiesDlg(bool Value) { FHasEditPropertiesDlg = Value; }

    // Appends the text, with a line feed between when the field is not empty.
    void AddErrorText(const QString& Text);
    void AddOutputText(const QString& Text);

    // Loads LargeImage / Image from the resources of the class name, falling back to the default
    // ones; EFileError when the default is missing too.
    virtual void LoadLargeImage();
    virtual void LoadImage();
    // Runs the operation on InputFiles. The base empties both texts and returns false.
    virtual bool Execute();
    // Opens the operation's settings dialog; nothing in the base.
    virtual void EditProperties() { }

    // The upper-cased class name, the name of the operation's image resources.
    QString ResourceName() const;

    // After the most derived constructor: loads the images (called by createDataFileOperation).
    void AfterConstruction();

private:
    QString FName;
    QStringList FOutputFiles;
    QByteArray FLargeImage;
    QByteArray FImage;
    QString FOutputText;
    QString FErrorText;
    QStringList FInputFiles;
    QString FDescription;
    QString FCategory;
    bool FHasEditPropertiesDlg = false;
};

// An owning list of operations, in registration order.
class TqzDataFileOperationList : public TObjectList<TqzDataFileOperation> {
    Q_OBJECT
public:
    using TObjectList<TqzDataFileOperation>::TObjectList;
    // The operation of exactly this class (not a subclass), or null.
    TqzDataFileOperation* FindClass(const QMetaObject& Class) const;
};

// A category of operations (name, display name and images, not owned). No operation sets one.
class TqzDataFileCategory : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString DisplayName READ DisplayName WRITE SetDisplayName)

public:
    TqzDataFileCategory();
    ~TqzDataFileCategory() override;

    const QString& Name() const { return FCategory; }
    void SetName(const QString& Value) { FCategory = Value; }
    const QString& DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString& Value) { FDisplayName = Value; }
    // Not owned.
    const QByteArray* LargeImage() const { return FLargeImage; }
    void SetLargeImage(const QByteArray* Value) { FLargeImage = Value; }
    const QByteArray* Image() const { return FImage; }
    void SetImage(const QByteArray* Value) { FImage = Value; }

private:
    QString FCategory;
    QString FDisplayName;
    const QByteArray* FLargeImage = nullptr;
    const QByteArray* FImage = nullptr;
};

class TqzDataFileCategoryList : public TObjectList<TqzDataFileCategory> {
    Q_OBJECT
public:
    using TObjectList<TqzDataFileCategory>::TObjectList;
};

// The operation list and the category list of the process, created on first use.
TqzDataFileOperationList* DataFileOperations();
TqzDataFileCategoryList* DataFileCategories();

namespace qz {

// Creates an operation of class T and loads its images.
template <typename T> std::unique_ptr<T> createDataFileOperation()
{
    auto op = std::make_unique<T>();
    op->AfterConstruction();
    return op;
}

// How a fresh operation of a class is made: its name and description come in the language then in
// use (RetranslateDataFileOperations).
void registerDataFileOperationMaker(
    const QMetaObject& Class, std::function<std::unique_ptr<TqzDataFileOperation>()> make);
// Gives every listed operation the name and description of a fresh one of its class, in the
// language now in use (after a language switch).
void RetranslateDataFileOperations();

// Appends a new T to the operation list unless an operation of exactly this class is in it.
// Returns the listed operation of the class.
template <typename T> T* RegisterDataFileOperation()
{
    registerDataFileOperationMaker(T::staticMetaObject, [] { return std::unique_ptr<TqzDataFileOperation>(new T); });
    if (TqzDataFileOperation* listed = DataFileOperations()->FindClass(T::staticMetaObject))
        return static_cast<T*>(listed);
    auto op = createDataFileOperation<T>();
    T* result = op.get();
    DataFileOperations()->Add(std::move(op));
    return result;
}

// Frees both lists and their operations (program end, and tests for a clean state).
void freeDataFileOperations();

} // namespace qz
