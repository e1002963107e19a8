/*
 * Builds a two-column tree in which each row pairs a property description with an editor widget,
 * and carries values between the two. addRow registers the entry, then builds its editor, sets its
 * read-only state and loads the value through the getter. An edit goes the other way through
 * write(): the setter runs guarded, the row is loaded again and rowEdited is emitted on success. A
 * loading flag and blocked signals keep a load from being taken for an edit. Setters and button
 * handlers may rebuild the grid, so the signal handlers hold row names and look the entry up
 * again.
 */
#include "platform/widgets/qzPropertyGrid.h"

#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzWidgetKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

#include <QVBoxLayout>
#include <algorithm>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qz {

// The widget and item pointers become invalid when the tree is cleared, so an Entry must go
// together with its tree item.
struct PropertyGrid::Entry {
    PropertyRow row;
    QTreeWidgetItem* item = nullptr; // owned by the tree
    QWidget* editor = nullptr; // owned by the tree
    QAbstractButton* button = nullptr; // beside a text editor; owned by the tree
    // Kept apart from row.readOnly so that setRowReadOnly(name, false) lifts this lock alone; a
    // row that is read only by its description or has no setter stays so.
    bool forcedReadOnly = false;
};

namespace {

// Matches a loaded value to a choice across types: the number 2 and the text "2" differ in type
// but agree as doubles. Text comparison decides only when at least one side is not a number.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a == b)
        return true;
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), db = b.toDouble(&okB);
    if (okA && okB)
        return da == db;
    return a.toString() == b.toString();
}

// The spin box of the float rows. Without fixed decimals it shows the shortest text that reads
// back to the value (2.4e-07, 0.39215686274509803); the spin box rounds to its decimals, and with
// the most it has every double stays as it is. It takes any number the locale or the C locale
// writes, exponents included, and "1,5" as 1.5 where the locale's decimal point is another one (a
// text with a "." keeps its reading). What it cannot take is never dropped without a word: the
// refusal waits in takeRefusal() for the grid to show it.
class NumberSpinBox : public QDoubleSpinBox {
public:
    explicit NumberSpinBox(int decimals)
        : m_exact(decimals < 0)
    {
        // A negative decimals asks for exact values. The sum is 308 + 15 = 323 decimals for an
        // IEEE double, the most QDoubleSpinBox accepts.
        setDecimals(
            m_exact ? std::numeric_limits<double>::max_exponent10 + std::numeric_limits<double>::digits10 : decimals);
    }

    QString textFromValue(double value) const override
    {
        if (!m_exact)
            return QDoubleSpinBox::textFromValue(value);
        // Group separators would break reading back: under a locale with a decimal point, 1234
        // shown as "1,234" would be parsed as 1.234.
        QLocale l = locale();
        l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
        return l.toString(value, 'g', QLocale::FloatingPointShortest);
    }

    double valueFromText(const QString& text) const override
    {
        double v = 0;
        parse(text, v);
        return v;
    }

    QValidator::State validate(QString& input, int&) const override
    {
        double v = 0;
        // Out of range is Intermediate, not Invalid, because it may be half typed: with a minimum
        // of 10, the "5" of "50" must be let through. If editing ends there, fixup() reports it.
        if (parse(input, v))
            return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
        // Something on the way to a number: signs, digits, separators and an exponent mark.
        const QString allowed = QStringLiteral("+-eE.,") + locale().decimalPoint() + locale().groupSeparator();
        // "1e" passes as unfinished, while "12x" is Invalid and the keystroke is refused. An empty
        // text runs no loop step and is Intermediate.
        for (QChar c : input.trimmed())
            if (!c.isDigit() && !allowed.contains(c))
                return QValidator::Invalid;
        return QValidator::Intermediate;
    }

    // Called with a text that is no acceptable value when editing ends: the old value comes back,
    // and the reason is kept for the user.
    void fixup(QString& input) const override
    {
        // An emptied field or the unchanged old text restores the value without a message.
        // Otherwise the reason depends on parse(): in a range of 0 to 10, "12" is a number outside
        // the limits, while "1e" is no number.
        const QString typed = input.trimmed();
        const QString old = textFromValue(value());
        if (!typed.isEmpty() && typed != old) {
            double v = 0;
            if (!parse(typed, v))
                m_refusal
                    = widgetkit::tr("\"%1\" ist keine gültige Zahl. Der bisherige Wert %2 bleibt.").arg(typed, old);
            else
                m_refusal = widgetkit::tr("%1 liegt nicht zwischen %2 und %3. Der bisherige Wert %4 bleibt.")
                                .arg(typed, textFromValue(minimum()), textFromValue(maximum()), old);
        }
        input = old;
    }

