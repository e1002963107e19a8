/*
 * Turns the function chosen in a math row into a rule for its three parameter cells and builds the
 * cell editors from that rule. The rule is looked up anew whenever an editor is created, so a
 * changed function takes effect the next time a cell is opened. Filling the editor and writing it
 * back go by the editor's type instead of the column, so they follow whatever createEditor built.
 * The model holds text throughout; numbers exist only while an editor is open.
 */
#include "qz/qzApps/gui/qzMathParameterColumns.h"

#include "base/qzTranslate.h"
#include "base/qzWireFormat.h"
#include "qz/qzApps/gui/qzAppFormParts.h"

#include <QDoubleSpinBox>
#include <QLocale>
#include <QSpinBox>

#include <limits>

namespace qz::apps {

namespace {

// The value the editor showed when it opened (a dynamic property of the editor).
constexpr const char* kShownValue = "qzShownValue";

} // namespace

MathParameterRule mathParameterRule(int operation)
{
    // A fresh rule has all three columns closed, so an operation without a case below keeps the
    // neutral captions and takes no parameter.
    MathParameterRule r;
    r.captions = { qz::_("Parameter 1"), qz::_("Parameter 2"), qz::_("Parameter 3") };
    switch (operation) {
    case 3: // STAMLTA
    case 4: // STADLTA
        r.captions[0] = qz::_("STA-Zeit");
        r.captions[1] = qz::_("LTA-Zeit");
        r.editable = { true, true, false };
        break;
    case 6: // HP
    case 7: // TP
        r.captions[0] = qz::_("Ordnung");
        r.captions[1] = qz::_("Eckfrequenz");
        r.editable = { true, true, false };
        r.wholeFirst = true;
        break;
    case 8: // BP
        r.captions = { qz::_("Ordnung"), qz::_("Mittelfrequenz"), qz::_("Bandbreite") };
        r.editable = { true, true, true };
        r.wholeFirst = true;
        r.minimumThird = 0.01;
        break;
    default:
        break;
    }
    return r;
}

MathParameterDelegate::MathParameterDelegate(int firstColumn, std::function<int(int row)> operationOf, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_first(firstColumn)
    , m_operationOf(std::move(operationOf))
{
}

QWidget* MathParameterDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int p = index.column() - m_first;
    // With a first column of 4, columns 4 to 6 give 0 to 2 and are handled here; column 7 gives 3
    // and gets the standard editor.
    if (p < 0 || p > 2)
        return QStyledItemDelegate::createEditor(parent, option, index);
    const MathParameterRule rule = mathParameterRule(m_operationOf(index.row()));
    if (p == 0 && rule.wholeFirst) {
        auto* spin = new QSpinBox(parent);
        // A QSpinBox starts with the range 0 to 99 and would clamp a stored number outside it.
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        return spin;
    }
    auto* spin = new DecimalBox(parent);
    spin->setLocale(QLocale::c());
    spin->setSingleStep(0.01);
    spin->setRange(p == 2 ? rule.minimumThird : -1e12, 1e12);
    return spin;
}

void MathParameterDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    // Texts from the device or typed earlier may use either decimal sign.
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    // Text that is no number was parsed as 0. The cast cuts off decimals, so "2,7" shows as 2.
    if (auto* i = qobject_cast<QSpinBox*>(editor))
        i->setValue(int(value));
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(editor)) {
        d->setValue(value);
        // The value is read back from the box, after any clamping. With a minimum of 0.01 a stored
        // "0" shows as 0.01 and 0.01 is remembered, so closing the untouched editor still leaves
        // "0" in the cell.
        d->setProperty(kShownValue, d->value());
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void MathParameterDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* i = qobject_cast<QSpinBox*>(editor))
        model->setData(index, QString::number(i->value()), Qt::EditRole);
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(editor)) {
        // An editor closed without a change leaves the parameter's text as it was; a changed value
        // goes to the device's list as its exact text.
        if (d->property(kShownValue).toDouble() != d->value() || !d->property(kShownValue).isValid())
            model->setData(index, qz::WireNumberShortest(d->value()), Qt::EditRole);
    } else
        QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace qz::apps
