/*
 * Edits the settings of a TNuvoDezOdiApp9 or a descendant: the constructor builds the pages,
 * FillForm loads them from the app, and the slots write each edit back to the app and mark the
 * form. FFilling, and FFillingCloud for the service fields, separate loading from editing, since
 * many Qt controls signal a change in both cases. The math matrices are a mere preview here,
 * because they result from the script. The script page compiles the text, runs it on the app,
 * reloads the affected tables and, after a question, writes the configuration to the device and
 * restarts the app. BeforeShow empties the script editor, so FillForm has to run after it.
 */
#include "qz/qzApps/gui/vrkFormSetupDezOdiSettingsV9.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp9.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// fillMath uses the number of an operation as index into this table, so the order here must follow
// the values of the operation type: 0 gives COPY, 8 gives BP. A value outside the table gives an
// empty cell, so a new operation needs its name at the matching place.
const char* const kOperations[] = { "COPY", "DIFF", "ABS", "STAMLTA", "STADLTA", "INT", "HP", "TP", "BP", "MAG2",
    "MAG3", "ADD", "ADDCONST", "SUB", "SUBCONST", "MUL", "MULCONST", "DIV", "DIVCONST" };

// The script language's colours: comments green, identifiers maroon and bold, numbers blue,
// strings red, symbols black and bold.
class ScriptLexer : public QsciLexerCustom {
public:
    // The values serve both as style numbers in the editor and as indexes into the names in
    // description(). Symbol has to stay the last one, because description() uses it as the upper
    // limit.
    enum Style { Default, Comment, Identifier, Number, String, Symbol };

    // The parent is the editor, which thereby deletes the lexer along with itself. Colours and
    // fonts are set by style number here, and styleText then only assigns those numbers to the
    // text.
    explicit ScriptLexer(QObject* parent)
        : QsciLexerCustom(parent)
    {
        setColor(Qt::black, Default);
        setColor(QColor(0, 128, 0), Comment);
        setColor(QColor(128, 0, 0), Identifier);
        setColor(Qt::blue, Number);
        setColor(Qt::red, String);
        setColor(Qt::black, Symbol);
        QFont bold = defaultFont(Default);
        bold.setBold(true);
        setFont(bold, Identifier);
        setFont(bold, Symbol);
    }
    const char* language() const override { return "NuvoScript"; }
    QString description(int style) const override
    {
        // The names stand in the order of Style. A number outside the range gives an empty string,
        // by which QScintilla recognises a style that the lexer does not use.
        static const char* const names[] = { "Default", "Comment", "Identifier", "Number", "String", "Symbol" };
        return style >= 0 && style <= Symbol ? QString::fromLatin1(names[style]) : QString();
    }
    // Splits the text into runs by looking at the first byte of each, then extends the run as far
    // as its kind allows. For example, x1 = 2.5 becomes an identifier of two bytes, a blank, a
    // symbol, a blank and a number of three bytes. No run of a comment or string goes past a line
    // end, so starting at the beginning of a line is enough and no state has to be kept between
    // calls.
    void styleText(int start, int end) override
    {
        // A lexer that is not attached to an editor has no text to read.
        if (!editor())
            return;
        // Restyle whole lines, so that a line's state never depends on where styling began.
        const int firstLine = int(editor()->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, start));
        // Moving start back lengthens the range, so the length must be computed after this line.
        // With a line beginning at 40 and a request for 47 to 60, the code styles 20 bytes from
        // 40.
        start = int(editor()->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, firstLine));
        const int length = end - start;
        if (length <= 0)
            return;
        // The buffer has one byte more than the text because Scintilla ends the copied range with
        // a zero byte. The truncate below removes it again, so that it is not styled as a
        // character.
        QByteArray bytes(length + 1, '\0');
        editor()->SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, start, end, bytes.data());
        bytes.truncate(length);
        startStyling(start);
        int i = 0;
        // setStyling continues where the previous call ended and takes only a length. The runs
        // must therefore cover the bytes from start without gap or overlap, which holds because
        // each branch styles from i to j and the loop then goes on at j.
        const auto run = [&](int from, int to, int style) { setStyling(to - from, style); };
        while (i < length) {
            const char c = bytes.at(i);
            int j = i + 1;
            // A single slash fails this test and ends up as a symbol in the last branch. The line
            // end is left out of the comment and is styled as blank space in the next round.
            if (c == '/' && j < length && bytes.at(j) == '/') {
                while (j < length && bytes.at(j) != '\n')
                    ++j;
                run(i, j, Comment);
            } else if (c == '"') {
                // An unclosed string ends before the line end, so a missing quote colours the rest
                // of its own line but not the lines below. The closing quote, when there is one,
                // is added to the run afterwards.
                while (j < length && bytes.at(j) != '"' && bytes.at(j) != '\n')
                    ++j;
                if (j < length && bytes.at(j) == '"')
                    ++j;
                run(i, j, String);
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                // Digits and points only: 1.5E-6 is coloured as the number 1.5, the identifier E,
                // the symbol - and the number 6. This affects the colours, not how the script is
                // compiled.
                while (j < length && (std::isdigit(static_cast<unsigned char>(bytes.at(j))) || bytes.at(j) == '.'))
                    ++j;
                run(i, j, Number);
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80)) {
                // Bytes with the high bit set belong to multi-byte UTF-8 characters and count as
                // letters. An umlaut such as ä consists of two such bytes, and both stay in the
                // same identifier run. The casts to unsigned char are needed because the character
                // tests are undefined for negative values.
                while (j < length
                    && (std::isalnum(static_cast<unsigned char>(bytes.at(j))) || bytes.at(j) == '_'
                        || (bytes.at(j) & 0x80)))
                    ++j;
                run(i, j, Identifier);
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                run(i, j, Default);
            } else {
                // Each symbol byte is a run of its own, so <= is styled as two symbols. They look
                // the same as one run, and j is already one past i, so the loop moves on in this
                // case too.
                run(i, j, Symbol);
            }
            i = j;
        }
    }
};

} // namespace

