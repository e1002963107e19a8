/*
 * Lets the user choose a language for each of several programs and stores the choices in the
 * registry. The program list is built from registry value names that are program paths; making a
 * row current scans that program's catalogue folders and refills the language list. Assigning only
 * changes the text in the program row, so the tree itself holds the pending choices until they are
 * accepted. Accepting writes each row to the current user's branch, while cancelling writes
 * nothing. Codes are brought to one spelling before they are shown, and that shown spelling is
 * what gets stored.
 */
#include "programs/pellquin/lib/qzFormLanguageSwitchSimple.h"

#include "base/localize/qzGettext.h"
#include "base/localize/qzLocales.h"
#include "base/localize/qzLocalize.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/os/qzRegistry.h"
#include "platform/widgets/qzPrompts.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

using qz::os::RegistryRoot;

namespace {

// The locale table comes first; QLocale answers when the code is not in the table or its entry has
// an empty name.
QString nativeLanguageName(const QString& code)
{
    if (const TqzLocaleInfo* info = FindLocaleInfo(code)) {
        const QString name = info->NativeLangName();
        if (!name.isEmpty())
            return name;
    }
    return QLocale(code).nativeLanguageName();
}

QString nativeCountryName(const QString& code)
{
    if (const TqzLocaleInfo* info = FindLocaleInfo(code)) {
        const QString name = info->NativeCountryName();
        if (!name.isEmpty())
            return name;
    }
    return QLocale(code).nativeTerritoryName();
}

// The catalogue folders of a program: "locale" beside it and the shared folder of an installed
// tree; for this process also the folders its own catalogues come from.
QStringList localeFolders(const QString& programPath, bool own)
{
    // For /opt/x/bin/tool this gives /opt/x/bin/locale and /opt/x/bin/../share/qzsuite/locale. The
    // folders are not checked here; one that does not exist simply yields no entries when it is
    // listed.
    const QString dir = QFileInfo(programPath).absolutePath();
    QStringList folders { dir + QStringLiteral("/locale"), dir + QStringLiteral("/../share/qzsuite/locale") };
    if (own)
        folders += qz::LocaleDirs();
    return folders;
}

} // namespace

// An empty `ownProgram` means the running executable. The path is compared as plain text later on,
// both with registry names and to decide whether this process's own catalogue folders count.
TFormLanguageSwitch::TFormLanguageSwitch(QWidget* parent, const QString& ownProgram)
    : qz::TLocalizedFormOf<QDialog>(parent)
    , FOwnProgram(ownProgram.isEmpty() ? QCoreApplication::applicationFilePath() : ownProgram)
    , FPrograms(new QTreeWidget(this))
    , FLanguages(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("FormLanguageSwitch"));
    setWindowTitle(QString::fromUtf8(qz::N_("Programmsprache auswählen")));
    resize(640, 420);

    FPrograms->setHeaderLabels({ QString::fromUtf8(qz::N_("Programm")), QString::fromUtf8(qz::N_("Sprache")) });
    FPrograms->setRootIsDecorated(false);
    FPrograms->setColumnWidth(pcProgram, 420);
    FLanguages->setColumnCount(3);
    FLanguages->setHeaderLabels({ QString::fromUtf8(qz::N_("Sprache")), QString::fromUtf8(qz::N_("Code")), QString() });
    // The detail column is filled for each language but stays hidden; the visible columns are
    // caption and code.
    FLanguages->setColumnHidden(lcDetail, true);
    FLanguages->setRootIsDecorated(false);
    FLanguages->setColumnWidth(lcCaption, 220);

    auto* assign = new QPushButton(QString::fromUtf8(qz::N_("Sprache zuordnen")), this);
    auto* ok = new QPushButton(QString::fromUtf8(qz::N_("Ok")), this);
    auto* cancel = new QPushButton(QString::fromUtf8(qz::N_("Abbrechen")), this);
    ok->setDefault(true);
    const QString ctx = QStringLiteral("Programmsprache");
    connect(assign, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { AssignLanguage(); }));
    connect(ok, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { AcceptChoices(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FLanguages, &QTreeWidget::itemDoubleClicked, this,
        qz::guardedSlot(ctx, [this](QTreeWidgetItem*, int) { AssignLanguage(); }));
    // This has to be connected before FillPrograms runs below, because selecting the first row
    // there is what fills the language list. Without a current row the empty path empties that
    // list.
    connect(FPrograms, &QTreeWidget::currentItemChanged, this,
        qz::guardedSlot(ctx, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
            FillLanguages(current ? current->text(pcProgram) : QString());
        }));

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QString::fromUtf8(qz::N_("Programme")), this));
    left->addWidget(FPrograms);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QString::fromUtf8(qz::N_("Sprachen")), this));
    right->addWidget(FLanguages);
    lists->addLayout(left, 3);
    lists->addLayout(right, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(assign);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);

    FillPrograms();
}

TFormLanguageSwitch::~TFormLanguageSwitch() = default;

// Rebuilds the rows from the registry at once, so assignments not yet accepted are lost.
void TFormLanguageSwitch::SetSelfRodezidtionOnly(bool v)
{
    FSelfOnly = v;
    FillPrograms();
}

// Takes the leading letters in lower case: "de_AT" gives "de", and a code that starts with a digit
// gives an empty string.
QString TFormLanguageSwitch::BaseLanguage(const QString& code)
{
    const QString s = code.trimmed().toLower();
    qsizetype n = 0;
    while (n < s.size() && s[n].isLetter())
        ++n;
    return s.left(n);
}

