#include "qz/qzApps/gui/qzSeismicSettingsForm.h"

#include "base/qzTranslate.h"
#include "qz/qzApps/gui/qzAppFormParts.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

TSeismicSettingsForm::TSeismicSettingsForm(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
}

bool TSeismicSettingsForm::ReadConfig()
{
    const bool ok = qz::apps::readShowingError(FReadError, [this] { return TBaseSettingsForm::ReadConfig(); });
    if (!ok)
        SetModified(false);
    return ok;
}

bool TSeismicSettingsForm::PageVisible(const QString& objectName) const
{
    return qz::apps::namedPageVisible(FPages, objectName);
}

QWidget* TSeismicSettingsForm::addPage(const char* objectName, const QString& caption)
{
    return qz::apps::addNamedPage(FPages, objectName, caption);
}

void TSeismicSettingsForm::setPageVisible(const char* objectName, bool visible)
{
    qz::apps::setNamedPageVisible(FPages, QLatin1String(objectName), visible);
}

void TSeismicSettingsForm::edited()
{
    if (!FFilling)
        SetModified(true);
}

QPushButton* TSeismicSettingsForm::addDeviceButton(QPushButton* button)
{
    FDeviceButtons << button;
    return button;
}

void TSeismicSettingsForm::enableDeviceButtons(bool hasDevice)
{
    for (const QPointer<QPushButton>& b : std::as_const(FDeviceButtons))
        if (b)
            b->setEnabled(hasDevice);
}

void TSeismicSettingsForm::addDesignPages()
{
    const std::pair<const char*, QString> pages[]
        = { { "tsStorageProposal", qz::_("Speichereinstellungen (Vorschlag)") },
              { "tsStorageSettings", qz::_("Speichereinstellungen") } };
    for (const auto& [name, caption] : pages) {
        QWidget* page = addPage(name, caption);
        auto* group = new QGroupBox(caption);
        auto* table = new QTableWidget(0, 2);
        table->setHorizontalHeaderLabels({ qz::_("Kanal"), qz::_("Abtastrate") });
        (new QVBoxLayout(group))->addWidget(table);
        group->setEnabled(false);
        auto* v = new QVBoxLayout(page);
        v->addWidget(group);
        v->addStretch();
        setPageVisible(name, false);
    }
}
