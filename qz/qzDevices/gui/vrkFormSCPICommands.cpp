/*
 * Shows the SCPI command tree of a connected client in an editable dialog and keeps the user's
 * notes on each command in a document file. FillTree walks the device through the client's Send,
 * builds one tree item per node and then merges in the stored texts. Notes and commands meet
 * through the path of command names from PathOf, which is the key for reading and writing FDoc.
 * StoreDoc copies the tree back into FDoc and saves it, while the three exports read the tree
 * itself through rows(). SetApp has to precede LoadDoc, and LoadDoc has to precede FillTree.
 */
#include "qz/qzDevices/gui/vrkFormSCPICommands.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/xlsx/qzXlsxWriter.h"
#include "qz/qzData/qzDataFolders.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/gui/qzDevicesGuiTexts.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <xlsxwriter.h>

using qz::N_;
using namespace qz::devgui;

namespace {

// Decodes the literal as UTF-8, so the umlauts in the captions survive whatever the local 8-bit
// encoding is. It does not translate.
QString de(const char* text)
{
    return QString::fromUtf8(text);
}

// Multi-line cells: edited in a plain-text editor, Enter makes a new line.
class MemoDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* e = new QPlainTextEdit(parent);
        // Tab leaves the cell instead of putting a tab character into its text.
        e->setTabChangesFocus(true);
        return e;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The cast holds because createEditor makes nothing but QPlainTextEdit.
        static_cast<QPlainTextEdit*>(editor)->setPlainText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Line breaks reach the model as "\n"; ExportHtml relies on that when it looks for them.
        model->setData(index, static_cast<QPlainTextEdit*>(editor)->toPlainText(), Qt::EditRole);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        QRect r = option.rect;
        // The editor gets at least 80 pixels so that several lines are visible: a row 20 high
        // opens an editor 80 high that covers the rows below it, a row 120 high keeps its 120.
        r.setHeight(std::max(r.height(), 80));
        editor->setGeometry(r);
    }
};

// Restores the client's error log level, also when the tree building fails.
class ErrorLevelGuard {
public:
    // Accepts a null client and then does nothing. Otherwise the current level is read before it
    // is replaced, as the destructor needs it.
    explicit ErrorLevelGuard(TqzNuvoTCPClient* c)
        : m_client(c)
    {
        if (m_client) {
            m_old = m_client->SCPIErrorLogbookLevel();
            m_client->SetSCPIErrorLogbookLevel(lml_debuglowest);
        }
    }
    ~ErrorLevelGuard()
    {
        if (m_client)
            m_client->SetSCPIErrorLogbookLevel(m_old);
    }
    // A copy would restore the level a second time, possibly after someone else has set a new one.
    ErrorLevelGuard(const ErrorLevelGuard&) = delete;
    ErrorLevelGuard& operator=(const ErrorLevelGuard&) = delete;

private:
    TqzNuvoTCPClient* m_client;
    // Read only when there is a client, and then the constructor has already overwritten this
    // initial value.
    TqzLogMessageLevel m_old = lml_warning;
};

// Quotes every field, needed or not, and doubles the quotes inside, so commas and line breaks in a
// cell do not split it. For example, say "on" becomes "say ""on""".
QString csvField(const QString& s)
{
    QString t = s;
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

} // namespace

