// Every text the workstation shows passes through the catalogue. A catalogue is generated from the
// template (locale/qzsuite.pot, or the file QZ_PSEUDO_POT names) in which every text reads «text»;
// the program is started as main starts it, switched to that catalogue, and every registered
// document, tool window, device page, app settings form (of both class tables) and a set of
// dialogs is built offscreen. Any visible widget text, tab, action, header, tool tip or window
// title that is not wrapped, after numbers, units, acronyms and the names of programs and products
// are taken out, is a text that bypasses translation: the check names them all.

#include "base/gui/qzBaseDocumentForm.h"
#include "base/gui/qzBaseSettingsForm.h"
#include "base/gui/vrkToolWindow.h"
#include "base/localize/qzGettext.h"
#include "base/localize/qzLocalize.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "platform/widgets/qzPrompts.h"
#include "programs/kavrel/kavrelStartup.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "qz/qzDevices/forms/vrkDlgConfigFiles.h"
#include "shell/vrkFormDataBase.h"
#include "shell/vrkFormLanguageSwitch.h"
#include "shell/vrkMain.h"
#include "shell/vrkShellConsts.h"
#include "support/testutil.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <iostream>

using namespace qz::shell;

namespace {

// A .po of the template's texts, each translated as «text», compiled into <dir>/xx/LC_MESSAGES.
bool writePseudoCatalogue(const QString& pot, const QString& dir, QString& error)
{
    QFile in(pot);
    if (!in.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("no template ") + pot;
        return false;
    }
    // The entry with the empty msgid is the catalogue's header. Its charset makes msgfmt and
    // gettext read the guillemets as UTF-8.
    QStringList out { QStringLiteral("msgid \"\""),
        QStringLiteral("msgstr \"Content-Type: text/plain; charset=UTF-8\\n\""), QString() };
    // The quoted pieces of the current msgid, kept with their quotes and escapes, so they can be
    // copied into the new file unchanged.
    QStringList id;
    bool inId = false;
    const auto flush = [&] {
        // Skips the template's own header, whose id is the single piece "". A long text also
        // begins with an empty piece but has more after it, so the size tells the two apart.
        if (!id.isEmpty() && !(id.size() == 1 && id.first() == QLatin1String("\"\""))) {
            out << QStringLiteral("msgid ") + id.first();
            out << id.mid(1);
            // Quoted strings in a row are joined in a .po file, so the id's pieces only need a
            // mark before and after: "«" "Datei" "»" reads as «Datei».
            out << QStringLiteral("msgstr \"«\"");
            out << id;
            out << QStringLiteral("\"»\"") << QString();
        }
        id.clear();
    };
    for (const QString& raw : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // The blank after msgid matters: without it msgid_plural would match here as well. Comment
        // lines of the template match none of the branches and are dropped.
        if (line.startsWith(QLatin1String("msgid "))) {
            // An entry has no end mark, so the start of the next one is what writes out the one
            // before.
            flush();
            id << line.mid(6);
            inId = true;
        } else if (line.startsWith(QLatin1String("msgstr")) || line.startsWith(QLatin1String("msgid_plural"))) {
            // Ends the id, so that the quoted lines following a translation or a plural form are
            // not added to it. An entry with a plural is thus written with its singular text
            // alone.
            inId = false;
        } else if (inId && line.startsWith(QLatin1Char('"'))) {
            id << line;
        }
    }
    // No further msgid follows the last entry, so it is written here.
    flush();
    // The layout in which gettext looks for a catalogue: the language, here the invented xx, then
    // LC_MESSAGES, then the domain's name with .mo.
    const QString folder = dir + QStringLiteral("/xx/LC_MESSAGES");
    // Made before msgfmt runs, as it does not create the folder of its output file. This also
    // creates dir itself, which the test passes as a path that does not exist yet.
    QDir().mkpath(folder);
    const QString po = dir + QStringLiteral("/pseudo.po");
    qztest::writeFile(po, out.join(QLatin1Char('\n')).toUtf8());
    QProcess msgfmt;
    msgfmt.start(QStringLiteral("msgfmt"), { QStringLiteral("-o"), folder + QStringLiteral("/qzsuite.mo"), po });
    // The wait also fails if msgfmt cannot be started, so the gettext tools must be on the PATH. A
    // faulty entry shows as an exit code other than 0, with the reason on standard error.
    if (!msgfmt.waitForFinished(60000) || msgfmt.exitCode() != 0) {
        error = QString::fromUtf8(msgfmt.readAllStandardError());
        return false;
    }
    return true;
}

// Texts that need no translation: numbers, units, acronyms and names.
bool neutral(QString rest)
{
    // Built once, on the first call. Whole words are compared and case counts: "mV" is accepted,
    // "windows" is not, though "Windows" is.
    static const QSet<QString> names = {
        // units and symbols
        QStringLiteral("V"),
        QStringLiteral("mV"),
        QStringLiteral("A"),
        QStringLiteral("mA"),
        QStringLiteral("Hz"),
        QStringLiteral("kHz"),
        QStringLiteral("s"),
        QStringLiteral("ms"),
        QStringLiteral("µs"),
        QStringLiteral("min"),
        QStringLiteral("h"),
        QStringLiteral("m"),
        QStringLiteral("mm"),
        QStringLiteral("km"),
        QStringLiteral("g"),
        QStringLiteral("dB"),
        QStringLiteral("bit"),
        QStringLiteral("Bit"),
        QStringLiteral("KB"),
        QStringLiteral("MB"),
        QStringLiteral("x"),
        QStringLiteral("y"),
        QStringLiteral("X"),
        QStringLiteral("Y"),
        QStringLiteral("kbit"),
        QStringLiteral("kBit"),
        QStringLiteral("baud"),
        QStringLiteral("Baud"),
        QStringLiteral("ppm"),
        // names of programs, products, protocols and the style list, the same in every language
        QStringLiteral("Travenor"),
        QStringLiteral("Lumitrax"),
        QStringLiteral("Halvet"),
        QStringLiteral("Cirrova"),
        QStringLiteral("Fusion"),
        QStringLiteral("Windows"),
        QStringLiteral("Putty"),
        QStringLiteral("Modbus"),
        QStringLiteral("Dashboard"),
        QStringLiteral("Ethernet"),
        QStringLiteral("Logger"),
        QStringLiteral("Generic"),
        // Qt's own button texts (translated by Qt's catalogue, not ours)
        QStringLiteral("OK"),
        QStringLiteral("Cancel"),
        QStringLiteral("Apply"),
        QStringLiteral("Close"),
        QStringLiteral("Yes"),
        QStringLiteral("No"),
        QStringLiteral("Help"),
        QStringLiteral("Reset"),
    };
    // Takes out the mnemonic mark, which would otherwise split a word: "Cl&ose" becomes "Close"
    // and is found in the list, where "Cl" and "ose" would not be. An ampersand before a blank
    // stays and is dropped by the split below.
    rest.remove(QRegularExpression(QStringLiteral("&(?=\\S)")));
    // Everything that is not a letter separates words, so digits and punctuation vanish: "12.5 mV"
    // leaves "mV", and "OBD2" leaves "OBD".
    for (const QString& word : rest.split(QRegularExpression(QStringLiteral("[^\\p{L}]+")), Qt::SkipEmptyParts)) {
        if (names.contains(word))
            continue;
        // Acronyms and identifiers in capitals (SCPI, CAN, GPS, OBD2, INS, V1...).
        if (word.size() <= 8 && word == word.toUpper())
            continue;
        // One ordinary word is enough. "Datei 3" leaves "Datei", which is not in the list and
        // differs from "DATEI", so the text counts as untranslated.
        return false;
    }
    // Also the result for a text without any letters, such as a number or what is left of a fully
    // wrapped text.
    return true;
}

// Collects findings over many forms: check() is called once for each and walks its widgets,
// widget() picks the texts that a kind of widget shows, and text() decides whether one is a
// finding. Findings, the count and the menus already seen are kept from form to form.
class PseudoCheck {
public:
    // The unwrapped texts of the tree below `root`, each as "<where>: <text>".
    void check(const QString& form, QWidget* root)
    {
        m_form = form;
        m_root = root;
        ++m_built;
        text(QStringLiteral("title"), root->windowTitle());
        // findChildren() goes down through all levels but leaves out the root, which is why the
        // root gets its own call below. Widgets that would stay hidden with the root shown are
        // passed over; a menu is hidden until it is opened, so it is taken regardless.
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->isVisibleTo(root) || qobject_cast<QMenu*>(w))
                widget(w);
        widget(root);
    }
    const QStringList& findings() const { return m_findings; }
    int built() const { return m_built; }

private:
    void text(const QString& where, QString t)
    {
        // Reduced to its plain text first, or tag names such as "b" and "br" would be judged as
        // words.
        if (Qt::mightBeRichText(t))
            t = QTextDocumentFragment::fromHtml(t).toPlainText();
        t = t.trimmed();
        if (t.isEmpty())
            return;
        // Removes each wrapped piece and leaves what stands around it: "«Datei» 3" leaves " 3",
        // which is neutral, while "«Datei» neu" leaves " neu" and is reported. As the pattern
        // cannot cross another guillemet, bare text between two wrapped pieces is not swallowed.
        const QString rest = QString(t).remove(QRegularExpression(QStringLiteral("«[^«»]*»")));
        if (neutral(rest))
            return;
        const QString entry = m_form + QStringLiteral(" | ") + where + QStringLiteral(" | ") + t;
        // Many equal widgets can show the same text, such as buttons without an object name; one
        // line for them is enough.
        if (!m_findings.contains(entry))
            m_findings << entry;
    }
    void actions(const QString& where, const QList<QAction*>& list)
    {
        for (QAction* a : list) {
            // A separator or a hidden action shows the user no text.
            if (a->isSeparator() || !a->isVisible())
                continue;
            text(where + QStringLiteral(" action ") + a->objectName(), a->text());
            // An action without a tool tip of its own returns its text instead, without the
            // mnemonic mark. Comparing with both forms keeps one untranslated text from being
            // listed twice.
            if (a->toolTip() != a->text() && a->toolTip() != QString(a->text()).remove(QLatin1Char('&')))
                text(where + QStringLiteral(" tip ") + a->objectName(), a->toolTip());
            if (a->menu() && !m_seenMenus.contains(a->menu())) {
                // Entered before the descent, so a menu reached by several ways is read once and
                // one that leads back to itself cannot loop.
                m_seenMenus.insert(a->menu());
                text(where + QStringLiteral(" menu"), a->menu()->title());
                actions(where + QStringLiteral(" > ") + a->menu()->objectName(), a->menu()->actions());
            }
        }
    }
    void widget(QWidget* w)
    {
        // Class and object name together say where a finding is, as many widgets have no object
        // name.
        const QString name = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        if (!w->toolTip().isEmpty())
            text(name + QStringLiteral(" tip"), w->toolTip());
        if (auto* l = qobject_cast<QLabel*>(w))
            text(name, l->text());
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text(name, b->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text(name, g->title());
        else if (auto* d = qobject_cast<QDockWidget*>(w))
            text(name, d->windowTitle());
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            text(name + QStringLiteral(" placeholder"), e->placeholderText());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            text(name, g->title());
        // The label of each visible tab is read here, whether or not its page is the current one.
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    text(name + QStringLiteral(" tab ") + tabs->widget(i)->objectName(), tabs->tabText(i));
        if (auto* box = qobject_cast<QToolBox*>(w))
            for (int i = 0; i < box->count(); ++i)
                text(name + QStringLiteral(" page"), box->itemText(i));
        // All entries of a fixed list are read, not just the selected one. An editable box is left
        // out, as its entries may be values rather than texts.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable())
            for (int i = 0; i < combo->count(); ++i)
                text(name + QStringLiteral(" item"), combo->itemText(i));
        // Header texts are not widgets, so they are asked from the model, leaving out hidden
        // columns and trees whose header is not shown.
        if (auto* view = qobject_cast<QTreeView*>(w); view && !view->isHeaderHidden() && view->model())
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (!view->isColumnHidden(c))
                    text(name + QStringLiteral(" header"), view->model()->headerData(c, Qt::Horizontal).toString());
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && !qobject_cast<QTreeView*>(w) && view->model())
            if (auto* header = view->findChild<QHeaderView*>();
                header && header->isVisibleTo(m_root) && header->orientation() == Qt::Horizontal)
                for (int c = 0; c < view->model()->columnCount(); ++c)
                    if (!header->isSectionHidden(c))
                        text(name + QStringLiteral(" header"), view->model()->headerData(c, Qt::Horizontal).toString());
        // Bars keep their texts in actions; from there actions() follows the submenus as well.
        if (qobject_cast<QToolBar*>(w) || qobject_cast<QMenuBar*>(w))
            actions(name, w->actions());
        // The menu of a tool button belongs to the button and need not hang on any action, so the
        // bars above would not lead to it.
        if (auto* b = qobject_cast<QToolButton*>(w); b && b->menu() && !m_seenMenus.contains(b->menu())) {
            m_seenMenus.insert(b->menu());
            actions(name + QStringLiteral(" > ") + b->menu()->objectName(), b->menu()->actions());
        }
    }