// Builds the controls without needing an app: the slots fetch it when they run. Ranges, items and
// start values are set before the signals are connected. Keep that order for new controls,
// otherwise building a page would run slots that call GetApp().
TFormSetupDezodiV9::TFormSetupDezodiV9(QWidget* AOwner)
    : TSeismicSettingsForm(AOwner)
    , FStreamMode(std::make_unique<qz::apps::StreamModeBox>())
{
    setObjectName(QStringLiteral("FormSetupDezodiV9"));
    addPagesWithReadError();
    // The cloud-service page opens on its first service.
    onPageChanged([this](QWidget* page) {
        // The current page can change while the form has no app, and cloudRowChosen needs one, so
        // App() is tested first.
        if (page->objectName() == QLatin1String("tsInternet") && App()) {
            FCloud->setCurrentCell(0, 0);
            FCloud->setFocus();
            // Called directly because setCurrentCell gives no signal when the first row is already
            // the current one. The fields below the list would then keep their old content.
            cloudRowChosen(0);
        }
    });
    const auto guard = [this](auto fn) { return guardedSlot(QStringLiteral("FormSetupDezodiV9"), fn); };

    // Device settings: never shown to the user; the offline channel count is kept for apps
    // edited without a device.
    {
        QWidget* page = addPage("tsDevice", qz::_("Geräteeinstellungen"));
        auto* v = new QVBoxLayout(page);
        auto* measure = new QGroupBox(qz::_("Messung"));
        auto* form = new QFormLayout(measure);
        FSampleRate = new QComboBox;
        FSampleRate->setObjectName(QStringLiteral("cbSampleRate"));
        FSampleRate->addItems({ qz::_("500 Hz (+ 100Hz Stundendatei)"), qz::_("1 kHz (+ 100Hz Stundendatei)"),
            qz::_("5 kHz kontinuierlich") });
        FSampleRate->setEnabled(false);
        FDuration = new QSpinBox;
        FDuration->setRange(1, 1000000);
        FDuration->setEnabled(false);
        form->addRow(qz::_("Abtastrate (Hz)"), FSampleRate);
        form->addRow(qz::_("Messdauer (s)"), FDuration);
        FOffline = new QGroupBox(qz::_("Offline Einstellungen"));
        FOffline->setObjectName(QStringLiteral("grpOffline"));
        FChannelCount = new QSpinBox;
        FChannelCount->setObjectName(QStringLiteral("edChannelCount"));
        FChannelCount->setRange(2, 32);
        FChannelCount->setValue(4);
        (new QFormLayout(FOffline))->addRow(qz::_("Anzahl Messkanäle"), FChannelCount);
        v->addWidget(measure);
        v->addWidget(FOffline);
        v->addStretch();
        connect(FSampleRate, &QComboBox::currentIndexChanged, this, guard([this] {
            if (FFilling)
                return;
            const int i = FSampleRate->currentIndex();
            // Entry 0 stands for 500 Hz, 1 for 1000 Hz and 2 for 5000 Hz. No selection, index -1,
            // falls to 500 as well.
            GetApp()->SetSampleRate(i == 1 ? 1000 : i == 2 ? 5000 : 500);
            edited();
        }));
        connect(FDuration, &QSpinBox::valueChanged, this, guard([this] { edited(); }));
        connect(FChannelCount, &QSpinBox::valueChanged, this, guard([this] {
            if (FFilling || FChannelCount->value() <= 0)
                return;
            // The app has to take the new count before fillChannels reads the channel list for the
            // table.
            GetApp()->SetChannelCount(FChannelCount->value());
            fillChannels();
            edited();
        }));
    }

    // Channels.
    {
        QWidget* page = addPage("tsChannels", qz::_("Kanäle"));
        auto* split = new QSplitter;
        FChannels = qz::apps::newSettingsTable({ qz::_("Index"), qz::_("Kanalname") }, "tblChannels", 60);
        FChannels->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FInspector = new qz::ObjectInspector;
        FInspector->setObjectName(QStringLiteral("inspChannel"));
        split->addWidget(FChannels);
        split->addWidget(FInspector);
        (new QVBoxLayout(page))->addWidget(split);
        connect(FChannels, &QTableWidget::currentCellChanged, this, guard([this] {
            const int row = FChannels->currentRow();
            // Row -1, which the table reports when it is emptied, passes a null channel, so the
            // inspector does not go on showing a channel from the old list.
            qz::apps::showChannel(*FInspector, row >= 0 ? GetApp()->Channels()->Items(row) : nullptr);
        }));
        // This slot needs the name of the edited property from the signal, so it calls qz::guarded
        // itself instead of using the guard above.
        connect(FInspector, &qz::PropertyGrid::rowEdited, this, [this](const QString& name) {
            qz::guarded(QStringLiteral("FormSetupDezodiV9"), [&] { channelEdited(name); });
        });
    }
    // Triggers.
    {
        QWidget* page = addPage("tsTrigger", qz::_("Trigger"));
        auto* v = new QVBoxLayout(page);
        const QStringList headers { qz::_("Kanal"), qz::_("Triggerbedingung"), qz::_("Triggerschwelle"),
            qz::_("Haltezeit in s"), qz::_("Hysterese"), qz::_("Digitaler Ausgang") };
        for (bool fast : { true, false }) {
            auto* group = new QGroupBox(
                fast ? qz::_("Triggerdefinition (hohe Frequenz)") : qz::_("Triggerdefinition (niedrige Frequenz)"));
            auto* gl = new QVBoxLayout(group);
            // The reference stands for the member, so the assignment below sets FTrigFast in the
            // first round and FTrigSlow in the second. The slots capture only the flag and look up
            // table and list when they run.
            QTableWidget*& table = fast ? FTrigFast : FTrigSlow;
            table = qz::apps::newSettingsTable(headers, fast ? "tblTriggerFast" : "tblTriggerSlow", 60);
            gl->addWidget(table);
            auto* buttons = new QHBoxLayout;
            auto* add = new QPushButton(qz::_("Hinzfügen"));
            add->setObjectName(fast ? QStringLiteral("btnAddTriggerFast") : QStringLiteral("btnAddTriggerSlow"));
            auto* del = new QPushButton(qz::_("Löschen"));
            del->setObjectName(fast ? QStringLiteral("btnDeleteTriggerFast") : QStringLiteral("btnDeleteTriggerSlow"));
            buttons->addWidget(add);
            buttons->addWidget(del);
            buttons->addStretch();
            gl->addLayout(buttons);
            v->addWidget(group, 1);
            connect(add, &QPushButton::clicked, this, guard([this, fast] { AddTrigger(fast); }));
            connect(del, &QPushButton::clicked, this, guard([this, fast] { DeleteTrigger(fast); }));
        }
    }
    // Storage interval: never shown to the user.
    {
        QWidget* page = addPage("tsStorage", qz::_("Speicherung"));
        auto* form = new QFormLayout(page);
        FStorageInterval = new QSpinBox;
        FStorageInterval->setObjectName(QStringLiteral("edStorageInterval"));
        FStorageInterval->setRange(0, 1000000);
        FStorageInterval->setEnabled(false);
        form->addRow(qz::_("Speicherintervall in Minuten"), FStorageInterval);
        connect(FStorageInterval, &QSpinBox::valueChanged, this, guard([this] {
            // Equal values are skipped so that the form is not marked as changed when the app
            // already has the interval.
            if (FFilling || GetApp()->StorageInterval() == FStorageInterval->value())
                return;
            GetApp()->SetStorageInterval(FStorageInterval->value());
            edited();
        }));
    }
    // Cloud services.
    {
        QWidget* page = addPage("tsInternet", qz::_("Internet"));
        auto* v = new QVBoxLayout(page);
        FCloud = qz::apps::newSettingsTable({ qz::_("Service") }, "tblCloud", 60);
        FCloud->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The list has five fixed rows, whatever number of services the app holds. cloudRowChosen
        // ignores a row for which the app has no service.
        FCloud->setRowCount(5);
        for (int k = 0; k < 5; ++k)
            FCloud->setItem(k, 0, new QTableWidgetItem(qz::_("Cloud-Service %1").arg(k + 1)));
        v->addWidget(FCloud);
        auto* group = new QGroupBox(qz::_("Angaben zum Datenserver"));
        auto* form = new QFormLayout(group);
        FCloudActive = new QCheckBox(qz::_("Serverkommunikation aktiviert"));
        FCloudInterval = new QSpinBox;
        FCloudInterval->setRange(1, 1000000);
        FCloudInterval->setValue(120);
        FCloudUrl = new QLineEdit;
        FCloudStatus = new QLineEdit;
        FCloudStatus->setReadOnly(true);
        form->addRow(FCloudActive);
        form->addRow(qz::_("Zyklusdauer für Life-Signal in Minuten"), FCloudInterval);
        form->addRow(qz::_("Server URL oder IP-Adresse"), FCloudUrl);
        form->addRow(qz::_("Status"), FCloudStatus);
        v->addWidget(group);
        connect(
            FCloud, &QTableWidget::currentCellChanged, this, guard([this] { cloudRowChosen(FCloud->currentRow()); }));
        // Gives the service that an edit belongs to, or null when the change comes from loading.
        // Two flags are needed: FFilling covers FillForm, while FFillingCloud covers the moment
        // when the user picks another row and cloudRowChosen loads its values. Without the second
        // one, showing a service would count as editing it.
        const auto item = [this]() -> TNuvoCloudServiceItem* {
            const int row = FCloud->currentRow();
            return FFillingCloud || FFilling || row < 0 ? nullptr : GetApp()->CloudServices()->Items(row);
        };
        connect(FCloudActive, &QCheckBox::toggled, this, guard([this, item] {
            if (TNuvoCloudServiceItem* it = item()) {
                if (it->Activated() != FCloudActive->isChecked())
                    it->SetActivated(FCloudActive->isChecked());
                // The fields follow the state read back from the service, not the tick in the box,
                // so they reflect what the service has accepted.
                FCloudUrl->setEnabled(it->Activated());
                FCloudInterval->setEnabled(it->Activated());
                edited();
            }
        }));
        connect(FCloudInterval, &QSpinBox::valueChanged, this, guard([this, item] {
            if (TNuvoCloudServiceItem* it = item()) {
                it->SetLifeInterval(FCloudInterval->value());
                edited();
            }
        }));
        // textEdited comes only from typing, not from setText, so loading a service into the line
        // does not get here at all.
        connect(FCloudUrl, &QLineEdit::textEdited, this, guard([this, item] {
            if (TNuvoCloudServiceItem* it = item()) {
                it->SetServerAddr(FCloudUrl->text());
                edited();
            }
        }));
    }
    // Diagnosis.
    {
        QWidget* page = addPage("tsDiagnose", qz::_("Diagnose"));
        FGps = new qz::apps::GpsDiagnosis;
        (new QVBoxLayout(page))->addWidget(FGps);
    }
    addDesignPages();
    // Script.
    {
        QWidget* page = addPage("tsScript", qz::_("Script"));
        auto* v = new QVBoxLayout(page);
        auto* buttons = new QHBoxLayout;
        auto* run = new QPushButton(qz::_("Gerät konfigurieren"));
        run->setObjectName(QStringLiteral("btnRunScript"));
        auto* test = new QPushButton(qz::_("Konfiguration Testen"));
        test->setObjectName(QStringLiteral("btnTestScript"));
        buttons->addWidget(run);
        buttons->addWidget(test);
        buttons->addStretch();
        v->addLayout(buttons);
        auto* split = new QSplitter(Qt::Vertical);
        auto* top = new QSplitter;
        FScript = new QsciScintilla;
        FScript->setObjectName(QStringLiteral("edScript"));
        // With UTF-8 the editor hands the lexer multi-byte characters, which its rule for bytes
        // with the high bit relies on.
        FScript->setUtf8(true);
        FScript->setLexer(new ScriptLexer(FScript));
        FScript->setMarginType(0, QsciScintilla::NumberMargin);
        FScript->setMarginWidth(0, QStringLiteral("0000"));
        auto* side = new QSplitter(Qt::Vertical);
        FTree = new QTreeWidget;
        FTree->setObjectName(QStringLiteral("tvFunctions"));
        FTree->setHeaderHidden(true);
        // The two roots live as long as the tree. Refilling removes only their children, because
        // treeItemChosen tells the kinds of entries apart by comparing with these pointers.
        FVarRoot = new QTreeWidgetItem(FTree, { qz::_("Variablen") });
        FFuncRoot = new QTreeWidgetItem(FTree, { qz::_("Funktionen") });
        FDescription = new QPlainTextEdit;
        FDescription->setObjectName(QStringLiteral("memDescription"));
        FDescription->setReadOnly(true);
        side->addWidget(FTree);
        side->addWidget(FDescription);
        top->addWidget(FScript);
        top->addWidget(side);
        top->setStretchFactor(0, 3);
        top->setStretchFactor(1, 1);
        FOutput = new QPlainTextEdit;
        FOutput->setObjectName(QStringLiteral("memOutput"));
        FOutput->setReadOnly(true);
        FOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        split->addWidget(top);
        split->addWidget(FOutput);
        split->setStretchFactor(0, 4);
        split->setStretchFactor(1, 1);
        v->addWidget(split, 1);
        connect(test, &QPushButton::clicked, this, guard([this] { TestScript(); }));
        connect(run, &QPushButton::clicked, this, guard([this] { RunScriptAndConfigure(); }));
        connect(FTree, &QTreeWidget::currentItemChanged, this, guard([this] { treeItemChosen(); }));
        connect(FTree, &QTreeWidget::itemDoubleClicked, this, guard([this] { treeItemDoubleClicked(); }));
    }
    // Calculation preview.
    {
        QWidget* page = addPage("tsCalculation", qz::_("Berechnungen"));
        auto* v = new QVBoxLayout(page);
        const QStringList headers { qz::_("Eingangskanal"), qz::_("Funktion"), qz::_("Parameter"),
            qz::_("Index Ausgangskanal"), qz::_("Name Ausgangskanal"), qz::_("Einheit Ausgangskanal") };
        for (bool fast : { true, false }) {
            auto* general
                = new QGroupBox(fast ? qz::_("Allgemeine Einstellungen zur Math-Matrix mit hoher Frequenz")
                                     : qz::_("Allgemeine Einstellungen zur Math-Matrix mit niedriger Frequenz"));
            auto* form = new QFormLayout(general);
            QComboBox*& rate = fast ? FRateFast : FRateSlow;
            rate = new QComboBox;
            rate->setObjectName(fast ? QStringLiteral("cbRateFast") : QStringLiteral("cbRateSlow"));
            // Editable although disabled: fillPreview uses setEditText, which works only on an
            // editable box. That way a rate that is not among the entries can be shown too.
            rate->setEditable(true);
            rate->addItems(fast ? QStringList { QStringLiteral("500 Hz"), QStringLiteral("1 kHz") }
                                : QStringList { QStringLiteral("50 Hz"), QStringLiteral("20 Hz"),
                                    QStringLiteral("10 Hz"), QStringLiteral("5 Hz"), QStringLiteral("2 Hz") });
            rate->setEnabled(false);
            form->addRow(fast ? qz::_("Abtastrate für Math-Matrix mit hoher Frequenz:")
                              : qz::_("Abtastrate für Math-Matrix mit niedriger Frequenz:"),
                rate);
            v->addWidget(general);
            auto* group = new QGroupBox(fast ? qz::_("Funktionen der Math-Matrix mit hoher Frequenz")
                                             : qz::_("Funktionen der Math-Matrix mit niedriger Frequenz"));
            QTableWidget*& table = fast ? FMathFast : FMathSlow;
            table = qz::apps::newSettingsTable(headers, fast ? "tblMathFast" : "tblMathSlow", 60);
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            (new QVBoxLayout(group))->addWidget(table);
            v->addWidget(group, 1);
        }
    }
    // Measurement files.
    {
        QWidget* page = addPage("tsFiles", qz::_("Messdateien"));
        auto* v = new QVBoxLayout(page);
        for (int file : { 1, 2 }) {
            auto* group = new QGroupBox(file == 1 ? qz::_("Triggerdatei") : qz::_("Tagesdatei"));
            auto* gl = new QVBoxLayout(group);
            QTableWidget*& table = file == 1 ? FFile1 : FFile2;
            table = qz::apps::newSettingsTable(
                { qz::_("Kanal"), qz::_("Abtastrate") }, file == 1 ? "tblFile1" : "tblFile2", 60);
            gl->addWidget(table);
            auto* buttons = new QHBoxLayout;
            auto* add = new QPushButton(qz::_("Hinzufügen"));
            auto* del = new QPushButton(qz::_("Löschen"));
            buttons->addWidget(add);
            buttons->addWidget(del);
            buttons->addStretch();
            gl->addLayout(buttons);
            v->addWidget(group, 1);
            // The list is fetched at each click instead of being stored, so the buttons work on
            // the files of the app the form has at that time.
            const auto files
                = [this, file] { return file == 1 ? GetApp()->MeasurementFile1() : GetApp()->MeasurementFile2(); };
            connect(add, &QPushButton::clicked, this, guard([this, file, files] {
                files()->Add();
                fillFiles(file);
                edited();
            }));
            // Capturing table copies the pointer it refers to at this moment, so the connection
            // must stay after the assignment of the new table above.
            connect(del, &QPushButton::clicked, this, guard([this, file, files, table] {
                const int row = table->currentRow();
                // Row -1 means that nothing is selected. The upper limit keeps the index within
                // the list.
                if (row < 0 || row >= files()->Count())
                    return;
                files()->Delete(row);
                fillFiles(file);
                edited();
            }));
        }
        auto* daily = new QHBoxLayout;
        FDailyFileLabel = new QLabel(qz::_("Tagesdateilänge in Minuten:"));
        FDailyFile = new QSpinBox;
        FDailyFile->setObjectName(QStringLiteral("edDailyFileLength"));
        FDailyFile->setRange(1, 300);
        daily->addWidget(FDailyFileLabel);
        daily->addWidget(FDailyFile);
        daily->addStretch();
        v->addLayout(daily);
        connect(FDailyFile, &QSpinBox::valueChanged, this, guard([this] {
            // The cast gives null for an app whose class does not descend from TNuvoDezOdiApp12,
            // and nothing is written then. The test for an equal value avoids marking the form
            // without a change.
            auto* app12 = qobject_cast<TNuvoDezOdiApp12*>(GetApp());
            if (FFilling || !app12 || app12->DailyFileDurationMinutes() == FDailyFile->value())
                return;
            app12->SetDailyFileDurationMinutes(FDailyFile->value());
            edited();
        }));
    }
    // Digital outputs.
    {
        QWidget* page = addPage("tsIOs", qz::_("IOs"));
        auto* v = new QVBoxLayout(page);
        auto* group = new QGroupBox(qz::_("Digitale Ausgänge"));
        FOutputs = qz::apps::newSettingsTable(
            { qz::_("Ausgang Nr."), qz::_("Reset-Eingang"), qz::_("Reset-Zeit") }, "tblOutputs", 60);
        FOutputs->setRowCount(4);
        // The rows count from 0 like the items of DigitalOutputs(), while the first column shows
        // the output number from 1. The editors are created once and stay; fillOutputs only sets
        // their values.
        for (int d = 0; d < 4; ++d) {
            auto* nr = new QTableWidgetItem(QString::number(d + 1));
            nr->setFlags(nr->flags() & ~Qt::ItemIsEditable);
            FOutputs->setItem(d, 0, nr);
            auto* input = new QSpinBox;
            input->setRange(0, 4);
            auto* time = new QSpinBox;
            time->setRange(0, 1000000);
            FOutputs->setCellWidget(d, 1, input);
            FOutputs->setCellWidget(d, 2, time);
            connect(input, &QSpinBox::valueChanged, this, guard([this, d, input] {
                if (FFilling)
                    return;
                GetApp()->DigitalOutputs()->Items(d)->SetResetInput(input->value());
                edited();
            }));
            connect(time, &QSpinBox::valueChanged, this, guard([this, d, time] {
                if (FFilling)
                    return;
                GetApp()->DigitalOutputs()->Items(d)->SetResetTime(time->value());
                edited();
            }));
        }
        (new QVBoxLayout(group))->addWidget(FOutputs);
        v->addWidget(group);
        auto* buttons = new QHBoxLayout;
        // Counts from 1, unlike the table above, because the number goes into the command: the
        // first button sends DOUT1:CLEAR. The command goes out at once and the form is not marked,
        // since the click edits no setting.
        for (int d = 1; d <= 4; ++d) {
            auto* b = addDeviceButton(new QPushButton(qz::_("Ausgang %1 zurücksetzten").arg(d)));
            buttons->addWidget(b);
            connect(b, &QPushButton::clicked, this,
                guard([this, d] { GetApp()->Send(QStringLiteral("DOUT%1:CLEAR").arg(d)); }));
        }
        v->addLayout(buttons);
        v->addStretch();
    }
    // Tara.
    {
        QWidget* page = addPage("tsTara", qz::_("Tara"));
        FTara = new qz::apps::TaraGroup;
        (new QVBoxLayout(page))->addWidget(FTara);
    }
    // Seedlink (read only).
    {
        QWidget* page = addPage("tsSeedlink", qz::_("Seedlink"));
        auto* form = new QFormLayout(page);
        FSeedActive = new QCheckBox(qz::_("Seedlink aktiv"));
        FSeedFrequency = new QComboBox;
        // The order must match the values of the frequency setting, because fillSeedlink uses the
        // value as the index: 0 selects Slow, 2 selects Fast.
        FSeedFrequency->addItems({ qz::_("Slow"), qz::_("Mid"), qz::_("Fast") });
        // A line, not a spin box: scale factors are small (1.5E-6) and shown at full precision.
        FSeedScale = new QLineEdit;
        FSeedScale->setObjectName(QStringLiteral("edSeedScale"));
        FSeedGns = new QLineEdit;
        FSeedGns->setObjectName(QStringLiteral("edSeedGnsName"));
        FSeedGns->setReadOnly(true);
        FSeedNames = qz::apps::newSettingsTable({ qz::_("Kanal-Index"), qz::_("Name") }, "tblSeedChannelNames", 60);
        FSeedNames->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FSeedConfig = new QsciScintilla;
        FSeedConfig->setObjectName(QStringLiteral("edSeedConfig"));
        FSeedConfig->setUtf8(true);
        FSeedConfig->setReadOnly(true);
        FSeedConfig->setMarginType(0, QsciScintilla::NumberMargin);
        FSeedConfig->setMarginWidth(0, QStringLiteral("0000"));
        for (QWidget* w : std::initializer_list<QWidget*> { FSeedActive, FSeedFrequency, FSeedScale })
            w->setEnabled(false);
        form->addRow(FSeedActive);
        form->addRow(qz::_("Frequenz:"), FSeedFrequency);
        form->addRow(qz::_("Scale:"), FSeedScale);
        form->addRow(qz::_("GNS Name:"), FSeedGns);
        form->addRow(qz::_("Kanalnamen:"), FSeedNames);
        form->addRow(qz::_("Konfiguration:"), FSeedConfig);
    }
    // Configuration information.
    {
        QWidget* page = addPage("tsConfigInfo", qz::_("Konfig-Informationen"));
        auto* form = new QFormLayout(page);
        FConfigDate = new QLabel;
        FConfigDescription = new QPlainTextEdit;
        FConfigDescription->setObjectName(QStringLiteral("edConfigDescription"));
        form->addRow(qz::_("Letze Änderung an der Konfiguration:"), FConfigDate);
        form->addRow(qz::_("Konfigurationsbeschreibung:"), FConfigDescription);
        // textChanged is also sent for setPlainText in FillForm, so the FFilling test is what
        // keeps loading from writing the text back and marking the form.
        connect(FConfigDescription, &QPlainTextEdit::textChanged, this, guard([this] {
            if (FFilling)
                return;
            GetApp()->SetConfigDescription(FConfigDescription->toPlainText());
            edited();
        }));
    }
}

