#pragma once

// The cut dialog: the channels of a loaded recorded file in a list, the selected ones in a curve
// with two cursors. "Zuschneiden" cuts every channel of the file to the time between the cursors;
// "Ok" saves all channels (cut or not) as a new version 4 stream file, named in a save dialog that
// proposes the current local time in the archive's calculated-data folder.
//
// The curve places every sample on the channels' time model (TriggerTime + x, xOffset included),
// the same model by which the cursor times select the samples.
//
// The variant without a save step works on a file its caller loaded: "Ok" and "Abbrechen" only
// close the dialog, and the cuts stay in the caller's channels.

#include "base/localize/gui/qzLocalizedForm.h"

#include "qz/qzData/qzDataFiler.h"

#include "platform/curvekit/qzcChannel.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QPushButton;
class QToolBar;
class QTreeWidget;
namespace qzc {
class CurveWidget;
}

// Loads a recorded file (null when it cannot be loaded).
using TCutDataLoader = std::function<std::unique_ptr<TqzDataFiler>(const QString& FileName)>;

class TFormOpCutData : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormOpCutData)
public:
    explicit TFormOpCutData(QWidget* parent = nullptr);
    ~TFormOpCutData() override;

    const QString& InputFileName() const { return FInputFileName; }
    void SetInputFileName(const QString& Value) { FInputFileName = Value; }
    // The file saved by "Ok"; empty when nothing was saved.
    const QString& OutputFilename() const { return FOutputFilename; }
    // The loaded file: either the caller's (not owned) or one the dialog owns.
    TqzDataFiler* Filer() const { return FFiler; }
    void SetFiler(TqzDataFiler* Value);
    void TakeFiler(std::unique_ptr<TqzDataFiler> Value);
    const qzc::ChannelArray& APLChannels() const { return FAPLChannels; }
    // With the save step (the default), "Ok" saves and "Abbrechen" empties OutputFilename.
    bool SaveOnOk() const { return FSaveOnOk; }
    void SetSaveOnOk(bool Value) { FSaveOnOk = Value; }
    // How "Daten neu laden" loads InputFileName again when the dialog owns the file.
    TCutDataLoader Loader;

    // One row per channel of the file (name, y unit), in file order.
    void FillChannelList();
    // The selected channels into the curve, then RedrawCutCurve.
    void ShowSelectedChannels();
    void RedrawCutCurve();
    // The tool bar's and the buttons' work.
    void CutClick();
    void ReloadClick();
    void OkClick();
    void CancelClick();

    QGroupBox* gbChannels;
    QTreeWidget* treeChannels;
    QGroupBox* gbCurve;
    QToolBar* tbCurve;
    QAction* dxCut;
    QAction* dxReload;
    QAction* dxSetStartTime;
    qzc::CurveWidget* Curve;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    QString FInputFileName;
    QString FOutputFilename;
    QPointer<TqzDataFiler> FFiler;
    std::unique_ptr<TqzDataFiler> FOwnedFiler;
    qzc::ChannelArray FAPLChannels;
    bool FSaveOnOk = true;
    bool FFilling = false; // while the channel list is rebuilt
};

namespace qz::dataops {

// Saves every channel of the filer as a version 4 stream file; the channels stay in the filer.
// Raises the writer's error, or EWriteError when it reports failure.
void SaveChannelsAsYlf4(TqzDataFiler& Filer, const QString& FileName);

// The default name the save dialog proposes: the local time as "yyyymmddhhnnss" + ".ylf" in the
// calculated-data folder.
QString ProposedCutFileName();

} // namespace qz::dataops