    QString m_form;
    QWidget* m_root = nullptr;
    QStringList m_findings;
    QSet<QMenu*> m_seenMenus;
    int m_built = 0;
};

QString potFile()
{
    // A variable that is unset and one that is empty both read as an empty string and give the
    // template of the source tree.
    const QString chosen = qEnvironmentVariable("QZ_PSEUDO_POT");
    return chosen.isEmpty() ? QStringLiteral(QZ_SOURCE_ROOT "/locale/qzsuite.pot") : chosen;
}

// A bare app object of the class a row accepts is not needed: the forms are built without one, as
// the registry's factories make them before the editor hands them their app.
void checkRegistry(PseudoCheck& check, const qz::forms::SettingsFormRegistry& registry, const QString& table)
{
    for (const qz::forms::SettingsFormRow& row : registry.rows()) {
        // Declared before the form, so it is destroyed after it. The form leaves its parent when
        // the unique_ptr deletes it; in the other order the host would delete its child first and
        // the unique_ptr would delete it again.
        QWidget host;
        host.resize(1000, 700);
        std::unique_ptr<TBaseSettingsForm> form;
        try {
            form = row.make(&host);
        } catch (const std::exception& e) {
            // A form that needs its app to be built is checked where the editor shows it.
            std::cerr << "not built without an app: " << row.formClass.toStdString() << ": " << e.what() << "\n";
        }
        // Reached with a null form after an exception too. Such a row is not counted in built().
        if (!form)
            continue;
        form->resize(1000, 700);
        form->show();
        // Lets pending layout and show events run, so the form is read in the state a user would
        // see.
        QApplication::processEvents();
        check.check(table + QLatin1Char(' ') + row.formClass, form.get());
    }
}

