#pragma once

// The merge dialog: the files to merge, the channels to take (all, or those checked) and the name
// of the output file.
//
// Selecting files lists the channels that the archive index knows for them, beside the names
// already chosen; checking a channel chooses it (and clears "Alle Kanäle verbinden"), unchecking it
// drops it. Checking "Alle Kanäle verbinden" empties the channel list.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The channel names the archive index holds for a file (empty when it does not know the file).
using TChannelNamesLookup = std::function<QStringList(const QString& FileName)>;

class TDlgFileMerge : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgFileMerge)
public:
    explicit TDlgFileMerge(QWidget* parent = nullptr);
    ~TDlgFileMerge() override;

    // The caller's list of chosen channel names (not owned); setting it empties it.
    QStringList* ChannelsList() const { return FChannelsList; }
    void SetChannelsList(QStringList* Value);
    const QString& OutputFile() const { return FOutputFile; }
    void SetOutputFile(const QString& Value);
    // One row per file; the label shows the count.
    const QStringList& FilesList() const { return FFilesList; }
    void SetFilesList(const QStringList& Value);
    bool JoinAll() const { return FJoinAll; }
    void SetJoinAll(bool Value);

    // Where the channel names of a selected file come from; the archive index by default.
    TChannelNamesLookup ChannelNamesOf;

    QTreeWidget* tl_Files;
    QLabel* lb_NumOfFiles;
    QGroupBox* gbChannels;
    QCheckBox* cb_AllNames;
    QTreeWidget* tl_Channels;
    QGroupBox* gbOutput;
    QLineEdit* te_OutFileName;
    QPushButton* btnOk;
    QPushButton* btnCancel;

public slots:
    // Refuses an empty output name (an error box; the dialog stays).
    void accept() override;

private:
    void FilesSelectionChanged();
    void ChannelChanged(QTreeWidgetItem* item);
    void AllNamesChanged(bool checked);
    void UpdateChannelsList();

    QStringList* FChannelsList = nullptr; // not owned
    QString FOutputFile;
    QStringList FFilesList;
    bool FJoinAll = true;
    QStringList FChannelsLocal; // sorted, without duplicates
    bool FInUpdateChannelsList = false;
};
