/*
 * Collects log messages in a list window and exports them. The listener passes on messages up to
 * the chosen level, and its handler calls AddMessage, which turns each into a numbered row, trims
 * the list and scrolls if following is on. Each row keeps its numeric level as item data, since
 * the type column shows only an icon. rowTexts turns a row back into four strings and is the
 * common source for the clipboard and the export formats. The destructor sets a flag before
 * stopping the listener, so that late messages no longer touch the list.
 */
#include "programs/pellquin/lib/qzMQTTLogbook.h"

#include "base/qzDateTime.h"
#include "base/qzFormat.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/xlsx/qzXlsxWriter.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <pugixml.hpp>
#include <xlsxwriter.h>

#include <sstream>

namespace {

// The position in this table is the level: the combo box is filled in this order and its index
// goes to the listener unchanged. Reordering or inserting an entry would shift the filter.
const char* const kLevelChoices[] = { qz::N_("Fataler Fehler"), qz::N_("Fehler"), qz::N_("Alarm"), qz::N_("Warnungen"),
    qz::N_("Service"), qz::N_("Benutzereingabe"), qz::N_("Informationen"), qz::N_("Fehlersuche"),
    qz::N_("Fehlersuche geringe Priorität"), qz::N_("Fehlersuche geringste Priorität") };

// Also indexed by level, 0 to 9, and therefore kept parallel to kLevelChoices. These texts name a
// single row's level, as tooltip and in exports.
const char* const kLevelDescriptions[] = { qz::N_("Fataler Fehler"), "Error", "Alarm", "Warning", "Service",
    qz::N_("Benutzereingabe"), "Information", "Debug", "Debug 1", "Debug 2" };

// Lower numbers are more severe, so the thresholds must be tested in ascending order. An invalid
// QColor means "no colour of its own": the caller then leaves the row in the default text colour.
QColor levelColour(int level)
{
    if (level <= lml_error)
        return Qt::red;
    if (level <= lml_service)
        return QColor(128, 0, 0); // maroon
    if (level <= lml_info)
        return QColor();
    return Qt::gray;
}

// The image of a level: a round mark in the level's colour.
QIcon levelIcon(int level)
{
    // Icons are painted once per level, on first use, and then reused by every row. The level
    // indexes the array unchecked, so it must already lie between 0 and 9; AddMessage clamps it.
    static QIcon icons[10];
    if (icons[level].isNull()) {
        QPixmap pm(12, 12);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = levelColour(level);
        // Levels without a colour of their own still need a visible mark and get a blue one, while
        // their text stays in the default colour.
        p.setBrush(c.isValid() ? c : QColor(0, 120, 215));
        p.setPen(Qt::NoPen);
        p.drawEllipse(1, 1, 10, 10);
        icons[level] = QIcon(pm);
    }
    return icons[level];
}

QString htmlEscaped(const QString& s)
{
    return s.toHtmlEscaped();
}

} // namespace

