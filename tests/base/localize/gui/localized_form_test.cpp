/*
 * Checks that forms derived from TLocalizedForm are translated on creation or first show and again
 * at a language switch. TestForm holds German source texts and counts its translations; texts()
 * collects its captions in a fixed order for comparison with kGerman and kEnglish. The fixture
 * builds an English catalogue in a temporary folder, selects its text domain and starts in German.
 * Language, domain and translator are process-wide state, so SetUp and TearDown reset them around
 * each test.
 */
#include "base/localize/gui/qzLocalizedForm.h"
#include "base/localize/gui/qzQtTranslation.h"
#include "base/localize/localize_fixture.h"
#include "base/qzTranslate.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using qz::N_;

// A form with one widget of each translated kind, built in German.
class TestForm : public TLocalizedForm {
public:
    TestForm()
    {
        setWindowTitle(N_("Einstellungen"));
        auto* layout = new QVBoxLayout(this);
        // The same word as the text of the edit field below: here it must become File, there it
        // must stay Datei.
        label = new QLabel(N_("Datei"), this);
        button = new QPushButton(N_("&Speichern"), this);
        button->setToolTip(N_("Schließt das Fenster"));
        edit = new QLineEdit(this);
        edit->setText(QStringLiteral("Datei")); // user input, never translated
        edit->setPlaceholderText(N_("Name eingeben"));
        combo = new QComboBox(this);
        combo->addItems({ N_("Allgemein"), N_("Erweitert") });
        tabs = new QTabWidget(this);
        // addTab makes the tab widget the owner of the page.
        tabs->addTab(new QWidget, N_("Allgemein"));
        tree = new QTreeWidget(this);
        // The second header is a plain literal without N_ and is not part of texts().
        tree->setHeaderLabels({ N_("Spalte"), QStringLiteral("x") });
        action = new QAction(N_("Öffnen"), this);
        addAction(action);
        // The widgets have different types, so the list type is spelled out for the loop. The
        // action is no widget and has no place in the layout.
        for (QWidget* w : std::initializer_list<QWidget*> { label, button, edit, combo, tabs, tree })
            layout->addWidget(w);
    }

    // Separates the first translation of a form from later ones, so the tests can tell a repeated
    // or skipped pass from a correct one.
    void AfterTranslate(bool initial) override { ++(initial ? initialCount : retranslateCount); }

    // The order must match kGerman and kEnglish entry by entry: a new text belongs at the same
    // position in all three.
    QStringList texts() const
    {
        return { windowTitle(), label->text(), button->text(), button->toolTip(), edit->text(), edit->placeholderText(),
            combo->itemText(0), combo->itemText(1), tabs->tabText(0), tree->headerItem()->text(0), action->text() };
    }

    QLabel* label;
    QPushButton* button;
    QLineEdit* edit;
    QComboBox* combo;
    QTabWidget* tabs;
    QTreeWidget* tree;
    QAction* action;
    int initialCount = 0;
    int retranslateCount = 0;
};

const QStringList kGerman { QStringLiteral("Einstellungen"), QStringLiteral("Datei"), QStringLiteral("&Speichern"),
    QStringLiteral("Schließt das Fenster"), QStringLiteral("Datei"), QStringLiteral("Name eingeben"),
    QStringLiteral("Allgemein"), QStringLiteral("Erweitert"), QStringLiteral("Allgemein"), QStringLiteral("Spalte"),
    QStringLiteral("Öffnen") };
// The fifth entry stays Datei because it is the edit field's content, not a caption.
const QStringList kEnglish { QStringLiteral("Settings"), QStringLiteral("File"), QStringLiteral("&Save"),
    QStringLiteral("Closes the window"), QStringLiteral("Datei"), QStringLiteral("Enter a name"),
    QStringLiteral("General"), QStringLiteral("Advanced"), QStringLiteral("General"), QStringLiteral("Column"),
    QStringLiteral("Open") };

class LocalizedFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qz::ResetGettextForTests();
        qz::InstallTranslator();
        const QString root = m_tmp.path() + QStringLiteral("/locale");
        // Only English gets a catalogue. German needs none, as the source texts are German
        // already.
        qztest::buildCatalogue(QStringLiteral("qztest-en.po"), root, QStringLiteral("en"), QStringLiteral("qztest"));
        qz::AddLocaleDir(root);
        // Must be the domain name the catalogue was built under, or lookups would not reach it.
        textdomain(QStringLiteral("qztest"));
        UseLanguage(QStringLiteral("de"));
    }
    void TearDown() override
    {
        // One test switches localization off; turning it on here keeps that from affecting later
        // tests.
        qz::SetLocalizationEnabled(true);
        qz::setTranslator({});
        qz::ResetGettextForTests();
    }
    QTemporaryDir m_tmp;
};

TEST_F(LocalizedFormTest, EachSwitchTranslatesEveryFormOnce)
{
    // Compared relative to this count, so targets registered elsewhere do not disturb the test.
    const int before = qz::LocalizedTargetCount();
    auto a = qz::makeForm<TestForm>();
    EXPECT_EQ(a->texts(), kGerman);
    EXPECT_EQ(a->initialCount, 1);

    SwitchLanguage(QStringLiteral("en"));
    EXPECT_EQ(a->texts(), kEnglish);
    EXPECT_EQ(a->retranslateCount, 1);

    // Created after the switch: comes up in English, and is not translated again on creation.
    auto b = qz::makeForm<TestForm>();
    EXPECT_EQ(b->texts(), kEnglish);
    EXPECT_EQ(b->initialCount, 1);
    EXPECT_EQ(b->retranslateCount, 0);
    EXPECT_EQ(qz::LocalizedTargetCount(), before + 2);

    SwitchLanguage(QStringLiteral("de"));
    EXPECT_EQ(a->texts(), kGerman);
    EXPECT_EQ(b->texts(), kGerman);
    // Form a has now gone through two switches and b through one, since b was created between
    // them. The initial counts stay at 1.
    EXPECT_EQ(a->retranslateCount, 2);
    EXPECT_EQ(b->retranslateCount, 1);
    EXPECT_EQ(a->initialCount, 1);

    a.reset();
    // Destroying a form takes it off the list of targets, so a later switch cannot reach a dead
    // object.
    EXPECT_EQ(qz::LocalizedTargetCount(), before + 1);
    SwitchLanguage(QStringLiteral("en")); // the freed form is not visited
    EXPECT_EQ(b->texts(), kEnglish);
    b.reset();
    EXPECT_EQ(qz::LocalizedTargetCount(), before);
}

