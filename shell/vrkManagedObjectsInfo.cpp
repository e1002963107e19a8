/*
 * Shows the process-wide managed-object list as a tree in a modal window. ShowManagedObjectsDialog
 * hands a new form to a container, adds a reference, fills the tree and runs the modal loop, then
 * releases the reference. FillList rebuilds the whole tree from the current list, both before the
 * window opens and when the refresh button is clicked, so the view is a snapshot that does not
 * follow later changes.
 */
#include "shell/vrkManagedObjectsInfo.h"

#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzManagedObjects.h"
#include "base/qzTranslate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qz::shell {

TFormManagedObjectInfo::TFormManagedObjectInfo(QWidget* parent)
    : qz::TLocalizedFormOf<QDialog>(parent)
    , FList(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("FormManagedObjectInfo"));
    setWindowTitle(QString::fromUtf8(qz::N_("Managed Objects")));
    resize(520, 420);
    FList->setObjectName(QStringLiteral("List"));
    FList->setColumnCount(1);
    FList->setHeaderHidden(true);

    auto* close = new QPushButton(QString::fromUtf8(qz::N_("Schließen")), this);
    close->setObjectName(QStringLiteral("btnClose"));
    auto* refresh = new QPushButton(QString::fromUtf8(qz::N_("Aktualisieren")), this);
    refresh->setObjectName(QStringLiteral("btnRefresh"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // objectName() is evaluated here, at connection time, so the form's name has to be set before
    // this line.
    connect(refresh, &QPushButton::clicked, this, qz::guardedSlot(objectName(), [this](bool) { FillList(); }));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FList, 1);
    layout->addLayout(buttons);
}

TFormManagedObjectInfo::~TFormManagedObjectInfo() = default;

TManagedObjectContainer* TFormManagedObjectInfo::ManagedObjectContainer() const
{
    // The member is a QPointer to QObject, so the result turns null once the container has been
    // destroyed.
    return qobject_cast<TManagedObjectContainer*>(FManagedObjectContainer.data());
}

void TFormManagedObjectInfo::FillList()
{
    FList->clear();
    QStyle* style = QApplication::style();
    // Images: 0 managed object, 1 container, 2 other object, 3 "Verwaltet".
    const QIcon icons[] = { style->standardIcon(QStyle::SP_FileIcon), style->standardIcon(QStyle::SP_DirIcon),
        style->standardIcon(QStyle::SP_MessageBoxQuestion), style->standardIcon(QStyle::SP_ArrowRight) };
    TGlobalManagedObjectList* list = GetGlobalManagedObjectList();
    for (int i = 0; i < list->Count(); ++i) {
        TManagedObject* object = list->Items(i);
        auto* node = new QTreeWidgetItem(FList, { DebugObjectName(object) });
        auto* container = qobject_cast<TManagedObjectContainer*>(object);
        // A null entry gets image 2, a container image 1 and any other managed object image 0.
        node->setIcon(0, icons[container ? 1 : (object ? 0 : 2)]);
        if (container) {
            auto* managed = new QTreeWidgetItem(node, { qz::_("Verwaltet") });
            managed->setIcon(0, icons[3]);
            new QTreeWidgetItem(managed, { DebugObjectName(container->ManagedObject()) });
        }
        // One child per reference: a RefCount of 2 adds LinkItems(0) and LinkItems(1). For a
        // container they follow the "Verwaltet" node. A null entry ends the loop at once and has
        // no children.
        for (int r = 0; object && r < object->RefCount(); ++r)
            new QTreeWidgetItem(node, { DebugObjectName(object->LinkItems(r)) });
    }
}

void ShowManagedObjectsDialog(QWidget* centreOn)
{
    auto owned = qz::makeForm<TFormManagedObjectInfo>();
    // The plain pointer is taken first because the move below leaves `owned` empty.
    TFormManagedObjectInfo* dialog = owned.get();
    // The list owns the container, and the container the dialog; its finalisation closes it.
    auto* container = new TManagedObjectContainer(std::move(owned), [](TManagedObjectContainer* c) {
        if (auto* d = qobject_cast<QDialog*>(c->ManagedObject()))
            d->reject();
    });
    dialog->FManagedObjectContainer = container;
    if (centreOn) {
        QRect r = dialog->frameGeometry();
        r.moveCenter(centreOn->frameGeometry().center());
        dialog->move(r.topLeft());
    }
    // The dialog is passed as the holder of its own container's reference; the Release below must
    // name the same holder.
    container->AddRef(dialog);
    dialog->FillList();
    // The container can be destroyed while the modal loop runs. The guard is then null and Release
    // is skipped.
    QPointer<QObject> guard = container;
    dialog->exec();
    // Released only after the modal loop has returned: a collection pass may free the dialog then.
    if (guard)
        container->Release(dialog);
}

} // namespace qz::shell