TvrkFormLogbook::TvrkFormLogbook(QWidget* parent)
    : TLocalizedForm(parent, Qt::Window)
    , FListener(new TqzLoggerListener(this))
    , FLevel(new QComboBox(this))
    , FList(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("vrkFormLogbook"));
    setWindowTitle(QString::fromUtf8(qz::N_("Logbuch")));
    resize(760, 360);

    auto* bar = new QToolBar(this);
    FStart = bar->addAction(QString::fromUtf8(qz::N_("Start")));
    FPause = bar->addAction(QString::fromUtf8(qz::N_("Pause")));
    FStart->setCheckable(true);
    FPause->setCheckable(true);
    // An action group is exclusive by default, so checking one of the two actions releases the
    // other. Following and SetFollowing rely on this and need no flag of their own.
    auto* group = new QActionGroup(this);
    group->addAction(FStart);
    group->addAction(FPause);
    FStart->setChecked(true);
    bar->addSeparator();
    QAction* first = bar->addAction(QString::fromUtf8(qz::N_("Anfang")));
    QAction* last = bar->addAction(QString::fromUtf8(qz::N_("Ende")));
    bar->addSeparator();
    QAction* copy = bar->addAction(QString::fromUtf8(qz::N_("Kopieren")));
    QAction* save = bar->addAction(QString::fromUtf8(qz::N_("Logbuch speichern")));
    QAction* clear = bar->addAction(QString::fromUtf8(qz::N_("Leeren")));
    const QString ctx = QStringLiteral("Logbuch");
    connect(first, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { GoToFirst(); }));
    connect(last, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { GoToLast(); }));
    connect(copy, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { CopyToClipboard(); }));
    connect(save, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { SaveLog(); }));
    connect(clear, &QAction::triggered, this, qz::guardedSlot(ctx, [this](bool) { Clear(); }));

    auto* levelRow = new QHBoxLayout;
    auto* levelLabel = new QLabel(QString::fromUtf8(qz::N_("Logbuch Ebene")), this);
    levelLabel->setBuddy(FLevel);
    for (const char* text : kLevelChoices)
        FLevel->addItem(QString::fromUtf8(text));
    levelRow->addWidget(levelLabel);
    levelRow->addWidget(FLevel, 1);

    FList->setColumnCount(4);
    FList->setHeaderLabels({ QString::fromUtf8(qz::N_("Nr")), QString::fromUtf8(qz::N_("Typ")),
        QString::fromUtf8(qz::N_("Zeit")), QString::fromUtf8(qz::N_("Meldung")) });
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->header()->setStretchLastSection(true);
    FList->setColumnWidth(colNr, 50);
    FList->setColumnWidth(colTyp, 40);
    FList->setColumnWidth(colZeit, 160);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(bar);
    layout->addLayout(levelRow);
    layout->addWidget(FList, 1);

    // Listener and combo box are set to the same start level before the signal is connected, so
    // this first selection does not come back as a change by the user.
    FListener->SetActive(true);
    FListener->SetMessageLevel(lml_info);
    FLevel->setCurrentIndex(int(lml_info));
    // Only the listener's threshold changes here; rows already listed stay, whatever their level.
    // A combo box without a selection reports index -1, which must not reach the listener as a
    // level.
    connect(FLevel, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index != int(FListener->MessageLevel()))
            FListener->SetMessageLevel(index);
    });
    // Hooked up last, when the list and the actions that AddMessage uses are in place. The sender,
    // the third argument, is not shown in the list.
    FListener->OnAddLogMessageLevelSenderEx
        = [this](const QString& s, TqzLogMessageLevel level, const QString&, TDateTime stamp) {
              qz::guarded(QStringLiteral("Logbuch"), [&] { AddMessage(s, level, stamp); });
          };
}

TvrkFormLogbook::~TvrkFormLogbook()
{
    // The flag comes first: the listener is a child object and outlives this destructor's body,
    // and a message that still arrives must find the flag set.
    FDestroying = true;
    FListener->SetActive(false);
}

void TvrkFormLogbook::closeEvent(QCloseEvent* e)
{
    TLocalizedForm::closeEvent(e); // hidden, kept for the next "Logbuch"
}

int TvrkFormLogbook::RowCount() const
{
    return FList->topLevelItemCount();
}

bool TvrkFormLogbook::Following() const
{
    return FStart->isChecked();
}

// Checks the wanted action instead of unchecking the other, because the exclusive group releases
// the other by itself.
void TvrkFormLogbook::SetFollowing(bool on)
{
    (on ? FStart : FPause)->setChecked(true);
}

// Returns an empty string for a level outside 0 to 9. The text is translated at each call, so the
// level, not its name, is what a row has to store.
QString TvrkFormLogbook::LevelDescription(int level)
{
    if (level < 0 || level > 9)
        return QString();
    return qz::_(kLevelDescriptions[level]);
}