TEST_F(LocalizedFormTest, ShowingTranslatesAFormBuiltWithoutTheFactory)
{
    UseLanguage(QStringLiteral("en"));
    TestForm form;
    // The constructor alone does not translate. Without makeForm the first show does it, and a
    // second show must not repeat it.
    EXPECT_EQ(form.initialCount, 0);
    form.show();
    EXPECT_EQ(form.texts(), kEnglish);
    EXPECT_EQ(form.initialCount, 1);
    form.hide();
    form.show();
    EXPECT_EQ(form.initialCount, 1);
}

TEST_F(LocalizedFormTest, TextSetByTheProgramIsTheNewGermanText)
{
    auto form = qz::makeForm<TestForm>();
    SwitchLanguage(QStringLiteral("en"));
    EXPECT_EQ(form->label->text(), QStringLiteral("File"));
    form->label->setText(N_("Öffnen")); // a computed caption, set in German
    // Switching to the language already in use still visits the forms, which is how the new
    // caption gets translated.
    SwitchLanguage(QStringLiteral("en"));
    EXPECT_EQ(form->label->text(), QStringLiteral("Open"));
    SwitchLanguage(QStringLiteral("de"));
    // Going back yields the caption set by the program, not Datei: the changed text has replaced
    // the remembered source text.
    EXPECT_EQ(form->label->text(), QStringLiteral("Öffnen"));
}

TEST_F(LocalizedFormTest, ExcludedClassesAndPropertiesStayGerman)
{
    TP_GlobalIgnoreClass(QStringLiteral("QLabel"));
    // Named for the base class but effective on a QPushButton, so the rule covers derived classes.
    // It affects the tooltip alone; the button's text is still translated below.
    TP_GlobalIgnoreClassProperty(QStringLiteral("QAbstractButton"), QStringLiteral("toolTip"));
    UseLanguage(QStringLiteral("en"));
    auto form = qz::makeForm<TestForm>();
    EXPECT_EQ(form->label->text(), QStringLiteral("Datei"));
    EXPECT_EQ(form->button->toolTip(), QStringLiteral("Schließt das Fenster"));
    EXPECT_EQ(form->button->text(), QStringLiteral("&Save"));
}

TEST_F(LocalizedFormTest, WithLocalizationOffFormsNeitherRegisterNorTranslate)
{
    // Switched off before the form is made, because registration and the first translation happen
    // in makeForm.
    qz::SetLocalizationEnabled(false);
    UseLanguage(QStringLiteral("en"));
    const int before = qz::LocalizedTargetCount();
    auto form = qz::makeForm<TestForm>();
    EXPECT_EQ(qz::LocalizedTargetCount(), before);
    EXPECT_EQ(form->texts(), kGerman);
    EXPECT_EQ(form->initialCount, 0);
}

TEST_F(LocalizedFormTest, TranslatingInAnotherDomainRestoresTheCurrentOne)
{
    // The current domain is deliberately a different one, so the English title can come only from
    // the domain passed to TranslateFormInDomain.
    textdomain(QStringLiteral("kavrel"));
    UseLanguage(QStringLiteral("en"));
    TestForm form;
    form.TranslateFormInDomain(QStringLiteral("qztest"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(CurrentTextDomain(), QStringLiteral("kavrel"));
}

TEST_F(LocalizedFormTest, QtStandardButtonsFollowTheLanguage)
{
    // Builds a new box per call, so its button text is looked up under the language of that
    // moment. The mnemonic sign is removed because its presence and position may differ.
    auto yesText = [] {
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&'));
    };
    auto form = qz::makeForm<TestForm>(); // German: Qt's buttons speak German too
    EXPECT_EQ(qz::InstalledQtTranslation(), QStringLiteral("de"));
    EXPECT_EQ(yesText(), QStringLiteral("Ja"));
    SwitchLanguage(QStringLiteral("en"));
    // Qt's own source texts are English, so for English no Qt translation is installed and the
    // name is empty.
    EXPECT_EQ(qz::InstalledQtTranslation(), QString());
    EXPECT_EQ(yesText(), QStringLiteral("Yes"));
    SwitchLanguage(QStringLiteral("de"));
    EXPECT_EQ(yesText(), QStringLiteral("Ja"));
    // Under a C or POSIX locale, or a language without a catalogue, the programs speak German:
    // so does Qt.
    for (const char* lang : { "C", "POSIX", "sv_SE", "en_US" }) {
        SCOPED_TRACE(lang);
        SwitchLanguage(QString::fromLatin1(lang));
        // The fixture built a catalogue for en, not en_US, so the region must be ignored for this
        // entry to come out English. The three before it expect German.
        const bool english = QLatin1String(lang) == QLatin1String("en_US");
        EXPECT_EQ(qz::InstalledQtTranslation(), english ? QString() : QStringLiteral("de"));
        EXPECT_EQ(yesText(), english ? QStringLiteral("Yes") : QStringLiteral("Ja"));
    }
}

} // namespace
