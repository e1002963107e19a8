/*
 * Joins recorded files into one stream file, or cuts a single file through a dialog. A merge asks
 * its dialog for channels and name, creates the output filer and lets the wait window call
 * MergeFiles, which loads one input at a time and hands the wanted channels to Merge. FOutputFiler
 * carries the result between these steps and is set only during a run, so MergeFiles and Merge
 * depend on Execute having created it. Cutting leaves the work to the cut form and judges success
 * by the file name that comes back.
 */
#include "qz/qzData/gui/qzDataFileOpMath.h"

#include "qz/qzData/gui/qzDataFileCutDlg.h"
#include "qz/qzData/gui/qzDataFileOpArchive.h"
#include "qz/qzData/gui/qzDataOpsTexts.h"
#include "qz/qzData/gui/qzDlgFileMerge.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>

#include <cmath>

namespace {

// Drops the folder for display: "data/run1.ylf" becomes "run1.ylf" in quotes.
QString quotedName(const QString& path)
{
    return QStringLiteral("\"") + QFileInfo(path).fileName() + QStringLiteral("\"");
}

} // namespace

TqzDataFileMerger::TqzDataFileMerger()
{
    SetName(qz::_("Dateien verbinden"));
}

// Defined here because the header only forward-declares TqzDataFilerYlf4, and the unique_ptr
// member needs the full type to delete it.
TqzDataFileMerger::~TqzDataFileMerger() = default;

bool TqzDataFileMerger::Execute()
{
    TqzDataFileOperation::Execute();
    if (InputFiles().isEmpty()) {
        SetErrorText(qz::dataops::NoFilesText());
        return false;
    }
    if (!ShowMergeDialog()) {
        SetErrorText(qz::dataops::CanceledText());
        return false;
    }
    // Must follow the dialog, which sets OutputFile: the name "run1" becomes "run1.ylf" in the
    // calculated-data folder.
    const QString path = GlobalSettings()->Paths()->CalculatedDataDir() + OutputFile() + QStringLiteral(".ylf");
    FOutputFiler = std::make_unique<TqzDataFilerYlf4>(path);
    bool result = false;
    // The filer must not outlive the run, so an exception drops it before going on to the caller.
    try {
        result = RunWithWaitForm([this](QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult,
                                     bool& Canceled) { MergeFiles(Sender, OnSetProgress, aResult, Canceled); });
    } catch (...) {
        FOutputFiler.reset();
        throw;
    }
    // The full path replaces the bare name from the dialog; it has to be read before the filer is
    // released.
    if (result)
        SetOutputFile(FOutputFiler->Filename());
    FOutputFiler.reset();
    return result;
}

bool TqzDataFileMerger::ShowMergeDialog()
{
    auto dlg = qz::makeForm<TDlgFileMerge>(QApplication::activeWindow());
    dlg->SetFilesList(InputFiles());
    // The dialog empties FChannels and then edits it in place, so ticks made before a cancel
    // remain in the list.
    dlg->SetChannelsList(&FChannels);
    dlg->SetOutputFile(
        qz::FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), qz::QDateTimeToDateTime(QDateTime::currentDateTime())));
    dlg->SetJoinAll(true);
    if (dlg->exec() != QDialog::Accepted)
        return false;
    // MergeFiles takes an empty list as "all channels", so names ticked earlier have to go or they
    // would still act as a filter.
    if (dlg->JoinAll())
        FChannels.clear();
    SetOutputFile(dlg->OutputFile());
    return true;
}

// aResult stays false until the save has succeeded. Canceled is tested before each file and each
// channel and once more after the loops, so a cancel noticed there returns before Save.
void TqzDataFileMerger::MergeFiles(
    QObject*, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled)
{
    aResult = false;
    const QString caption = qz::_("Daten verbinden...");
    const QStringList files = InputFiles();
    const qsizetype n = files.size();
    for (qsizetype i = 0; i < n && !Canceled; ++i) {
        const QString& file = files[i];
        // The percentage counts the file about to be loaded, so three files report 33, 67 and 100.
        OnSetProgress(this, caption, qz::_("Bearbeite ") + quotedName(file),
            static_cast<int>(std::lround(double(i + 1) / double(n) * 100.0)), true);
        std::unique_ptr<TqzDataFiler> loaded;
        // A qz::Exception and a null result are treated alike: both lead to the skip message
        // below. Other exceptions end the run.
        try {
            loaded = qz::dataops::LoadRecordedFile(file);
        } catch (const qz::Exception&) {
            loaded.reset();
        }
        if (!loaded) {
            // The merge goes on without the file, and says so.
            AddOutputText(qz::Format(qz::_("Datei \"%s\" konnte nicht geladen werden und wurde übersprungen."), file));
            continue;
        }
        for (int c = 0; c < loaded->Count() && !Canceled; ++c) {
            auto* channel = qobject_cast<TqzChannelTuple*>(loaded->Channels(c));
            if (!channel)
                continue;
            // The filter ignores case, so a chosen "Speed" also lets "SPEED" through.
            if (!FChannels.isEmpty() && !FChannels.contains(channel->Name(), Qt::CaseInsensitive))
                continue;
            Merge(*channel);
        }
    }
    if (Canceled) {
        AddErrorText(qz::dataops::CanceledText());
        return;
    }
    OnSetProgress(this, caption,
        qz::_("Speichere ") + QStringLiteral("\"") + FOutputFiler->Filename() + QStringLiteral("\""), 100, false);
    // Save can fail by returning false or by throwing; both end as one text in failure, and
    // aResult stays false.
    QString failure;
    try {
        if (!FOutputFiler->Save())
            failure = qz::Format(qz::_("Die Datei \"%s\" konnte nicht gespeichert werden."), FOutputFiler->Filename());
    } catch (const qz::Exception& e) {
        failure = e.message();
    }
    if (!failure.isEmpty()) {
        AddErrorText(failure);
        return;
    }
    aResult = true;
    OnSetProgress(this, caption, qz::_("Dateiliste aktualisieren..."), -1, false);
    qz::dataops::RefreshDataArchive();
}

