#pragma once

// The merge and cut operations. Both write their result into the calculated-data folder of the
// data archive, restart the archive index and ask the main window to refresh its data tree.
//
// Merge: the files of InputFiles, in list order, go channel by channel into one new version 4
// stream file; every output channel is an XY channel, and channels of later files with the same
// name (ignoring case) are merged into the first one's time line. The dialog chooses the channels
// and the output name. Cut: one file, cut with two cursors in a curve and saved under a new name.
//
// Execute is true only when the file was written: a cancel (in a dialog or in the wait window)
// and a failed save give false with the reason in ErrorText, and nothing is written.

#include "qz/qzData/qzDataFileOperations.h"

#include "base/gui/qzFormWait.h"

#include <QStringList>

#include <memory>

class TqzChannelBase;
class TqzDataFilerYlf4;

class TqzDataFileMerger : public TqzDataFileOperation {
    Q_OBJECT
    Q_PROPERTY(QStringList Channels READ Channels WRITE SetChannels)
    Q_PROPERTY(QString OutputFile READ OutputFile WRITE SetOutputFile)

public:
    TqzDataFileMerger();
    ~TqzDataFileMerger() override;

    // Names of the channels to merge; empty: all.
    const QStringList& Channels() const { return FChannels; }
    void SetChannels(const QStringList& Value) { FChannels = Value; }
    // The output name chosen in the dialog; after a completed run the full path of the file.
    const QString& OutputFile() const { return FOutputFile; }
    void SetOutputFile(const QString& Value) { FOutputFile = Value; }

    bool Execute() override;

    // One channel of a loaded file into the output file (during a run); the channel may be moved
    // onto the output channel's time line.
    void Merge(TqzChannelBase& Channel);

    // The run routine inside the wait window.
    void MergeFiles(QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled);

    // Shows the merge dialog (files, the chosen channels, the local time as the output name, all
    // channels); true when it was closed with OK, which takes over channels and name.
    bool ShowMergeDialog();

private:
    std::unique_ptr<TqzDataFilerYlf4> FOutputFiler; // during a run
    QStringList FChannels;
    QString FOutputFile;
};

class TqzDataFileCutter : public TqzDataFileOperation {
    Q_OBJECT
public:
    TqzDataFileCutter();
    ~TqzDataFileCutter() override;

    bool Execute() override;
};

class TqzDataFiler;

namespace qz::dataops {

// Shows the cut dialog on the file; the name of the file it saved, or empty. A file that cannot be
// loaded gives "Die Datendatei konnte nicht geladen werden" and an empty name: in Error when it
// is given, else in an error box.
QString ShowCutDialog(const QString& FileName, QString* Error = nullptr);

// The variant on a file its caller loaded: the cuts stay in the caller's channels; true when the
// dialog was closed with OK. Without a file it shows "Die Datendatei konnte nicht geladen werden".
bool ShowCutDialogOnLoaded(TqzDataFiler* Filer);

} // namespace qz::dataops
