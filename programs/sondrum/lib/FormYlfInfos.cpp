/*
 * Copies the facts of a loaded recording into a two-column name/value list and works from that
 * copy afterwards. SetInfoBlock resets the list, the file name and the position together, then
 * fills them in one pass over the reader. Rows reads the list back, and the workbook export writes
 * those rows, so the workbook holds what the window shows. The map button uses the position picked
 * out of the info block during filling, where -1 in either value means there is none.
 */
#include "programs/sondrum/lib/FormYlfInfos.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/xlsx/qzXlsxWriter.h"
#include "programs/sondrum/lib/sdTexts.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataFilerZerin.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using qz::N_;
using sondrum::de;

namespace {
constexpr const char* kContext = "TFrmYlfInfos";

QString valueText(const QVariant& v)
{
    // Doubles go through the program's own number formatting. Other types use the text QVariant
    // gives, which is empty for a type it cannot convert.
    if (v.typeId() == QMetaType::Double)
        return qz::FloatToStr(v.toDouble());
    return v.toString();
}
} // namespace

TFrmYlfInfos::TFrmYlfInfos(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , btnExport(new QPushButton(de(N_("Datei-Infos als Excel-Datei exportieren")), this))
    , btnGps(new QPushButton(de(N_("GPS-Position anzeigen - Internet Verbindung wird benötigt")), this))
    , btnClose(new QPushButton(de(N_("Schließen")), this))
    , tlInfos(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("FrmYlfInfos"));
    setWindowTitle(de(N_("Ylf-Infos")));
    resize(640, 480);
    tlInfos->setObjectName(QStringLiteral("tlInfos"));
    tlInfos->setRootIsDecorated(false);
    tlInfos->setColumnCount(2);
    tlInfos->setHeaderLabels({ de(N_("Name")), de(N_("Wert")) });
    tlInfos->header()->resizeSection(0, 240);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnExport);
    buttons->addWidget(btnGps);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tlInfos, 1);
    layout->addLayout(buttons);
    const QString ctx = QString::fromLatin1(kContext);
    connect(btnExport, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { ExportCommand(); }));
    connect(btnGps, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { ShowGpsPosition(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TFrmYlfInfos::~TFrmYlfInfos() = default;

void TFrmYlfInfos::Show(const TqzDataFilerZerinStreaming* reader, QWidget* parent)
{
    // The form lives only for this call: exec blocks until it is closed, and the rows are filled
    // before it appears.
    auto form = qz::makeForm<TFrmYlfInfos>(parent);
    form->SetInfoBlock(reader);
    form->exec();
}

void TFrmYlfInfos::addRow(const QString& name, const QString& value)
{
    auto* item = new QTreeWidgetItem(tlInfos);
    item->setText(0, name);
    item->setText(1, value);
}

void TFrmYlfInfos::SetInfoBlock(const TqzDataFilerZerinStreaming* reader)
{
    tlInfos->clear();
    FLatitude = -1;
    FLongitude = -1;
    FFileName.clear();
    // The reset stands before this test, so a null reader leaves an empty list, no file name and
    // no position instead of the facts of the previous file.
    if (!reader)
        return;
    const TqzZerinFileInfo& info = reader->Info();
    FFileName = reader->Filename();
    qint64 size = info.FileSize;
    // A size the reader reports as zero or less is replaced by the size on disk, which is 0 when
    // no file exists under that name.
    if (size <= 0)
        size = QFileInfo(FFileName).size();
    addRow(qz::_("Dateiname"), FFileName);
    addRow(qz::_("Ylf-Format Version"), reader->FileID().isEmpty() ? reader->ZerinFormat() : reader->FileID());
    addRow(qz::_("Creator/Device-Serial"), info.Creator);
    addRow(qz::_("Erstellungsdatum (UTC)"), qz::DateTimeToStr(info.StartTimeUTC()));
    // The size becomes a double before the divisions, so the fraction is kept: 1572864 bytes give
    // 1.5, shown with two decimals.
    addRow(qz::_("Dateigröße"), qz::Format(QStringLiteral("%.2f MB"), double(size) / 1024.0 / 1024.0));
    addRow(qz::_("Anzahl der Signale"), QString::number(info.ChannelCount));
    for (const auto& [key, value] : info.InfoBlock) {
        addRow(key, valueText(value));
        // The last key of each kind wins; keys are compared with their letter case.
        if (key.contains(QLatin1String("latitude")))
            FLatitude = value.toDouble();
        // Both tests run for every key, so a block with just one of the two leaves the other value
        // at -1, and HasPosition then answers no.
        if (key.contains(QLatin1String("longitude")))
            FLongitude = value.toDouble();
    }
    // Only the version 4 reader keeps load statistics. For other readers the cast gives null and
    // the list ends with the info block.
    if (const auto* v4 = qobject_cast<const TqzDataFilerYlf4*>(reader)) {
        const TqzYlfLoadStatistics& s = v4->LoadStatistics();
        addRow(qz::_("Ladezeit Dateiheader"), qz::Format(QStringLiteral("%.3f s"), s.TimeToLoadHeader));
        addRow(qz::_("Ladezeit Datenblock"), qz::Format(QStringLiteral("%.3f s"), s.TimeToLoadData));
        addRow(qz::_("Gesamt-Ladezeit"), qz::Format(QStringLiteral("%.3f s"), s.TimeToLoad));
        addRow(qz::_("Anzahl Datenblöcke"), QString::number(s.DataBlockCount));
        addRow(qz::_("Datenblöcke ignoriert"), QString::number(s.DataBlocksIgnored));
    }
}

std::vector<std::pair<QString, QString>> TFrmYlfInfos::Rows() const
{
    std::vector<std::pair<QString, QString>> rows;
    for (int i = 0; i < tlInfos->topLevelItemCount(); ++i)
        rows.emplace_back(tlInfos->topLevelItem(i)->text(0), tlInfos->topLevelItem(i)->text(1));
    return rows;
}

QUrl TFrmYlfInfos::MapUrl(double latitude, double longitude)
{
    // Invariant decimals: the address must not carry the user's decimal comma.
    const QString position
        = qz::Format(qz::FormatSettings::invariant(), QStringLiteral("%.6f,%.6f"), latitude, longitude);
    QUrl url(QStringLiteral("https://www.openstreetmap.org/search"));
    // The query is appended as it stands: 52.5 and 13.4 give "query=52.500000,13.400000".
    url.setQuery(QStringLiteral("query=") + position);
    return url;
}

void TFrmYlfInfos::ExportToXlsx(const QString& fileName) const
{
    qzxlsx::Workbook book(fileName);
    const int sheet = book.AddSheet(QStringLiteral("Ylf-Infos"));
    book.SetColumnWidth(sheet, 0, 32);
    book.SetColumnWidth(sheet, 1, 48);
    book.WriteString(sheet, 0, 0, tlInfos->headerItem()->text(0), true);
    book.WriteString(sheet, 0, 1, tlInfos->headerItem()->text(1), true);
    // Row 0 holds the bold headings taken from the list, so the data starts at row 1.
    std::uint32_t row = 1;
    for (const auto& [name, value] : Rows()) {
        book.WriteString(sheet, row, 0, name);
        book.WriteString(sheet, row, 1, value);
        ++row;
    }
    // Closed inside the method, so an error raised by closing reaches the caller like one raised
    // by writing.
    book.Close();
}

void TFrmYlfInfos::ExportCommand()
{
    // The suffix is added to the full name, so "run.ylf" suggests "run.ylf.xlsx" in the same
    // folder. Without a loaded file the dialog starts without a suggestion.
    const QString start = FFileName.isEmpty() ? QString() : FFileName + QStringLiteral(".xlsx");
    const QString name = qz::prompts().saveFileNameWithSuffix(
        this, {}, start, qz::_("Excel-Format") + QStringLiteral(" (*.xlsx)"), QStringLiteral("xlsx"));
    if (name.isEmpty())
        return;
    // Only workbook errors become a message here. Any other exception passes on to the guardedSlot
    // around the button's click.
    try {
        ExportToXlsx(name);
    } catch (const qzxlsx::Error& e) {
        qz::prompts().error(this, e.message());
    }
}

void TFrmYlfInfos::ShowGpsPosition()
{
    if (!HasPosition()) {
        qz::prompts().warning(this, qz::_("Keine GPS-Infos gefunden!"));
        return;
    }
    qz::desktopServices().openUrl(MapUrl(FLatitude, FLongitude));
}
