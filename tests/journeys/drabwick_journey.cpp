// The DBC editor as its user works with it: open a real DBC file through the file dialog, pick a
// message in the tree, add a signal, give it a name, a position, a scale and a unit in the
// inspector, save, and read the file back with canmatrix.

#include "journeys/journey.h"

#include "platform/widgets/qzObjectInspector.h"
#include "programs/drabwick/drabwickStartup.h"
#include "qz/qzDevices/core/candb/gui/qzNuvoRidEdeDlgDBCEditor.h"
#include "support/testutil.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace journey;

namespace {

// The messages and signals canmatrix reads, as JSON.
const char* const kCanmatrixDump = R"(
import json, sys
import canmatrix.formats
db = canmatrix.formats.loadp_flat(sys.argv[1])
out = {}
for f in db.frames:
    out[f.name] = {"id": f.arbitration_id.id, "signals": {s.name: {"start": s.start_bit, "size": s.size,
        "factor": float(s.factor), "offset": float(s.offset), "unit": s.unit,
        "little": bool(s.is_little_endian)} for s in f.signals}}
print(json.dumps(out))
)";

// The row of the tree that shows `text` in its first column, anywhere below `parent`.
QModelIndex findRow(QAbstractItemModel* model, const QString& text, const QModelIndex& parent = {})
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        if (i.data().toString() == text)
            return i;
        const QModelIndex below = findRow(model, text, i);
        if (below.isValid())
            return below;
    }
    return {};
}

void clickRow(QTreeView* tree, const QModelIndex& index)
{
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

// Types into the inspector row's editor (a line edit or a spin box) and confirms with Enter.
void typeIntoRow(qz::ObjectInspector* inspector, const char* row, const QString& text)
{
    QWidget* editor = inspector->editor(QString::fromLatin1(row));
    ASSERT_TRUE(editor) << row;
    QLineEdit* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        line = editor->findChild<QLineEdit*>();
    ASSERT_TRUE(line) << row;
    typeInto(line, text);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor))
        spin->clearFocus(); // the spin box writes its value when it loses the focus as well
    settle(50);
}

TEST(DrabwickJourney, OpenAddASignalSaveAndCanmatrixReadsIt)
{
    const QString dir = session().home() + QStringLiteral("/Fahrzeug");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/engine-gateway.dbc");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QZ_SOURCE_ROOT "/tests/journeys/fixtures/engine-gateway.dbc"), path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const auto services = drabwick::startUp(*qobject_cast<QApplication*>(qApp));
    auto editor = qz::makeForm<TFrmDbcEditor>();
    editor->resize(1200, 760);
    editor->show();
    shot(QStringLiteral("drabwick-started"));

    {
        ModalAnswer open(QStringLiteral("drabwick-open-dialog"), chooseFile(path));
        clickAction(editor.get(), editor->actOpen);
        ASSERT_TRUE(waitFor([&] { return open.answered(); }));
    }
    ASSERT_TRUE(waitFor([&] { return editor->Status().CurrentDBCFile == path; }))
        << editor->Status().CurrentDBCFile.toStdString();
    QTreeView* tree = editor->Tree();
    tree->expandAll();
    shot(QStringLiteral("drabwick-opened"));

    const QModelIndex message = findRow(tree->model(), QStringLiteral("GatewayStatus"));
    ASSERT_TRUE(message.isValid());
    clickRow(tree, message);
    ASSERT_TRUE(editor->actAddSignal->isEnabled());
    clickAction(editor.get(), editor->actAddSignal);
    tree->expandAll();
    const QModelIndex added = findRow(tree->model(), QStringLiteral("NewSignal"));
    ASSERT_TRUE(added.isValid());
    clickRow(tree, added);
    qz::ObjectInspector* inspector = editor->Inspector();
    ASSERT_TRUE(waitFor([&] { return inspector->hasRow(QStringLiteral("Name")); }, 3000));
    shot(QStringLiteral("drabwick-signal-added"));

    typeIntoRow(inspector, "Name", QStringLiteral("OilPressure"));
    typeIntoRow(inspector, "StartBit", QStringLiteral("8"));
    typeIntoRow(inspector, "Length", QStringLiteral("8"));
    typeIntoRow(inspector, "YUnit", QStringLiteral("bar"));
    // A new signal is Motorola; this one is Intel: chosen in the list by typing its first letter.
    auto* order = qobject_cast<QComboBox*>(inspector->editor(QStringLiteral("ByteOrder")));
    ASSERT_TRUE(order);
    order->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(order, Qt::Key_I);
    EXPECT_EQ(order->currentText(), QStringLiteral("Intel"));
    EXPECT_TRUE(editor->Status().Modified);
    EXPECT_TRUE(findRow(tree->model(), QStringLiteral("OilPressure")).isValid());
    shot(QStringLiteral("drabwick-signal-edited"));

    // Saving over the file it was read from.
    // The file holds the node list and a value table, which the editor does not keep: it says so
    // before it writes over the file, and the user agrees.
    ModalAnswer dropped(QStringLiteral("drabwick-save-question"), clickStandardButton(QMessageBox::Yes));
    clickAction(editor.get(), editor->actSave);
    ASSERT_TRUE(waitFor([&] { return !editor->Status().Modified; }));
    EXPECT_TRUE(dropped.text().contains(QStringLiteral("(BU_, VAL_)"))) << dropped.text().toStdString();
    shot(QStringLiteral("drabwick-saved"));

    QByteArray out, err;
    ASSERT_EQ(qztest::runPython(QString::fromLatin1(kCanmatrixDump), { path }, &out, {}, &err), 0) << err.toStdString();
    const nlohmann::json db = nlohmann::json::parse(out.toStdString());
    ASSERT_TRUE(db.contains("GatewayStatus")) << out.toStdString();
    const auto& sigs = db["GatewayStatus"]["signals"];
    ASSERT_TRUE(sigs.contains("OilPressure")) << out.toStdString();
    const QByteArray text = qztest::readFile(path);
    // The new signal is Intel (little endian) unless the user chose otherwise: canmatrix counts
    // its start bit as the file does.
    EXPECT_TRUE(text.contains(" SG_ OilPressure : 8|8@1+ (1,0) ")) << text.toStdString();
    EXPECT_EQ(sigs["OilPressure"]["little"], true) << text.toStdString();
    EXPECT_EQ(sigs["OilPressure"]["start"], 8);
    EXPECT_EQ(sigs["OilPressure"]["size"], 8);
    EXPECT_EQ(sigs["OilPressure"]["unit"], "bar");
    // What was there before is still there.
    EXPECT_TRUE(sigs.contains("Alive"));
    EXPECT_EQ(db["EngineData"]["signals"]["Speed"]["factor"], 0.25);
    EXPECT_EQ(db["EngineData"]["signals"]["Temp"]["offset"], -40.0);
    editor->close();
}

} // namespace

QZ_JOURNEY_MAIN(QApplication)