// Uses a dash as separator, with lower case before the first one and upper case after it: "pt_br"
// becomes "pt-BR", "DE" becomes "de".
QString TFormLanguageSwitch::CanonicalLanguage(const QString& code)
{
    QString s = code.trimmed();
    s.replace(QLatin1Char('_'), QLatin1Char('-'));
    const qsizetype dash = s.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return s.toLower();
    return s.left(dash).toLower() + QLatin1Char('-') + s.mid(dash + 1).toUpper();
}

void TFormLanguageSwitch::FillPrograms()
{
    FPrograms->clear();
    const QString key = QString::fromLatin1(kLocalesRegistryKey);
    QStringList names;
    if (!FSelfOnly) {
        // A path found under both roots gets one row. The order of the roots affects only the
        // order of rows, not which language wins.
        for (const RegistryRoot root : { RegistryRoot::LocalMachine, RegistryRoot::CurrentUser })
            for (const QString& name : qz::os::ReadRegistryValueNames(root, key))
                if (!names.contains(name))
                    names << name;
    }
    // The own program is a candidate even when it has no registry entry yet.
    if (!names.contains(FOwnProgram))
        names << FOwnProgram;
    for (const QString& path : names) {
        if (!QFileInfo(path).isFile())
            continue; // a program that is no longer there
        QString language;
        // The user's value wins; the machine-wide one is read only if the first read fails.
        if (!qz::os::ReadRegistryText(RegistryRoot::CurrentUser, key, path, language)
            && !qz::os::ReadRegistryText(RegistryRoot::LocalMachine, key, path, language))
            language.clear(); // no choice stored yet
        auto* item = new QTreeWidgetItem(FPrograms);
        // The shown text is also the registry value name used when saving, so it must remain the
        // full, unaltered path.
        item->setText(pcProgram, path);
        item->setText(pcLanguage, language.isEmpty() ? QString() : CanonicalLanguage(language));
    }
    if (FPrograms->topLevelItemCount() > 0)
        FPrograms->setCurrentItem(FPrograms->topLevelItem(0));
    else
        FLanguages->clear();
}

void TFormLanguageSwitch::FillLanguages(const QString& programPath)
{
    FLanguages->clear();
    if (programPath.isEmpty())
        return;
    // Only the last suffix is dropped: "tool.exe" looks for "tool.mo", "my.tool.exe" for
    // "my.tool.mo".
    const QString program = QFileInfo(programPath).completeBaseName();
    const QStringList catalogues { program + QStringLiteral(".mo"), QStringLiteral("default.mo"),
        QString::fromLatin1(qz::kSharedTextDomain) + QStringLiteral(".mo") };
    // German is the language of the texts themselves: it needs no catalogue and is always offered,
    // so that a program switched to another language can be switched back.
    std::set<QString> codes { QStringLiteral("de") };
    for (const QString& folder : localeFolders(programPath, programPath == FOwnProgram)) {
        const QDir dir(folder);
        // A subfolder counts as a language as soon as one of the three catalogues is in it. The
        // set merges the same folder name found in several places.
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            for (const QString& mo : catalogues)
                if (QFileInfo::exists(dir.filePath(sub + QStringLiteral("/LC_MESSAGES/") + mo))) {
                    codes.insert(sub);
                    break;
                }
    }
    // Base languages first (each once), then the regional variants.
    QStringList bases;
    QStringList regional;
    for (const QString& code : codes) {
        const QString base = BaseLanguage(code);
        const QString canonical = CanonicalLanguage(code);
        // A canonical code longer than its base carries a region or other suffix: "pt_BR" compares
        // 2 with 5 and is regional, "de" compares 2 with 2 and is a base. A regional folder alone
        // does not add its base language.
        if (base.size() < canonical.size())
            regional << canonical;
        else if (!base.isEmpty() && !bases.contains(base))
            bases << base;
    }
    for (const QString& base : bases) {
        auto* item = new QTreeWidgetItem(FLanguages);
        item->setText(lcCaption, nativeLanguageName(base));
        item->setText(lcCode, base);
        item->setText(lcDetail, QStringLiteral("<any>"));
    }
    for (const QString& code : regional) {
        auto* item = new QTreeWidgetItem(FLanguages);
        item->setText(lcCaption, nativeLanguageName(code));
        item->setText(lcCode, code);
        item->setText(lcDetail, nativeCountryName(code));
    }
}

void TFormLanguageSwitch::AssignLanguage()
{
    // Either list may lack a current row, and then nothing changes.
    QTreeWidgetItem* program = FPrograms->currentItem();
    QTreeWidgetItem* language = FLanguages->currentItem();
    if (program && language)
        program->setText(pcLanguage, language->text(lcCode));
}

void TFormLanguageSwitch::AcceptChoices()
{
    const QString key = QString::fromLatin1(kLocalesRegistryKey);
    QStringList failed;
    // Rows the user did not touch are written too, so a language that came from the machine-wide
    // branch becomes a user entry. A failure does not stop the loop; the remaining programs are
    // still saved.
    for (int i = 0; i < FPrograms->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = FPrograms->topLevelItem(i);
        if (!qz::os::WriteRegistryText(RegistryRoot::CurrentUser, key, item->text(pcProgram), item->text(pcLanguage)))
            failed << item->text(pcProgram);
    }
    if (!failed.isEmpty()) {
        // The path list is inserted after translation, since the catalogue lookup needs the
        // constant text with its placeholder.
        const QString message
            = qz::_("Die Sprache konnte nicht gespeichert werden für: %1").arg(failed.join(QStringLiteral(", ")));
        GlobalLogger()->Error(message);
        qz::prompts().error(this, message);
        // The dialog stays open with its choices, so Ok can be tried again; entries already
        // written remain.
        return;
    }
    accept();
}
