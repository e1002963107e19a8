/*
 * Builds the about window in code, fills it and exports its two lists as text. The constructor
 * creates the controls and then calls FormCreate, which reads the version rows once; the module
 * list is rebuilt on each show and when the check box changes. ExportText reads the rows now in
 * the lists, so it writes what the window holds and not fresh data. TqzAboutDialog owns one such
 * window, shows it modally and gives access to the two text pages, whose controls are the only
 * store of their text.
 */
#include "base/gui/about/qzAboutApplInfo.h"

#include "base/gui/about/qzProgramInfo.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "platform/widgets/qzPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A fixed width; it does not follow the length of the title above it.
const int kSeparatorWidth = 52;

// A tab is written only once the line has text, so empty texts at the front leave no trace: "",
// "a", "b" gives two columns, while "a", "", "b" keeps three. Texts that are all empty give an
// empty line, which appendSection uses as its test for captions.
QString joinTexts(const QStringList& texts)
{
    QString line;
    for (const QString& t : texts) {
        if (!line.isEmpty())
            line += QLatin1Char('\t');
        line += t;
    }
    return line;
}

// An invalid date gives an empty cell instead of being converted.
QString dateText(const QDateTime& dt)
{
    return dt.isValid() ? qz::DateTimeToStr(qz::QDateTimeToDateTime(dt)) : QString();
}

// The memo has no parent yet; adding it to the tabs hands over the ownership.
QPlainTextEdit* makeMemo(bool wrap)
{
    auto* memo = new QPlainTextEdit;
    memo->setReadOnly(true);
    memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

// One section of the export: title, separator and caption lines only for a window of its own.
void appendSection(QStringList& out, const QString& title, const QTreeWidget* list, bool ownWindow)
{
    if (ownWindow) {
        out << title << QString(kSeparatorWidth, QLatin1Char('='));
        QStringList captions;
        const QTreeWidgetItem* header = list->headerItem();
        for (int c = 0; c < list->columnCount(); ++c)
            captions << (header ? header->text(c) : QString());
        const QString joined = joinTexts(captions);
        // The version list has empty captions and so gets just the title and the separator.
        if (!joined.isEmpty()) {
            // The tabs stay in place so that the dashes line up with the captions: "Modul", tab,
            // "Datum" becomes five dashes, tab, five dashes.
            QString dashes = joined;
            for (QChar& ch : dashes)
                if (ch != QLatin1Char('\t'))
                    ch = QLatin1Char('-');
            out << joined << dashes;
        }
    }
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = list->topLevelItem(r);
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << item->text(c);
        out << joinTexts(cells);
    }
}

} // namespace

