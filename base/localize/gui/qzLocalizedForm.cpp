#include "base/localize/gui/qzLocalizedForm.h"

#include "base/localize/gui/qzFormTranslator.h"
#include "base/localize/gui/qzQtTranslation.h"

#include <QLabel>

namespace qz {

LocalizedForm::LocalizedForm(QWidget* form)
    : m_form(form)
{
    if (LocalizationEnabled())
        RegisterLocalizedTarget(this);
}

LocalizedForm::~LocalizedForm()
{
    // Always leave the list, even when localisation was switched off meanwhile: a dead form must
    // not be re-translated.
    UnregisterLocalizedTarget(this);
}

void LocalizedForm::AfterConstruction()
{
    if (m_constructed)
        return;
    m_constructed = true;
    // Labels show what devices, servers and files sent (names, states, messages): left to Qt's
    // automatic format, a text such as "<a href=...>" would become a link. A label meant for
    // markup sets Qt::RichText itself.
    for (QLabel* label : m_form->findChildren<QLabel*>())
        if (label->textFormat() == Qt::AutoText)
            label->setTextFormat(Qt::PlainText);
    DoTranslate(true, CurrentTextDomain());
}

void LocalizedForm::DoTranslate(bool initial, const QString& domain)
{
    if (!LocalizationEnabled())
        return;
    SyncQtTranslation();
    BeforeTranslate(initial);
    if (initial)
        TranslateForm();
    else
        RetranslateFormInDomain(domain);
    AfterTranslate(initial);
}

void LocalizedForm::TranslateForm()
{
    TranslateComponent(m_form, CurrentTextDomain());
}

void LocalizedForm::RetranslateForm()
{
    RetranslateComponent(m_form, CurrentTextDomain());
}

namespace {

// Switches the current text domain for the duration of a call when one is given.
class DomainScope {
public:
    explicit DomainScope(const QString& domain)
    {
        if (!domain.isEmpty()) {
            m_saved = CurrentTextDomain();
            textdomain(domain);
        }
    }
    ~DomainScope()
    {
        if (!m_saved.isEmpty())
            textdomain(m_saved);
    }

private:
    QString m_saved;
};

} // namespace

void LocalizedForm::TranslateFormInDomain(const QString& domain)
{
    const DomainScope scope(domain);
    TranslateComponent(m_form, CurrentTextDomain());
}

void LocalizedForm::RetranslateFormInDomain(const QString& domain)
{
    const DomainScope scope(domain);
    RetranslateComponent(m_form, CurrentTextDomain());
}

void LocalizedForm::BeforeTranslate(bool) { }

void LocalizedForm::AfterTranslate(bool) { }

} // namespace qz

TLocalizedForm::TLocalizedForm(QWidget* aOwner, Qt::WindowFlags flags)
    : TLocalizedFormOf<QWidget>(aOwner, flags)
{
}

TLocalizedForm::~TLocalizedForm() = default;
