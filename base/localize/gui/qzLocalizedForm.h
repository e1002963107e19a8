#pragma once

// Base of every translatable window. A form translates its texts once after it has been built and
// again whenever the language is switched (SwitchLanguage); a form created after a switch comes up
// in the language then in use.
//
// C++ has no hook after the most derived constructor, so the first translation runs either when
// the form is created through qz::makeForm (at once) or when it is polished, which happens before
// it is shown or laid out for the first time. A constructor that lays itself out (adjustSize)
// calls AfterConstruction() at its end.
//
// Window classes derive from TLocalizedForm (a QWidget) or from TLocalizedFormOf<QMainWindow>,
// TLocalizedFormOf<QDialog>, ... and set their texts in German, marked with qz::N_.

#include "base/localize/qzLocalize.h"

#include <QEvent>
#include <QWidget>

#include <memory>
#include <utility>

namespace qz {

// The translation logic of a form, independent of its widget class.
class LocalizedForm : public ILocalizedTarget {
public:
    explicit LocalizedForm(QWidget* form);
    ~LocalizedForm() override;
    LocalizedForm(const LocalizedForm&) = delete;
    LocalizedForm& operator=(const LocalizedForm&) = delete;

    // The first translation (once; later calls do nothing). Every label of the form left to Qt's
    // automatic text format becomes plain text first: labels show outside texts.
    void AfterConstruction();
    bool Constructed() const { return m_constructed; }

    // With localisation on: BeforeTranslate(initial); TranslateForm() when initial, otherwise
    // RetranslateFormInDomain(domain); AfterTranslate(initial).
    void DoTranslate(bool initial, const QString& domain) override;

    virtual void TranslateForm();
    virtual void TranslateFormInDomain(const QString& domain);
    virtual void RetranslateForm();
    virtual void RetranslateFormInDomain(const QString& domain);
    // Hooks for texts the translator cannot reach (built lists, computed captions); empty here.
    virtual void BeforeTranslate(bool initial);
    virtual void AfterTranslate(bool initial);

protected:
    QWidget* formWidget() const { return m_form; }

private:
    QWidget* m_form; // the form itself (this object is a base of it)
    bool m_constructed = false;
};

template <class Base> class TLocalizedFormOf : public Base, public LocalizedForm {
public:
    template <class... Args>
    explicit TLocalizedFormOf(Args&&... args)
        : Base(std::forward<Args>(args)...)
        , LocalizedForm(this)
    {
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Polish)
            AfterConstruction();
        return Base::event(e);
    }
};

// Builds a form and translates it at once.
template <class T, class... Args> std::unique_ptr<T> makeForm(Args&&... args)
{
    auto form = std::make_unique<T>(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}

} // namespace qz

class TLocalizedForm : public qz::TLocalizedFormOf<QWidget> {
    Q_OBJECT
public:
    explicit TLocalizedForm(QWidget* aOwner = nullptr, Qt::WindowFlags flags = {});
    ~TLocalizedForm() override;
};