// Turns one message into a row. The steps build on each other: the row is filled, appended, the
// list trimmed, and only then is the view moved or the window raised.
void TvrkFormLogbook::AddMessage(const QString& text, TqzLogMessageLevel level, TDateTime timeStamp)
{
    // During destruction the list is no longer used. An error is still reported, in a prompt
    // without a parent because this window is going away; other levels are dropped.
    if (FDestroying) {
        if (level == lml_error)
            qz::prompts().error(nullptr, text);
        return;
    }
    // Keeps the level within the icon and text tables: 12 becomes 9, and -1 becomes 0. The
    // unclamped value is still the one compared with lml_error below.
    const int lvl = std::clamp(int(level), 0, 9);
    TDateTime shown = timeStamp;
    // When the logger stamps in UTC, the time is converted to local time for display only: on a
    // machine two hours ahead, 10:00 appears as 12:00. Otherwise the stamp is shown as it came.
    if (GlobalLogger()->UtcTime())
        shown = qz::QDateTimeToDateTime(
            QDateTime::fromMSecsSinceEpoch(qz::DateTimeToUnixMs(timeStamp), Qt::UTC).toLocalTime());
    auto* item = new QTreeWidgetItem;
    // The counter runs on when old rows are trimmed. After 10001 messages the list holds 10000
    // rows, numbered 2 to 10001.
    item->setText(colNr, QString::number(++FNumber));
    item->setIcon(colTyp, levelIcon(lvl));
    item->setToolTip(colTyp, LevelDescription(lvl));
    // rowTexts reads the level back from this role; without it, copies and exports could not name
    // the level.
    item->setData(colTyp, Qt::UserRole, lvl);
    item->setText(colZeit, qz::FormatDateTime(QStringLiteral("dd.mm.yy hh:nn:ss.zzz"), shown));
    item->setText(colText, text);
    const QColor colour = levelColour(lvl);
    if (colour.isValid())
        for (int c = 0; c < 4; ++c)
            item->setForeground(c, colour);
    // The list owns the item from here on. takeTopLevelItem in the loop below gives that ownership
    // back, which is why the removed row has to be deleted by hand.
    FList->addTopLevelItem(item);
    // A player that runs for weeks must not fill the memory: the oldest rows go.
    while (FList->topLevelItemCount() > MaxRows)
        delete FList->takeTopLevelItem(0);
    // The new item is still valid here, as trimming takes rows from the front and this one is the
    // last.
    if (Following())
        FList->scrollToItem(item);
    if (level == lml_error) {
        show();
        raise();
    }
}

void TvrkFormLogbook::GoToFirst()
{
    // An empty list has nothing to jump to, and following stays as it was.
    if (FList->topLevelItemCount() == 0)
        return;
    FList->setCurrentItem(FList->topLevelItem(0));
    FList->scrollToItem(FList->topLevelItem(0));
    // Switches to pause, otherwise the next message would scroll the view away from the first row
    // at once.
    SetFollowing(false);
}

void TvrkFormLogbook::GoToLast()
{
    const int n = FList->topLevelItemCount();
    if (n == 0)
        return;
    FList->setCurrentItem(FList->topLevelItem(n - 1));
    FList->scrollToItem(FList->topLevelItem(n - 1));
    // Pauses as well: the view stays on the row that is last now, and later messages do not move
    // it until "Start" is chosen again.
    SetFollowing(false);
}

// The row must exist, from 0 to RowCount() - 1, because the item is used without a null check. The
// four strings come in column order, which the exports rely on when they pair them with their
// headings.
QStringList TvrkFormLogbook::rowTexts(int row) const
{
    const QTreeWidgetItem* item = FList->topLevelItem(row);
    return { item->text(colNr), LevelDescription(item->data(colTyp, Qt::UserRole).toInt()), item->text(colZeit),
        item->text(colText) };
}

