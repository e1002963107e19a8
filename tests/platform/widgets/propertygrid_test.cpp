/*
 * Drives the property grid through its real editor widgets and compares what they show with what
 * the bound object or variable holds. The ObjectInspector tests bind an InspectedObject and get
 * their rows from it; the PropertyGrid tests build each PropertyRow by hand, with lambdas that
 * capture local variables. An edit travels from the widget through the setter to the target, and a
 * refresh travels back from the getter to the widget. Captured variables can change without the
 * grid noticing, so their new values show only after a refresh. Error reporter, prompts and
 * default locale are swapped only for the length of a test.
 */
#include "inspected_object.h"
#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <QTreeWidget>

#include <gtest/gtest.h>

using qz::ObjectInspector;
using qz::PropertyGrid;
using qz::PropertyKind;
using qz::PropertyRow;

namespace {

// Collects what qz::guarded reports while it lives.
class ErrorCapture {
public:
    // The reporter lambda holds this object's address, so the destructor has to unhook it before
    // the list it appends to is gone.
    ErrorCapture()
    {
        qz::setErrorReporter([this](const QString&, const QString& msg) { messages << msg; });
    }
    // Sets an empty reporter, not the one that was there before, so captures must not be nested:
    // the end of an inner one would also cut off the outer one.
    ~ErrorCapture() { qz::setErrorReporter({}); }
    QStringList messages;
};

// A widget of another type turns into null in qobject_cast, and the failure names the row.
// ASSERT_NE cannot be used in a function that returns a value, so the null still reaches the
// caller.
template <class T> T* editorOf(PropertyGrid& g, const QString& name)
{
    auto* w = qobject_cast<T*>(g.editor(name));
    EXPECT_NE(w, nullptr) << qPrintable(name);
    return w;
}

void typeText(QLineEdit* ed, const QString& text)
{
    // With everything selected, the first key replaces the old text; otherwise the new characters
    // would be added to it. Real key events also set the line edit's modified flag, which
    // setText() would clear.
    ed->selectAll();
    QTest::keyClicks(ed, text);
    // Return finishes the edit; the keys before it only change the text in the field.
    QTest::keyClick(ed, Qt::Key_Return);
}

} // namespace

