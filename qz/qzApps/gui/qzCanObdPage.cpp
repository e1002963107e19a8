/*
 * Shows an OBD2 signal list as one line per PID and keeps the list's text form beside it. Both are
 * replaced together on load, so the lines and the text describe the same list.
 */
#include "qz/qzApps/gui/qzCanObdPage.h"

#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoOBDConfig.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace qz::apps {

ObdListPage::ObdListPage(QWidget* parent)
    : QWidget(parent)
{
    auto* v = new QVBoxLayout(this);
    auto* caption = new QLabel(qz::_("Signale der OBD2-Signalliste:"));
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("lbObdSignals"));
    v->addWidget(caption);
    v->addWidget(m_list);
}

void ObdListPage::load(const TqzOBDConfigBase* list)
{
    m_list->clear();
    m_text.clear();
    if (!list)
        return;
    for (int i = 0; i < list->GetPIDCount(); ++i) {
        const TqzOBDPid* pid = list->GetPID(i);
        // Two hex digits at least, zero filled: PID 12 gives "0x0c" followed by two spaces and the
        // name.
        m_list->addItem(QStringLiteral("0x%1  %2").arg(pid->PID(), 2, 16, QLatin1Char('0')).arg(pid->Name()));
    }
    m_text = list->AsText();
}

int ObdListPage::signalCount() const
{
    return m_list->count();
}

} // namespace qz::apps
