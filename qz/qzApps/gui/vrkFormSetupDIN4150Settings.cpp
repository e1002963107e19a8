/*
 * Adds a first page with the filter preset and the time base to the shared vibration form, and
 * writes a choice to the app as soon as it is made. Each box stores the enum value as item data,
 * and the text field below it explains the value the app holds. FillForm sets FFilling, which
 * makes both handlers return early, so fillPreset has to set the descriptions itself. The
 * description functions are static and depend on nothing but the number passed in.
 */
#include "qz/qzApps/gui/vrkFormSetupDIN4150Settings.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoDIN4150App.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// One decimal place with a point in any locale: 0.8 gives "0.8 Hz" and 100 gives "100.0 Hz".
QString cutOff(double hz)
{
    return qz::_("-3 dB bei %1 Hz").arg(hz, 0, 'f', 1);
}

} // namespace

TFormSetupDIN4150::TFormSetupDIN4150(QWidget* AOwner)
    : TVibrationSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupDIN4150"));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsDevice"));
    FPages->insertTab(0, page, qz::_("Geräteeinstellungen"));
    // Inserting a tab in front keeps the previously current page selected, so the new page has to
    // be chosen explicitly.
    FPages->setCurrentIndex(0);
    auto* v = new QVBoxLayout(page);
    // Builds one group of a choice and its description. The box and text parameters are references
    // to pointers, so the calls below are what set the four member fields; nothing may use those
    // members before.
    const auto group = [v](const QString& caption, const QString& choice, QComboBox*& box, QPlainTextEdit*& text) {
        auto* g = new QGroupBox(caption);
        auto* f = new QFormLayout(g);
        box = new QComboBox;
        text = new QPlainTextEdit;
        text->setReadOnly(true);
        f->addRow(choice, box);
        f->addRow(qz::_("Beschreibung"), text);
        v->addWidget(g, 1);
    };
    group(qz::_("Anwendung"), qz::_("Filtereinstellungen für"), FPreset, FPresetText);
    group(qz::_("Synchronisation der Messdaten"), qz::_("Quelle"), FTimebase, FTimebaseText);
    FPreset->setObjectName(QStringLiteral("cbPreset"));
    FPresetText->setObjectName(QStringLiteral("memPreset"));
    FTimebase->setObjectName(QStringLiteral("cbTimebase"));
    FTimebaseText->setObjectName(QStringLiteral("memTimebase"));
    // The enum value travels as item data, so the order of the entries is free and need not follow
    // the enum.
    FPreset->addItem(qz::_("Gebäude"), int(qzVibration::cpBUILDING));
    FPreset->addItem(qz::_("Bahn"), int(qzVibration::cpRAILWAY));
    // DCF77 has no entry: a device set to it shows none, with its description.
    FTimebase->addItem(qz::_("Mit Start der Messung"), int(qzVibration::tbOFF));
    FTimebase->addItem(qz::_("Systemzeit (NTP, ext. USB)"), int(qzVibration::tbSWC));
    FTimebase->addItem(qz::_("GPS - Intern"), int(qzVibration::tbGPS));
    connect(FPreset, &QComboBox::currentIndexChanged, this, [this] {
        qz::guarded(QStringLiteral("FormSetupDIN4150"), [&] {
            // Index -1 means no entry is chosen; its data would convert to 0 and be stored as if
            // it had been picked.
            if (FFilling || FPreset->currentIndex() < 0)
                return;
            GetApp()->SetCorePreset(TNuvoDIN4150CorePreset(FPreset->currentData().toInt()));
            // The description is taken from the app after the write, so it explains the value the
            // app holds and not merely the one clicked.
            FPresetText->setPlainText(PresetDescription(int(GetApp()->CorePreset())));
            edited();
        });
    });
    connect(FTimebase, &QComboBox::currentIndexChanged, this, [this] {
        qz::guarded(QStringLiteral("FormSetupDIN4150"), [&] {
            if (FFilling || FTimebase->currentIndex() < 0)
                return;
            GetApp()->SetTimebaseSync(TNuvoDIN4150TimebaseSync(FTimebase->currentData().toInt()));
            FTimebaseText->setPlainText(TimebaseDescription(int(GetApp()->TimebaseSync())));
            edited();
        });
    });
}

