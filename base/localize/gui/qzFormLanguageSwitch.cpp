/*
 * Lets the user pick a language from those for which a message catalogue is installed. The
 * constructor builds the controls, fills the list from the catalogue folders and then selects the
 * entry for the current language, in that order because the selection searches the finished list.
 * Filling first gathers folder names that hold a suitable catalogue, then sorts them into plain
 * languages and languages with a country. The dialog only returns a code; applying it is left to
 * the caller.
 */
#include "base/localize/gui/qzFormLanguageSwitch.h"

#include "base/localize/qzGettext.h"
#include "base/localize/qzLocales.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qz {

namespace {

constexpr int kColCaption = 0;
constexpr int kColCode = 1;
constexpr const char* kSourceLanguage = "de";

} // namespace

// An empty folder list or program name selects the default. completeBaseName cuts only the last
// extension, so "tool.v2.exe" looks for "tool.v2.mo".
TFormLanguageSwitch::TFormLanguageSwitch(QWidget* parent, const QStringList& localeFolders, const QString& program)
    : qz::TLocalizedFormOf<QDialog>(parent)
    , FFolders(localeFolders.isEmpty() ? qz::LocaleDirs() : localeFolders)
    , FProgram(program.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() : program)
    , FList(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("FormLanguageSwitch"));
    setWindowTitle(QString::fromUtf8(qz::N_("Programmsprache auswählen")));
    resize(330, 300);

    FList->setObjectName(QStringLiteral("ListLanguages"));
    FList->setColumnCount(3);
    FList->setHeaderLabels({ QString::fromUtf8(qz::N_("Sprache")), QString::fromUtf8(qz::N_("Code")), QString() });
    FList->setColumnWidth(kColCaption, 200);
    FList->setColumnWidth(kColCode, 70);
    // Column 2 is for internal use: FillList marks the base languages there.
    FList->setColumnHidden(2, true);
    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* label = new QLabel(QString::fromUtf8(qz::N_("Verfügbare Sprachen")), this);
    auto* ok = new QPushButton(QString::fromUtf8(qz::N_("Ok")), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8(qz::N_("Abbrechen")), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The first click of the double click has already selected the entry, so accepting is enough.
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { accept(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FList, 1);
    layout->addLayout(buttons);

    FillList();
    SelectCurrent();
}

TFormLanguageSwitch::~TFormLanguageSwitch() = default;

QString TFormLanguageSwitch::BaseLanguage(const QString& name)
{
    // " PT-br " becomes "pt-br", the count stops at the hyphen with n = 2, and the result is "pt".
    // A name that starts with no letter gives an empty string.
    const QString s = name.trimmed().toLower();
    qsizetype n = 0;
    while (n < s.size() && s[n].isLetter())
        ++n;
    return s.left(n);
}

void TFormLanguageSwitch::FillList()
{
    FList->clear();
    // The catalogue folders' sub-folders, each name once (the first folder that has it counts).
    QStringList names;
    QStringList withCatalogue;
    // Any one of these files qualifies a folder.
    const QStringList catalogues { FProgram + QStringLiteral(".mo"),
        QString::fromLatin1(qz::kSharedTextDomain) + QStringLiteral(".mo"), QStringLiteral("default.mo") };
    for (const QString& folder : FFolders) {
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
            if (names.contains(name))
                continue;
            // Noted before the catalogue test, so a name seen in an earlier folder is not tried
            // again in a later one, even if it had no catalogue there.
            names << name;
            const QDir messages(dir.filePath(name) + QStringLiteral("/LC_MESSAGES"));
            for (const QString& c : catalogues)
                if (QFileInfo(messages.filePath(c)).isFile()) {
                    withCatalogue << name;
                    // One hit is enough; going on would enter the same name once per catalogue.
                    break;
                }
        }
    }
    GlobalLogger()->Debug(QStringLiteral("Gefundene Sprachverzeichnisse: %s"), qz::Args(names.join(QLatin1Char('\n'))));

    QStringList bases;
    QStringList countries;
    for (const QString& name : withCatalogue) {
        const QString base = BaseLanguage(name);
        const QString tag = LocaleNameToTag(name.trimmed());
        // Folders whose name has no leading letter, such as "_old", are no languages.
        if (base.isEmpty())
            continue;
        // A tag longer than its leading letters carries more than the language: for "de_DE" the
        // base "de" has 2 characters and the tag "de-DE" has 5, so it goes to the countries. With
        // equal lengths it is a base language.
        if (base.size() < tag.size()) {
            if (!countries.contains(tag)) {
                countries << tag;
                GlobalLogger()->Debug(QStringLiteral("newLangCtry: %s"), qz::Args(tag));
            }
        } else if (!bases.contains(base)) {
            bases << base;
            GlobalLogger()->Debug(QStringLiteral("newLangBase: %s"), qz::Args(base));
        }
    }
    // German needs no catalogue: it is always offered, first among the base languages.
    if (!bases.contains(QLatin1String(kSourceLanguage)))
        bases.prepend(QString::fromLatin1(kSourceLanguage));

    GlobalLogger()->Debug(QStringLiteral("Hinzufügen der Basissprachen"));
    const auto add = [this](const QString& code, int number) {
        // Constructing the item with the tree as parent appends it, so the order of the calls is
        // the order of the list.
        auto* item = new QTreeWidgetItem(FList);
        const TqzLocaleInfo* info = FindLocaleInfo(code);
        // The item is returned even without locale data, because the loop over the base languages
        // writes to the result at once.
        if (!info) {
            GlobalLogger()->Debug(QStringLiteral("Das Ergebnis von GetLocalesInfo ist NULL!"));
            return item;
        }
        const QString native = info->NativeLangName();
        GlobalLogger()->Debug(QStringLiteral("Sprache %d hinzufügen, \"%s\""), qz::Args(qlonglong(number), native));
        item->setText(kColCaption, native);
        item->setText(kColCode, code);
        return item;
    };
    int number = 0;
    // The number runs on through both loops and serves only the log: after two base languages the
    // first country entry is number 3.
    for (const QString& base : bases)
        add(base, ++number)->setText(2, QStringLiteral("<any>"));
    for (const QString& tag : countries)
        add(tag, ++number);
}

