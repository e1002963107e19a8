/*
 * Keeps a list widget and two object inspectors in step with the app's virtual channels. The row
 * number is the only link between list and model, so additions and deletions have to touch both in
 * the same order. A change of row leads through chosen(), which looks the channel up again and
 * fills both inspectors. Edits in the inspectors come back through rowEdited and, like adding and
 * deleting, end in changed(), which informs the owner. fill() must supply an app first; without
 * one the page stays empty and its buttons do nothing.
 */
#include "qz/qzApps/gui/qzVirtualChannelsPage.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qz::apps {

namespace {

const QString kContext = QStringLiteral("VirtualChannelsPage");

// A slot that ignores the signal's arguments and keeps exceptions inside.
template <typename F> auto guard(F fn)
{
    // The callable is copied into the slot, so it may outlive the guard() call, as the queued call
    // in channelEdited() needs.
    return [fn](auto&&...) { qz::guarded(kContext, [&] { fn(); }); };
}

} // namespace

VirtualChannelsPage::VirtualChannelsPage(QWidget* parent)
    : QWidget(parent)
    , m_list(new QListWidget)
    , m_add(new QPushButton(qz::_("Neu")))
    , m_delete(new QPushButton(qz::_("Löschen")))
    , m_channel(new qz::ObjectInspector)
    , m_params(new qz::ObjectInspector)
{
    m_list->setObjectName(QStringLiteral("lstVirtualChannels"));
    m_add->setObjectName(QStringLiteral("btnNewVirtualChannel"));
    m_delete->setObjectName(QStringLiteral("btnDeleteVirtualChannel"));
    m_delete->setEnabled(false);
    m_channel->setObjectName(QStringLiteral("inspVirtualChannel"));
    m_params->setObjectName(QStringLiteral("inspCalculation"));

    auto* left = new QWidget;
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    lv->addLayout(buttons);

    auto* right = new QWidget;
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto* channelBox = new QGroupBox(qz::_("Kanal"));
    (new QVBoxLayout(channelBox))->addWidget(m_channel);
    auto* paramBox = new QGroupBox(qz::_("Parameter"));
    (new QVBoxLayout(paramBox))->addWidget(m_params);
    rv->addWidget(channelBox, 3);
    rv->addWidget(paramBox, 2);

    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    (new QVBoxLayout(this))->addWidget(split);

    connect(m_add, &QPushButton::clicked, this, guard([this] { addChannel(); }));
    connect(m_delete, &QPushButton::clicked, this, guard([this] { deleteChannel(); }));
    connect(m_list, &QListWidget::currentRowChanged, this, guard([this] { chosen(); }));
    // Connected without guard() because channelEdited() needs the name of the edited row, which
    // guard() would drop.
    connect(m_channel, &qz::PropertyGrid::rowEdited, this,
        [this](const QString& name) { qz::guarded(kContext, [&] { channelEdited(name); }); });
    connect(m_params, &qz::PropertyGrid::rowEdited, this, guard([this] { changed(); }));
}

TNuvoChannels* VirtualChannelsPage::channels() const
{
    // m_app is a QPointer, so a destroyed app gives nullptr here just as one that was never set.
    return m_app ? m_app->VirtualChannels() : nullptr;
}

TNuvoChannel* VirtualChannelsPage::chosenChannel() const
{
    TNuvoChannels* list = channels();
    const int row = m_list->currentRow();
    // The row is checked against the model as well as for -1 (nothing chosen), because the two
    // counts differ for a moment while a channel is being added or deleted.
    return list && row >= 0 && row < list->Count() ? list->Items(row) : nullptr;
}

void VirtualChannelsPage::fill(TNuvoApp* app)
{
    m_app = app;
    // With the signals blocked, clearing the list does not run chosen(); the inspectors and the
    // delete button are therefore reset by hand below.
    const QSignalBlocker block(m_list);
    m_list->clear();
    m_channel->setObject(nullptr);
    m_params->setObject(nullptr);
    m_delete->setEnabled(false);
    if (TNuvoChannels* list = channels())
        for (int i = 0; i < list->Count(); ++i)
            m_list->addItem(list->Items(i)->Name());
}

void VirtualChannelsPage::addChannel()
{
    TNuvoChannels* list = channels();
    if (!list)
        return;
    // The channel must exist in the model before its row is chosen: setCurrentRow() runs chosen()
    // synchronously, which looks the channel up by that row.
    TNuvoChannel* ch = list->Add();
    ch->SetName(QStringLiteral("Virtual1"));
    m_list->addItem(ch->Name());
    m_list->setCurrentRow(m_list->count() - 1);
    changed();
}

void VirtualChannelsPage::deleteChannel()
{
    TNuvoChannels* list = channels();
    const int row = m_list->currentRow();
    if (!list || row < 0 || row >= list->Count())
        return;
    // Both inspectors let go of the channel and its parameters before Delete() removes them from
    // the model.
    m_channel->setObject(nullptr);
    m_params->setObject(nullptr);
    list->Delete(row);
    // takeItem() hands the item over to the caller, hence the delete. While it runs, the list can
    // report a row in the old numbering: with row 1 of three removed, row 2 may be current
    // although the model has only two channels left, so chosenChannel() yields nullptr.
    delete m_list->takeItem(row);
    // Looks the choice up again now that rows and model agree; this also disables the button when
    // nothing is left.
    chosen();
    changed();
}

void VirtualChannelsPage::chosen()
{
    TNuvoChannel* ch = chosenChannel();
    m_delete->setEnabled(ch != nullptr);
    // Also runs with nullptr, which leaves the inspector without a channel. The rows are hidden
    // afresh on each call, since showing a channel rebuilds them.
    showChannel(*m_channel, ch);
    // The parameters have an inspector of their own.
    for (const QString& name : m_channel->rowNames())
        if (name == QLatin1String("Params") || name.startsWith(QLatin1String("Params.")))
            m_channel->setRowHidden(name, true);
    // Hiding the rows by name does not cover a top-level tree entry titled "Params", so that is
    // hidden separately.
    for (int i = 0; i < m_channel->tree()->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* item = m_channel->tree()->topLevelItem(i); item->text(0) == QLatin1String("Params"))
            item->setHidden(true);
    showParams();
}

void VirtualChannelsPage::showParams()
{
    // The cast gives nullptr both when no channel is chosen and when the channel is not a virtual
    // one; the parameter inspector is then emptied.
    auto* ch = qobject_cast<TNuvoVirtualChannel*>(chosenChannel());
    showChannel(*m_params, ch ? ch->Params() : nullptr);
}

void VirtualChannelsPage::channelEdited(const QString& property)
{
    const int row = m_list->currentRow();
    if (TNuvoChannel* ch = chosenChannel()) {
        if (property == QLatin1String("CalculationType")) {
            // Another type brings another parameter object: shown at once in its own inspector;
            // the channel inspector is rebuilt once the editor that reported the edit is done.
            showParams();
            // With this page as context, the queued call is dropped if the page is destroyed
            // first. It looks the channel up when it runs, so a choice changed in the meantime is
            // respected.
            QMetaObject::invokeMethod(this, guard([this] { chosen(); }), Qt::QueuedConnection);
        } else if (property.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) {
            // A channel was found, so the row is valid. The text is read back from the channel and
            // thus shows the name it really holds.
            m_list->item(row)->setText(ch->Name());
        }
    }
    changed();
}

void VirtualChannelsPage::changed()
{
    // Calling an empty std::function would throw, so a page without an owner's handler skips it.
    if (OnEdited)
        OnEdited();
}

} // namespace qz::apps
