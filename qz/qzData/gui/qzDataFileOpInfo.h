#pragma once

// The two operations that show recorded files instead of converting them: "Info über die Datei"
// lists files and channels in the file information window, "Daten anzeigen" opens all channels of
// the files in a new floating curve view.
//
// The information window keeps no samples: for its rows it reads each file once, notes name,
// unit, start, length and kind of every channel and lets the reader go. A channel is loaded again
// when the user shows it, and the view that shows it owns it (the curve view's list, the sample
// table as the channel's parent), so emptying the window never frees what a view shows.

#include "qz/qzData/qzDataFileOperations.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class TFormCurveViewBaseManaged;
class TqzChannelBase;

class TqzDataFileInfoDialog : public TqzDataFileOperation {
    Q_OBJECT
public:
    TqzDataFileInfoDialog();
    bool Execute() override;
};

class TqzDataFileShowData : public TqzDataFileOperation {
    Q_OBJECT
public:
    TqzDataFileShowData();
    bool Execute() override;
    // The view the last Execute opened (owned by its managed-object container).
    TFormCurveViewBaseManaged* LastView() const { return FLastView; }

private:
    TFormCurveViewBaseManaged* FLastView = nullptr;
};

class TFormShowYlfInfo : public QWidget {
    Q_OBJECT
public:
    enum Column { colFile, colChannel, colUnit, colStart, colLength, colKind, colVersion };

    explicit TFormShowYlfInfo(QWidget* parent = nullptr);
    ~TFormShowYlfInfo() override;

    // Empties the tree, adds every file and shows the window (not modal).
    void ShowYlfInfos(const QStringList& Files);
    void Clear();
    // False for a missing file, a packed file that cannot be unpacked or a file that cannot be
    // read (with the error box); a name that ends neither with ".ylf" nor ".ylfz" is skipped (true).
    bool AddYlfFile(const QString& FileName);

    // "Kanal anzeigen": the selected channels in a new floating curve view (null when none).
    TFormCurveViewBaseManaged* ShowChannels();
    // "Kanalwerte anzeigen": the focused channel in the sample table.
    void ShowChannelInTable();
    // "Excel-Export" without the dialog.
    void ExportToFile(const QString& FileName);
    void ExportCommand();

    QTreeWidget& Tree() { return *tlYlfFiles; }
    QAction* Action(const QString& Name) const;
    // The files whose rows the window shows, in order.
    const QStringList& Files() const { return FFiles; }

private:
    // Loads the named channels of a listed file; the caller owns them.
    std::vector<std::unique_ptr<TqzChannelBase>> LoadChannels(int fileIndex, const QStringList& names);

    QTreeWidget* tlYlfFiles = nullptr; // children of the window
    QAction* acShowChannelInTable = nullptr;
    QAction* acShowChannel = nullptr;
    QAction* acExport = nullptr;
    QStringList FFiles;
};

// The window of the process, created on first use; ShowYlfInfos fills and shows it.
TFormShowYlfInfo* FormShowYlfInfo();
void ShowYlfInfos(const QStringList& Files);

namespace qz {
// The window when it exists, without creating it.
TFormShowYlfInfo* FormShowYlfInfoIfAny();
// Program end (and tests).
void freeFormShowYlfInfo();
// Registers the two operations after those of RegisterDataFileOperations.
void RegisterDataFileShowOperations();
} // namespace qz