    // Reading also empties the message, so a further editingFinished does not show the same
    // refusal twice.
    QString takeRefusal() { return std::exchange(m_refusal, QString()); }

private:
    // Used by validate(), valueFromText() and fixup(), so all three agree on what a text means.
    // Infinity and NaN are refused even where QLocale can read them.
    bool parse(const QString& text, double& v) const
    {
        QString t = text.trimmed();
        bool ok = false;
        const QString point = locale().decimalPoint();
        // Under a locale with a decimal point, "1,5" becomes 1.5, but "1,234.5" contains a point
        // and goes on to the locale's own reading, 1234.5.
        if (point != QLatin1String(",") && t.contains(QLatin1Char(',')) && !t.contains(QLatin1Char('.'))) {
            // A decimal comma typed under a locale that writes a point.
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            QLocale c = QLocale::c();
            c.setNumberOptions(QLocale::RejectGroupSeparator);
            v = c.toDouble(t, &ok);
            return ok && std::isfinite(v);
        }
        v = locale().toDouble(t, &ok);
        if (!ok)
            v = QLocale::c().toDouble(t, &ok);
        return ok && std::isfinite(v);
    }

    bool m_exact;
    mutable QString m_refusal;
};

// Row limits and values arrive as doubles, and converting one outside int's range is undefined in
// C++. NaN is tested first because it fails both comparisons and would reach the cast. Fractions
// are cut towards zero: 2.9 gives 2, and 3e10 gives 2147483647 with a 32-bit int.
int clampToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (v >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(v);
}

} // namespace

PropertyGrid::PropertyGrid(QWidget* parent)
    : QWidget(parent)
    , m_tree(new QTreeWidget(this))
    , m_errorContext(QStringLiteral("Eigenschaft"))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({ widgetkit::tr("Eigenschaft"), widgetkit::tr("Wert") });
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(false); // rows take their editor's height
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_tree->header()->setStretchLastSection(true);
    m_tree->setColumnWidth(0, 180);
}

// Defined here because destroying the owned entries needs the complete Entry type, which exists
// only in this source file.
PropertyGrid::~PropertyGrid() = default;

// Clearing the tree deletes the items and editors that the entries and m_categories point to, so
// all the lists are emptied with it.
void PropertyGrid::clear()
{
    m_tree->clear();
    m_rows.clear();
    m_order.clear();
    m_categories.clear();
}

QStringList PropertyGrid::rowNames() const
{
    return m_order;
}

PropertyGrid::Entry* PropertyGrid::find(const QString& name) const
{
    const auto it = m_rows.find(name);
    return it == m_rows.end() ? nullptr : it->second.get();
}

// Throws for an unknown name, unlike the setters and queries below, which ignore it or return
// false or null.
const PropertyRow& PropertyGrid::row(const QString& name) const
{
    if (auto* e = find(name))
        return e->row;
    throw WidgetKitError(widgetkit::tr("Unbekannte Eigenschaft \"%1\"").arg(name));
}

// Categories are created on first use and found again by their shown text, so they appear in the
// order of their first rows. An empty category returns nullptr, which addRow takes as the top
// level.
QTreeWidgetItem* PropertyGrid::categoryItem(const QString& category)
{
    if (category.isEmpty())
        return nullptr;
    for (auto* c : m_categories)
        if (c->text(0) == category)
            return c;
    auto* c = new QTreeWidgetItem(m_tree, QStringList { category });
    // Works only on an item that is already in a tree, which the constructor above has ensured.
    c->setFirstColumnSpanned(true);
    QFont f = c->font(0);
    f.setBold(true);
    c->setFont(0, f);
    c->setFlags(Qt::ItemIsEnabled);
    c->setExpanded(true);
    m_categories << c;
    return c;
}

QStringList PropertyGrid::categories() const
{
    QStringList out;
    for (auto* c : m_categories)
        out << c->text(0);
    return out;
}