TEST(ObjectInspector, RowsFollowThePropertyKinds)
{
    InspectedObject obj;
    ObjectInspector insp;
    insp.setObject(&obj);

    struct Case {
        const char* name;
        PropertyKind kind;
        bool readOnly;
        bool hidden;
        const char* category;
    };
    // The dotted name reaches a property of the nested settings object, and the outer name becomes
    // the row's category. A hidden property still gets a row, only with the hidden flag set.
    const Case cases[] = {
        { "Caption", PropertyKind::Text, false, false, "Allgemein" },
        { "Count", PropertyKind::Integer, false, false, "Allgemein" },
        { "Gain", PropertyKind::Float, false, false, "Messung" },
        { "Active", PropertyKind::Check, false, false, "" },
        { "Mode", PropertyKind::Choice, false, false, "" },
        { "Total", PropertyKind::Float, false, false, "" },
        { "Serial", PropertyKind::Text, true, false, "" },
        { "Secret", PropertyKind::Integer, false, true, "" },
        { "Tags", PropertyKind::Text, true, false, "" }, // a list type: shown, not edited
        { "Settings.Port", PropertyKind::Integer, false, false, "Settings" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(insp.hasRow(c.name));
        EXPECT_EQ(insp.row(c.name).kind, c.kind);
        EXPECT_EQ(insp.isRowReadOnly(c.name), c.readOnly);
        EXPECT_EQ(insp.isRowHidden(c.name), c.hidden);
        EXPECT_EQ(insp.row(c.name).category, QString::fromLatin1(c.category));
    }
    // The loop cannot notice a row that is missing from the table; comparing the counts makes the
    // table a complete list.
    EXPECT_EQ(insp.rowCount(), int(std::size(cases)));
    // A category shared by two rows is listed once, and rows with an empty category add no entry.
    EXPECT_EQ(insp.categories(), (QStringList { "Allgemein", "Messung", "Settings" }));

    EXPECT_EQ(editorOf<QLineEdit>(insp, "Caption")->text(), "Kanal 1");
    EXPECT_EQ(editorOf<QLineEdit>(insp, "Serial")->text(), "A1-0042");
    EXPECT_EQ(editorOf<QLineEdit>(insp, "Tags")->text(), "a, b");
    EXPECT_EQ(editorOf<QComboBox>(insp, "Mode")->currentText(), "md_single");
    EXPECT_EQ(editorOf<QComboBox>(insp, "Mode")->count(), 3);
    EXPECT_EQ(editorOf<QSpinBox>(insp, "Settings.Port")->value(), 5025);
}

TEST(ObjectInspector, EditsAreWrittenBackAtOnce)
{
    InspectedObject obj;
    ObjectInspector insp;
    insp.setObject(&obj);
    insp.show();
    // The spy starts after setObject(), so only the edits below are counted.
    QSignalSpy edited(&insp, &PropertyGrid::rowEdited);

    typeText(editorOf<QLineEdit>(insp, "Caption"), "Drehzahl");
    EXPECT_EQ(obj.Caption(), "Drehzahl");

    // The object is checked right after the widget call, with no event processing between them, so
    // the write has to happen inside the widget's change signal.
    editorOf<QSpinBox>(insp, "Count")->setValue(12);
    EXPECT_EQ(obj.Count(), 12);

    editorOf<QDoubleSpinBox>(insp, "Gain")->setValue(0.25);
    EXPECT_DOUBLE_EQ(obj.Gain(), 0.25);

    editorOf<QCheckBox>(insp, "Active")->click();
    EXPECT_TRUE(obj.Active());

    editorOf<QComboBox>(insp, "Mode")->setCurrentIndex(2);
    EXPECT_EQ(obj.Mode(), InspectedObject::md_continuous);

    // This value lies above 2147483647, so a detour through a 32-bit int would damage it. A double
    // holds whole numbers exactly up to 2^53, which is why the comparison can be exact.
    editorOf<QDoubleSpinBox>(insp, "Total")->setValue(20'000'000'000.0);
    EXPECT_EQ(obj.Total(), 20'000'000'000LL);

    // Hiding affects the display only: the editor exists and writes back like the others.
    editorOf<QSpinBox>(insp, "Secret")->setValue(9);
    EXPECT_EQ(obj.Secret(), 9);

    editorOf<QSpinBox>(insp, "Settings.Port")->setValue(8080);
    EXPECT_EQ(obj.Settings()->Port(), 8080);

    // Eight edits, eight signals. A write that echoed back from the object as another edit would
    // raise the count.
    EXPECT_EQ(edited.count(), 8);
}

TEST(ObjectInspector, RefusedValueIsReportedAndTheOldValueShown)
{
    ErrorCapture errors;
    InspectedObject obj;
    ObjectInspector insp;
    insp.setObject(&obj);

    auto* count = editorOf<QSpinBox>(insp, "Count");
    // The write of -4 is refused, so the object keeps 3 and the spin box goes back from -4 to 3.
    // The list holds exactly one message, which shows that putting the old value back is not
    // reported as a second failure.
    count->setValue(-4);
    EXPECT_EQ(obj.Count(), 3);
    EXPECT_EQ(count->value(), 3);
    EXPECT_EQ(errors.messages, QStringList { "Anzahl darf nicht negativ sein" });
}

TEST(ObjectInspector, EmptiesWhenTheObjectIsDestroyed)
{
    // Declared outside the inner block so that it outlives the object it shows.
    ObjectInspector insp;
    {
        InspectedObject obj;
        insp.setObject(&obj);
        EXPECT_GT(insp.rowCount(), 0);
    }
    EXPECT_EQ(insp.rowCount(), 0);
    EXPECT_EQ(insp.object(), nullptr);
    // Clearing an inspector that has already emptied itself has to be harmless.
    insp.setObject(nullptr);
}

TEST(PropertyGrid, ButtonHiddenAndReadOnlyRows)
{
    PropertyGrid grid;
    int clicks = 0;
    QString text = QStringLiteral("x");

    PropertyRow button;
    button.name = "Reset";
    button.kind = PropertyKind::Button;
    button.buttonText = "Zurücksetzen";
    button.onClick = [&] {
        ++clicks;
        text = QStringLiteral("zurückgesetzt");
    };
    grid.addRow(button);

    // No kind is set here; the QLineEdit fetched further down shows that a row is a text row by
    // default.
    PropertyRow t;
    t.name = "Text";
    t.category = "Werte";
    t.getter = [&] { return QVariant(text); };
    t.setter = [&](const QVariant& v) { text = v.toString(); };
    grid.addRow(t);

    PropertyRow choice;
    choice.name = "Port";
    choice.kind = PropertyKind::Choice;
    choice.choices = { { 5025, "SCPI" }, { 502, "Modbus" } };
    int port = 4711; // none of the choices
    choice.getter = [&] { return QVariant(port); };
    choice.setter = [&](const QVariant& v) { port = v.toInt(); };
    grid.addRow(choice);

    // The name is the key of a row, so adding it a second time raises. The rows added before stay
    // usable, as the steps below show.
    EXPECT_THROW(grid.addRow(t), qz::WidgetKitError);

    // 4711 matches no choice, so nothing is selected; showing the first entry would claim a value
    // the variable does not hold. Picking index 1 then writes that entry's value, 502, and not the
    // index.
    EXPECT_EQ(editorOf<QComboBox>(grid, "Port")->currentIndex(), -1);
    editorOf<QComboBox>(grid, "Port")->setCurrentIndex(1);
    EXPECT_EQ(port, 502);

    QTest::mouseClick(editorOf<QPushButton>(grid, "Reset"), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(editorOf<QLineEdit>(grid, "Text")->text(), "zurückgesetzt"); // refreshed after the button

    grid.setRowReadOnly("Text", true);
    EXPECT_TRUE(grid.isRowReadOnly("Text"));
    grid.setRowHidden("Text", true);
    EXPECT_TRUE(grid.isRowHidden("Text"));
    grid.setRowHidden("Text", false);
    EXPECT_FALSE(grid.isRowHidden("Text"));
    // The caption is display text only: the row is still found under its old name.
    grid.setRowCaption("Text", "Beschriftung");
    EXPECT_EQ(grid.row("Text").caption, "Beschriftung");
    EXPECT_EQ(grid.row("Text").name, "Text");
}

// What is typed into a number field under a locale that writes a decimal point: "1,5" is 1.5, and
// what cannot be taken is refused with a message and the old value, never dropped without a word.
// A stored value outside a row's range is shown as it is, never clamped (a clamped display would be
// written back by the first step); a step starts from the stored value; no value shows blank.
TEST(PropertyGrid, ValuesOutsideTheRangeShownAsTheyAre)
{
    PropertyGrid grid;
    // Both values start outside their rows' limits: 70000 is above 65535, and 1e9 is above 100.
    int port = 70000;
    double factor = 1e9;
    bool hasValue = true;
    // Counts the setter calls of both rows, to prove that merely showing a value writes nothing.
    int writes = 0;
    PropertyRow p;
    p.name = "Port";
    p.kind = PropertyKind::Integer;
    p.minimum = 1;
    p.maximum = 65535;
    p.getter = [&] { return hasValue ? QVariant(port) : QVariant(); };
    p.setter = [&](const QVariant& v) {
        port = v.toInt();
        ++writes;
    };
    grid.addRow(p);
    PropertyRow f;
    f.name = "Factor";
    f.kind = PropertyKind::Float;
    f.minimum = -100;
    f.maximum = 100;
    f.getter = [&] { return hasValue ? QVariant(factor) : QVariant(); };
    f.setter = [&](const QVariant& v) {
        factor = v.toDouble();
        ++writes;
    };
    grid.addRow(f);
    grid.show();
    auto* portSpin = editorOf<QSpinBox>(grid, "Port");
    auto* factorSpin = editorOf<QDoubleSpinBox>(grid, "Factor");
    EXPECT_EQ(portSpin->value(), 70000);
    EXPECT_EQ(factorSpin->value(), 1e9);
    EXPECT_EQ(writes, 0);
    // One step down from the stored 70000 gives 69999, still above the maximum. Had the display
    // been clamped to 65535 first, the step would have written 65534.
    portSpin->stepDown();
    EXPECT_EQ(port, 69999);
    EXPECT_EQ(writes, 1);
    // An invalid QVariant means that there is no value. The write count stays at 1 below, so
    // blanking the fields is not taken for an edit.
    hasValue = false;
    grid.refresh();
    EXPECT_TRUE(portSpin->text().isEmpty());
    EXPECT_TRUE(factorSpin->text().isEmpty());
    EXPECT_EQ(writes, 1);
}

TEST(PropertyGrid, TypedNumbersUnderTheCLocale)
{
    const QLocale before;
    // Widgets take the default locale when they are created, so it has to be set before the grid
    // is built. In this locale the comma is the group separator, not the decimal sign.
    QLocale::setDefault(QLocale::c());
    // Declared before the scope object that refers to it, so that it is destroyed after it.
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    // The table has to hold for both settings; its accepted values need two decimal places at
    // most, so 2 cuts nothing off.
    for (const int decimals : { -1, 2 }) {
        SCOPED_TRACE(decimals);
        PropertyGrid grid;
        double value = 2;
        PropertyRow r;
        r.name = "Factor";
        r.kind = PropertyKind::Float;
        r.minimum = -100;
        r.maximum = 100;
        r.decimals = decimals;
        r.getter = [&] { return QVariant(value); };
        r.setter = [&](const QVariant& v) { value = v.toDouble(); };
        grid.addRow(r);
        grid.show();
        auto* spin = editorOf<QDoubleSpinBox>(grid, "Factor");
        auto* line = spin->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);

        // The order matters, because the value carries over from case to case: the three refused
        // inputs expect the 3.75 that the third case stored.
        const struct {
            const char* typed;
            double value;
            const char* refusal; // part of the message, empty when taken
        } cases[] = {
            { "1,5", 1.5, "" },
            { "-0,25", -0.25, "" },
            { "3.75", 3.75, "" },
            { "1.234,5", 3.75, "keine gültige Zahl" },
            { "1,2,3", 3.75, "keine gültige Zahl" },
            { "500", 3.75, "nicht zwischen" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            // Dropping the earlier messages lets the size check below count this input's message
            // alone.
            prompts.clear();
            typeText(line, QString::fromLatin1(c.typed));
            // Lets work that the edit may have queued run before the results are compared.
            QCoreApplication::processEvents();
            EXPECT_DOUBLE_EQ(value, c.value);
            // The field is checked as well as the variable: after "500" is refused, the spin box
            // must show 3.75 again.
            EXPECT_DOUBLE_EQ(spin->value(), c.value);
            const QStringList shown = prompts.texts(qz::ScriptedPrompts::CallKind::Message);
            // A refusal has to give its reason and quote the text as typed, so the user can tell
            // which input was turned down.
            if (*c.refusal) {
                ASSERT_EQ(shown.size(), 1);
                EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.refusal))) << shown[0].toStdString();
                EXPECT_TRUE(shown[0].contains(QString::fromLatin1(c.typed))) << shown[0].toStdString();
            } else {
                EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
            }
        }
    }
    QLocale::setDefault(before);
}

TEST(PropertyGrid, TextRowWithAChooserButton)
{
    PropertyGrid grid;
    QString value = QStringLiteral("getippt");
    PropertyRow t;
    t.name = "Signal";
    t.hint = "Signal auswählen";
    t.getter = [&] { return QVariant(value); };
    t.setter = [&](const QVariant& v) { value = v.toString(); };
    // A click handler on a text row adds a button beside the editor; the plain row has no handler
    // and therefore no button.
    t.onClick = [&] { value = QStringLiteral("gewählt"); };
    grid.addRow(t);
    PropertyRow plain;
    plain.name = "Plain";
    plain.getter = [] { return QVariant(QStringLiteral("p")); };
    grid.addRow(plain);

    ASSERT_NE(grid.rowButton("Signal"), nullptr);
    EXPECT_EQ(grid.rowButton("Plain"), nullptr);
    EXPECT_EQ(grid.rowButton("Signal")->toolTip(), "Signal auswählen");
    QSignalSpy edited(&grid, &PropertyGrid::rowEdited);
    QTest::mouseClick(grid.rowButton("Signal"), Qt::LeftButton);
    EXPECT_EQ(editorOf<QLineEdit>(grid, "Signal")->text(), "gewählt"); // refreshed after the chooser
    // The handler sets the variable directly, past the setter, and the click still counts as one
    // edit.
    EXPECT_EQ(edited.count(), 1);
    // The text itself stays editable.
    auto* ed = editorOf<QLineEdit>(grid, "Signal");
    // setText() clears the modified flag and does not emit editingFinished, so both are supplied
    // by hand to imitate finished typing.
    ed->setText("neu");
    ed->setModified(true);
    emit ed->editingFinished();
    EXPECT_EQ(value, "neu");
}

// A label longer than the column's start width widens the column (its whole text shows); a short
// one leaves it, and a caption set later widens it too.
TEST(PropertyGrid, TheLabelColumnShowsWholeLabels)
{
    PropertyGrid grid;
    QTreeWidget* tree = grid.tree();
    const int start = tree->columnWidth(0);
    PropertyRow shortRow;
    shortRow.name = "A";
    shortRow.category = "Allgemeine Infos";
    shortRow.getter = [] { return QVariant(1); };
    grid.addRow(shortRow);
    EXPECT_EQ(tree->columnWidth(0), start);

    PropertyRow longRow;
    longRow.name = "Modules";
    longRow.caption = "Anzahl geladene Module im Gerät:";
    longRow.category = "Allgemeine Infos";
    longRow.getter = [] { return QVariant(5); };
    grid.addRow(longRow);
    // The row hangs below its category and starts further right, so the indentation is added to
    // the text width. The sum is a lower bound, as the column may also hold margins.
    const int needed = tree->fontMetrics().horizontalAdvance(longRow.caption) + tree->indentation();
    EXPECT_GE(tree->columnWidth(0), needed);

    // This caption is longer than the one that has already widened the column; a shorter one would
    // pass without any widening.
    grid.setRowCaption("A", "Eine noch viel längere Beschriftung einer Eigenschaft:");
    EXPECT_GE(tree->columnWidth(0),
        tree->fontMetrics().horizontalAdvance(
            QStringLiteral("Eine noch viel längere Beschriftung einer Eigenschaft:")));
}
