/*
 * Walks the object tree below a root and passes the texts of its widgets and actions through the
 * message catalogues. The source text and the last translation are stored as dynamic properties on
 * the translated object itself, so no table has to follow the life of the objects. On a later pass
 * this stored pair decides whether a text is an earlier translation or a new source text. That is
 * why first translation and re-translation can share one walk.
 */
#include "base/localize/gui/qzFormTranslator.h"

#include "base/localize/qzGettext.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTabWidget>
#include <QToolBox>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace qz {

namespace {

// Dynamic properties that keep the German text and the last translation of each text.
QByteArray idKey(const QString& name)
{
    return "_qz_msgid_" + name.toLatin1();
}
QByteArray lastKey(const QString& name)
{
    return "_qz_msgtr_" + name.toLatin1();
}

// The list runs from the most derived class up to QObject. TP_IsIgnored accepts a match at any
// entry, so excluding a base class also covers the classes derived from it.
QStringList classChain(const QObject* o)
{
    QStringList chain;
    for (const QMetaObject* m = o->metaObject(); m; m = m->superClass())
        chain << QString::fromLatin1(m->className());
    return chain;
}

QString lookup(const QString& domain, const QString& id)
{
    // dgettext returns the id itself when it finds nothing, so equality is the sign of a miss. A
    // translation spelled like its source takes the same path and is looked up once more by
    // gettext.
    const QString t = dgettext(domain, id);
    return t != id ? t : gettext(id);
}

// Translates one text: `get` reads it, `set` writes it, `name` keys the remembered German text.
void translateText(QObject* o, const QString& domain, const QString& name, const std::function<QString()>& get,
    const std::function<void(const QString&)>& set)
{
    const QString current = get();
    const QVariant storedId = o->property(idKey(name).constData());
    const QVariant storedLast = o->property(lastKey(name).constData());
    QString id;
    // With "Datei" translated to "File", the pair is "Datei"/"File". If the text still reads
    // "File", the lookup starts from "Datei"; if the program has set "Ordner" meanwhile, "Ordner"
    // becomes the new id.
    if (storedId.isValid() && storedLast.toString() == current)
        id = storedId.toString();
    else
        id = current; // never translated, or changed by the program since: a new German text
    if (id.isEmpty())
        return;
    const QString translated = lookup(domain, id);
    // Skipping an unchanged text spares the widget a needless setter call and the updates it may
    // trigger.
    if (translated != current)
        set(translated);
    // Both values are written after the setter, because the next pass compares what `get` returns
    // with this last translation.
    o->setProperty(idKey(name).constData(), id);
    o->setProperty(lastKey(name).constData(), translated);
}

void translateProperty(QObject* o, const QString& domain, const char* property)
{
    translateText(
        o, domain, QString::fromLatin1(property), [&] { return o->property(property).toString(); },
        [&](const QString& v) { o->setProperty(property, v); });
}

bool ignored(const QStringList& chain, const char* property)
{
    return TP_IsIgnored(chain, QString::fromLatin1(property));
}

void translateObject(QObject* o, const QString& domain)
{
    const QStringList chain = classChain(o);
    // This skips the object alone. Its children are separate entries in the walk and are still
    // translated unless their own classes are excluded.
    if (TP_IsIgnored(chain))
        return;
    auto prop = [&](const char* p) {
        if (!ignored(chain, p))
            translateProperty(o, domain, p);
    };

    if (auto* w = qobject_cast<QWidget*>(o)) {
        prop("windowTitle");
        prop("toolTip");
        prop("statusTip");
        prop("whatsThis");
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w))
            prop("text");
        if (qobject_cast<QGroupBox*>(w) || qobject_cast<QMenu*>(w))
            prop("title");
        // Asking for the property instead of a class covers line edits, text edits and any other
        // widget that declares it.
        if (w->metaObject()->indexOfProperty("placeholderText") >= 0)
            prop("placeholderText");

        // "items", "tabs" and "header" are exclusion names of this translator, not Qt properties.
        // The entries are remembered by index.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && !ignored(chain, "items")) {
            for (int i = 0; i < combo->count(); ++i)
                translateText(
                    o, domain, QStringLiteral("item%1").arg(i), [&] { return combo->itemText(i); },
                    [&](const QString& v) { combo->setItemText(i, v); });
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(w); tabs && !ignored(chain, "tabs")) {
            for (int i = 0; i < tabs->count(); ++i) {
                translateText(
                    o, domain, QStringLiteral("tab%1").arg(i), [&] { return tabs->tabText(i); },
                    [&](const QString& v) { tabs->setTabText(i, v); });
                translateText(
                    o, domain, QStringLiteral("tabtip%1").arg(i), [&] { return tabs->tabToolTip(i); },
                    [&](const QString& v) { tabs->setTabToolTip(i, v); });
            }
        }
        if (auto* box = qobject_cast<QToolBox*>(w); box && !ignored(chain, "items")) {
            for (int i = 0; i < box->count(); ++i)
                translateText(
                    o, domain, QStringLiteral("item%1").arg(i), [&] { return box->itemText(i); },
                    [&](const QString& v) { box->setItemText(i, v); });
        }
        if (auto* tree = qobject_cast<QTreeWidget*>(w); tree && !ignored(chain, "header")) {
            QTreeWidgetItem* header = tree->headerItem();
            for (int c = 0; header && c < header->columnCount(); ++c)
                translateText(
                    o, domain, QStringLiteral("header%1").arg(c), [&] { return header->text(c); },
                    [&](const QString& v) { header->setText(c, v); });
        }
    } else if (qobject_cast<QAction*>(o)) {
        prop("text");
        prop("iconText");
        prop("toolTip");
        prop("statusTip");
        prop("whatsThis");
    }
}

void translateTree(QObject* root, const QString& domain)
{
    if (!root)
        return;
    // Each object once, even when an action is both a child and added to a widget.
    QSet<QObject*> done;
    QList<QObject*> objects { root };
    objects += root->findChildren<QObject*>();
    // The loop goes by index because actions are appended while it runs, which would invalidate
    // iterators.
    for (int i = 0; i < objects.size(); ++i) {
        QObject* o = objects[i];
        if (done.contains(o))
            continue;
        done.insert(o);
        translateObject(o, domain);
        // Actions added to a widget may be owned by an object outside the tree, where findChildren
        // does not reach them.
        if (auto* w = qobject_cast<QWidget*>(o)) {
            for (QAction* a : w->actions())
                if (!done.contains(a))
                    objects << a;
        }
    }
}

} // namespace

void TranslateComponent(QObject* root, const QString& domain)
{
    translateTree(root, domain);
}

void RetranslateComponent(QObject* root, const QString& domain)
{
    // No language has to be passed: the catalogues already follow the current one, and the stored
    // ids lead back to the source texts.
    translateTree(root, domain);
}

} // namespace qz