TFormExploreSCPICommands::TFormExploreSCPICommands(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
{
    setObjectName(QStringLiteral("FormExploreSCPICommands"));
    setWindowTitle(de(N_("Kommandos")));
    resize(1000, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    tbCommands = new QToolBar(this);
    tbCommands->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acClose = tbCommands->addAction(de(N_("Schließen")));
    tbCommands->addSeparator();
    acSave = tbCommands->addAction(de(N_("Speichern")));
    tbCommands->addSeparator();
    acExportHtml = tbCommands->addAction(de(N_("Als HTML Datei exportieren")));
    acExportXlsx = tbCommands->addAction(de(N_("Als XLS Datei exportieren")));
    acExportCsv = tbCommands->addAction(de(N_("Als CSV Datei exportieren")));
    tbCommands->addSeparator();
    acUpdateExamples = tbCommands->addAction(de(N_("Beispiele aktualisieren")));
    layout->addWidget(tbCommands);

    // The placeholders stay in the title until FillTree puts in the address and port of the
    // client.
    gbCommands = new QGroupBox(de(N_("SCPI Kommandos von %s:%d")), this);
    auto* gbLayout = new QVBoxLayout(gbCommands);
    tvCommands = new QTreeWidget(gbCommands);
    tvCommands->setColumnCount(5);
    tvCommands->setHeaderLabels(
        { de(N_("Kommando")), de(N_("Beschreibung")), de(N_("Parameter")), de(N_("Rückgabe")), de(N_("Beispiel")) });
    tvCommands->setUniformRowHeights(false);
    tvCommands->setWordWrap(true);
    tvCommands->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // A view does not take ownership of its delegates, so the tree is also given as their parent.
    // The command column keeps the standard editor.
    for (int c = colDescription; c <= colExample; ++c)
        tvCommands->setItemDelegateForColumn(c, new MemoDelegate(tvCommands));
    tvCommands->setColumnWidth(colCommand, 240);
    tvCommands->setColumnWidth(colDescription, 220);
    tvCommands->setColumnWidth(colParameters, 160);
    tvCommands->setColumnWidth(colResult, 160);
    gbLayout->addWidget(tvCommands);
    layout->addWidget(gbCommands, 1);

    const QString ctx = QStringLiteral("Kommandos");
    connect(acClose, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) {
        // Storing comes first: when StoreDoc throws, accept() is not reached and the dialog stays
        // open with the edits.
        StoreDoc();
        accept();
    }));
    connect(acSave, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { StoreDoc(); }));
    connect(acUpdateExamples, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { FillTree(true); }));
    connect(acExportHtml, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) {
        exportClick(N_("HTM Dateien (*.htm)"), "htm", &TFormExploreSCPICommands::ExportHtml);
    }));
    connect(acExportXlsx, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) {
        exportClick(N_("Excel Dateien (*.xlsx)"), "xlsx", &TFormExploreSCPICommands::ExportXlsx);
    }));
    connect(acExportCsv, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) {
        exportClick(N_("CSV Dateien (*.csv)"), "csv", &TFormExploreSCPICommands::ExportCsv);
    }));
}

TFormExploreSCPICommands::~TFormExploreSCPICommands() = default;

// Both values go into the name of the document file, so a change affects every later LoadDoc and
// StoreDoc.
void TFormExploreSCPICommands::SetApp(const QString& appName, const QString& appVersion)
{
    FAppName = appName;
    FAppVersion = appVersion;
}

QString TFormExploreSCPICommands::DocFilename() const
{
    return GetAppDocFile(FAppName, FAppVersion);
}

// Without a file for this program and version the form starts with a new document; StoreDoc then
// writes to the same name.
void TFormExploreSCPICommands::LoadDoc()
{
    const QString file = DocFilename();
    if (QFileInfo::exists(file))
        FDoc.Load(file);
    else
        FDoc.New();
}

// Decides for each query whether it may be sent. Skipped queries are refused before the question,
// so they neither reach the device nor make the prompt appear. The first other query asks the
// user, with No as the default; the answer, Yes or No, is kept in FExecuteQueries and also holds
// for later refreshes.
bool TFormExploreSCPICommands::mayExecute(const QString& query)
{
    if (IsSkippedQuery(query))
        return false;
    if (!FExecuteQueries.has_value())
        FExecuteQueries = qz::prompts().question(this, qz::_("Beispiele lesen"),
                              qz::_("Für die Beispiele werden die Abfragen des Geräts ausgeführt. Abfragen können den "
                                    "Zustand des Geräts ändern; Fehler- und Datenabfragen werden nie gesendet.\n"
                                    "Sollen die Abfragen jetzt an das Gerät gesendet werden?"),
                              qz::pbYes | qz::pbNo, qz::pbNo)
            == qz::pbYes;
    return *FExecuteQueries;
}

