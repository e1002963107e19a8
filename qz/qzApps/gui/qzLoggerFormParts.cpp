#include "qz/qzApps/gui/qzLoggerFormParts.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>

namespace qz::apps {

namespace {

const QString kContext = QStringLiteral("LoggerFormParts");

// A slot that ignores the signal's arguments and keeps exceptions inside.
template <typename F> auto guard(F fn)
{
    return [fn](auto&&...) { qz::guarded(kContext, [&] { fn(); }); };
}

// The channel's own rows only: its parameters have a panel of their own.
void showChannelWithoutParams(qz::ObjectInspector& inspector, QObject* channel)
{
    showChannel(inspector, channel);
    const QString prefix = QStringLiteral("Params.");
    for (const QString& name : inspector.rowNames())
        if (name.startsWith(prefix))
            inspector.setRowHidden(name, true);
}

} // namespace

const QStringList& loggerRateTexts()
{
    static const QStringList rates { QStringLiteral("250"), QStringLiteral("500"), QStringLiteral("1000"),
        QStringLiteral("2000"), QStringLiteral("4000"), QStringLiteral("8000") };
    return rates;
}

void fillLoggerRates(QComboBox* box)
{
    box->clear();
    box->addItems(loggerRateTexts());
}

double loggerRateOf(const QString& entry)
{
    bool ok = false;
    const double v = entry.trimmed().toDouble(&ok);
    return ok ? v : 1.0;
}

int loggerRateIndexFor(double interval)
{
    if (!(interval > 0) || !std::isfinite(interval))
        return -1;
    const double rate = 1.0 / interval;
    const QStringList& rates = loggerRateTexts();
    for (int i = 0; i < rates.size(); ++i)
        if (loggerRateOf(rates[i]) >= rate * (1 - 1e-9))
            return i;
    return -1;
}

// --- channels

ChannelListPanel::ChannelListPanel(QWidget* parent)
    : QWidget(parent)
    , m_list(new QListWidget)
    , m_inspector(new qz::ObjectInspector)
{
    m_list->setObjectName(QStringLiteral("lbChannels"));
    m_inspector->setObjectName(QStringLiteral("inspChannel"));
    auto* split = new QSplitter;
    split->addWidget(m_list);
    split->addWidget(m_inspector);
    split->setStretchFactor(1, 1);
    (new QVBoxLayout(this))->addWidget(split);
    connect(m_list, &QListWidget::currentRowChanged, this, guard([this] { chosen(); }));
    connect(m_inspector, &qz::PropertyGrid::rowEdited, this,
        [this](const QString& name) { qz::guarded(kContext, [&] { rowEdited(name); }); });
}

void ChannelListPanel::fill(TNuvoApp* app)
{
    m_app = app;
    const QSignalBlocker block(m_list);
    m_list->clear();
    m_inspector->setObject(nullptr);
    if (!app)
        return;
    for (int i = 0; i < app->Channels()->Count(); ++i)
        m_list->addItem(app->Channels()->Items(i)->Name());
}

void ChannelListPanel::chosen()
{
    const int row = m_list->currentRow();
    const bool valid = m_app && row >= 0 && row < m_app->Channels()->Count();
    showChannel(*m_inspector, valid ? m_app->Channels()->Items(row) : nullptr);
}

void ChannelListPanel::rowEdited(const QString& name)
{
    const int row = m_list->currentRow();
    if (name == QLatin1String("Name") && m_app && row >= 0 && row < m_app->Channels()->Count())
        m_list->item(row)->setText(m_app->Channels()->Items(row)->Name());
    if (OnEdited)
        OnEdited();
}

// --- computed channels

VirtualChannelPanel::VirtualChannelPanel(QWidget* parent)
    : QWidget(parent)
    , m_list(new QListWidget)
    , m_add(new QPushButton(qz::_("Neu")))
    , m_delete(new QPushButton(qz::_("Löschen")))
    , m_channel(new qz::ObjectInspector)
    , m_params(new qz::ObjectInspector)
{
    m_list->setObjectName(QStringLiteral("lbVirtChannels"));
    m_add->setObjectName(QStringLiteral("btAddVirtChannel"));
    m_delete->setObjectName(QStringLiteral("btDeleteVirtChannel"));
    m_channel->setObjectName(QStringLiteral("inspVirtChannel"));
    m_params->setObjectName(QStringLiteral("inspVirtParams"));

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
    split->setStretchFactor(1, 1);
    (new QVBoxLayout(this))->addWidget(split);

    connect(m_add, &QPushButton::clicked, this, guard([this] { addChannel(); }));
    connect(m_delete, &QPushButton::clicked, this, guard([this] { deleteChannel(); }));
    connect(m_list, &QListWidget::currentRowChanged, this, guard([this] { chosen(); }));
    connect(m_channel, &qz::PropertyGrid::rowEdited, this,
        [this](const QString& name) { qz::guarded(kContext, [&] { rowEdited(name); }); });
    connect(m_params, &qz::PropertyGrid::rowEdited, this, guard([this] { edited(); }));
}

TNuvoChannels* VirtualChannelPanel::channels() const
{
    return m_app ? m_app->VirtualChannels() : nullptr;
}

void VirtualChannelPanel::fill(TNuvoApp* app)
{
    m_app = app;
    const QSignalBlocker block(m_list);
    m_list->clear();
    m_channel->setObject(nullptr);
    m_params->setObject(nullptr);
    if (TNuvoChannels* list = channels())
        for (int i = 0; i < list->Count(); ++i)
            m_list->addItem(list->Items(i)->Name());
}

void VirtualChannelPanel::addChannel()
{
    TNuvoChannels* list = channels();
    if (!list)
        return;
    TNuvoChannel* channel = list->Add();
    channel->SetName(QStringLiteral("Virtual1"));
    m_list->addItem(channel->Name());
    m_list->setCurrentRow(m_list->count() - 1);
    edited();
}

void VirtualChannelPanel::deleteChannel()
{
    TNuvoChannels* list = channels();
    const int row = m_list->currentRow();
    if (!list || row < 0 || row >= list->Count())
        return;
    m_channel->setObject(nullptr);
    m_params->setObject(nullptr);
    list->Delete(row);
    delete m_list->takeItem(row);
    chosen();
    edited();
}

void VirtualChannelPanel::chosen()
{
    TNuvoChannels* list = channels();
    const int row = m_list->currentRow();
    auto* channel
        = list && row >= 0 && row < list->Count() ? qobject_cast<TNuvoVirtualChannel*>(list->Items(row)) : nullptr;
    showChannelWithoutParams(*m_channel, channel);
    showChannel(*m_params, channel ? channel->Params() : nullptr);
}

void VirtualChannelPanel::rowEdited(const QString& name)
{
    TNuvoChannels* list = channels();
    const int row = m_list->currentRow();
    if (list && row >= 0 && row < list->Count()) {
        if (name == QLatin1String("Name"))
            m_list->item(row)->setText(list->Items(row)->Name());
        // Another type brings another parameter object; the inspectors are rebuilt once the editor
        // that reported the edit is done with it.
        if (name == QLatin1String("CalculationType"))
            QMetaObject::invokeMethod(this, guard([this] { chosen(); }), Qt::QueuedConnection);
    }
    edited();
}

void VirtualChannelPanel::edited()
{
    if (OnEdited)
        OnEdited();
}

} // namespace qz::apps
