/*
 * Runs the document form's save and restore of its dock layout through a small form with two
 * docks. BeforeHide writes the layout to an ini file under the settings path, and BeforeShow reads
 * it back or calls the default-desktop callback when there is no file. The layout tests count that
 * callback in a local variable and collect the "desktop" signal's commands, so each outcome can be
 * told from the other. Nothing is loaded or saved until a settings path is set. The remaining
 * tests cover the base form's hook defaults, its toolbar search and the drag payloads.
 */
#include "base/gui/qzBaseDocumentForm.h"
#include "base/gui/qzDragElements.h"
#include "gui_test_helpers.h"

#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A document with an inner main window of two docks, as the device editor has.
class DeviceDocument : public TBaseDocumentForm {
public:
    DeviceDocument()
    {
        // The object name becomes the layout file's name: "FormEditDevice" gives
        // FormEditDevice.ini in the settings path.
        setObjectName(QStringLiteral("FormEditDevice"));
        auto* layout = new QVBoxLayout(this);
        inner = new QMainWindow(this); // owned by the form
        inner->setObjectName(QStringLiteral("dmDevice"));
        inner->setCentralWidget(new QWidget);
        layout->addWidget(inner);
        dockA = new QDockWidget(QStringLiteral("A"), inner);
        // Qt's saved main window state identifies docks by object name, so both docks need a
        // distinct one to be found again.
        dockA->setObjectName(QStringLiteral("dockA"));
        dockB = new QDockWidget(QStringLiteral("B"), inner);
        dockB->setObjectName(QStringLiteral("dockB"));
        inner->addDockWidget(Qt::LeftDockWidgetArea, dockA);
        inner->addDockWidget(Qt::BottomDockWidgetArea, dockB);
        SetDockingManager(inner);
        resize(600, 400);
    }
    QMainWindow* inner;
    QDockWidget* dockA;
    QDockWidget* dockB;
};

} // namespace