void PropertyGrid::addRow(PropertyRow row)
{
    // Checked before anything is built, so a refused row leaves the grid unchanged. The name is
    // the key for every later lookup.
    if (row.name.isEmpty() || hasRow(row.name))
        throw WidgetKitError(widgetkit::tr("Die Eigenschaft \"%1\" ist schon vorhanden").arg(row.name));
    auto e = std::make_unique<Entry>();
    e->row = std::move(row);
    QTreeWidgetItem* parent = categoryItem(e->row.category);
    const QString caption = e->row.caption.isEmpty() ? e->row.name : e->row.caption;
    e->item = parent ? new QTreeWidgetItem(parent, QStringList { caption })
                     : new QTreeWidgetItem(m_tree, QStringList { caption });
    e->item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (!e->row.hint.isEmpty())
        e->item->setToolTip(0, e->row.hint);
    if (parent)
        parent->setExpanded(true);
    fitLabel(e->item);
    // Taken before the unique_ptr is moved into the map; the move changes the owner, not the
    // address of the Entry.
    Entry& ref = *e;
    m_order << e->row.name;
    m_rows.emplace(e->row.name, std::move(e));
    // This order matters: applyReadOnly() and load() both use the editor created here, and
    // buildEditor() needs the item to be in the tree already.
    buildEditor(ref);
    applyReadOnly(ref);
    load(ref);
    ref.item->setHidden(ref.row.hidden);
}

void PropertyGrid::buildEditor(Entry& e)
{
    const QString name = e.row.name;
    QWidget* w = nullptr;
    switch (e.row.kind) {
    case PropertyKind::Text: {
        auto* ed = new QLineEdit;
        if (e.row.password)
            ed->setEchoMode(QLineEdit::Password);
        // editingFinished also comes when the focus is lost without a change, hence the
        // isModified() test. The mark is cleared before write(), so a setter that opens a dialog
        // and moves the focus does not cause a second write.
        connect(ed, &QLineEdit::editingFinished, this, [this, ed, name] {
            if (!ed->isReadOnly() && ed->isModified()) {
                ed->setModified(false);
                write(name, ed->text());
            }
        });
        w = ed;
        break;
    }
    case PropertyKind::Integer: {
        auto* ed = new QSpinBox;
        ed->setRange(clampToInt(e.row.minimum), clampToInt(e.row.maximum));
        // An integer step below 1 would be cut to 0 and stop the arrows, so 0.5 becomes 1.
        ed->setSingleStep(std::max(1, clampToInt(e.row.step)));
        // Without keyboard tracking, typing 123 writes once when editing ends, not 1, 12 and 123
        // in turn.
        ed->setKeyboardTracking(false);
        connect(ed, &QSpinBox::valueChanged, this, [this, name](int v) { write(name, v); });
        w = ed;
        break;
    }
    case PropertyKind::Float: {
        auto* ed = new NumberSpinBox(e.row.decimals);
        ed->setRange(e.row.minimum, e.row.maximum);
        ed->setSingleStep(e.row.step);
        ed->setKeyboardTracking(false);
        connect(ed, &QDoubleSpinBox::valueChanged, this, [this, name](double v) { write(name, v); });
        connect(ed, &QAbstractSpinBox::editingFinished, this, [this, ed] {
            // Shown once the editing has ended, not inside the focus change that ended it.
            const QString refusal = ed->takeRefusal();
            // Queued on this grid as context, so the warning is dropped if the grid is destroyed
            // before it runs.
            if (!refusal.isEmpty())
                QMetaObject::invokeMethod(
                    this, [this, refusal] { prompts().warning(this, refusal); }, Qt::QueuedConnection);
        });
        w = ed;
        break;
    }
    case PropertyKind::Check: {
        auto* ed = new QCheckBox;
        connect(ed, &QCheckBox::toggled, this, [this, name](bool v) { write(name, v); });
        w = ed;
        break;
    }
    case PropertyKind::Choice: {
        auto* ed = new QComboBox;
        for (const auto& c : e.row.choices)
            ed->addItem(c.caption, c.value);
        // Connected after the choices are added: the first item added to an empty combo box
        // becomes current and would otherwise be written to the property. Index -1 means no choice
        // and has no value to write.
        connect(ed, &QComboBox::currentIndexChanged, this, [this, ed, name](int i) {
            if (i >= 0)
                write(name, ed->itemData(i));
        });
        w = ed;
        break;
    }
    case PropertyKind::Button: {
        auto* ed = new QPushButton(e.row.buttonText.isEmpty() ? QStringLiteral("...") : e.row.buttonText);
        connect(ed, &QPushButton::clicked, this, [this, name] { runButton(name); });
        w = ed;
        break;
    }
    }
    w->setObjectName(QStringLiteral("ed_") + name);
    if (!e.row.hint.isEmpty())
        w->setToolTip(e.row.hint);
    // Stays the input widget itself even when it is wrapped in a cell with a button; load() casts
    // it according to the row's kind.
    e.editor = w;
    QWidget* cell = w;
    if (e.row.kind == PropertyKind::Text && e.row.onClick) {
        cell = new QWidget;
        auto* lay = new QHBoxLayout(cell);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(1);
        auto* b = new QToolButton(cell);
        b->setText(e.row.buttonText.isEmpty() ? QStringLiteral("...") : e.row.buttonText);
        b->setObjectName(QStringLiteral("bt_") + name);
        if (!e.row.hint.isEmpty())
            b->setToolTip(e.row.hint);
        lay->addWidget(w, 1);
        lay->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, name] { runButton(name); });
        e.button = b;
    }
    // An item widget without a filled background lets the tree's painting show through.
    cell->setAutoFillBackground(true);
    m_tree->setItemWidget(e.item, 1, cell);
}

