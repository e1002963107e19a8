/*
 * Builds the tabs for channels, computed channels, valve settings and daily events, and moves
 * values between them and the app. FillForm copies the app's state into the widgets while FFilling
 * is set, which keeps the change handlers from answering the program's own updates. A valve field
 * is tied to the app only by a property name: it is the widget's object name for reading and the
 * key for writing when the user types. Picking a date runs ShowEvents, which fetches the day's
 * file, has it parsed and hands the result to ShowEventFile.
 */
#include "qz/qzApps/gui/vrkFormSetupWendalVmsSettings.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "qz/qzApps/core/qzNuvoWendalVmsApp.h"
#include "qz/qzApps/core/qzWendalTorqueFile.h"
#include "qz/qzApps/gui/qzLoggerFormParts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kContext = QStringLiteral("FormSetupWendalVms");
// ShowEvents looks for the downloaded file under this name in the temporary folder, so it has to
// match the name the download leaves there.
const QString kTorqueFile = QStringLiteral("torque.csv");

} // namespace

TFormSetupWendalVms::TFormSetupWendalVms(QWidget* AOwner)
    : TSeismicSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupWendalVms"));
    addPagesWithReadError();

    {
        QWidget* page = addPage("tsChannels", qz::_("Kanäle"));
        FChannels = new qz::apps::ChannelListPanel;
        FChannels->OnEdited = [this] { edited(); };
        (new QVBoxLayout(page))->addWidget(FChannels);
    }
    {
        QWidget* page = addPage("tsCalculation", qz::_("Berechnungen"));
        FVirtual = new qz::apps::VirtualChannelsPage;
        FVirtual->OnEdited = [this] { edited(); };
        (new QVBoxLayout(page))->addWidget(FVirtual);
    }
    {
        QWidget* page = addPage("tsValve", qz::_("Ventileinstellungen"));
        auto* v = new QVBoxLayout(page);
        auto* id = new QFormLayout;
        FDeviceName = new QLineEdit;
        FDeviceName->setObjectName(QStringLiteral("edDeviceName"));
        FDeviceName->setReadOnly(true);
        id->addRow(qz::_("Ventielkennung:"), FDeviceName);
        v->addLayout(id);
        // Each row gives label, property name, upper bound and unit. The property name must match
        // the app's property exactly, because QObject::setProperty creates a dynamic property for
        // an undeclared name instead of reporting an error.
        const auto group = [&](const QString& caption,
                               std::initializer_list<std::tuple<QString, const char*, double, QString>> rows) {
            auto* box = new QGroupBox(caption);
            auto* form = new QFormLayout(box);
            for (const auto& [label, property, max, unit] : rows) {
                auto* line = new QHBoxLayout;
                line->addWidget(addValveField(property, max));
                line->addWidget(new QLabel(unit));
                line->addStretch();
                form->addRow(label, line);
            }
            v->addWidget(box);
        };
        const QString seconds = qz::_("Sekunden");
        const QString percent = QStringLiteral("%");
        constexpr double none = 0; // no upper bound
        group(qz::_("Zeitversatz für Messwertaufnahme"),
            { { qz::_("Anlaufmoment:"), "TQSTime", none, seconds }, { qz::_("Endmoment:"), "TQETime", none, seconds },
                { qz::_("Schnappschuss:"), "SNPTime", none, seconds } });
        // The bound of 100 applies to what is stored: typing "150" writes 1, then 15, then 100,
        // one write per keystroke.
        group(qz::_("Schwellen für die Zeitpunkte der Messwertaufnahmen"),
            { { qz::_("Schwelle für Endmoment beim Schließen:"), "TQCLimit", 100, percent },
                { qz::_("Schwelle für Endmoment beim Öffnen:"), "TQOLimit", 100, percent } });
        group(qz::_("Grenzwertüberschreitung"),
            { { qz::_("Pretrigger:"), "ALMPRetrigger", none, seconds },
                { qz::_("Nachlauf:"), "ALMPOsttrigger", none, seconds } });
        group(qz::_("Normale Ansteuerung"),
            { { qz::_("Pretrigger:"), "VALPretrigger", none, seconds },
                { qz::_("Nachlauf:"), "VALPOsttrigger", none, seconds } });
        v->addStretch();
    }
    {
        QWidget* page = addPage("tsEvents", qz::_("Vorgänge"));
        auto* v = new QVBoxLayout(page);
        auto* row = new QHBoxLayout;
        FDate = new QDateEdit;
        FDate->setObjectName(QStringLiteral("dtDate"));
        FDate->setCalendarPopup(true);
        FDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        row->addWidget(new QLabel(qz::_("Datum")));
        row->addWidget(FDate);
        row->addStretch();
        v->addLayout(row);
        FEvents = new QTableWidget;
        FEvents->setObjectName(QStringLiteral("tblEvents"));
        FEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FEvents->verticalHeader()->hide();
        v->addWidget(FEvents, 1);
        // FillForm sets the date itself, which also emits dateChanged. Without the FFilling test,
        // filling the form would start a download; as it is, events are fetched once the user
        // changes the day.
        connect(FDate, &QDateEdit::dateChanged, this, [this](const QDate& day) {
            qz::guarded(kContext, [&] {
                if (!FFilling)
                    ShowEvents(day);
            });
        });
    }
}

