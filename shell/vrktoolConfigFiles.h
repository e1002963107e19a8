#pragma once

// The configurations tool window: the stored configuration files of the app that the device or
// app editor shows ("Name" = file name without its last two extensions, "Version" = the main
// version in the name). "Laden" (or a double click) fires "broadcast" / "loadappconfigfile" with
// the app id and the file; "Löschen" asks first; editing a name renames the file to the name with
// the app's current main version. A name that would leave the folder (separators, "..") is
// refused. Rows drag as configuration-file elements.
//
// It follows the signal "configfiles": "clear" empties the list, "appconfigs" (app id, main
// version) fills it.

#include "base/gui/vrkToolWindow.h"
#include "base/qzSignals.h"

#include <QTreeWidget>

class QAction;

// The list: drags the focused row as a configuration-file element.
class TvrkConfigFileList : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
};

class TvrkFormConfigFiles : public TvrkToolWindow {
    Q_OBJECT
public:
    enum Column { colName = 0, colVersion = 1, colFilename = 2 };

    explicit TvrkFormConfigFiles(QWidget* AOwner = nullptr);
    ~TvrkFormConfigFiles() override;

    QString AppID() const { return FAppID; }
    int MainVersion() const { return FMainVersion; }
    void HandleSignal(const QString& cmd, const TqzSignalArgs& args);
    void FillList();
    QTreeWidget* List() const { return list; }

    // The row's actions (the toolbar's and the popup's).
    void LoadRow(QTreeWidgetItem* item);
    void DeleteRow(QTreeWidgetItem* item);
    // Renames the row's file to NewName (with the current main version); false when refused.
    bool RenameRow(QTreeWidgetItem* item, const QString& NewName);

private:
    QString FAppID;
    int FMainVersion = 0;
    TvrkConfigFileList* list; // owned (child)
    QAction* actLoad;
    QAction* actDelete;
    TqzSignalReceiver* SignalReceiverConfigFiles; // owned (child)
    bool FFilling = false;
};