TEST(PseudoCatalogue, EveryShownTextPassesThroughTheCatalogue)
{
    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir dir;
    qztest::ScopedEnv env;
    // Set before startUp(), so they are in place whenever the start looks for its folders.
    for (const char* name : { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" })
        env.set(name, dir.filePath(QString::fromLatin1(name)));
    QString error;
    // Fatal, because without the catalogue nothing would be wrapped and nearly every text would be
    // reported.
    ASSERT_TRUE(writePseudoCatalogue(potFile(), dir.filePath(QStringLiteral("locale")), error)) << error.toStdString();
    env.set("QZ_LOCALE_DIR", dir.filePath(QStringLiteral("locale")));

    auto services = kavrel::startUp(*qApp);
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    qz::AddLocaleDir(dir.filePath(QStringLiteral("locale")));
    // Comes after startUp(), which chooses a language itself, and before any form is built, so the
    // forms take their texts from the new catalogue.
    UseLanguage(QStringLiteral("xx"));
    // Proves with one known text that the switch worked, before a long list of findings could hide
    // the real cause.
    ASSERT_EQ(qz::_("Datei"), QStringLiteral("«Datei»"));

    PseudoCheck check;
    {
        ShellTables tables = services->Tables();
        auto w = qz::makeForm<TFormMain>(tables);
        TNuvoDevices* d = NuvoDevices();
        d->SetBroadcastAdapters({ QStringLiteral("127.0.0.1") });
        d->SetBroadcastAddress(QStringLiteral("127.255.255.255"));
        d->SetBroadcastWaitTime(0.1f);
        w->resize(1200, 800);
        w->show();
        QApplication::processEvents();
        // The bare window is read first, so its own menus and bars are listed under its name and
        // not under that of a document.
        check.check(QStringLiteral("FormMain"), w.get());
        // Each document, shown in the window without an object; each tool window, shown.
        for (const DocumentEntry& doc : tables.documents) {
            TBaseDocumentForm* form = w->Document(doc.name);
            if (!form)
                continue;
            // The archive lists what a node names; the others show no object.
            TNavDataInfoItem all;
            all.SetInfoType(ndiAll);
            all.SetDirectory(GlobalSettings()->Paths()->DataDir());
            try {
                w->ShowDocument(form, doc.name == QLatin1String(kDocDataBase) ? &all : nullptr, {});
            } catch (const std::exception& e) {
                // Only printed: the form exists even if showing it failed, and is still checked
                // below.
                std::cerr << "document " << doc.name.toStdString() << ": " << e.what() << "\n";
            }
            QApplication::processEvents();
            check.check(QStringLiteral("document ") + doc.name, form);
            // Takes the document out of the window again before the next one is shown.
            w->ShowDocument(nullptr, nullptr, {});
        }
        w->ShowDocument(nullptr, nullptr, {});
        for (const ToolWindowEntry& tool : tables.toolWindows) {
            ToolWindows()->Show(tool.name);
            QApplication::processEvents();
            // A name without a tool window is passed over. Where there is a dock panel, that is
            // the root, so the title on the dock is checked along with the content.
            if (TvrkToolWindow* t = ToolWindows()->GetToolWindowByName(tool.name))
                check.check(QStringLiteral("tool window ") + tool.name,
                    t->DockPanel() ? static_cast<QWidget*>(t->DockPanel()) : t);
        }
        w->close();
    }
    // The device pages and the app forms of both class tables.
    using qz::forms::DevicePage;
    for (const auto page : { DevicePage::DeviceSettings, DevicePage::NetworkBase, DevicePage::InactiveApp }) {
        // As in checkRegistry(), the host must outlive the form built on it.
        QWidget host;
        std::unique_ptr<TBaseSettingsForm> form = qz::forms::settingsForms().makeDevicePage(page, &host);
        if (!form)
            continue;
        form->resize(1000, 700);
        form->show();
        QApplication::processEvents();
        check.check(QStringLiteral("device page ") + qz::forms::settingsForms().devicePageClass(page), form.get());
    }
    // Both tables go through the same steps; the prefix shows in a finding which of them its form
    // came from.
    checkRegistry(check, qz::forms::settingsForms(), QStringLiteral("app form"));
    checkRegistry(check, qz::forms::appConfigForms(), QStringLiteral("app configuration form"));
    // Dialogs of the shell and of the stored configurations.
    {
        // Shown with show() and not run as modal, so the test goes on without anyone closing the
        // dialog.
        auto d = qz::makeForm<TFormLanguageSwitch>();
        d->show();
        check.check(QStringLiteral("dialog TFormLanguageSwitch"), d.get());
    }
    {
        auto d = qz::makeForm<TFormSaveConfigFile>(QStringLiteral("genericlog"), 1u);
        d->show();
        check.check(QStringLiteral("dialog TFormSaveConfigFile"), d.get());
    }
    {
        auto d = qz::makeForm<TFormLoadConfigFile>(QStringLiteral("genericlog"));
        d->show();
        check.check(QStringLiteral("dialog TFormLoadConfigFile"), d.get());
    }

    // The main window, its documents and tool windows, the device pages, both class tables, dialogs.
    EXPECT_GT(check.built(), 40);
    // Printed on success as well, so a fall in the number of forms can be noticed while it is
    // still above the limit.
    std::cerr << check.built() << " forms checked\n";
    // Optional: names a file for the findings, one to a line. It is written before the expectation
    // and also when there are none, which leaves an empty file.
    const QString report = qEnvironmentVariable("QZ_PSEUDO_REPORT");
    if (!report.isEmpty())
        qztest::writeFile(report, check.findings().join(QLatin1Char('\n')).toUtf8());
    // One expectation for the whole run, so a failure lists the findings of all forms together.
    EXPECT_TRUE(check.findings().isEmpty()) << check.findings().size() << " texts bypass the catalogue:\n"
                                            << check.findings().join(QLatin1Char('\n')).toStdString();
    // Ended by hand while the prompts still exist: being declared before them, the services would
    // otherwise be destroyed after them. All forms are gone by now, as each lived in an inner
    // block.
    services.reset();
}

} // namespace