// BeforeHide makes the same call; here it covers a form that is destroyed without having been
// hidden.
TFormSetupDezodiV9::~TFormSetupDezodiV9()
{
    dropMeasurementHandlers();
}

// Asks for no more than the class of version 9. What later classes add is reached by a further
// qobject_cast where it is used, for example to TNuvoDezOdiApp12 for the daily file. Callers use
// the result without testing for null.
TNuvoDezOdiApp9* TFormSetupDezodiV9::GetApp() const
{
    return appAs<TNuvoDezOdiApp9>();
}

// Chooses the start page before the version decides on the others; the channel page is not among
// those showVersionPages hides. The script editor is emptied here and gets its text in FillForm,
// so a call after FillForm would leave it blank.
void TFormSetupDezodiV9::BeforeShow()
{
    TBaseSettingsForm::BeforeShow();
    TNuvoDezOdiApp9* app = GetApp();
    FPages->setCurrentWidget(FPages->findChild<QWidget*>(QStringLiteral("tsChannels")));
    showVersionPages();
    FScript->clear();
    showStreamMode(*FStreamMode, app);
}

// The pages of the app's main version. The app configuration editor fills the form without showing
// it first, so filling applies them as well.
void TFormSetupDezodiV9::showVersionPages()
{
    TNuvoDezOdiApp9* app = GetApp();
    const int version = app->GetMainVersion();
    // These pages are hidden in all versions. Their controls still exist, so FillForm can set the
    // storage interval and the channel count without asking whether the page is visible.
    for (const char* page : { "tsDevice", "tsStorage", "tsStorageProposal", "tsStorageSettings" })
        setPageVisible(page, false);
    // Decided by class, not by number: the page disappears for TNuvoDezOdiApp11 and for classes
    // derived from it. The daily file length below goes by the number, from 12 upwards, and
    // Seedlink shows for exactly 14 and 15, so another version needs its own entry there.
    setPageVisible("tsInternet", !qobject_cast<TNuvoDezOdiApp11*>(app));
    FDailyFileLabel->setVisible(version >= 12);
    FDailyFile->setVisible(version >= 12);
    setPageVisible("tsSeedlink", version == 14 || version == 15);
}

