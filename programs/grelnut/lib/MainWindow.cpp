#include "programs/grelnut/lib/MainWindow.h"

#include "programs/grelnut/lib/dbcCheck.h"
#include "programs/grelnut/lib/grelnutConstants.h"
#include "programs/grelnut/lib/grelnutPrompts.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

// The maker's logo, drawn rather than loaded so the program needs no image files. The square
// image keeps its content in a band across the middle, so the low button clips only empty space.
QPixmap logoPixmap()
{
    const int size = grelnut::kLogoSize;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF band(4, size / 2.0 - 32, size - 8, 64);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 84, 150));
    painter.drawRoundedRect(band, 10, 10);
    painter.setBrush(QColor(245, 160, 0));
    painter.drawEllipse(QRectF(band.left() + 10, band.top() + 14, 36, 36));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(30);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(band.adjusted(52, 0, -6, 0), Qt::AlignCenter, QStringLiteral("DBC"));
    return pixmap;
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<grelnut::Prompts> prompts, QWidget* parent)
    : QMainWindow(parent)
    , prompts_(prompts ? std::move(prompts) : std::make_unique<grelnut::DialogPrompts>())
{
    setupUi();
    QMetaObject::connectSlotsByName(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::setupUi()
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(tr("Travenor DBC - Checker"));

    ui.centralWidget = new QWidget(this);
    ui.centralWidget->setObjectName(QStringLiteral("centralWidget"));

    ui.pushButton_3 = new QPushButton(ui.centralWidget);
    ui.pushButton_3->setObjectName(QStringLiteral("pushButton_3"));
    ui.pushButton_3->setFlat(true);
    ui.pushButton_3->setCursor(Qt::PointingHandCursor);
    ui.pushButton_3->setIcon(QIcon(logoPixmap()));
    ui.pushButton_3->setIconSize(QSize(grelnut::kLogoSize, grelnut::kLogoSize));
    ui.pushButton_3->setFixedWidth(grelnut::kLogoSize + 8);
    ui.pushButton_3->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    ui.lineEdit = new QLineEdit(ui.centralWidget);
    ui.lineEdit->setObjectName(QStringLiteral("lineEdit"));
    ui.pushButton = new QPushButton(tr("DBC - Datei auswählen"), ui.centralWidget);
    ui.pushButton->setObjectName(QStringLiteral("pushButton"));
    ui.pushButton_2 = new QPushButton(tr("Prüfen"), ui.centralWidget);
    ui.pushButton_2->setObjectName(QStringLiteral("pushButton_2"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui.pushButton);
    buttons->addWidget(ui.pushButton_2);
    auto* right = new QVBoxLayout;
    right->addWidget(ui.lineEdit);
    right->addLayout(buttons);
    auto* row = new QHBoxLayout(ui.centralWidget);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(ui.pushButton_3);
    row->addLayout(right);
    setCentralWidget(ui.centralWidget);

    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    setMenuBar(menuBar);

    resize(grelnut::kWindowWidth, grelnut::kWindowHeight);
    setFixedSize(size());
}

void MainWindow::on_pushButton_clicked()
{
    ui.lineEdit->setText(prompts_->openFileName(
        this, tr("DBC Datei auswaehlen"), QString(), QString::fromLatin1(grelnut::kDbcFileFilter)));
}

void MainWindow::on_pushButton_2_clicked()
{
    check();
}

void MainWindow::on_pushButton_3_clicked()
{
    prompts_->openUrl(QUrl(QString::fromLatin1(grelnut::kMakerWebSite)));
}

void MainWindow::check()
{
    const QString path = ui.lineEdit->text();
    if (path.isEmpty() || !QFile::exists(path)) {
        prompts_->message(this, grelnut::Prompts::Icon::None, tr("DBC-Check"),
            tr("DBC - Datei existiert nicht! Bitte eine DBC - Datei auswählen..."));
        return;
    }
    grelnut::DbcCheckResult result;
    try {
        result = grelnut::checkDbc(path);
    } catch (const std::exception& e) {
        // Only running out of memory gets here; the log says so like any other reason.
        result.ok = false;
        result.log = QByteArray("Error: ") + e.what() + '\n';
        result.reasons = QStringList { QString::fromUtf8(e.what()) };
    }
    if (result.ok) {
        prompts_->message(
            this, grelnut::Prompts::Icon::Information, tr("OK"), tr("DBC - Datei konnte erfolgreich geladen werden!"));
        return;
    }
    offerLog(path, result);
}

QString MainWindow::failureDetail(const QString& path, const QStringList& reasons)
{
    // The first reasons, so the user sees why without saving the log and opening it elsewhere.
    QStringList lines { tr("Datei: %1").arg(QDir::toNativeSeparators(path)) };
    lines += reasons.mid(0, grelnut::kShownReasons);
    if (reasons.size() > grelnut::kShownReasons)
        lines << tr("... und %1 weitere (siehe Log-Datei)").arg(reasons.size() - grelnut::kShownReasons);
    return lines.join(QLatin1Char('\n'));
}

void MainWindow::offerLog(const QString& path, const grelnut::DbcCheckResult& result)
{
    const QByteArray& log = result.log;
    // The log waits in a file of our own, unique per check and readable by this user only; it is
    // removed when the check ends, saved or not.
    QTemporaryFile logFile(QDir::tempPath() + QLatin1Char('/') + QLatin1String(grelnut::kLogFileTemplate));
    // fileName() gives the file its name at once (Qt may start it as an unnamed file).
    const bool logWritten
        = logFile.open() && !logFile.fileName().isEmpty() && logFile.write(log) == log.size() && logFile.flush();

    if (!prompts_->question(this, tr("Fehler"),
            tr("DBC - Datei konnte nicht geladen werden! Soll Log-Datei gespeichert werden?"),
            failureDetail(path, result.reasons)))
        return;
    const QString target = prompts_->saveFileName(
        this, tr("Text-Datei speichern"), QString(), QString::fromLatin1(grelnut::kTextFileFilter));
    if (target.isEmpty())
        return;
    saveLog(logWritten ? logFile.fileName() : QString(), log, target);
}

void MainWindow::saveLog(const QString& logPath, const QByteArray& log, const QString& target)
{
    // The log file's content, or the log itself when the temporary folder would not take it.
    QByteArray bytes = log;
    if (!logPath.isEmpty()) {
        QFile logFile(logPath);
        if (logFile.open(QIODevice::ReadOnly))
            bytes = logFile.readAll();
    }
    // The save dialog has asked before replacing a file; the old one stays until the new is whole.
    QSaveFile out(target);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return;
    prompts_->message(this, grelnut::Prompts::Icon::Critical, tr("Fehler"),
        tr("Die Log-Datei konnte nicht gespeichert werden:\n%1\n%2").arg(target, out.errorString()));
}
