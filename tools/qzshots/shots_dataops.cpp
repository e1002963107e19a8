// The dialogs of the data-file operations: merge with a channel choice, and cut with a recorded
// drive in the curve between two cursors.

#include "tools/qzshots/qzShots.h"

#include "qz/qzData/gui/qzDataFileCutDlg.h"
#include "qz/qzData/gui/qzDataFileOpInfo.h"
#include "qz/qzData/gui/qzDataFileOpRegister.h"
#include "qz/qzData/gui/qzDlgFileMerge.h"
#include "qz/qzData/gui/vrktoolDataOperations.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFiler.h"

#include "base/qzDateTime.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"

#include <QCheckBox>
#include <QTreeWidget>

#include <cmath>

namespace {

// The form keeps the list it was given: one per picture, alive with it.
class MergeDialogShot : public TDlgFileMerge {
public:
    // Builds the whole picture in the constructor: name source first, then files, target list,
    // output name and join flag, and the row states last, since those need filled lists.
    // topLevelItem() gives null for a missing row and the result is used directly, so the file
    // list needs at least two rows and the channel list at least four.
    MergeDialogShot()
    {
        const QString folder = QStringLiteral("/home/messung/nuvoDevices/Data/Archive/A1-0042/20240506/");
        // Stands in for reading the files. The 0800 recording has temp_motor but no rpm, the other
        // two have rpm but no temp_motor, so the channel choice is made over files with differing
        // contents.
        ChannelNamesOf = [](const QString& file) {
            if (file.endsWith(QLatin1String("0800.ylf")))
                return QStringList { "gps_latitude", "gps_longitude", "speed", "temp_motor" };
            return QStringList { "gps_latitude", "gps_longitude", "rpm", "speed" };
        };
        SetFilesList({ folder + "A1-0042_20240506_0800.ylf", folder + "A1-0042_20240506_0900.ylf",
            folder + "A1-0042_20240506_1000.ylf" });
        // The form gets the address of m_chosen. The member is already constructed when this body
        // runs, and it is destroyed before the base class destructor starts.
        SetChannelsList(&m_chosen);
        SetOutputFile(QStringLiteral("20240506_113042"));
        SetJoinAll(true);
        tl_Files->topLevelItem(0)->setSelected(true);
        tl_Files->topLevelItem(1)->setSelected(true);
        // Rows are picked by position. Row 3 for speed and row 2 for rpm fit an alphabetical list:
        // gps_latitude 0, gps_longitude 1, rpm 2, speed 3. A new name that sorts before these
        // shifts both numbers.
        tl_Channels->topLevelItem(3)->setCheckState(0, Qt::Checked); // speed
        tl_Channels->topLevelItem(2)->setCheckState(0, Qt::Checked); // rpm
    }

private:
    QStringList m_chosen;
};

// Builds three channels that start together and each span 600 s at a different spacing: 601 speed
// points 1 s apart, 1201 temperature samples 0.5 s apart and 301 rpm points 2 s apart. The caller
// owns the result.
std::unique_ptr<TqzDataFiler> drive()
{
    const TDateTime start = qz::EncodeDateTime(2024, 5, 6, 8, 0, 0, 0);
    auto speed = qz::createVariable<TqzChannelXY>();
    speed->SetName(QStringLiteral("speed"));
    speed->SetYUnit(QStringLiteral("km/h"));
    speed->SetTriggerTime(start);
    for (int i = 0; i <= 600; ++i) {
        const double t = i;
        speed->AppendXY(t, 50 + 30 * std::sin(t / 60.0) + 8 * std::sin(t / 7.0));
    }
    auto temp = qz::createVariable<TqzChannelSimple>();
    temp->SetName(QStringLiteral("temp_motor"));
    temp->SetYUnit(QStringLiteral("°C"));
    // This channel type is given y values alone, so the spacing places them: sample 1200 lies at
    // 1200 * 0.5 = 600 s, level with the end of the other two.
    temp->SetxDelta(0.5);
    temp->SetTriggerTime(start);
    for (int i = 0; i <= 1200; ++i)
        temp->AppendY(70 + 15 * (1 - std::exp(-i / 400.0)) + 0.8 * std::sin(i / 9.0));
    auto rpm = qz::createVariable<TqzChannelXY>();
    rpm->SetName(QStringLiteral("rpm"));
    rpm->SetYUnit(QStringLiteral("1/min"));
    rpm->SetTriggerTime(start);
    for (int i = 0; i <= 300; ++i)
        rpm->AppendXY(i * 2.0, 1800 + 600 * std::sin(i / 25.0));
    auto f = std::make_unique<TqzDataFiler>();
    f->Add(std::move(speed));
    f->Add(std::move(temp));
    f->Add(std::move(rpm));
    return f;
}

} // namespace

QZ_SHOT(merge_dialog, QSize(760, 460))
{
    return qz::makeForm<MergeDialogShot>();
}

QZ_SHOT(cut_dialog, QSize(1100, 560))
{
    // The order matters: the data goes in before the channel list is filled from it, and the rows
    // must exist before two of them are selected. The cursors at 150 and 420 lie within the 0 to
    // 600 range of drive().
    auto dlg = qz::makeForm<TFormOpCutData>();
    dlg->SetInputFileName(QStringLiteral("A1-0042_20240506_0800.ylf"));
    dlg->TakeFiler(drive());
    dlg->FillChannelList();
    dlg->treeChannels->topLevelItem(0)->setSelected(true);
    dlg->treeChannels->topLevelItem(1)->setSelected(true);
    dlg->Curve->SetCursorLeft(150);
    dlg->Curve->SetCursorRight(420);
    return dlg;
}

QZ_SHOT(data_operations_tool, QSize(300, 460))
{
    // Both groups are registered before the tool form is constructed. The row is then chosen by
    // its index, so a change to what is registered can put another operation at position 3.
    qz::RegisterDataFileOperations();
    qz::RegisterDataFileShowOperations();
    auto w = std::make_unique<TFormToolDataOperations>();
    w->Tree().setCurrentItem(w->Tree().topLevelItem(3)); // CSV: its settings are offered
    return w;
}