// Rebuilds the tree from the device. With UpdateExample the answers just read stay in the example
// column; without it, stored examples take their place.
void TFormExploreSCPICommands::FillTree(bool UpdateExample)
{
    // Lowers the log level for errors until the method is left, as walking the tree can provoke
    // many of them.
    ErrorLevelGuard level(FClient);
    tvCommands->setUpdatesEnabled(false);
    // Turns painting on again on every way out, including an exception from the device walk;
    // otherwise the tree would stay frozen.
    struct Unlock {
        QTreeWidget* t;
        ~Unlock() { t->setUpdatesEnabled(true); }
    } unlock { tvCommands };

    QString caption = qz::_("SCPI Kommandos von %s:%d");
    if (FClient)
        caption.replace(QLatin1String("%s"), FClient->IPAdress())
            .replace(QLatin1String("%d"), QString::number(FClient->Port()));
    gbCommands->setTitle(caption);
    tvCommands->clear();
    FDepthLimited = false;
    if (FClient) {
        ScpiTreeOptions options;
        options.MaxDepth = kMaxCommandDepth;
        options.ExecuteQuery = [this](const QString& q) { return mayExecute(q); };
        // The whole walk ends before the first item is added, so an exception here leaves the tree
        // empty rather than half filled.
        const auto nodes
            = BuildScpiCommandTree([this](const QString& cmd) { return FClient->Send(cmd); }, options, &FDepthLimited);
        if (FDepthLimited)
            GlobalLogger()->Warning(
                qz::_("Der Kommandobaum des Geräts ist tiefer als %1 Ebenen; tiefere Ebenen werden nicht abgefragt.")
                    .arg(kMaxCommandDepth));
        addNodes(nullptr, nodes);
    }
    // Only the top level is opened, but mergeDoc descends by itself and reaches the closed levels
    // too. It needs the finished tree, because the paths come from the parents.
    for (int i = 0; i < tvCommands->topLevelItemCount(); ++i) {
        tvCommands->topLevelItem(i)->setExpanded(true);
        mergeDoc(tvCommands->topLevelItem(i), !UpdateExample);
    }
}

// Adds the nodes and, by recursion, their children; a null parent means the top level.
void TFormExploreSCPICommands::addNodes(QTreeWidgetItem* parent, const std::vector<ScpiCommandNode>& nodes)
{
    for (const ScpiCommandNode& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvCommands);
        item->setText(colCommand, n.Command);
        item->setText(colExample, n.Example);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setIcon(colCommand,
            style()->standardIcon(n.Namespace ? QStyle::SP_DirClosedIcon : QStyle::SP_FileDialogContentsView));
        // Marks the kind of the entry: 0 for a namespace, 1 for a command.
        item->setData(colCommand, Qt::UserRole, n.Namespace ? 0 : 1);
        addNodes(item, n.Children);
    }
}

// Walks from the item up to the root and prepends each name, so an item B below A gives the list
// A, B. The result is the key in FDoc; changing how it is built would detach the stored notes from
// their commands.
QStringList TFormExploreSCPICommands::PathOf(const QTreeWidgetItem* item)
{
    QStringList parts;
    for (const QTreeWidgetItem* i = item; i; i = i->parent())
        parts.prepend(i->text(colCommand));
    return parts;
}

// Description, parameters and result are always taken from the document. An example is replaced
// only by one that isn't empty: with "1.4" read from the device, a stored "1.5" wins, while an
// empty one leaves "1.4" in place.
void TFormExploreSCPICommands::mergeDoc(QTreeWidgetItem* item, bool withExamples)
{
    const ScpiDocEntry e = FDoc.Get(PathOf(item));
    item->setText(colDescription, e.Description);
    item->setText(colParameters, e.Parameters);
    item->setText(colResult, e.Result);
    if (withExamples && !e.Example.isEmpty())
        item->setText(colExample, e.Example);
    for (int i = 0; i < item->childCount(); ++i)
        mergeDoc(item->child(i), withExamples);
}

// Writes the entry of every item, namespaces and blank texts included, so clearing a cell clears
// the stored text as well.
void TFormExploreSCPICommands::storeItem(QTreeWidgetItem* item)
{
    FDoc.Set(PathOf(item),
        ScpiDocEntry {
            item->text(colDescription), item->text(colParameters), item->text(colResult), item->text(colExample) });
    for (int i = 0; i < item->childCount(); ++i)
        storeItem(item->child(i));
}

// Sets entries only for the items in the tree; nothing here removes those of commands that the
// connected device lacks.
void TFormExploreSCPICommands::StoreDoc()
{
    for (int i = 0; i < tvCommands->topLevelItemCount(); ++i)
        storeItem(tvCommands->topLevelItem(i));
    FDoc.Save(DocFilename());
}

// One row per item, each parent before its children, whether expanded or not. The first cell is
// the full path joined with colons, such as A:B, since a flat table has lost the nesting; the
// other cells follow the column order.
QList<QStringList> TFormExploreSCPICommands::rows() const
{
    QList<QStringList> out;
    for (QTreeWidgetItemIterator it(tvCommands); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        out << QStringList { PathOf(item).join(QLatin1Char(':')), item->text(colDescription), item->text(colParameters),
            item->text(colResult), item->text(colExample) };
    }
    return out;
}

