// Fuzz target of the curve kit's container: the channels of a ".ged" file and the settings of a
// saved view, then the view painted with those channels, as a saved view is opened. Every value a
// file can hold must either be refused with the reader's error or be drawn without a fault.

#include "platform/curvekit/qzcApdFile.h"
#include "platform/curvekit/qzcError.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"

#include <QApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<qzc::ApdReader> reader;
    try {
        reader = std::make_unique<qzc::ApdReader>(bytes);
    } catch (const qzc::Error&) {
        return 0;
    }
    qzc::ChannelArray channels;
    try {
        qzc::readChannelArray(*reader, channels);
    } catch (const qzc::Error&) {
        // A view of a file whose channels are refused still opens with its settings.
    }
    qzc::CurveWidget view;
    view.AddChannelArray(channels);
    try {
        view.LoadAPDSettings(*reader);
    } catch (const qzc::Error&) {
        return 0;
    }
    view.renderImage(QSize(240, 160));
    view.SetCursorDouble(1); // cursor read-outs in the legend
    view.renderImage(QSize(240, 160));
    view.ReZoom(); // the automatic range of the same channels
    view.renderImage(QSize(240, 160));
    return 0;
}