// Undoes what belongs to the shown state: the stream mode box connected in BeforeShow is detached
// before the base class finishes hiding.
void TFormSetupDezodiV9::BeforeHide()
{
    dropMeasurementHandlers();
    FStreamMode->detach();
    TBaseSettingsForm::BeforeHide();
}

// Loads the whole form from the app and leaves it unmodified. It can be called again at any time
// while the form has an app, as each filler replaces the previous content.
void TFormSetupDezodiV9::FillForm()
{
    TNuvoDezOdiApp9* app = GetApp();
    FFilling = true;
    // The guard clears the flag on leaving, also when a filler throws. Otherwise the form would go
    // on ignoring the user's edits.
    const auto done = qScopeGuard([this] { FFilling = false; });
    showVersionPages();
    enableDeviceButtons(app->Device() != nullptr);
    fillChannels();
    fillTriggers(true);
    fillTriggers(false);
    FStorageInterval->setValue(app->StorageInterval());
    FGps->setApp(app);
    if (app->Connected())
        FGps->refresh();
    fillCloud();
    // The count is loaded only for an app without a device. The box holds 2 to 32, so a count of
    // 40 would show as 32; with FFilling set, such a limited value is not written back to the app.
    if (!app->Device())
        FChannelCount->setValue(app->GetChannelCount());
    fillOutputs();
    fillPreview();
    fillFiles(1);
    fillFiles(2);
    FTara->fill(app, app->AnalogInputCount());
    FScript->setText(app->ScriptText());
    fillVariables();
    fillFunctions();
    FConfigDescription->setPlainText(app->ConfigDescription());
    FConfigDate->setText(app->ConfigChangedDate());
    if (auto* app12 = qobject_cast<TNuvoDezOdiApp12*>(app))
        FDailyFile->setValue(app12->DailyFileDurationMinutes());
    // Needs both the class and the visible page, so showVersionPages must have run before. An app
    // derived from TNuvoDezOdiApp14 whose main version is neither 14 nor 15 gets no Seedlink
    // values loaded.
    if (auto* app14 = qobject_cast<TNuvoDezOdiApp14*>(app); app14 && PageVisible(QStringLiteral("tsSeedlink")))
        fillSeedlink(*app14->SeedlinkSettings());
    UpdateControls();
    // Must stay last, so that nothing a filler does on the way leaves the freshly loaded form
    // marked as changed.
    SetModified(false);
}

