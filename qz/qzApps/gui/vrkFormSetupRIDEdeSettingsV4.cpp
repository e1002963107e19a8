/*
 * Adds a page to the common logger form that lists the app's analog channels beside a property
 * inspector for the selected one. fillMore rebuilds the page after a fill and after a restart, and
 * from then on table row i stands for channel i. Choosing a row hands that channel to the
 * inspector; an inspector edit marks the form, and a changed name is copied back into the table.
 * Both signals run through handle, so they do nothing while FFilling is set.
 */
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV4.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "qz/qzApps/gui/qzAppFormParts.h"

#include <QHeaderView>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

TFormSetupRidEdeV4::TFormSetupRidEdeV4(QWidget* AOwner)
    : TFormSetupRidEde(AOwner)
{
    setObjectName(QStringLiteral("FormSetupRidEdeV4"));
    QWidget* page = addBusPage("tsAnalog", qz::_("Analog"));
    auto* split = new QSplitter;
    FAnalogList = new QTableWidget(0, 2);
    FAnalogList->setObjectName(QStringLiteral("tlAnalog"));
    FAnalogList->setHorizontalHeaderLabels({ qz::_("Index"), qz::_("Kanalname") });
    FAnalogList->horizontalHeader()->setStretchLastSection(true);
    FAnalogList->verticalHeader()->hide();
    FAnalogList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FAnalogList->setSelectionMode(QAbstractItemView::SingleSelection);
    FAnalogList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FInspector = new qz::ObjectInspector;
    FInspector->setObjectName(QStringLiteral("inspAnalog"));
    split->addWidget(FAnalogList);
    split->addWidget(FInspector);
    (new QVBoxLayout(page))->addWidget(split);
    connect(FAnalogList, &QTableWidget::currentCellChanged, this, [this] { handle([this] { analogChosen(); }); });
    connect(FInspector, &qz::PropertyGrid::rowEdited, this,
        [this](const QString& name) { handle([this, name] { analogEdited(name); }); });
}

bool TFormSetupRidEdeV4::acceptsApp(const QObject* app) const
{
    return qobject_cast<const TNuvoRidEdeAppV4*>(app) != nullptr;
}

void TFormSetupRidEdeV4::fillMore()
{
    auto* app = qobject_cast<TNuvoRidEdeAppV4*>(GetApp());
    // The previous value is restored instead of false, so a call made inside an outer fill does
    // not end that fill's suppression early.
    const bool wasFilling = FFilling;
    FFilling = true;
    const auto done = qScopeGuard([&] { FFilling = wasFilling; });
    // A read or restart rebuilds the channels, so the inspector lets go of its object before the
    // rows are renewed.
    FInspector->setObject(nullptr);
    FAnalogList->setRowCount(0);
    setBusPageVisible("tsAnalog", app->HasAnalogChannles());
    if (!app->HasAnalogChannles())
        return;
    TNuvoChannels* channels = app->AnalogChannels();
    FAnalogList->setRowCount(channels->Count());
    for (int i = 0; i < channels->Count(); ++i) {
        FAnalogList->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        FAnalogList->setItem(i, 1, new QTableWidgetItem(channels->Items(i)->Name()));
    }
}

void TFormSetupRidEdeV4::analogChosen()
{
    auto* app = qobject_cast<TNuvoRidEdeAppV4*>(GetApp());
    const int row = FAnalogList->currentRow();
    TNuvoChannels* channels = app->AnalogChannels();
    // Without a current row currentRow is -1, and the inspector gets nullptr instead of a channel.
    qz::apps::showChannel(*FInspector, row >= 0 && row < channels->Count() ? channels->Items(row) : nullptr);
}

void TFormSetupRidEdeV4::analogEdited(const QString& property)
{
    SetModified(true);
    // The table shows no property but the name, so other edits need no refresh there.
    if (property.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0)
        return;
    auto* app = qobject_cast<TNuvoRidEdeAppV4*>(GetApp());
    const int row = FAnalogList->currentRow();
    if (row >= 0 && row < app->AnalogChannels()->Count() && FAnalogList->item(row, 1))
        FAnalogList->item(row, 1)->setText(app->AnalogChannels()->Items(row)->Name());
}
