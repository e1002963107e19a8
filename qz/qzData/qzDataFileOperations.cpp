/*
 * Keeps the process-wide lists of file operations and their categories, created on first request,
 * and gives operations their images and message texts. A registry of makers keyed by meta-object
 * lets retranslation build a fresh operation of the same class and copy its texts to the listed
 * one. Freeing drops both lists but leaves the makers registered.
 */
#include "qz/qzData/qzDataFileOperations.h"

#include <map>

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"

#include <QFile>

namespace {

const QString kDefaultResource = QStringLiteral("TQZDATAFILEOPERATION");

// The bytes of an image resource, or an empty array when there is none.
QByteArray readResource(const QString& name)
{
    QFile f(QStringLiteral(":/qzdataops/") + name + QStringLiteral(".png"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray loadWithFallback(const QString& name, const QString& suffix)
{
    // An empty file counts as missing too. Large images try the class name plus "_LARGE" first,
    // then TQZDATAFILEOPERATION_LARGE; only when both yield nothing does it raise.
    QByteArray bytes = readResource(name + suffix);
    if (bytes.isEmpty())
        bytes = readResource(kDefaultResource + suffix);
    if (bytes.isEmpty())
        throw qz::EFileError(qz::Format(qz::_("Bildressource %s nicht gefunden"), kDefaultResource + suffix));
    return bytes;
}

void appendLine(QString& field, const QString& text)
{
    // The break goes in front of later texts, so the field never gains a trailing one from here.
    if (!field.isEmpty())
        field += QLatin1Char('\n');
    field += text;
}

std::unique_ptr<TqzDataFileOperationList>& operationList()
{
    static std::unique_ptr<TqzDataFileOperationList> list;
    return list;
}

std::unique_ptr<TqzDataFileCategoryList>& categoryList()
{
    static std::unique_ptr<TqzDataFileCategoryList> list;
    return list;
}

} // namespace

// While this constructor runs, metaObject() does not yet answer for a derived class, so derived
// operations start with the base's name until they set their own.
TqzDataFileOperation::TqzDataFileOperation()
    : FName(QString::fromLatin1(metaObject()->className()))
{
}

TqzDataFileOperation::~TqzDataFileOperation() = default;

void TqzDataFileOperation::AddErrorText(const QString& Text)
{
    appendLine(FErrorText, Text);
}

void TqzDataFileOperation::AddOutputText(const QString& Text)
{
    appendLine(FOutputText, Text);
}

QString TqzDataFileOperation::ResourceName() const
{
    return QString::fromLatin1(metaObject()->className()).toUpper();
}

void TqzDataFileOperation::LoadLargeImage()
{
    SetLargeImage(loadWithFallback(ResourceName(), QStringLiteral("_LARGE")));
}

void TqzDataFileOperation::LoadImage()
{
    SetImage(loadWithFallback(ResourceName(), QString()));
}

bool TqzDataFileOperation::Execute()
{
    FErrorText.clear();
    FOutputText.clear();
    return false;
}

// Needs the fully constructed object: only then does ResourceName see the derived class and find
// its own images.
void TqzDataFileOperation::AfterConstruction()
{
    LoadLargeImage();
    LoadImage();
}

TqzDataFileOperation* TqzDataFileOperationList::FindClass(const QMetaObject& Class) const
{
    for (int i = 0; i < Count(); ++i) {
        // Compares the exact class, so an operation of a subclass does not match.
        if (Items(i)->metaObject() == &Class)
            return Items(i);
    }
    return nullptr;
}

TqzDataFileCategory::TqzDataFileCategory() = default;
TqzDataFileCategory::~TqzDataFileCategory() = default;

TqzDataFileOperationList* DataFileOperations()
{
    // The reference is to the static pointer itself, so the new list persists; after
    // freeDataFileOperations the next call starts an empty one.
    auto& list = operationList();
    if (!list)
        list = std::make_unique<TqzDataFileOperationList>();
    return list.get();
}

TqzDataFileCategoryList* DataFileCategories()
{
    auto& list = categoryList();
    if (!list)
        list = std::make_unique<TqzDataFileCategoryList>();
    return list.get();
}

namespace qz {

namespace {
std::map<const QMetaObject*, std::function<std::unique_ptr<TqzDataFileOperation>()>>& makers()
{
    static std::map<const QMetaObject*, std::function<std::unique_ptr<TqzDataFileOperation>()>> all;
    return all;
}
} // namespace

void registerDataFileOperationMaker(
    const QMetaObject& Class, std::function<std::unique_ptr<TqzDataFileOperation>()> make)
{
    // Registering a class again replaces its maker.
    makers()[&Class] = std::move(make);
}

void RetranslateDataFileOperations()
{
    TqzDataFileOperationList* ops = DataFileOperations();
    for (int i = 0; i < ops->Count(); ++i) {
        TqzDataFileOperation* op = ops->Items(i);
        const auto it = makers().find(op->metaObject());
        // Operations without a usable maker keep their present texts; calling an empty
        // std::function would throw.
        if (it == makers().end() || !it->second)
            continue;
        // The fresh object lives for one pass only. The listed operation stays in place, so
        // pointers to it remain valid.
        const std::unique_ptr<TqzDataFileOperation> fresh = it->second();
        op->SetName(fresh->Name());
        op->SetDescription(fresh->Description());
    }
}

void freeDataFileOperations()
{
    // Pointers obtained earlier from DataFileOperations or DataFileCategories dangle from here on.
    operationList().reset();
    categoryList().reset();
}

} // namespace qz