// Adapts the form to whether the app is connected: the offline group goes with an unconnected app,
// the diagnosis page with a connected one. It hides the device page but does not bring it back.
void TFormSetupDezodiV9::UpdateControls()
{
    const bool connected = GetApp()->Connected();
    FOffline->setVisible(!connected);
    setPageVisible("tsDiagnose", connected);
    if (!connected)
        setPageVisible("tsDevice", false);
}

// The device's Seedlink settings, shown as read (nothing here is written back).
void TFormSetupDezodiV9::fillSeedlink(const TNuvoDezOdiSeedlinkSettings& seed)
{
    FSeedActive->setChecked(seed.Enabled());
    FSeedFrequency->setCurrentIndex(int(seed.Frequency()));
    // Fifteen significant digits without trailing zeros, and exponent form for very small values:
    // 0.0000015 keeps its digits instead of being rounded to zero as with fixed decimals.
    FSeedScale->setText(QString::number(seed.ScaleFactor(), 'g', 15));
    FSeedGns->setText(seed.GnsChannelName());
    // Removes the rows of the previous fill, since the loop below only appends.
    FSeedNames->setRowCount(0);
    for (auto it = seed.ChannelNames().cbegin(); it != seed.ChannelNames().cend(); ++it) {
        const int r = FSeedNames->rowCount();
        FSeedNames->insertRow(r);
        FSeedNames->setItem(r, 0, new QTableWidgetItem(QString::number(it.key())));
        FSeedNames->setItem(r, 1, new QTableWidgetItem(it.value()));
    }
    FSeedConfig->setReadOnly(false);
    FSeedConfig->setText(seed.ConfigIniStr());
    FSeedConfig->setReadOnly(true);
}

// --- channels

void TFormSetupDezodiV9::fillChannels()
{
    qz::apps::fillChannelTable(FChannels, *GetApp());
    // The channel shown so far may be gone after a change of the count, so the inspector lets go
    // of it. This comes after the table was filled, because a change of its current row can set
    // the inspector again.
    FInspector->setObject(nullptr);
}

// Runs after the inspector has changed the channel. For any property the form is marked; only a
// new name has to be carried further, because the name also appears in the table, the script
// variables, the pick lists and the variable tree.
void TFormSetupDezodiV9::channelEdited(const QString& property)
{
    edited();
    if (property.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0)
        return;
    TNuvoDezOdiApp9* app = GetApp();
    const int row = FChannels->currentRow();
    if (row >= 0 && FChannels->item(row, 1))
        FChannels->item(row, 1)->setText(app->Channels()->Items(row)->Name());
    // Must come before fillVariables, which reads the script's variable list. In the other order
    // the tree would still show the old channel name.
    app->RegisterScriptVariables();
    refreshPickLists();
    fillVariables();
    FTara->fill(app, app->AnalogInputCount());
}