void TFormLanguageSwitch::SelectCurrent()
{
    // Each code is tried against the whole list before the next one. With "de-AT" current and no
    // such entry, the first pass finds nothing and the second selects "de".
    const QString current = LocaleNameToTag(GetCurrentLanguage());
    // The language with its country, else the language alone ("de_DE" without a catalogue of its
    // own is shown by the German entry).
    for (const QString& code : { current, BaseLanguage(current) }) {
        for (int i = 0; i < FList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = FList->topLevelItem(i);
            // An empty code must not match an entry whose code column was left empty.
            if (!code.isEmpty() && item->text(kColCode).compare(code, Qt::CaseInsensitive) == 0) {
                FList->setCurrentItem(item);
                return;
            }
        }
    }
    // With no match, both the current item and the selection are cleared, so that SelectedCode
    // returns an empty string until the user picks an entry.
    FList->setCurrentItem(nullptr);
    FList->clearSelection();
}

QString TFormLanguageSwitch::SelectedCode() const
{
    // Goes by the selection and not by the current item; single selection mode allows one entry at
    // most.
    const QList<QTreeWidgetItem*> selected = FList->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(kColCode);
}

QString ShowLanguageDialog(QWidget* parent)
{
    auto dialog = qz::makeForm<TFormLanguageSwitch>(parent);
    // The code is read after exec() has returned, when the dialog is closed but its list still
    // exists.
    return dialog->exec() == QDialog::Accepted ? dialog->SelectedCode() : QString();
}

} // namespace qz
