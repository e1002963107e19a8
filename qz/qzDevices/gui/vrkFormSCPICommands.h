#pragma once

// The SCPI command explorer ("Kommandos"): the command tree of a device's device manager or of
// one app, as the device lists it with "__?", beside a documentation of each command that the user
// writes in the same window and that is kept per app name and version in an XML file.
//
// Queries are sent to fill the "Beispiel" column only after the user agreed once per window, and
// queries that read the error queue or data are never sent (they change what the device holds).
// A device that lists a namespace inside itself is asked no deeper than kMaxCommandDepth levels.

#include "base/localize/gui/qzLocalizedForm.h"
#include "qz/qzDevices/gui/qzScpiDoc.h"

#include <QDialog>

#include <optional>

class QAction;
class QGroupBox;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TqzNuvoTCPClient;

class TFormExploreSCPICommands : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    enum Column { colCommand = 0, colDescription, colParameters, colResult, colExample };

    explicit TFormExploreSCPICommands(QWidget* parent = nullptr);
    ~TFormExploreSCPICommands() override;

    void SetClient(TqzNuvoTCPClient* client) { FClient = client; }
    void SetApp(const QString& appName, const QString& appVersion);
    QString DocFilename() const;
    // Loads the documentation file, or starts a new one when there is none (qz::Exception when it
    // cannot be read).
    void LoadDoc();
    void FillTree(bool UpdateExample);
    // The tree into the documentation, then the file.
    void StoreDoc();
    // Whether the queries may be sent: asked once per window, unless set before.
    void SetExecuteQueries(bool v) { FExecuteQueries = v; }
    bool DepthLimited() const { return FDepthLimited; }

    void ExportHtml(const QString& fileName) const;
    void ExportCsv(const QString& fileName) const;
    void ExportXlsx(const QString& fileName) const;

    QTreeWidget* Tree() const { return tvCommands; }
    QGroupBox* GroupBox() const { return gbCommands; }
    qz::devgui::TqzScpiDoc& Doc() { return FDoc; }
    QAction* ActionClose() const { return acClose; }
    QAction* ActionSave() const { return acSave; }
    QAction* ActionUpdateExamples() const { return acUpdateExamples; }
    QAction* ActionExportHtml() const { return acExportHtml; }
    QAction* ActionExportXlsx() const { return acExportXlsx; }
    QAction* ActionExportCsv() const { return acExportCsv; }

    // The command path of an item: the "Kommando" texts from the top, joined with ":".
    static QStringList PathOf(const QTreeWidgetItem* item);

private:
    void addNodes(QTreeWidgetItem* parent, const std::vector<qz::devgui::ScpiCommandNode>& nodes);
    void mergeDoc(QTreeWidgetItem* item, bool withExamples);
    void storeItem(QTreeWidgetItem* item);
    bool mayExecute(const QString& query);
    QList<QStringList> rows() const;
    void exportClick(
        const char* filter, const char* suffix, void (TFormExploreSCPICommands::*write)(const QString&) const);

    qz::devgui::TqzScpiDoc FDoc;
    TqzNuvoTCPClient* FClient = nullptr; // not owned
    QString FAppName;
    QString FAppVersion;
    std::optional<bool> FExecuteQueries;
    bool FDepthLimited = false;

    QToolBar* tbCommands;
    QGroupBox* gbCommands;
    QTreeWidget* tvCommands;
    QAction* acClose;
    QAction* acSave;
    QAction* acExportHtml;
    QAction* acExportXlsx;
    QAction* acExportCsv;
    QAction* acUpdateExamples;
};

// Opens the explorer for a client and an app (name and version of its documentation) modally.
void ShowSCPICommandExplorer(
    TqzNuvoTCPClient* client, const QString& appName, const QString& appVersion, QWidget* parent = nullptr);