void PropertyGrid::runButton(const QString& name)
{
    Entry* en = find(name);
    if (!en || !en->row.onClick)
        return;
    const auto onClick = en->row.onClick; // the handler may clear the grid
    if (widgetkit::guarded(m_errorContext, onClick)) {
        // The handler may have changed other properties too, so all rows are loaded again, not
        // just this one. Nothing here uses `en` after the handler, since its entry may be gone.
        refresh();
        emit rowEdited(name);
    }
}

void PropertyGrid::applyReadOnly(Entry& e)
{
    const bool ro
        = e.row.readOnly || e.forcedReadOnly || (e.row.kind == PropertyKind::Button ? !e.row.onClick : !e.row.setter);
    // Line edits and spin boxes stay enabled so that their text can still be selected and copied;
    // the other editors have no read-only mode and are disabled. The button beside a text row is
    // left as it is.
    if (auto* ed = qobject_cast<QLineEdit*>(e.editor)) {
        ed->setReadOnly(ro);
    } else if (auto* sb = qobject_cast<QAbstractSpinBox*>(e.editor)) {
        sb->setReadOnly(ro);
        sb->setButtonSymbols(ro ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    } else {
        e.editor->setEnabled(!ro);
    }
}

void PropertyGrid::load(Entry& e)
{
    if (!e.row.getter || e.row.kind == PropertyKind::Button)
        return;
    // Fetched before the editor is touched, so a getter that fails leaves the earlier display in
    // place.
    QVariant v;
    if (!widgetkit::guarded(m_errorContext, [&] { v = e.row.getter(); }))
        return;
    // The previous state is put back at the end, not plain false, so a load nested in another does
    // not lift the outer one's protection.
    const bool wasLoading = m_loading;
    m_loading = true;
    const QSignalBlocker block(e.editor);
    switch (e.row.kind) {
    case PropertyKind::Text: {
        auto* ed = static_cast<QLineEdit*>(e.editor);
        ed->setText(v.toString());
        ed->setModified(false);
        break;
    }
    case PropertyKind::Integer: {
        // A value outside the row's range is shown as it is (the range widens to hold it), never
        // clamped: a clamped display would be written back by the first step. No value: blank.
        auto* ed = static_cast<QSpinBox*>(e.editor);
        const int value = clampToInt(v.toDouble());
        // Set before setValue(), which would clamp to the old range. With limits 0 to 100, a value
        // of 150 gives 0 to 150; a later load of 50 starts from the row's limits and returns to 0
        // to 100.
        ed->setRange(std::min(clampToInt(e.row.minimum), value), std::max(clampToInt(e.row.maximum), value));
        ed->setValue(value);
        if (!v.isValid())
            ed->clear();
        break;
    }
    case PropertyKind::Float: {
        auto* ed = static_cast<QDoubleSpinBox*>(e.editor);
        const double value = v.toDouble();
        ed->setRange(std::min(e.row.minimum, value), std::max(e.row.maximum, value));
        ed->setValue(value);
        if (!v.isValid())
            ed->clear();
        break;
    }
    case PropertyKind::Check:
        static_cast<QCheckBox*>(e.editor)->setChecked(v.toBool());
        break;
    case PropertyKind::Choice: {
        auto* ed = static_cast<QComboBox*>(e.editor);
        // The first matching choice wins; without a match the index stays -1 and the box shows no
        // selection.
        int index = -1;
        for (int i = 0; i < e.row.choices.size(); ++i)
            if (sameValue(e.row.choices[i].value, v)) {
                index = i;
                break;
            }
        ed->setCurrentIndex(index);
        break;
    }
    case PropertyKind::Button:
        break;
    }
    m_loading = wasLoading;
}

void PropertyGrid::write(const QString& name, const QVariant& value)
{
    if (m_loading)
        return;
    Entry* e = find(name);
    if (!e || !e->row.setter)
        return;
    // A copy, because the setter may clear the grid and with it the Entry that holds the function.
    const auto setter = e->row.setter;
    const bool ok = widgetkit::guarded(m_errorContext, [&] { setter(value); });
    // The setter may have corrected the value, refused it, or rebuilt the grid.
    if ((e = find(name)))
        load(*e);
    // Sent after the reload, so listeners find the editor showing what the getter now returns: if
    // a setter caps 12 at 10, they see 10. After a failed write the row is reloaded but no signal
    // is sent.
    if (ok)
        emit rowEdited(name);
}

void PropertyGrid::setRowCaption(const QString& name, const QString& caption)
{
    if (Entry* e = find(name)) {
        e->row.caption = caption;
        e->item->setText(0, caption.isEmpty() ? e->row.name : caption);
        fitLabel(e->item);
    }
}

void PropertyGrid::fitLabel(const QTreeWidgetItem* item)
{
    // The label column grows to show a whole label (up to a bound), never shrinks.
    int depth = 1;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        ++depth;
    // A row in a category has depth 2: a label 200 pixels wide with an indentation of 20 needs 200
    // + 40 + 16 = 256, which widens a column of 180.
    const int needed = m_tree->fontMetrics().horizontalAdvance(item->text(0)) + m_tree->indentation() * depth + 16;
    if (needed > m_tree->columnWidth(0))
        m_tree->setColumnWidth(0, std::min(needed, 420));
}

void PropertyGrid::setRowHidden(const QString& name, bool hidden)
{
    if (Entry* e = find(name)) {
        e->row.hidden = hidden;
        e->item->setHidden(hidden);
    }
}

bool PropertyGrid::isRowHidden(const QString& name) const
{
    const Entry* e = find(name);
    // This is the item's own flag: a row inside a collapsed category does not count as hidden.
    return e && e->item->isHidden();
}

void PropertyGrid::setRowReadOnly(const QString& name, bool readOnly)
{
    if (Entry* e = find(name)) {
        e->forcedReadOnly = readOnly;
        applyReadOnly(*e);
    }
}

// Asks the editor, with the same split as applyReadOnly(), so a row that is read only for lack of
// a setter is reported too.
bool PropertyGrid::isRowReadOnly(const QString& name) const
{
    const Entry* e = find(name);
    if (!e)
        return false;
    if (auto* ed = qobject_cast<QLineEdit*>(e->editor))
        return ed->isReadOnly();
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(e->editor))
        return sb->isReadOnly();
    return !e->editor->isEnabled();
}

// Goes in the order the rows were added and calls getters only; no setter runs and rowEdited is
// not emitted.
void PropertyGrid::refresh()
{
    for (const auto& name : m_order)
        if (Entry* e = find(name))
            load(*e);
}

void PropertyGrid::refreshRow(const QString& name)
{
    if (Entry* e = find(name))
        load(*e);
}

QWidget* PropertyGrid::editor(const QString& name) const
{
    const Entry* e = find(name);
    return e ? e->editor : nullptr;
}

// Set only for text rows with a click handler. For a row of kind Button this returns nullptr, and
// editor() gives the button.
QAbstractButton* PropertyGrid::rowButton(const QString& name) const
{
    const Entry* e = find(name);
    return e ? e->button : nullptr;
}

} // namespace qz