// Creates one field and registers it in FValveFields, from which FillForm and ValveField find it
// again. The slot keeps the bare property pointer and uses it long after this call, so callers
// have to pass a string that outlives the form, such as a literal.
QLineEdit* TFormSetupWendalVms::addValveField(const char* property, double max)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(property));
    edit->setMaximumWidth(120);
    FValveFields.append(edit);
    // textEdited comes from user input only, not from setText, so showing a value doesn't write it
    // back to the app in its rounded or localized form.
    connect(edit, &QLineEdit::textEdited, this, [this, edit, property, max](const QString& text) {
        qz::guarded(kContext, [&] {
            if (FFilling)
                return;
            bool ok = false;
            // The user's locale decides the meaning: under German settings "2,5" is 2.5 and
            // "1.234" is 1234. Empty or unreadable text counts as 0.
            double value = QLocale().toDouble(text.trimmed(), &ok);
            if (!ok)
                value = 0;
            // A max of 0 means unbounded, so the cap is skipped. There is no lower bound here; a
            // negative entry passes through unchanged.
            if (max > 0)
                value = std::min(value, max);
            // The app is looked up at each edit rather than captured when the form is built, since
            // the constructor runs without needing one.
            GetApp()->setProperty(property, value);
            edited();
        });
    });
    return edit;
}

// Linear search by object name, case-sensitive. A caller has to handle nullptr for a name that was
// not passed to addValveField.
QLineEdit* TFormSetupWendalVms::ValveField(const char* property) const
{
    for (QLineEdit* edit : FValveFields)
        if (edit->objectName() == QLatin1String(property))
            return edit;
    return nullptr;
}

TNuvoWendalVmsApp* TFormSetupWendalVms::GetApp() const
{
    return appAs<TNuvoWendalVmsApp>();
}

void TFormSetupWendalVms::FillForm()
{
    TNuvoWendalVmsApp* app = GetApp();
    // Set only after GetApp has succeeded. The guard below clears the flag on any exit, including
    // an exception; a flag left set would silently disable the valve fields and the date.
    FFilling = true;
    const auto done = qScopeGuard([this] { FFilling = false; });
    // Without a device the name is empty and the title ends in "()"; the settings are still filled
    // from the app.
    const QString device = app->Device() ? app->Device()->DeviceName() : QString();
    setWindowTitle(qz::_("Geräteeinstellungen DezOdi (%1)").arg(device));
    FDeviceName->setText(device);
    // Every digit the value needs (six significant digits turned 123456.789 into 123457, 1.5e-6
    // into an exponent), in the user's format without group separators.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    for (QLineEdit* edit : FValveFields)
        edit->setText(locale.toString(
            app->property(edit->objectName().toLatin1().constData()).toDouble(), 'f', QLocale::FloatingPointShortest));
    FChannels->fill(app);
    FVirtual->fill(app);
    FDate->setDate(QDate::currentDate());
    // Last, so that the form starts unmodified even if filling the panels above reported an edit.
    SetModified(false);
}

// The rows are cleared before anything can fail, so a false result leaves an empty table instead
// of another day's events. The columns survive, because setRowCount(0) removes rows only.
bool TFormSetupWendalVms::ShowEvents(const QDate& day)
{
    FEvents->setRowCount(0);
    TNuvoWendalVmsApp* app = GetApp();
    TNuvoDevice* device = app->Device();
    if (!device || !day.isValid())
        return false;
    // A copy of an earlier day must not pass for this day's when the download fails.
    const QString folder = qz::GetProcessTempDir();
    // Plain concatenation: the folder string has to end with a separator for this to name a file
    // inside it.
    const QString local = folder + kTorqueFile;
    QFile::remove(local);
    // Override cursors form a stack, so each set needs exactly one restore. The guard provides it
    // on the failing returns and on exceptions too.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    if (!device->Download(WendalTorqueFilePath(day.year(), day.month(), day.day()), folder))
        return false;
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const TWendalTorqueFile events = ParseWendalTorqueFile(file.readAll());
    // Closed before removal because Windows does not delete an open file. The content is already
    // parsed, so the table no longer depends on it.
    file.close();
    QFile::remove(local);
    ShowEventFile(events);
    // True means the file was fetched and opened; a day without events also ends here, with no
    // rows.
    return true;
}

void TFormSetupWendalVms::ShowEventFile(const TWendalTorqueFile& events)
{
    // Columns are created once and then kept, so widths are the only thing later files change
    // about them. Fields are placed by position, not by header name, which presumes that later
    // files keep the first one's column order.
    if (FEvents->columnCount() == 0 && !events.header.isEmpty()) {
        FEvents->setColumnCount(int(events.header.size()));
        for (int c = 0; c < events.header.size(); ++c) {
            auto* item = new QTableWidgetItem(events.header[c]);
            item->setData(Qt::UserRole, events.header[c]); // the column's name
            FEvents->setHorizontalHeaderItem(c, item);
        }
    }
    FEvents->setRowCount(int(events.rows.size()));
    for (int r = 0; r < events.rows.size(); ++r) {
        const QStringList& fields = events.rows[r];
        // Both limits matter: with three columns, a row of five fields loses the last two, and a
        // row of two fields sets no item in the third cell.
        for (int c = 0; c < fields.size() && c < FEvents->columnCount(); ++c)
            FEvents->setItem(r, c, new QTableWidgetItem(fields[c]));
    }
    // Has to follow the filling, as the widths are measured from the cells present at this moment.
    FEvents->resizeColumnsToContents();
}