// Copies all rows, whatever is selected, one per line with tabs between the columns, so that a
// spreadsheet splits them into cells when pasting. No heading line is included.
void TvrkFormLogbook::CopyToClipboard()
{
    QStringList lines;
    for (int r = 0; r < FList->topLevelItemCount(); ++r)
        lines << rowTexts(r).join(QLatin1Char('\t'));
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void TvrkFormLogbook::Clear()
{
    FList->clear();
    // Numbering starts again, so the next message gets number 1.
    FNumber = 0;
}

void TvrkFormLogbook::SaveLog()
{
    const QString filters = qz::_("Logbuchdatei (*.txt);;Html Datei (*.html);;XML Datei (*.xml);;Excel Datei (*.xlsx)");
    const QString file = qz::prompts().saveFileName(this, qz::_("Logbuch speichern"), QString(), filters);
    // An empty name means the dialog was cancelled; nothing is written and no message appears.
    if (file.isEmpty())
        return;
    // The format follows from the file name, not from the filter picked in the dialog. Case does
    // not matter, and only the part after the last dot counts: "log.HTML" gives HTML, while
    // "log.2024" has the unknown suffix "2024" and is refused. A name without a suffix, such as
    // "log", becomes "log.txt".
    const QString suffix = QFileInfo(file).suffix().toLower();
    ExportFormat format;
    if (suffix == QLatin1String("txt") || suffix.isEmpty())
        format = ExportFormat::Text;
    else if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        format = ExportFormat::Html;
    else if (suffix == QLatin1String("xml"))
        format = ExportFormat::Xml;
    else if (suffix == QLatin1String("xlsx"))
        format = ExportFormat::Excel;
    else {
        qz::prompts().error(this, qz::_("Format konnte nicht geschrieben werden!"));
        return;
    }
    ExportTo(suffix.isEmpty() ? file + QStringLiteral(".txt") : file, format);
}

// Each format is first built completely and handed to writeFileAtomic in a single call, so a
// failure while building leaves the target file untouched.
void TvrkFormLogbook::ExportTo(const QString& fileName, ExportFormat format) const
{
    const QStringList header { qz::_("Nr"), qz::_("Typ"), qz::_("Zeit"), qz::_("Meldung") };
    const int rows = FList->topLevelItemCount();
    switch (format) {
    case ExportFormat::Text: {
        QStringList lines { header.join(QLatin1Char('\t')) };
        for (int r = 0; r < rows; ++r)
            lines << rowTexts(r).join(QLatin1Char('\t'));
        qz::writeFileAtomic(fileName, qz::crlfText(lines).toUtf8());
        return;
    }
    case ExportFormat::Html: {
        QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                      "<body>\n<table border=\"1\">\n<tr>")
                           .arg(htmlEscaped(qz::_("Logbuch")));
        for (const QString& h : header)
            html += QStringLiteral("<th>%1</th>").arg(htmlEscaped(h));
        html += QStringLiteral("</tr>\n");
        for (int r = 0; r < rows; ++r) {
            html += QStringLiteral("<tr>");
            // Headings and cells are escaped before they go into the markup: a message "a<b" is
            // written as "a&lt;b" and displays as logged.
            for (const QString& cell : rowTexts(r))
                html += QStringLiteral("<td>%1</td>").arg(htmlEscaped(cell));
            html += QStringLiteral("</tr>\n");
        }
        html += QStringLiteral("</table>\n</body></html>\n");
        qz::writeFileAtomic(fileName, html.toUtf8());
        return;
    }
    case ExportFormat::Xml: {
        pugi::xml_document doc;
        auto decl = doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        pugi::xml_node root = doc.append_child("Logbuch");
        // Attribute names are fixed rather than translated, unlike the headings of the other
        // formats, so a program reading the XML finds the same names under any interface language.
        static const char* const names[] = { "Nr", "Typ", "Zeit", "Meldung" };
        for (int r = 0; r < rows; ++r) {
            pugi::xml_node row = root.append_child("Eintrag");
            // One "Eintrag" element per row. pugixml copies each value on assignment, so the
            // temporary UTF-8 buffer may end with the statement.
            const QStringList cells = rowTexts(r);
            for (int c = 0; c < 4; ++c)
                row.append_attribute(names[c]) = cells[c].toUtf8().constData();
        }
        std::ostringstream out;
        doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
        qz::writeFileAtomic(fileName, QByteArray::fromStdString(out.str()));
        return;
    }
    case ExportFormat::Excel: {
        // The workbook is made in a folder of its own and then written into place atomically.
        QTemporaryDir tmp;
        // The library takes the path as a plain char string, hence the local 8-bit form; the same
        // conversion is undone below to open the finished file.
        const QByteArray path = tmp.filePath(QStringLiteral("logbuch.xlsx")).toLocal8Bit();
        lxw_workbook* book = workbook_new(path.constData());
        if (!book)
            throw qz::EFileError(qz::_("Format konnte nicht geschrieben werden!"));
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        for (int c = 0; c < 4; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), header[c].toUtf8().constData(), nullptr);
        for (int r = 0; r < rows; ++r) {
            const QStringList cells = rowTexts(r);
            // The number goes in as a numeric cell so that the sheet sorts 2 before 10; the other
            // columns are text. Row 0 holds the headings, so list row r lands in sheet row r + 1.
            worksheet_write_number(sheet, lxw_row_t(r + 1), 0, cells[0].toDouble(), nullptr);
            for (int c = 1; c < 4; ++c)
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), cells[c].toUtf8().constData(), nullptr);
        }
        // The workbook must be closed before the file is read, since libxlsxwriter assembles the
        // file only on closing.
        if (!qzxlsx::CloseWorkbook(book))
            throw qz::EFileError(qz::_("Format konnte nicht geschrieben werden!"));
        QFile f(QString::fromLocal8Bit(path));
        if (!f.open(QIODevice::ReadOnly))
            throw qz::EFileError(qz::_("Format konnte nicht geschrieben werden!"));
        qz::writeFileAtomic(fileName, f.readAll());
        return;
    }
    }
    // Each case above returns or throws, so this is reached only with a value that is no
    // ExportFormat enumerator.
    throw qz::EFileError(qz::_("Format konnte nicht geschrieben werden!"));
}
