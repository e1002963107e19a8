#include "qz/qzApps/gui/qzSeismicSettingsForm.h"

#include "qz/qzApps/gui/qzAppFormParts.h"

#include <QLabel>
#include <QTabWidget>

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
