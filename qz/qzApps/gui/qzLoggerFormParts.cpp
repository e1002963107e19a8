/*
 * Builds the shared parts of the logger settings forms: the sample rate list with its conversions,
 * three page builders and the channel panel. The page builders put a layout on an empty page and
 * return pointers to the widgets the form works with, while the page owns them. In the panel,
 * choosing a list row shows that channel in the inspector, and an edit there updates the list text
 * and then notifies the form.
 */
#include "qz/qzApps/gui/qzLoggerFormParts.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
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

} // namespace

// Rates in Hz in ascending order. loggerRateIndexFor depends on that order, and its result is also
// the index in a box filled by fillLoggerRates.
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

// Text that is not a number counts as 1 Hz, so the result can be used as a divisor for such
// entries: " 500 " gives 500, "abc" gives 1.
double loggerRateOf(const QString& entry)
{
    bool ok = false;
    const double v = entry.trimmed().toDouble(&ok);
    return ok ? v : 1.0;
}

// Finds the slowest listed rate that is at least as fast as the interval in seconds asks for.
// 0.001 s is 1000 Hz, index 2; 0.003 s is about 333 Hz and rounds up to 500, index 1; 0.0001 s is
// 10000 Hz, above the list, so -1.
int loggerRateIndexFor(double interval)
{
    // Written as a negation so that NaN is turned down too, along with zero and negative values.
    if (!(interval > 0) || !std::isfinite(interval))
        return -1;
    const double rate = 1.0 / interval;
    const QStringList& rates = loggerRateTexts();
    for (int i = 0; i < rates.size(); ++i)
        if (loggerRateOf(rates[i]) >= rate * (1 - 1e-9))
            return i;
    return -1;
}

// --- pages

LoggerDeviceControls addLoggerDeviceControls(QWidget* page)
{
    LoggerDeviceControls c {};
    auto* v = new QVBoxLayout(page);
    auto* measure = new QGroupBox(qz::_("Messung"));
    auto* form = new QFormLayout(measure);
    c.sampleRate = new QComboBox;
    c.sampleRate->setObjectName(QStringLiteral("cbSampleRate"));
    fillLoggerRates(c.sampleRate);
    form->addRow(qz::_("Abtastrate (Hz)"), c.sampleRate);
    c.duration = new QSpinBox;
    c.duration->setObjectName(QStringLiteral("edDuration"));
    c.duration->setRange(0, 100000000);
    form->addRow(qz::_("Messdauer (s)"), c.duration);
    v->addWidget(measure);
    auto* supply = new QGroupBox(qz::_("Sensorversorgung"));
    c.sensorSupply = new QCheckBox(qz::_("Sensorversorgung einschalten"));
    c.sensorSupply->setObjectName(QStringLiteral("cbSensorSupply"));
    (new QVBoxLayout(supply))->addWidget(c.sensorSupply);
    v->addWidget(supply);
    v->addStretch();
    return c;
}

StartConditionControls addStartConditionControls(QWidget* page)
{
    StartConditionControls c {};
    auto* v = new QVBoxLayout(page);
    c.group = new QGroupBox(qz::_("Start der Messung"));
    c.group->setObjectName(QStringLiteral("rgStartCondition"));
    auto* gv = new QVBoxLayout(c.group);
    // Both buttons share the group box as parent, so Qt lets only one be checked at a time.
    // Neither is checked here; the form has to choose one.
    c.startPC = new QRadioButton(qz::_("Direkt starten am PC"));
    c.startDevice = new QRadioButton(qz::_("Starten durch Tastendruck am Gerät"));
    gv->addWidget(c.startPC);
    gv->addWidget(c.startDevice);
    v->addWidget(c.group);
    v->addStretch();
    return c;
}

QPushButton* addFirmwareControls(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* warning = new QLabel(qz::_("Diese Funktionen bitte sehr vorsichtig verwenden!"));
    warning->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    v->addWidget(warning);
    auto* button = new QPushButton(qz::_("Firmware upload"));
    button->setObjectName(QStringLiteral("Button1"));
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch();
    v->addLayout(row);
    v->addStretch();
    return button;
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
    // Not wrapped in guard, because that drops the signal's arguments and the name of the edited
    // row is needed.
    connect(m_inspector, &qz::PropertyGrid::rowEdited, this,
        [this](const QString& name) { qz::guarded(kContext, [&] { rowEdited(name); }); });
}

// A list row is the channel's index in the app, which the other methods rely on. Call it again
// when channels are added, removed or reordered. A null app leaves the panel empty.
void ChannelListPanel::fill(TNuvoApp* app)
{
    m_app = app;
    // Keeps clear() from calling chosen() halfway through, which is why the inspector is emptied
    // by hand below.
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
    // The row is -1 when nothing is selected, and it may be past the end if the app has lost
    // channels since the last fill; the inspector is then emptied.
    const bool valid = m_app && row >= 0 && row < m_app->Channels()->Count();
    showChannel(*m_inspector, valid ? m_app->Channels()->Items(row) : nullptr);
}

void ChannelListPanel::rowEdited(const QString& name)
{
    const int row = m_list->currentRow();
    // The text is read back from the channel, so the list shows the name it really holds. OnEdited
    // follows for every edited property, not just the name.
    if (name == QLatin1String("Name") && m_app && row >= 0 && row < m_app->Channels()->Count())
        m_list->item(row)->setText(m_app->Channels()->Items(row)->Name());
    if (OnEdited)
        OnEdited();
}

} // namespace qz::apps