TEST(DocumentForm, LayoutIsSavedAndRestoredFromItsIniFile)
{
    QTemporaryDir dir;
    DeviceDocument doc;
    doc.show();
    doc.SetSettingsPath(dir.path());
    int defaults = 0;
    doc.OnShowDefaultDesktop = [&](TBaseDocumentForm* sender) {
        EXPECT_EQ(sender, &doc);
        ++defaults;
    };
    guitest::SignalCapture desktop(QStringLiteral("desktop"));

    // No layout file yet: the document shows its default layout.
    doc.BeforeShow();
    EXPECT_EQ(defaults, 1);
    EXPECT_TRUE(desktop.commands.isEmpty());

    // Saved here are dock A on the left and dock B visible at the bottom; the checks after the
    // second BeforeShow expect just this state.
    doc.BeforeHide();
    const QString file = dir.filePath(QStringLiteral("FormEditDevice.ini"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(doc.DesktopFilePath(), file);

    // The user rearranges; showing the document again brings the saved layout back.
    doc.inner->addDockWidget(Qt::RightDockWidgetArea, doc.dockA);
    doc.dockB->hide();
    doc.BeforeShow();
    EXPECT_EQ(doc.inner->dockWidgetArea(doc.dockA), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(doc.dockB->isHidden());
    EXPECT_EQ(desktop.commands, QStringList { "loaded" });
    // Still 1 from the first showing: a layout read from the file does not also ask for the
    // default.
    EXPECT_EQ(defaults, 1);
}

TEST(DocumentForm, SwitchesAndEmptySettingsPath)
{
    QTemporaryDir dir;
    DeviceDocument doc;
    int defaults = 0;
    doc.OnShowDefaultDesktop = [&](TBaseDocumentForm*) { ++defaults; };
    guitest::SignalCapture desktop(QStringLiteral("desktop"));

    // Without a settings path nothing is loaded, saved or raised.
    doc.BeforeShow();
    doc.BeforeHide();
    EXPECT_EQ(defaults, 0);

    doc.SetSettingsPath(dir.path());
    // The path is set by now, so the missing file below is due to this switch alone.
    doc.SetSaveDesktopOnHide(false);
    doc.BeforeHide();
    EXPECT_FALSE(QFile::exists(doc.DesktopFilePath()));
    // With loading off, BeforeShow does not ask for the default either, although no layout file
    // exists.
    doc.SetLoadDesktopOnShow(false);
    doc.BeforeShow();
    EXPECT_EQ(defaults, 0);
    EXPECT_TRUE(desktop.commands.isEmpty());
}

TEST(DocumentForm, UnusableLayoutFileFallsBackToTheDefault)
{
    QTemporaryDir dir;
    guitest::LogCapture log;
    DeviceDocument doc;
    doc.SetSettingsPath(dir.path());
    QFile f(doc.DesktopFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The section and version look right but the state is no layout, so the fallback must come
    // from rejecting the state, not from a missing file.
    f.write("[Layout]\nVersion=1\nState=kein Layout\n");
    // Closing flushes the buffered text to disk before the form reads the file.
    f.close();
    int defaults = 0;
    doc.OnShowDefaultDesktop = [&](TBaseDocumentForm*) { ++defaults; };
    guitest::SignalCapture desktop(QStringLiteral("desktop"));
    doc.LoadDefaultDesktop();
    EXPECT_EQ(defaults, 1);
    EXPECT_TRUE(desktop.commands.isEmpty());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("W: Das Layout in")) << qPrintable(log.lines[0]);
}

TEST(DocumentForm, BaseHooksAndToolBars)
{
    TBaseDocumentForm doc;
    QObject edited;
    doc.SetEditObject(&edited);
    doc.SetExtraQuery(QStringLiteral("A1"));
    EXPECT_EQ(doc.EditObject(), &edited);
    EXPECT_TRUE(doc.CanClose());
    EXPECT_FALSE(doc.RefreshContent());
    EXPECT_TRUE(doc.BarManagerAllowMerge());
    EXPECT_TRUE(doc.GetBarManager().isEmpty());

    // The toolbars of the first child that has any, depth first.
    auto* outer = new QWidget(&doc);
    auto* inner = new QMainWindow(outer);
    auto* bar = new QToolBar(inner);
    EXPECT_EQ(doc.GetBarManager(), QList<QToolBar*> { bar });
    // The form's own toolbars come first.
    auto* own = new QToolBar(&doc);
    EXPECT_EQ(doc.GetBarManager(), QList<QToolBar*> { own });
}

TEST(DragElements, PayloadsSurviveTheTripThroughMimeData)
{
    TqzDragElement element;
    element.SetInfo(QStringLiteral("/daten/Konfig/geraet.xml"));
    element.SetName(QStringLiteral("geraet"));
    auto mime = element.CreateMimeData();
    EXPECT_EQ(mime->urls(), QList<QUrl> { QUrl::fromLocalFile("/daten/Konfig/geraet.xml") });
    auto back = TqzDragElement::FromMimeData(mime.get());
    ASSERT_NE(back, nullptr);
    // A plain element must not come back as the file variant, although its mime data carries a
    // file URL too.
    EXPECT_EQ(dynamic_cast<TqzDragYlfFileElement*>(back.get()), nullptr);
    EXPECT_EQ(back->Info(), element.Info());
    EXPECT_EQ(back->Name(), "geraet");

    TqzDragYlfFileElement files;
    // The space and the umlaut check that paths survive the conversion to URLs and back.
    files.Filenames() << QStringLiteral("/daten/a.ylf") << QStringLiteral("/daten/b ü.ylfz");
    mime = files.CreateMimeData();
    EXPECT_EQ(mime->urls().size(), 2);
    back = TqzDragElement::FromMimeData(mime.get());
    auto* ylf = dynamic_cast<TqzDragYlfFileElement*>(back.get());
    ASSERT_NE(ylf, nullptr);
    EXPECT_EQ(ylf->Filenames(), files.Filenames());

    QMimeData foreign;
    foreign.setText(QStringLiteral("irgendwas"));
    EXPECT_EQ(TqzDragElement::FromMimeData(&foreign), nullptr);
}
