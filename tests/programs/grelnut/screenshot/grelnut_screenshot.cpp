// Draws the checker's window together with the box that each result shows, as PNG files, so the
// real look can be checked by eye. Run under a real display server, for example:
//
//   xvfb-run -a build/test/tests/programs/grelnut/grelnut_screenshot <output folder>
//
// Writes grelnut-success.png (a valid file), grelnut-failure.png (a broken one, the box's details
// open) and grelnut-filedialog.png (the file dialog in German, as at start-up).

#include "programs/grelnut/lib/MainWindow.h"
#include "programs/grelnut/lib/grelnutPrompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <cstdio>

namespace {

void settle()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Shows each box without blocking, stacks it under the window's picture and saves the result.
class ScreenshotPrompts : public grelnut::Prompts {
public:
    QWidget* window = nullptr; // not owned
    QString outputPath;
    bool saved = false;

    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    void message(QWidget* parent, Icon icon, const QString& title, const QString& text) override
    {
        QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon, title, text,
            QMessageBox::Ok, parent);
        capture(box);
    }
    bool question(QWidget* parent, const QString& title, const QString& text, const QString& detail) override
    {
        // The box as the user meets it, with its details opened.
        const auto box = grelnut::makeQuestionBox(parent, title, text, detail);
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::ActionRole)
                b->click();
        capture(*box);
        return false;
    }
    void openUrl(const QUrl&) override { }

private:
    void capture(QMessageBox& box)
    {
        box.show();
        settle();
        const QPixmap top = window->grab();
        const QPixmap bottom = box.grab();
        const int gap = 12;
        QPixmap sheet(qMax(top.width(), bottom.width()) + 2 * gap, top.height() + bottom.height() + 3 * gap);
        sheet.fill(QColor(90, 90, 90));
        QPainter painter(&sheet);
        painter.drawPixmap(gap, gap, top);
        painter.drawPixmap((sheet.width() - bottom.width()) / 2, top.height() + 2 * gap, bottom);
        painter.end();
        saved = sheet.save(outputPath, "PNG");
        box.hide();
    }
};

bool shoot(const QString& dbcFile, const QString& outputPath)
{
    auto owned = std::make_unique<ScreenshotPrompts>();
    ScreenshotPrompts* prompts = owned.get();
    MainWindow window(std::move(owned));
    prompts->window = &window;
    prompts->outputPath = outputPath;
    window.show();
    settle();
    window.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(dbcFile);
    window.findChild<QPushButton*>(QStringLiteral("pushButton_2"))->click();
    std::printf("%s: %s\n", qPrintable(outputPath), prompts->saved ? "written" : "FAILED");
    return prompts->saved;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    grelnut::installQtGerman(app);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(outDir);
    const QString fixtures = QStringLiteral(QZ_TEST_SOURCE_DIR "/fixtures/");
    const bool ok
        = shoot(fixtures + QStringLiteral("valid-two-messages.dbc"), outDir + QStringLiteral("/grelnut-success.png"))
        && shoot(fixtures + QStringLiteral("two-syntax-errors.dbc"), outDir + QStringLiteral("/grelnut-failure.png"));
    QFileDialog dialog(nullptr, QStringLiteral("DBC Datei auswaehlen"), fixtures, QStringLiteral("DBC Files (*.dbc)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    settle();
    const bool dialogSaved = dialog.grab().save(outDir + QStringLiteral("/grelnut-filedialog.png"), "PNG");
    std::printf("%s/grelnut-filedialog.png: %s\n", qPrintable(outDir), dialogSaved ? "written" : "FAILED");
    return ok && dialogSaved ? 0 : 1;
}
