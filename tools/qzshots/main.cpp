// qzshots --out DIR [--list] [NAME...]
// Builds each registered window (or only those named), shows it, and saves DIR/<name>.png. A
// picture of one colour only (nothing painted) counts as a failure. The exit code is the number of
// failed shots.

#include "tools/qzshots/qzShots.h"

#include "base/localize/qzGettext.h"
#include "base/localize/qzLocalize.h"
#include "base/qzFormatSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <exception>

namespace qzshots {

namespace {
std::vector<Shot>& registry()
{
    static std::vector<Shot> all;
    return all;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool hasContent(const QImage& img)
{
    if (img.isNull())
        return false;
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            if (img.pixel(x, y) != first)
                return true;
    return false;
}

// Without a window manager and on a busy machine the first paint may come late: wait until the
// window is exposed (at most a few seconds), then paint it at once so the screen holds it.
void waitUntilPainted(QWidget* w)
{
    QElapsedTimer t;
    t.start();
    while (!(w->windowHandle() && w->windowHandle()->isExposed()) && t.elapsed() < 10000)
        wait(20);
    w->repaint();
    QCoreApplication::processEvents();
    wait(100);
}

QImage take(QWidget* w)
{
    // The screen's pixels where there is a real screen (Xvfb), else the widget's own rendering.
    if (QGuiApplication::platformName() != QLatin1String("offscreen") && w->windowHandle()) {
        const QPixmap p = w->screen()->grabWindow(w->winId());
        if (!p.isNull())
            return p.toImage();
    }
    return w->grab().toImage();
}
} // namespace

void registerShot(const QString& name, Factory make, QSize size)
{
    registry().push_back({ name, std::move(make), size });
}

const std::vector<Shot>& shots()
{
    return registry();
}

} // namespace qzshots

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qzshots"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("out"), QStringLiteral("Folder of the pictures."), QStringLiteral("dir"),
        QStringLiteral("shots") });
    parser.addOption({ QStringLiteral("list"), QStringLiteral("Lists the shots.") });
    parser.addOption({ QStringLiteral("lang"),
        QStringLiteral("UI language of the pictures (\"de\", \"en\"; default: the environment's)."),
        QStringLiteral("code") });
    parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("Shots to take (all when none)."));
    parser.process(app);

    if (parser.isSet(QStringLiteral("list"))) {
        for (const auto& s : qzshots::shots())
            std::printf("%s\n", qPrintable(s.name));
        return 0;
    }
    // The texts and shown dates of the chosen language, as the programs take them at start.
    qz::InstallTranslator();
    UseLanguage(parser.value(QStringLiteral("lang")));
    QLocale::setDefault(UILocale(GetCurrentLanguage()));
    qz::FormatSettings::setCurrent(qz::FormatSettings::fromLocale(UILocale(GetCurrentLanguage())));
    const QDir out(parser.value(QStringLiteral("out")));
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.absolutePath()));
        return 1;
    }
    const QStringList wanted = parser.positionalArguments();
    int failed = 0;
    for (const auto& shot : qzshots::shots()) {
        if (!wanted.isEmpty() && !wanted.contains(shot.name))
            continue;
        try {
            std::unique_ptr<QWidget> w = shot.make();
            if (shot.size.isValid())
                w->resize(shot.size);
            w->move(20, 20);
            w->show();
            w->raise();
            QImage img;
            for (int attempt = 0; attempt < 5 && !qzshots::hasContent(img); ++attempt) {
                qzshots::waitUntilPainted(w.get());
                img = qzshots::take(w.get());
            }
            const QString file = out.filePath(shot.name + QStringLiteral(".png"));
            if (!qzshots::hasContent(img) || !img.save(file)) {
                std::fprintf(stderr, "%s: nothing painted or not saved\n", qPrintable(shot.name));
                ++failed;
                continue;
            }
            std::printf("%s\n", qPrintable(file));
            w->hide();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(shot.name), e.what());
            ++failed;
        }
    }
    return failed;
}