TqzAboutBox::TqzAboutBox(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
{
    setObjectName(QStringLiteral("qzAboutBox"));
    setWindowTitle(qz::N_("Info"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);

    auto* head = new QWidget;
    // A plain child widget does not paint its palette's background without this. Background and
    // text colour are set as a pair, so the heading stays readable under a dark desktop theme.
    head->setAutoFillBackground(true);
    QPalette pal = head->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    head->setPalette(pal);
    auto* headLayout = new QHBoxLayout(head);
    icon = new QLabel;
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFixedSize(48, 48);
    lbRodezidtion = new QLabel;
    lbRodezidtion->setObjectName(QStringLiteral("lbRodezidtion"));
    lbRodezidtion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = lbRodezidtion->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    lbRodezidtion->setFont(big);
    headLayout->addWidget(icon);
    headLayout->addWidget(lbRodezidtion, 1);
    layout->addWidget(head);

    splashimage = new QLabel;
    splashimage->setObjectName(QStringLiteral("splashimage"));
    splashimage->setAlignment(Qt::AlignCenter);
    // Stays hidden, and takes no room in the layout, until LoadSplashImage has a picture.
    splashimage->setVisible(false);
    layout->addWidget(splashimage);

    pages = new QTabWidget;
    auto* versionPage = new QWidget;
    auto* versionLayout = new QVBoxLayout(versionPage);
    tl_BaseInfo = new QTreeWidget;
    tl_BaseInfo->setObjectName(QStringLiteral("tl_BaseInfo"));
    tl_BaseInfo->setColumnCount(2);
    // These empty captions also matter for the export, where they suppress the caption lines.
    tl_BaseInfo->setHeaderLabels({ QString(), QString() });
    tl_BaseInfo->setHeaderHidden(true);
    tl_BaseInfo->setRootIsDecorated(false);
    tl_BaseInfo->header()->setMinimumSectionSize(50);
    tl_BaseInfo->setColumnWidth(0, 180);
    versionLayout->addWidget(tl_BaseInfo);
    pages->addTab(versionPage, qz::N_("Version"));

    auto* modulePage = new QWidget;
    auto* moduleLayout = new QVBoxLayout(modulePage);
    cbAllModules = new QCheckBox(qz::N_("alle Module (auch System)"));
    cbAllModules->setObjectName(QStringLiteral("cbAllModules"));
    tl_Modules = new QTreeWidget;
    tl_Modules->setObjectName(QStringLiteral("tl_Modules"));
    tl_Modules->setRootIsDecorated(false);
    tl_Modules->setHeaderLabels({ qz::N_("Modul"), qz::N_("Verzeichnis"), qz::N_("Version"), qz::N_("Datum"),
        qz::N_("Firma"), qz::N_("Copyright") });
    moduleLayout->addWidget(cbAllModules);
    moduleLayout->addWidget(tl_Modules);
    pages->addTab(modulePage, qz::N_("Module"));

    memoCredits = makeMemo(true);
    memoCredits->setObjectName(QStringLiteral("memoCredits"));
    pages->addTab(memoCredits, qz::N_("Impressum"));
    memoExtendedInfo = makeMemo(false);
    memoExtendedInfo->setObjectName(QStringLiteral("memoExtendedInfo"));
    pages->addTab(memoExtendedInfo, qz::N_("Weitere Informationen"));
    layout->addWidget(pages, 1);

    auto* buttons = new QHBoxLayout;
    btnSave = new QPushButton(qz::N_("Speichern"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnOk = new QPushButton(qz::N_("Ok"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // The Enter key closes the window through this button.
    btnOk->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnOk);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(
        btnSave, &QPushButton::clicked, this, qz::guardedSlot(QStringLiteral("Info"), [this](bool) { SaveClicked(); }));
    // The filter is applied while the rows are built, so a change of the box needs a new list.
    connect(cbAllModules, &QCheckBox::toggled, this,
        qz::guardedSlot(QStringLiteral("Info"), [this](bool) { FillModuleList(); }));

    resize(640, 480);
    // This must stay behind the creation of the controls: their pointers have no initial value,
    // and FormCreate writes through them.
    FormCreate();
}

TqzAboutBox::~TqzAboutBox() = default;

void TqzAboutBox::FormCreate()
{
    // The facts are copied while the window is built. SetProgramVersionInfo has to run before
    // that; later changes do not reach an existing window. The call is outside the try block, so
    // an exception here leaves the constructor.
    const qz::ProgramVersionInfo info = qz::GetProgramVersionInfo();
    struct Item {
        const char* label;
        // A function and not a finished text, so that each value is read only when its row is due
        // and a failure keeps the rows before it.
        std::function<QString()> value;
    };
    // The order matters: the value of the first row, product name and version, also becomes the
    // heading.
    const Item items[] = {
        { qz::N_("Produktname:"), [&] { return info.ProductName + QLatin1Char(' ') + info.ProductVersion; } },
        { qz::N_("Dateiversion:"), [&] { return info.FileVersion; } },
        { qz::N_("Firma:"), [&] { return info.CompanyName; } },
        { qz::N_("Copyright:"), [&] { return info.LegalCopyright; } },
        { qz::N_("Beschreibung:"), [&] { return info.FileDescription; } },
        { qz::N_("Dateidatum:"), [&] { return dateText(qz::ProgramFileDate()); } },
    };
    // A failure while reading ends the rows silently.
    try {
        for (const Item& item : items) {
            const QString label = qz::_(item.label);
            // Logged before the value is read, so after a failure the last label in the log names
            // the row that failed.
            GlobalLogger()->Debug(label);
            const QString value = item.value();
            new QTreeWidgetItem(tl_BaseInfo, QStringList { label, value }); // owned by the list
        }
    } catch (const std::exception&) {
    }
    // The list is empty when the first row already failed; the heading then stays as it is.
    if (tl_BaseInfo->topLevelItemCount() > 0)
        lbRodezidtion->setText(tl_BaseInfo->topLevelItem(0)->text(1));
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    LoadSplashImage();
    pages->setCurrentIndex(0);
}

void TqzAboutBox::LoadSplashImage()
{
    // The folder is looked for beside the program file, which SetProgramVersionInfo can redirect.
    const QDir splash(QFileInfo(qz::GetProgramVersionInfo().ProgramFile).absolutePath() + QStringLiteral("/splash"));
    if (!splash.exists())
        return;
    for (const char* base : { "viewer", "common" }) {
        // Any extension fits, in the order of the names: "viewer.bmp" is tried before
        // "viewer.png".
        const QFileInfoList matches
            = splash.entryInfoList({ QString::fromLatin1(base) + QStringLiteral(".*") }, QDir::Files, QDir::Name);
        if (matches.isEmpty())
            continue;
        // A file that cannot be read as an image is passed over. If this holds for each "viewer"
        // file, no picture is shown.
        for (const QFileInfo& fi : matches) {
            QImageReader reader(fi.absoluteFilePath());
            const QImage img = reader.read();
            if (!img.isNull()) {
                splashimage->setPixmap(QPixmap::fromImage(img));
                splashimage->setVisible(true);
                return;
            }
        }
        return; // files named "viewer" exist: "common" is not looked at
    }
}

void TqzAboutBox::showEvent(QShowEvent* e)
{
    // Filled before the base class handles the event, and again on each show, so libraries loaded
    // in the meantime appear.
    qz::guarded(QStringLiteral("Info"), [this] { FillModuleList(); });
    TLocalizedFormOf<QDialog>::showEvent(e);
}

void TqzAboutBox::FillModuleList()
{
    // Cleared before the modules are read, so a failure leaves one row with the message and no
    // outdated rows.
    tl_Modules->clear();
    QList<qz::LoadedModule> modules;
    try {
        // The limit counts before system modules are filtered out, so fewer rows may be shown
        // although more modules are loaded.
        modules = qz::EnumerateLoadedModules(kMaxModules);
    } catch (const std::exception& e) {
        auto* row = new QTreeWidgetItem(tl_Modules, QStringList { qz::exceptionMessage(e) });
        row->setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxCritical));
        return;
    }
    const bool all = cbAllModules->isChecked();
    const QIcon moduleIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const qz::LoadedModule& m : modules) {
        if (!all && qz::IsSystemModule(m.FileName))
            continue;
        auto* row = new QTreeWidgetItem(tl_Modules);
        row->setIcon(0, moduleIcon);
        row->setText(0, m.BaseName);
        row->setText(1, m.FileName);
        // A failure here costs only the cells not yet set; the row keeps its name and path, and
        // the next module follows. A failing version also skips the date.
        try {
            row->setText(2, qz::ModuleVersion(m.FileName));
            const QFileInfo fi(m.FileName);
            // A module without a file of its own keeps an empty date.
            if (fi.exists())
                row->setText(3, dateText(fi.lastModified()));
        } catch (const std::exception& e) {
            GlobalLogger()->Debug(qz::exceptionMessage(e));
        }
    }
    // Done after the rows exist, because the widths are measured from the contents.
    for (int c = 0; c < tl_Modules->columnCount(); ++c)
        tl_Modules->resizeColumnToContents(c);
}

// The module section follows the check box as last applied, and has no rows until FillModuleList
// has run, normally through the first show.
QString TqzAboutBox::ExportText() const
{
    // False when the box is embedded in another widget; the text then holds the bare rows without
    // titles and captions.
    const bool ownWindow = isWindow();
    QStringList lines;
    appendSection(lines, qz::_("Produktversion:"), tl_BaseInfo, ownWindow);
    lines << QString();
    appendSection(lines, qz::_("Module:"), tl_Modules, ownWindow);
    return qz::crlfText(lines);
}

void TqzAboutBox::SaveToFile(const QString& fileName) const
{
    // The whole text is built and encoded before the write starts, so a failure there does not
    // touch the file.
    qz::writeFileAtomic(fileName, qz::toWindows1252(ExportText()));
}

void TqzAboutBox::SaveClicked()
{
    const QString fileName = qz::prompts().saveFileNameWithSuffix(
        this, qz::_("Speichern"), QString(), qz::_("Textdatei") + QStringLiteral(" (*.txt)"), QStringLiteral("txt"));
    // An empty name ends the action without writing.
    if (fileName.isEmpty())
        return;
    SaveToFile(fileName);
}

void TqzAboutBox::AddCredits(const QString& line)
{
    memoCredits->appendPlainText(line);
}

void TqzAboutBox::AddExtendedInfo(const QString& format, const qz::Args& args)
{
    // Without arguments the text is added as it stands, so characters that FormatArgs would take
    // for placeholders survive.
    memoExtendedInfo->appendPlainText(args.empty() ? format : qz::FormatArgs(format, args));
}

// --- TqzAboutDialog

TqzAboutDialog::TqzAboutDialog(QObject* owner)
    : QObject(owner)
    , FDialog(qz::makeForm<TqzAboutBox>())
{
}

TqzAboutDialog::~TqzAboutDialog() = default;

bool TqzAboutDialog::Execute(QWidget* parent)
{
    // `parent` may be a control deep inside a form; its top-level window is what the box is
    // centred on. With no window at all the position is left alone.
    QWidget* anchor = parent ? parent->window() : QApplication::activeWindow();
    if (anchor) {
        QRect r = FDialog->frameGeometry();
        r.moveCenter(anchor->frameGeometry().center());
        FDialog->move(r.topLeft());
    }
    // Blocks until the window is closed. The outcome is dropped, so closing with Escape also
    // returns true.
    FDialog->exec();
    return true;
}

static QStringList memoLines(const QPlainTextEdit* memo)
{
    return qz::textLines(memo->toPlainText());
}

QStringList TqzAboutDialog::Info() const
{
    return memoLines(FDialog->memoExtendedInfo);
}

// Replaces the whole page, including lines added by AddExtendedInfo; lines added afterwards are
// appended to these.
void TqzAboutDialog::SetInfo(const QStringList& lines)
{
    FDialog->memoExtendedInfo->setPlainText(lines.join(QLatin1Char('\n')));
}

QStringList TqzAboutDialog::Impress() const
{
    return memoLines(FDialog->memoCredits);
}

// Replaces lines added by AddCredits as well.
void TqzAboutDialog::SetImpress(const QStringList& lines)
{
    FDialog->memoCredits->setPlainText(lines.join(QLatin1Char('\n')));
}
