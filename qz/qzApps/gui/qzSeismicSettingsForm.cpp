/*
 * Gives the seismic settings forms their common frame: an error label above page tabs, pages
 * addressed by object name, and the rules for marking a form modified. A derived form calls
 * addPagesWithReadError first, since the page methods and ReadConfig work on the label and tabs it
 * creates. Handlers placed on the app refer to the derived form's stream-mode box and have to be
 * removed before that box goes away.
 */
#include "qz/qzApps/gui/qzSeismicSettingsForm.h"

#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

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
    // The base class is named explicitly because a plain ReadConfig() would call this override
    // again without end.
    const bool ok = qz::apps::readShowingError(FReadError, [this] { return TBaseSettingsForm::ReadConfig(); });
    if (!ok)
        SetModified(false);
    return ok;
}

bool TSeismicSettingsForm::PageVisible(const QString& objectName) const
{
    return qz::apps::namedPageVisible(FPages, objectName);
}

void TSeismicSettingsForm::addPagesWithReadError()
{
    auto* lay = new QVBoxLayout(this);
    FReadError = new QLabel;
    FReadError->setObjectName(QStringLiteral("lblReadError"));
    FReadError->setStyleSheet(QStringLiteral("color: #b00000"));
    FReadError->setWordWrap(true);
    FReadError->hide();
    lay->addWidget(FReadError);
    FPages = new QTabWidget;
    lay->addWidget(FPages);
}

void TSeismicSettingsForm::onPageChanged(const std::function<void(QWidget* page)>& opened)
{
    // The lambda keeps its own copy of `opened`, so the caller may pass a temporary. Adding the
    // first tab to an empty tab widget also emits this signal, so pages added after this call can
    // already trigger it.
    connect(FPages, &QTabWidget::currentChanged, this, [this, opened] {
        qz::guarded(QString::fromLatin1(metaObject()->className()), [&] {
            GetSignals()->Fire(QStringLiteral("EditDeviceForm"), QStringLiteral("ResteScrollBoxPositionToZero"));
            if (QWidget* page = FPages->currentWidget())
                opened(page);
        });
    });
}

QWidget* TSeismicSettingsForm::addPage(const char* objectName, const QString& caption)
{
    return qz::apps::addNamedPage(FPages, objectName, caption);
}

void TSeismicSettingsForm::setPageVisible(const char* objectName, bool visible)
{
    qz::apps::setNamedPageVisible(FPages, QLatin1String(objectName), visible);
}

void TSeismicSettingsForm::showStreamMode(qz::apps::StreamModeBox& box, TNuvoApp* app)
{
    if (OwnerForm())
        box.attach(OwnerForm(), app);
    const QString context = QString::fromLatin1(metaObject()->className());
    // The handler captures the box by reference and the app may outlive it, hence
    // dropMeasurementHandlers. The context is captured as text so that the handler does not need
    // the form.
    app->OnMeasurementStarted = [&box, context](QObject*) { qz::guarded(context, [&] { box.setMeasuring(true); }); };
    app->OnMeasurementStopped = [&box, context](QObject*) { qz::guarded(context, [&] { box.setMeasuring(false); }); };
}

void TSeismicSettingsForm::dropMeasurementHandlers()
{
    if (auto* app = App() ? qobject_cast<TNuvoApp*>(App()->SettingsObject()) : nullptr) {
        app->OnMeasurementStarted = nullptr;
        app->OnMeasurementStopped = nullptr;
    }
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
    // The guarded pointers turn null when a button is deleted with its page, and such entries are
    // skipped.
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
        // Hidden by object name, so the page must already have been added under that name.
        setPageVisible(name, false);
    }
}