// Brings the channel into XY form, then either starts a new output channel or merges into the one
// of that name. String channels and empty channels are passed over, while a kind that is neither
// simple, XY nor strings raises EInvalidOperation.
void TqzDataFileMerger::Merge(TqzChannelBase& Channel)
{
    std::unique_ptr<TqzChannelXY> temp;
    TqzChannelXY* source = nullptr;
    if (const auto* simple = qobject_cast<const TqzChannelSimple*>(&Channel)) {
        // A simple channel is converted into a temporary XY channel, so the later time line change
        // touches the temporary and not the loaded channel.
        temp = qz::createVariable<TqzChannelXY>();
        temp->SetNamespace(QStringLiteral("Temp"));
        temp->GetFromChannelSimple(*simple);
        source = temp.get();
    } else if (auto* xy = qobject_cast<TqzChannelXY*>(&Channel)) {
        source = xy;
    } else if (qobject_cast<const TqzChannelStrings*>(&Channel)) {
        return;
    } else {
        throw qz::EInvalidOperation(
            qz::Format(qz::_("DataFileMerger: Merge - Kanal \"%s\" ist nicht gültig. Datentyp: %s"), Channel.Name(),
                Channel.ClassName()));
    }
    if (source->Count() == 0)
        return;
    auto* target = qobject_cast<TqzChannelXY*>(FOutputFiler->ChannelsByName(source->Name()));
    if (!target) {
        // The first channel of a name sets the time line for those that follow. It is copied
        // because its owner, the loaded file, is freed before the next file is read.
        auto copy = qz::createVariable<TqzChannelXY>();
        copy->Assign(source);
        FOutputFiler->Add(std::move(copy));
        return;
    }
    // The source (a channel of a loaded file, freed after it) moves onto the target's time line.
    source->ChangeTimeLine(target->TriggerTime(), target->xOffset());
    target->DataX().SetSearchResolution(0.001);
    target->Merge(*source, 5, 0.001);
}

TqzDataFileCutter::TqzDataFileCutter()
{
    SetName(qz::_("Daten schneiden"));
}

TqzDataFileCutter::~TqzDataFileCutter() = default;

bool TqzDataFileCutter::Execute()
{
    TqzDataFileOperation::Execute();
    if (InputFiles().isEmpty()) {
        SetErrorText(qz::dataops::NoFilesText());
        return false;
    }
    if (InputFiles().size() > 1) {
        SetErrorText(qz::_("Diese Operation kann immer nur auf eine Datei angewendet werden."));
        return false;
    }
    // Cleared before the dialog so that a cancel or failure leaves no name from an earlier run.
    OutputFileList().clear();
    QString failure;
    const QString written = qz::dataops::ShowCutDialog(InputFiles().first(), &failure);
    // A returned name alone is not enough, the file must also exist. Without a failure text the
    // outcome counts as a cancel.
    if (written.isEmpty() || !QFileInfo::exists(written)) {
        SetErrorText(failure.isEmpty() ? qz::dataops::CanceledText() : failure);
        return false;
    }
    OutputFileList().append(written);
    qz::dataops::RefreshDataArchive();
    return true;
}

namespace qz::dataops {

QString ShowCutDialog(const QString& FileName, QString* Error)
{
    std::unique_ptr<TqzDataFiler> loaded;
    try {
        loaded = LoadRecordedFile(FileName);
    } catch (const qz::Exception&) {
        loaded.reset(); // not a recorded file
    }
    if (!loaded) {
        if (Error)
            *Error = NotLoadedText();
        else
            qz::prompts().error(QApplication::activeWindow(), NotLoadedText());
        return {};
    }
    auto dlg = qz::makeForm<TFormOpCutData>(QApplication::activeWindow());
    dlg->SetInputFileName(FileName);
    dlg->Loader = LoadRecordedFile;
    // The dialog takes over the loaded file here, so loaded must not be used afterwards.
    dlg->TakeFiler(std::move(loaded));
    dlg->FillChannelList();
    dlg->exec();
    return dlg->OutputFilename();
}

bool ShowCutDialogOnLoaded(TqzDataFiler* Filer)
{
    if (!Filer) {
        qz::prompts().error(QApplication::activeWindow(), NotLoadedText());
        return false;
    }
    auto dlg = qz::makeForm<TFormOpCutData>(QApplication::activeWindow());
    // The caller's filer is passed as a plain pointer and has to stay alive until exec returns;
    // saving on OK is switched off because the cuts are meant to stay in its channels.
    dlg->SetSaveOnOk(false);
    dlg->SetFiler(Filer);
    dlg->FillChannelList();
    return dlg->exec() == QDialog::Accepted;
}

} // namespace qz::dataops