// Writes UTF-8 without a byte order mark. Records end with CR LF, the last one too, while a line
// break within a cell stays a plain LF inside its quotes.
void TFormExploreSCPICommands::ExportCsv(const QString& fileName) const
{
    QStringList lines;
    QStringList header;
    for (int c = 0; c < tvCommands->columnCount(); ++c)
        header << csvField(tvCommands->headerItem()->text(c));
    lines << header.join(QLatin1Char(','));
    for (const QStringList& row : rows()) {
        QStringList cells;
        for (const QString& cell : row)
            cells << csvField(cell);
        lines << cells.join(QLatin1Char(','));
    }
    qz::writeFileAtomic(fileName, (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8());
}

void TFormExploreSCPICommands::ExportHtml(const QString& fileName) const
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                                  "<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr>")
                       .arg(gbCommands->title().toHtmlEscaped());
    for (int c = 0; c < tvCommands->columnCount(); ++c)
        html += QStringLiteral("<th>%1</th>").arg(tvCommands->headerItem()->text(c).toHtmlEscaped());
    html += QStringLiteral("</tr>\n");
    for (const QStringList& row : rows()) {
        html += QStringLiteral("<tr>");
        // Escaping has to come before the line breaks are replaced, or the inserted break tags
        // would be escaped too and show up as text. Each cell has its own arg() call, so a "%1"
        // typed into a cell is not taken for a placeholder.
        for (const QString& cell : row)
            html += QStringLiteral("<td>%1</td>").arg(cell.toHtmlEscaped().replace(QLatin1Char('\n'), "<br/>"));
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body></html>\n");
    qz::writeFileAtomic(fileName, html.toUtf8());
}

void TFormExploreSCPICommands::ExportXlsx(const QString& fileName) const
{
    // The workbook is made in a folder of its own and then written into place atomically.
    QTemporaryDir tmp;
    // The library takes the path as a char string; the same bytes are decoded again below to open
    // the file.
    const QByteArray path = tmp.filePath(QStringLiteral("kommandos.xlsx")).toLocal8Bit();
    lxw_workbook* book = workbook_new(path.constData());
    if (!book)
        throw qz::EFileError(qz::_("Die Datei %1 konnte nicht geschrieben werden.").arg(fileName));
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int c = 0; c < tvCommands->columnCount(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), tvCommands->headerItem()->text(c).toUtf8().constData(), nullptr);
    // Row 0 holds the column headings, so the data starts at row 1.
    lxw_row_t r = 1;
    for (const QStringList& row : rows()) {
        for (int c = 0; c < row.size(); ++c)
            worksheet_write_string(sheet, r, lxw_col_t(c), row[c].toUtf8().constData(), nullptr);
        ++r;
    }
    // The library writes the file only on closing, so this must succeed before the file is read
    // back.
    if (!qzxlsx::CloseWorkbook(book))
        throw qz::EFileError(qz::_("Die Datei %1 konnte nicht geschrieben werden.").arg(fileName));
    // Declared after the temporary folder and therefore closed before the folder is removed, which
    // matters on Windows, where an open file can't be deleted.
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::_("Die Datei %1 konnte nicht geschrieben werden.").arg(fileName));
    qz::writeFileAtomic(fileName, f.readAll());
}

// Shared by the three exports: asks for the name and passes it to the given method. The filter
// arrives as a marked literal and is translated only here.
void TFormExploreSCPICommands::exportClick(
    const char* filter, const char* suffix, void (TFormExploreSCPICommands::*write)(const QString&) const)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString name = qz::prompts().saveFileName(this, qz::_("SCPI Dokumentation speichern"), dir, qz::_(filter));
    if (name.isEmpty())
        return;
    // The suffix is added only when the name has none: "list" becomes "list.csv", but "list.txt"
    // is kept.
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + QLatin1String(suffix);
    (this->*write)(name);
}

// The document is loaded before the tree is filled, because FillTree merges it in. The device is
// read before exec(), so the question about sending queries can appear before the dialog does.
void ShowSCPICommandExplorer(
    TqzNuvoTCPClient* client, const QString& appName, const QString& appVersion, QWidget* parent)
{
    auto form = qz::makeForm<TFormExploreSCPICommands>(parent);
    form->SetClient(client);
    form->SetApp(appName, appVersion);
    form->LoadDoc();
    form->FillTree(false);
    form->exec();
}
