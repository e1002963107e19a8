#pragma once

// Icons and type texts for the file utility's folder tree and file list by the kind of entry alone
// (drive, folder, file and its suffix), without looking up the MIME type of each file: the
// standard provider reads the MIME database and the icon theme for every listed file, which made
// up a large part of the program's start. The file-system models call it from their gathering
// thread, so it hands out copies of what it built on the GUI thread.

#include <QAbstractFileIconProvider>
#include <QIcon>
#include <QMutex>
#include <QString>

class TFileKindIconProvider final : public QAbstractFileIconProvider {
public:
    TFileKindIconProvider();

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

    // Takes the type texts in the current language (GUI thread).
    void Retranslate();

private:
    QIcon FDrive;
    QIcon FFolder;
    QIcon FFile;
    mutable QMutex FTextLock;
    QString FFolderText;
    QString FFileText;
    QString FSuffixText; // "%1" is the suffix in capitals
};
