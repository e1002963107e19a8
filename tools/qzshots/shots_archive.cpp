// The data-archive document over a small fixture archive written by our stream writer: three
// device folders and a calculated file, the list filled from the archive index.

#include "tools/qzshots/qzShots.h"

#include "base/qzDateTime.h"
#include "base/vrkGlobal.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/vrkDataFileSearchThread.h"
#include "shell/vrkFormDataBase.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <cmath>

namespace {

// Each channel `c` gets a sine with `c + 1` times the base frequency, so the curves differ. All
// channels share the trigger time, the full `hour` on 6 May 2024, and the x step of 0.01.
void writeRecording(const QString& path, int channels, int samples, int hour)
{
    // The target folder is made first; `mkpath` also succeeds when it is already there.
    QDir().mkpath(QFileInfo(path).path());
    TqzDataFilerYlf4 f(path);
    for (int c = 0; c < channels; ++c) {
        auto ch = qz::createVariable<TqzChannelSimple>();
        ch->SetName(QStringLiteral("kanal_%1").arg(c));
        ch->SetxDelta(0.01);
        ch->SetTriggerTime(qz::EncodeDateTime(2024, 5, 6, hour, 0, 0, 0));
        for (int i = 0; i < samples; ++i)
            ch->AppendY(std::sin(i * 0.01 * (c + 1)));
        f.Add(std::move(ch));
    }
    (void)f.Save();
}

} // namespace

QZ_SHOT(data_archive_document, QSize(1100, 420))
{
    // Static, so that the folder is not deleted on return, while the form still needs its files.
    static QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Data"));
    const QString devices[]
        = { QStringLiteral("12345678901"), QStringLiteral("12345678902"), QStringLiteral("13000000417") };
    // `n` runs from 0 to 8 over devices and hours to vary the sizes: n = 5 gives 3 channels with
    // 77000 samples. The hour is padded to four digits, so 8 becomes `0800` in the file name.
    int n = 0;
    for (const QString& d : devices)
        for (int h = 8; h < 11; ++h, ++n)
            writeRecording(
                QStringLiteral("%1/Archive/%2/%2_20240506_%3.ylf").arg(root, d).arg(h * 100, 4, 10, QLatin1Char('0')),
                2 + n % 4, 2000 + 15000 * n, h);
    writeRecording(root + QStringLiteral("/Calculated/merge_20240506_113042.ylf"), 4, 50000, 11);
    GlobalSettings()->Paths()->SetDataDir(root);
    StartYlfFileSearch({});
    // The search runs in its own thread; the list may be filled only after it has ended.
    GetYlfSearchThread()->WaitFor();

    static TNavDataInfoItem all;
    auto form = std::make_unique<TFormDataBase>();
    form->SetEditObject(&all);
    form->FillList();
    form->DataList().selectionModel()->select(
        form->Model().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // `Select` without `Clear` adds to the selection, so both rows stay selected.
    form->DataList().selectionModel()->select(
        form->Model().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return form;
}
