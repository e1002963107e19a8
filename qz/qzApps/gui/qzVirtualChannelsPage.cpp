#include "qz/qzApps/gui/qzVirtualChannelsPage.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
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
    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(m_channel);
    right->addWidget(m_params);
    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    (new QVBoxLayout(this))->addWidget(split);
    connect(m_add, &QPushButton::clicked, this, [this] { qz::guarded(kContext, [this] { addChannel(); }); });
    connect(m_delete, &QPushButton::clicked, this, [this] { qz::guarded(kContext, [this] { deleteChannel(); }); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { qz::guarded(kContext, [this] { chosen(); }); });
    connect(m_channel, &qz::PropertyGrid::rowEdited, this,
        [this](const QString& name) { qz::guarded(kContext, [&] { channelEdited(name); }); });
    connect(m_params, &qz::PropertyGrid::rowEdited, this, [this] { qz::guarded(kContext, [this] { changed(); }); });
}

void VirtualChannelsPage::fill(TNuvoApp* app)
{
    m_app = app;
    const QSignalBlocker block(m_list);
    m_list->clear();
    m_channel->setObject(nullptr);
    m_params->setObject(nullptr);
    if (!app)
        return;
    for (int i = 0; i < app->VirtualChannels()->Count(); ++i)
        m_list->addItem(app->VirtualChannels()->Items(i)->Name());
    m_delete->setEnabled(false);
}

void VirtualChannelsPage::addChannel()
{
    if (!m_app)
        return;
    TNuvoChannel* ch = m_app->VirtualChannels()->Add();
    ch->SetName(QStringLiteral("Virtual1"));
    m_list->addItem(ch->Name());
    m_list->setCurrentRow(m_list->count() - 1);
    changed();
}

void VirtualChannelsPage::deleteChannel()
{
    const int row = m_list->currentRow();
    if (!m_app || row < 0 || row >= m_app->VirtualChannels()->Count())
        return;
    m_channel->setObject(nullptr);
    m_params->setObject(nullptr);
    m_app->VirtualChannels()->Delete(row);
    delete m_list->takeItem(row);
    chosen();
    changed();
}

void VirtualChannelsPage::chosen()
{
    const int row = m_list->currentRow();
    TNuvoChannel* ch
        = m_app && row >= 0 && row < m_app->VirtualChannels()->Count() ? m_app->VirtualChannels()->Items(row) : nullptr;
    m_delete->setEnabled(ch != nullptr);
    showChannel(*m_channel, ch);
    // The parameters have an inspector of their own.
    for (const QString& name : m_channel->rowNames())
        if (name == QLatin1String("Params") || name.startsWith(QLatin1String("Params.")))
            m_channel->setRowHidden(name, true);
    for (int i = 0; i < m_channel->tree()->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* item = m_channel->tree()->topLevelItem(i); item->text(0) == QLatin1String("Params"))
            item->setHidden(true);
    showParams();
}

void VirtualChannelsPage::showParams()
{
    const int row = m_list->currentRow();
    auto* ch = m_app && row >= 0 && row < m_app->VirtualChannels()->Count()
        ? qobject_cast<TNuvoVirtualChannel*>(m_app->VirtualChannels()->Items(row))
        : nullptr;
    showChannel(*m_params, ch ? ch->Params() : nullptr);
}

void VirtualChannelsPage::channelEdited(const QString& property)
{
    const int row = m_list->currentRow();
    if (m_app && row >= 0 && row < m_app->VirtualChannels()->Count()) {
        if (property == QLatin1String("CalculationType"))
            showParams();
        else if (property.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            m_list->item(row)->setText(m_app->VirtualChannels()->Items(row)->Name());
    }
    changed();
}

void VirtualChannelsPage::changed()
{
    if (edited)
        edited();
}

} // namespace qz::apps