// A missing app and one of another class both raise, so the result is never null.
TNuvoDIN4150App* TFormSetupDIN4150::GetApp() const
{
    QObject* obj = App() ? App()->SettingsObject() : nullptr;
    auto* app = qobject_cast<TNuvoDIN4150App*>(obj);
    if (!app)
        throw qz::Exception(
            qz::_("INTERN: App soll in TNuvoDIN4150App gewandelt werden - aber App ist vom Typ %1!")
                .arg(obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil")));
    return app;
}

TVibrationSettingsForm::Model TFormSetupDIN4150::model() const
{
    TNuvoDIN4150App* app = GetApp();
    // Built anew on each call, so the shared pages work on the parts of the app the form shows at
    // that moment.
    return { app, app->FileEvent(), app->FileHistory(), app->FileDay(), app->MailConfig(), app->CloudServices() };
}

void TFormSetupDIN4150::BeforeShow()
{
    TVibrationSettingsForm::BeforeShow();
    // The cast succeeds for TNuvoDIN4150AppV2 and hides the page; for other accepted apps it gives
    // null and the page is shown.
    setPageVisible("tsInternet", !qobject_cast<TNuvoDIN4150AppV2*>(GetApp()));
}

void TFormSetupDIN4150::FillForm()
{
    FFilling = true;
    // The guard clears the flag even when one of the fill steps throws; otherwise later user
    // choices would be ignored.
    const auto done = qScopeGuard([this] { FFilling = false; });
    // Also here for the app configuration editor, which fills the form without showing it first.
    setPageVisible("tsInternet", !qobject_cast<TNuvoDIN4150AppV2*>(GetApp()));
    fillPreset();
    fillChannels();
    fillCloud();
    fillGps();
    fillMail();
    fillTraces();
    // Comes last so that nothing the fill steps did leaves the form marked as changed.
    SetModified(false);
}

void TFormSetupDIN4150::fillPreset()
{
    const TNuvoDIN4150App* app = GetApp();
    // findData gives -1 for a value without an entry, which leaves the box empty while the
    // description below still explains the app's value.
    FPreset->setCurrentIndex(FPreset->findData(int(app->CorePreset())));
    FPresetText->setPlainText(PresetDescription(int(app->CorePreset())));
    FTimebase->setCurrentIndex(FTimebase->findData(int(app->TimebaseSync())));
    FTimebaseText->setPlainText(TimebaseDescription(int(app->TimebaseSync())));
}

// Builds the text from a small table of figures. Building gives eight lines: the reference, rate,
// range, the input filter heading with its two filters at 0.8 and 100.0 Hz, and the weighting
// heading with its filter at 5.6 Hz.
QString TFormSetupDIN4150::PresetDescription(int preset)
{
    QStringList lines { qz::_("Bezug: DIN 45669-1: 5.2.3") };
    struct Figures {
        const char* rate;
        const char* range;
        double highPass, lowPass, weighting;
    };
    // The texts start with a space because they are appended directly to a label that ends in a
    // colon.
    const Figures building { " 500 Hz", " 1 Hz .. 80 Hz", 0.8, 100.0, 5.6 };
    const Figures railway { " 2500 Hz", " 4 Hz .. 315 Hz", 3.2, 394.0, 5.6 };
    const Figures* f = preset == qzVibration::cpBUILDING ? &building
        : preset == qzVibration::cpRAILWAY               ? &railway
                                                         : nullptr;
    // An unknown preset gets the reference line alone.
    if (!f)
        return lines.join(QLatin1Char('\n'));
    const QString sep = QStringLiteral(", ");
    lines << qz::_("Abtastrate:") + QLatin1String(f->rate);
    lines << qz::_("Arbeitsfrequenzbereich:") + QLatin1String(f->range);
    lines << qz::_("Eingangsfilter: [optional schaltbar]");
    lines << QStringLiteral(" - ") + qz::_("Hochpass, 2-polig, Butterworth") + sep + cutOff(f->highPass);
    lines << QStringLiteral(" - ") + qz::_("Tiefpass, 2-polig, Butterworth") + sep + cutOff(f->lowPass);
    lines << qz::_("Frequenzbewertung (KB): [optional schaltbar]");
    lines << QStringLiteral(" - ") + qz::_("Hochpass, 1-polig") + sep + cutOff(f->weighting);
    return lines.join(QLatin1Char('\n'));
}

QString TFormSetupDIN4150::TimebaseDescription(int timebase)
{
    QStringList lines;
    // Each block adds two lines, a heading and its text indented by two spaces, so the three
    // blocks of tbOFF make six lines.
    const auto block
        = [&lines](const QString& heading, const QString& text) { lines << heading << QStringLiteral("  ") + text; };
    switch (timebase) {
    case qzVibration::tbOFF:
        block(qz::_("Funktion:"), qz::_("Messdaten werden beim Start der App einmalig auf Systemzeit synchronisiert"));
        block(qz::_("Genauigkeit:"), qz::_("Interne 25.6 MHz Quarz-Zeitbasis, nur Kurzzeitmessung"));
        block(qz::_("Anwendung:"),
            qz::_("Geräte- / Funktionsdiagnose, wenn Einflüsse der Synchronisation auszuschließen sind."));
        break;
    case qzVibration::tbSWC:
        block(qz::_("Funktion:"), qz::_("Messdaten werden fortlaufend auf die Systemzeit synchronisiert"));
        block(qz::_("Quelle:"),
            qz::_("Im Devicemanager ausgewählte externe Zeitquelle wie z.B. NTP-Server, USB-Modul (DCF77 / GPS)"));
        block(qz::_("Genauigkeit:"),
            qz::_("Wenige Millisekunden zur Systemzeit, die auf eine externe Quelle synchronisiert wird."));
        block(qz::_("Anwendung:"), qz::_("Langzeitmessungen, nur standortbezogene, lokale Auswertung."));
        break;
    case qzVibration::tbGPS:
        block(qz::_("Funktion:"), qz::_("Messdaten werden fortlaufend auf die GPS-Normalzeit synchronisiert"));
        block(qz::_("Quelle:"), qz::_("Interner GPS-Empfänger mit eigener GPS-Antenne."));
        block(qz::_("Genauigkeit:"),
            qz::_("Wenige Mikrosekunden zur GPS-Normalzeit, sofern der Empfang des GPS-Signals gewährleistet ist"));
        block(qz::_("Anwendung:"),
            qz::_("Langzeitmessungen, Betrieb im Geräteverbund, räumlich verteilte standortübergreifende Auswertung, "
                  "Lokalisierung des Herdortes"));
        break;
    // Not selectable in the box, but fillPreset can ask for it when the app already holds this
    // value.
    case qzVibration::tbDCF:
        block(qz::_("Funktion:"), qz::_("Messdaten werden fortlaufend auf die DCF77-Normalzeit synchronisiert"));
        block(qz::_("Quelle:"), qz::_("DCF77 - Rohsignal (PPS) am Digitaleingang."));
        block(qz::_("Genauigkeit:"),
            qz::_("Besser als eine Millisekunde zur DCF77-Normalzeit, sofern der Empfang des DCF77-Signals "
                  "gewährleistet ist und eine ausreichend lange Synchronisationsphase ermöglicht wird"));
        block(qz::_("Anwendung:"), qz::_("Langzeitmessungen, nur standortbezogene, lokale Auswertung."));
        break;
    // An unknown time base gives an empty string.
    default:
        break;
    }
    return lines.join(QLatin1Char('\n'));
}