// Renews the channel names in the combo boxes of column 0 without rebuilding the tables, so the
// rows, their other editors and the current row stay. It does not add or remove rows; after a
// change in the number of entries, the filler of the table is needed.
void TFormSetupDezodiV9::refreshPickLists()
{
    const TNuvoDezOdiApp9& app = *GetApp();
    for (QTableWidget* t : { FTrigFast, FTrigSlow, FFile1, FFile2 })
        for (int r = 0; r < t->rowCount(); ++r)
            if (auto* box = qobject_cast<QComboBox*>(t->cellWidget(r, 0)))
                qz::apps::fillChannelPickList(box, app);
    for (QTableWidget* t : { FMathFast, FMathSlow })
        for (int r = 0; r < t->rowCount(); ++r)
            if (auto* box = qobject_cast<QComboBox*>(t->cellWidget(r, 0)))
                qz::apps::fillChannelPickList(box, app);
}

// --- triggers

void TFormSetupDezodiV9::fillTriggers(bool fast)
{
    TNuvoDezOdiApp9* app = GetApp();
    TNuvoDezOdiTriggers* list = fast ? app->TriggerFast() : app->TriggerSlow();
    QTableWidget* table = fast ? FTrigFast : FTrigSlow;
    // The former value is restored at the end instead of plain false. Within FillForm the flag is
    // already set and must stay set for the fillers that follow; after AddTrigger it returns to
    // false.
    const bool wasFilling = FFilling;
    FFilling = true;
    // Going through zero rows removes the old cell editors together with their connections. The
    // rows are then created anew, so that the row number equals the index in the list.
    table->setRowCount(0);
    table->setRowCount(list->Count());
    const auto guard = [this](auto fn) { return userEditSlot(QStringLiteral("FormSetupDezodiV9"), fn); };
    for (int r = 0; r < list->Count(); ++r) {
        TNuvoDezOdiTrigger* t = list->Items(r);
        auto* source = new QComboBox;
        qz::apps::fillChannelPickList(source, *app);
        qz::apps::setChannelPick(source, t->Source());
        auto* slope = new QComboBox;
        slope->addItems({ qz::_("Ansteigene Flanke"), qz::_("Abfallende Flanke") });
        // A trigger without a slope shows an empty box, index -1. The slot below ignores -1, so
        // the trigger keeps its state until the user picks an edge. Otherwise the index is the
        // slope value itself, in both directions.
        slope->setCurrentIndex(t->Slope() == qzApps::sglsNONE ? -1 : int(t->Slope()));
        auto* level = qz::apps::newDecimalBox(-1e12, 1e12);
        level->setValue(t->Level());
        auto* hold = qz::apps::newDecimalBox(0.1, 100);
        hold->setValue(t->HoldTime());
        auto* hyst = qz::apps::newDecimalBox(-1e12, 1e12);
        hyst->setValue(t->Hysteresis());
        auto* out = new QComboBox;
        out->addItems(
            { qz::_("Off"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4") });
        // Index and output number are the same: 0 is Off, 1 to 4 are the outputs. A stored 7 shows
        // an empty box instead of a wrong output.
        out->setCurrentIndex(t->DigitalOut() >= 0 && t->DigitalOut() <= 4 ? t->DigitalOut() : -1);
        table->setCellWidget(r, 0, source);
        table->setCellWidget(r, 1, slope);
        table->setCellWidget(r, 2, level);
        table->setCellWidget(r, 3, hold);
        table->setCellWidget(r, 4, hyst);
        table->setCellWidget(r, 5, out);
        // Finds the trigger by the editor that sent the signal. It also makes that row the current
        // one, so that the delete button acts on the row just edited; a current column of -1
        // becomes 0, as a cell needs a valid column. The result is null when the row is not in the
        // list. The list pointer is captured, so the table must be filled again for another app.
        const auto trigger = [this, list, table](QWidget* cell) {
            const int row = qz::apps::rowOfCellWidget(table, cell);
            table->setCurrentCell(row, table->currentColumn() < 0 ? 0 : table->currentColumn());
            return row >= 0 && row < list->Count() ? list->Items(row) : nullptr;
        };
        // Connected after the start value was set, as with the other editors of the row, so
        // filling does not count as an edit. The channel number is the data of the entry, not its
        // position in the list.
        connect(source, &QComboBox::currentIndexChanged, this, guard([this, trigger, source] {
            TNuvoDezOdiTrigger* t = trigger(source);
            const int v = source->currentData().toInt();
            if (t && t->Source() != v) {
                t->SetSource(v);
                edited();
            }
        }));
        connect(slope, &QComboBox::currentIndexChanged, this, guard([this, trigger, slope] {
            if (TNuvoDezOdiTrigger* t = trigger(slope); t && slope->currentIndex() >= 0) {
                t->SetSlope(TNuvoDezOdiTriggerSlope(slope->currentIndex()));
                edited();
            }
        }));
        // Level, hold time and hysteresis differ only in the setter, which is passed as a member
        // function pointer and called on the trigger that the row stands for at the time of the
        // edit.
        const auto number = [this, trigger, guard](QDoubleSpinBox* box, void (TNuvoDezOdiTrigger::*set)(double)) {
            connect(box, &QDoubleSpinBox::valueChanged, this, guard([this, trigger, box, set] {
                if (TNuvoDezOdiTrigger* t = trigger(box)) {
                    (t->*set)(box->value());
                    edited();
                }
            }));
        };
        number(level, &TNuvoDezOdiTrigger::SetLevel);
        number(hold, &TNuvoDezOdiTrigger::SetHoldTime);
        number(hyst, &TNuvoDezOdiTrigger::SetHysteresis);
        connect(out, &QComboBox::currentIndexChanged, this, guard([this, trigger, out] {
            if (TNuvoDezOdiTrigger* t = trigger(out); t && out->currentIndex() >= 0) {
                t->SetDigitalOut(out->currentIndex());
                edited();
            }
        }));
    }
    FFilling = wasFilling;
}

// The list changes first and the table is rebuilt from it. That keeps row number and list index
// equal, which DeleteTrigger and the row lookup in fillTriggers rely on.
void TFormSetupDezodiV9::AddTrigger(bool fast)
{
    TNuvoDezOdiApp9* app = GetApp();
    (fast ? app->TriggerFast() : app->TriggerSlow())->Add();
    fillTriggers(fast);
    edited();
}

void TFormSetupDezodiV9::DeleteTrigger(bool fast)
{
    TNuvoDezOdiApp9* app = GetApp();
    TNuvoDezOdiTriggers* list = fast ? app->TriggerFast() : app->TriggerSlow();
    QTableWidget* table = fast ? FTrigFast : FTrigSlow;
    const int row = table->currentRow();
    // Without a selection the row is -1 and the click has no effect; the form is not marked
    // either.
    if (row < 0 || row >= list->Count())
        return;
    list->Delete(row);
    fillTriggers(fast);
    edited();
}

// --- cloud services

void TFormSetupDezodiV9::fillCloud()
{
    TNuvoDezOdiApp9* app = GetApp();
    FFillingCloud = true;
    for (int k = 0; k < 5 && k < app->CloudServices()->Count(); ++k)
        GlobalLogger()->Debug(
            QStringLiteral("Fill cloud list: %s"), qz::Args(app->CloudServices()->Items(k)->ServerAddr()));
    // Selecting the first row sends a signal only if another cell was current before. The direct
    // call after it loads the fields in both cases, also when the form is filled again with the
    // first row still selected.
    FCloud->setCurrentCell(0, 0);
    cloudRowChosen(0);
    FFillingCloud = false;
}

void TFormSetupDezodiV9::cloudRowChosen(int row)
{
    TNuvoDezOdiApp9* app = GetApp();
    // A row without a service leaves the fields as they are. With three services, for example,
    // rows 3 and 4 of the list exist but load nothing.
    if (row < 0 || row >= app->CloudServices()->Count())
        return;
    // Called from fillCloud the flag is already set, called for a click on a row it is not. Saving
    // and restoring it serves both, and the values set in between are not written back to the
    // service.
    const bool was = FFillingCloud;
    FFillingCloud = true;
    qz::apps::showCloudService(
        *app->CloudServices()->Items(row), FCloudActive, FCloudUrl, FCloudInterval, FCloudStatus);
    FFillingCloud = was;
}

// --- outputs, files

void TFormSetupDezodiV9::fillOutputs()
{
    // Unlike fillTriggers and fillFiles this does not set FFilling itself. The caller must have
    // set it, as FillForm does, otherwise the spin boxes would write the values back and mark the
    // form. The casts rely on the editors the constructor put into columns 1 and 2.
    TNuvoDezOdiApp9* app = GetApp();
    for (int d = 0; d < 4 && d < app->DigitalOutputs()->Count(); ++d) {
        qobject_cast<QSpinBox*>(FOutputs->cellWidget(d, 1))->setValue(app->DigitalOutputs()->Items(d)->ResetInput());
        qobject_cast<QSpinBox*>(FOutputs->cellWidget(d, 2))->setValue(app->DigitalOutputs()->Items(d)->ResetTime());
    }
}

void TFormSetupDezodiV9::fillFiles(int file)
{
    TNuvoDezOdiApp9* app = GetApp();
    TNuvoDezOdiFiles* files = file == 1 ? app->MeasurementFile1() : app->MeasurementFile2();
    const bool wasFilling = FFilling;
    FFilling = true;
    // Pairs each rate code with the text shown for it. FAST and SLOW take their rate from the
    // app's math matrices, so the texts depend on the state at the time of filling. MID depends on
    // the main version: version 11 shows 100 Hz, version 12 shows 250 Hz.
    qz::apps::fillFileTable(file == 1 ? FFile1 : FFile2, files, *app,
        { { QStringLiteral("IN"), QStringLiteral("5 kHz") },
            { QStringLiteral("FAST"), QStringLiteral("%1 Hz").arg(app->MathMatrixFast()->SampleRate()) },
            { QStringLiteral("MID"), app->GetMainVersion() < 12 ? QStringLiteral("100 Hz") : QStringLiteral("250 Hz") },
            { QStringLiteral("SLOW"), QStringLiteral("%1 Hz").arg(app->MathMatrixSlow()->SampleRate()) } },
        this, QStringLiteral("FormSetupDezodiV9"), &FFilling, [this] { edited(); });
    FFilling = wasFilling;
}

// --- script page and preview

void TFormSetupDezodiV9::fillPreview()
{
    TNuvoDezOdiApp9* app = GetApp();
    FPages->setTabText(
        FPages->indexOf(FPages->findChild<QWidget*>(QStringLiteral("tsCalculation"))), qz::_("Berechnung (Vorschau)"));
    // The text is formed from the number, not chosen from the entries, so a rate of 1000 reads
    // 1000 Hz although the list has the entry 1 kHz.
    FRateFast->setEditText(QStringLiteral("%1 Hz").arg(app->MathMatrixFast()->SampleRate()));
    FRateSlow->setEditText(QStringLiteral("%1 Hz").arg(app->MathMatrixSlow()->SampleRate()));
    // The two previews separate the parameters differently: the values 1 and 5 read (1; 5) in the
    // fast table and (1, 5) in the slow one.
    fillMath(FMathFast, *app->MathMatrixFast(), QStringLiteral("; "));
    fillMath(FMathSlow, *app->MathMatrixSlow(), QStringLiteral(", "));
}

void TFormSetupDezodiV9::fillMath(QTableWidget* table, const TNuvoDezOdiMathMatrix9& matrix, const QString& separator)
{
    const TNuvoDezOdiApp9& app = *GetApp();
    table->setRowCount(0);
    table->setRowCount(matrix.Count());
    for (int r = 0; r < matrix.Count(); ++r) {
        const TNuvoDezOdiMathFunction* e = matrix.Items(r);
        auto* input = new QComboBox;
        qz::apps::fillChannelPickList(input, app);
        qz::apps::setChannelPick(input, e->InputIndex());
        input->setEnabled(false);
        table->setCellWidget(r, 0, input);
        const int op = int(e->Operation());
        QString params;
        // Only when all three parameters are empty does the cell say that there are none.
        // Otherwise the first is written even if empty, and the others only if they have a value:
        // 1, empty, 5 gives (1; 5), and empty, 3, empty gives (; 3).
        if (e->Parameter1().isEmpty() && e->Parameter2().isEmpty() && e->Parameter3().isEmpty()) {
            params = qz::_("keine");
        } else {
            params = QStringLiteral("(") + e->Parameter1();
            for (const QString& p : { e->Parameter2(), e->Parameter3() })
                if (!p.isEmpty())
                    params += separator + p;
            params += QLatin1Char(')');
        }
        const QString cells[]
            = { op >= 0 && op < int(std::size(kOperations)) ? QString::fromLatin1(kOperations[op]) : QString(), params,
                  QString::number(e->OutputIndex()), e->OutputName(), e->OutputUnit() };
        // Column 0 holds the disabled combo box with the input channel, so the texts begin at
        // column 1.
        for (int c = 0; c < 5; ++c)
            table->setItem(r, c + 1, new QTableWidgetItem(cells[c]));
    }
}

void TFormSetupDezodiV9::fillVariables()
{
    TNuvoDezOdiApp9* app = GetApp();
    // takeChildren hands the entries over to the caller, so they have to be deleted here. The new
    // ones are added in the order of the variable list, because treeItemChosen finds a variable by
    // the position of its entry.
    qDeleteAll(FVarRoot->takeChildren());
    TqzNuvoScriptVariables& vars = app->Script()->Variables();
    for (int i = 0; i < vars.Count(); ++i)
        new QTreeWidgetItem(FVarRoot, { vars.Items(i)->Name() });
    FTree->expandAll();
}

void TFormSetupDezodiV9::fillFunctions()
{
    TNuvoDezOdiApp9* app = GetApp();
    qDeleteAll(FFuncRoot->takeChildren());
    TqzNuvoScriptRegisteredFunctions& funcs = app->Script()->RegisteredFunctions();
    for (int i = 0; i < funcs.Count(); ++i)
        new QTreeWidgetItem(FFuncRoot, { funcs.Items(i)->Name() });
    FTree->expandAll();
}

// Reads the text when an entry is chosen, so a variable shows the value it has at that moment.
// When no entry is current, as can happen while the tree is refilled, the description is emptied.
void TFormSetupDezodiV9::treeItemChosen()
{
    TNuvoDezOdiApp9* app = GetApp();
    QTreeWidgetItem* item = FTree->currentItem();
    QString text;
    if (item == FVarRoot) {
        text = qz::_("Alle im Script bekannten Variablen und Kanäle");
    } else if (item == FFuncRoot) {
        text = qz::_("Alle im Script bekannten Funktionen");
    } else if (item && item->parent() == FVarRoot) {
        TqzNuvoScriptVariables& vars = app->Script()->Variables();
        const int i = FVarRoot->indexOfChild(item);
        // The variable list can have become shorter since the tree was filled, so the position is
        // checked before it is used.
        if (i >= 0 && i < vars.Count())
            text = vars.Items(i)->AsString();
    } else if (item && item->parent() == FFuncRoot) {
        // Functions are found by name instead of position, so the order of their entries does not
        // matter here.
        if (auto* f = app->Script()->RegisteredFunctions().FunctionByName(item->text(0)))
            text = f->Description();
    }
    FDescription->setPlainText(text);
}

// Inserts the first line of the description as a comment and the second, if there is one, as
// script text; further lines are left out. It works on the description field, which treeItemChosen
// has filled when the entry became current.
void TFormSetupDezodiV9::treeItemDoubleClicked()
{
    if (!FTree->currentItem())
        return;
    const QStringList lines = FDescription->toPlainText().split(QRegularExpression(QStringLiteral("\r?\n")));
    QString insert = QStringLiteral("// ") + lines.value(0) + QLatin1Char('\n');
    int count = 1;
    if (lines.size() > 1) {
        insert += lines.at(1) + QLatin1Char('\n');
        count = 2;
    }
    int line = 0, index = 0;
    FScript->getCursorPosition(&line, &index);
    FScript->insertAt(insert, line, 0);
    FScript->setCursorPosition(line + count, index);
    FScript->setFocus();
}

void TFormSetupDezodiV9::outputLine(const QString& text)
{
    FOutput->appendPlainText(text);
}

QString TFormSetupDezodiV9::errorLine() const
{
    TNuvoDezOdiApp9* app = GetApp();
    TqzNuvoScript* s = app->Script();
    const QString text = app->RunErrorText().isEmpty() ? s->ErrorText() : app->RunErrorText();
    return QStringLiteral("Error Line: %1, Pos %2: %3").arg(s->ErrorLine()).arg(s->ErrorPos()).arg(text);
}

// Compiles the editor's text without running it, so channels and matrices are not configured. The
// text is taken over even when it does not compile.
void TFormSetupDezodiV9::TestScript()
{
    TNuvoDezOdiApp9* app = GetApp();
    FOutput->clear();
    // The tested text becomes the app's script, the one a write stores on the device; the
    // matrices stay as they are.
    const QString text = FScript->text();
    // Testing the same text again does not mark the form, since the app's script does not change.
    if (text != app->ScriptText()) {
        app->SetScriptText(text);
        SetModified(true);
    }
    app->Script()->SetText(text);
    // The channel names have to be known as variables before Compile, otherwise a script that uses
    // them could not be resolved against the current channels.
    app->RegisterScriptVariables();
    if (app->Script()->Compile())
        outputLine(qz::_("Keine Fehler gefunden!"));
    else
        outputLine(QStringLiteral("Error Line: %1, Pos %2: %3")
                       .arg(app->Script()->ErrorLine())
                       .arg(app->Script()->ErrorPos())
                       .arg(app->Script()->ErrorText()));
    // The registration above may have changed the variable list, and the tree must match it by
    // position.
    fillVariables();
}

// Goes from check to device in steps, each of which can end it: the text is checked, compiled,
// stored in the app and run, the tables are reloaded, and with a device the user is asked about
// writing. Up to a successful compile the app's stored script text and channels stay untouched.
void TFormSetupDezodiV9::RunScriptAndConfigure()
{
    TNuvoDezOdiApp9* app = GetApp();
    const QString text = FScript->text();
    // A text the device cannot store is refused before anything changes.
    if (const QString bad = TNuvoDezOdiApp9::ScriptTextError(text); !bad.isEmpty()) {
        outputLine(bad);
        qz::prompts().error(this, bad);
        return;
    }
    app->Script()->SetText(text);
    app->RegisterScriptVariables();
    // After a compile error the script object holds the new text, but ScriptText() is still the
    // former one, because it is set only further below.
    if (!app->Script()->Compile()) {
        outputLine(QStringLiteral("Error Line: %1, Pos %2: %3")
                       .arg(app->Script()->ErrorLine())
                       .arg(app->Script()->ErrorPos())
                       .arg(app->Script()->ErrorText()));
        return;
    }
    // Marked before the run, because from here on the app changes. The mark remains when the
    // script fails halfway.
    SetModified(true);
    outputLine(qz::_("Gerät mit Script konfiguriert"));
    app->SetScriptText(text);
    // Virtual channels get their default names before the run, so a name from an earlier script
    // does not remain and one given by the new script is kept. The number counts all channels: a
    // virtual channel at index 4 becomes Virt_5.
    for (int i = 0; i < app->Channels()->Count(); ++i)
        if (app->Channels()->Items(i)->ChannelType() == sctVirtualInput)
            app->Channels()->Items(i)->SetName(QStringLiteral("Virt_%1").arg(i + 1));
    bool ok = false;
    QString runError;
    // An exception is treated like a failed run: ok stays false and its message becomes the error
    // text. The code thus reaches the reload below in both cases.
    try {
        ok = app->RunScript();
        runError = app->RunErrorText();
    } catch (const std::exception& e) {
        runError = qz::exceptionMessage(e);
    }
    // Reloaded before the result is checked, since a script that stopped in the middle may already
    // have changed channels and matrices. The form then shows the state the app really has.
    fillPreview();
    fillVariables();
    fillChannels();
    refreshPickLists();
    if (!ok) {
        outputLine(QStringLiteral("Error Line: %1, Pos %2: %3")
                       .arg(app->Script()->ErrorLine())
                       .arg(app->Script()->ErrorPos())
                       .arg(runError));
        qz::prompts().error(this, qz::_("Fehler beim Ausführen des Konfigurations-Scripts: %1").arg(runError));
        return;
    }
    // For an app edited without a device the work ends here; the configuration stays in the app.
    if (!app->Device())
        return;
    // The lines of the question end in carriage return and line feed, as the user texts of the
    // device dialogs do.
    QString question = qz::_("Damit die Änderungen aktiv werden, müssen die Änderungen in das Gerät geschrieben "
                             "und \ndie App neugestartet werden! \n\nWollen Sie jetzt die Einstellungen in das Gerät "
                             "schreiben und ein Neustart durchführen?");
    question.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // No is the default answer, and anything but Yes leaves the device alone. The new settings
    // stay in the app and the form stays marked, so they can still be written later.
    if (qz::prompts().question(this, {}, question, qz::pbYes | qz::pbNo, qz::pbNo) != qz::pbYes)
        return;
    writeAndRestart();
}

// Returns true only if the configuration was written and the app was connected again after the
// restart. Each failure reports itself, so the caller needs no message of its own.
bool TFormSetupDezodiV9::writeAndRestart()
{
    TNuvoDezOdiApp9* app = GetApp();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FScript->setPaper(QApplication::palette().color(QPalette::Window).darker(110));
    // Restores paper colour and cursor on each way out, including an exception from writing or
    // restarting. The override cursors form a stack in Qt, so each set needs exactly one restore.
    const auto restore = qScopeGuard([this] {
        FScript->setPaper(QApplication::palette().color(QPalette::Base));
        QApplication::restoreOverrideCursor();
    });
    outputLine(qz::_("Schreibe Konfiguration..."));
    // Writing must succeed before the restart, since the changes take effect only with it. After a
    // failed write the app is not restarted.
    if (!WriteConfig()) {
        outputLine(qz::_("Die Konfiguration konnte nicht geschrieben werden."));
        return false;
    }
    outputLine(qz::_("App wird neu gestartet..."));
    app->Restart();
    // Whether the restart worked is judged by the connection alone, not by a result of Restart().
    if (!app->Connected()) {
        qz::prompts().error(this,
            qz::_("Die App konnte nicht wieder gestartet werden. Führen Sie einen manuellen Reset des Gerätes aus!"));
        return false;
    }
    outputLine(qz::_("App wieder bereit..."));
    // The host's curve view shows the new channels (a host without one has no such method).
    if (OwnerForm() && OwnerForm()->metaObject()->indexOfMethod("UpdateCurveView()") >= 0)
        QMetaObject::invokeMethod(OwnerForm(), "UpdateCurveView");
    // The stream mode is asked from the device anew, because the one shown dates from before the
    // restart.
    FStreamMode->showReply(app->Send(QStringLiteral("MEAS:DATA:STREAM?")));
    return true;
}
