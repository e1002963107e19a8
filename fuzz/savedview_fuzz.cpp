// Fuzz target of saved curve views (".curve"): the bytes as a saved view opened by a view that
// knows a few channels. A saved view may come from a shared folder: whatever it holds must either
// be refused or applied without a fault, and nothing may be written outside the view's private
// unpacking folder.

#include "qz/qzViews/vrkFormCurveViewBase.h"

#include "base/qzException.h"
#include "qz/qzData/qzChannels.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Ended at exit before Qt's own process-wide objects go, as a program's main ends it: Qt frees
    // its font caches with the application. A first text measured now makes those caches before
    // the exit handler is set, so that they are still there when it runs.
    static QApplication* app = new QApplication(*argc, *argv);
    (void)QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("x"));
    std::atexit([] { delete app; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.curve"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    std::vector<std::unique_ptr<TqzChannelSimple>> channels;
    TFormCurveViewBase view;
    for (const char* name : { "A", "Drehzahl", "Öldruck" }) {
        auto c = qz::createVariable<TqzChannelSimple>();
        c->SetName(QString::fromUtf8(name));
        for (int i = 0; i < 50; ++i)
            c->AppendY(i % 7);
        view.DataChannels().AppendChannel(c.get());
        channels.push_back(std::move(c));
    }
    try {
        view.LoadFromFile(path);
        view.UpdateCurve();
        const QImage img = view.Curve().renderImage(QSize(320, 200));
        (void)img;
    } catch (const qz::Exception&) {
        // refused with the reader's error
    }
    return 0;
}
