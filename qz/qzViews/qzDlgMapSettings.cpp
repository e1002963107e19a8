/*
 * Builds the map settings form in code and copies the settings into its controls and back.
 * ShowMapSettingsDialog shows the whole path: LoadFrom fills the controls, the user edits them,
 * and SaveTo runs only after "Ok". LoadFrom has to come before SaveTo, because it also stores the
 * provider captions by which SaveTo turns the chosen text back into an index. Until SaveTo runs,
 * edits live in the controls alone.
 */
#include "qz/qzViews/qzDlgMapSettings.h"

#include "qz/qzViews/vrkFormMapTrack.h"

#include "base/qzTranslate.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace qz::maptrack;

TMapColorButton::TMapColorButton(QWidget* parent)
    : QPushButton(parent)
{
    // The colour dialog returns an invalid colour when it is cancelled; the button then keeps its
    // present one.
    connect(this, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(m_color, this);
        if (c.isValid())
            SetColor(c);
    });
}

// Shows the colour as its "#rrggbb" name on a background of that colour. The text is black on
// light colours and white on dark ones: "#ffffff" has lightness 255 and gets black, "#000000" has
// 0 and gets white.
void TMapColorButton::SetColor(const QColor& c)
{
    m_color = c;
    setText(c.name());
    setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                      .arg(c.name(), c.lightness() > 128 ? QStringLiteral("black") : QStringLiteral("white")));
}

// The widgets are created with a parent or handed to a layout or tab, so Qt deletes them with the
// dialog. Their object names do not depend on the translated captions, so they can be looked up in
// any UI language.
TFormMapSettings::TFormMapSettings(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormMapSettings"));
    setWindowTitle(qz::_("Einstellungen Karte"));
    resize(390, 320);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    layout->addWidget(tabs);

    auto* colours = new QWidget(tabs);
    auto* cl = new QVBoxLayout(colours);
    auto* standard = new QGroupBox(qz::_("Standard"), colours);
    auto* sf = new QFormLayout(standard);
    m_trackColor = new TMapColorButton(standard);
    m_trackColor->setObjectName(QStringLiteral("TrackColor"));
    m_trackColorSelection = new TMapColorButton(standard);
    m_trackColorSelection->setObjectName(QStringLiteral("TrackColorSelection"));
    m_lineWidth = new QSpinBox(standard);
    m_lineWidth->setObjectName(QStringLiteral("TrackLineWidth"));
    m_lineWidth->setRange(1, 100);
    m_alpha = new QSlider(Qt::Horizontal, standard);
    m_alpha->setObjectName(QStringLiteral("TrackAlpha"));
    // The range matches the quint8 that SaveTo casts the value to.
    m_alpha->setRange(0, 255);
    sf->addRow(qz::_("Linienfarbe"), m_trackColor);
    sf->addRow(qz::_("Linienfarbe selektiert"), m_trackColorSelection);
    sf->addRow(qz::_("Linienstärke"), m_lineWidth);
    sf->addRow(qz::_("Transparenz"), m_alpha);
    cl->addWidget(standard);
    auto* overlay = new QGroupBox(qz::_("Überlagerung"), colours);
    auto* of = new QFormLayout(overlay);
    m_spectral = new QCheckBox(overlay);
    m_spectral->setObjectName(QStringLiteral("OverlaySpectral"));
    m_startColor = new TMapColorButton(overlay);
    m_startColor->setObjectName(QStringLiteral("OverlayStartColor"));
    m_endColor = new TMapColorButton(overlay);
    m_endColor->setObjectName(QStringLiteral("OverlayEndColor"));
    of->addRow(qz::_("Spektraler Farbverlauf"), m_spectral);
    of->addRow(qz::_("Startfarbe"), m_startColor);
    of->addRow(qz::_("Endfarbe"), m_endColor);
    cl->addWidget(overlay);
    cl->addStretch(1);
    tabs->addTab(colours, qz::_("Farben"));

    tabs->addTab(new QWidget(tabs), qz::_("Schnellansicht"));

    auto* more = new QWidget(tabs);
    auto* mf = new QFormLayout(more);
    m_provider = new QComboBox(more);
    m_provider->setObjectName(QStringLiteral("Provider"));
    m_nav = new QCheckBox(more);
    m_nav->setObjectName(QStringLiteral("NavigationPanelVisible"));
    mf->addRow(qz::_("Provider"), m_provider);
    mf->addRow(qz::_("Navigationsleiste"), m_nav);
    tabs->addTab(more, qz::_("Weitere Einstellungen"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(qz::_("Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    // Makes the Enter key press this button.
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(qz::_("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Overwrites every control, so one dialog can be loaded again with other settings.
void TFormMapSettings::LoadFrom(const TMapTrackSettings& s)
{
    m_trackColor->SetColor(settingsColor(s.TrackColor()));
    m_trackColorSelection->SetColor(settingsColor(s.TrackColorSelection()));
    // The spin box limits the value to 1..100: a stored width of 150 shows as 100, and "Ok" then
    // writes 100 back.
    m_lineWidth->setValue(s.TrackLineWidth());
    m_alpha->setValue(s.TrackAlpha());
    m_spectral->setChecked(s.OverlaySpectral());
    m_startColor->SetColor(settingsColor(s.OverlayStartColor()));
    m_endColor->SetColor(settingsColor(s.OverlayEndColor()));
    // Rebuilt together with the combo box, so that a caption's position in the list is both its
    // combo index and its index in OSMMapSettings.
    m_captions.clear();
    for (const TMapOSMProviderDetail& d : s.OSMMapSettings())
        m_captions << d.Caption;
    m_provider->clear();
    m_provider->addItems(m_captions);
    // Comes after all captions, so its index is m_captions.size(): with three providers they take
    // 0 to 2 and this entry 3.
    m_provider->addItem(SecondLayerCaption());
    const int index = s.OSMMapSettingIndex();
    // The second layer wins over the stored provider index. An index outside the list selects
    // nothing instead of a wrong entry.
    if (s.MapProvider() == TMapTrackSettings::mtpBing)
        m_provider->setCurrentIndex(static_cast<int>(m_captions.size()));
    else if (index >= 0 && index < m_captions.size())
        m_provider->setCurrentIndex(index);
    else
        m_provider->setCurrentIndex(-1);
    m_nav->setChecked(s.NavigationPanelVisible());
}

void TFormMapSettings::SaveTo(TMapTrackSettings& s) const
{
    s.SetTrackColor(toSettingsColor(m_trackColor->Color()));
    s.SetTrackColorSelection(toSettingsColor(m_trackColorSelection->Color()));
    s.SetTrackLineWidth(std::max(1, m_lineWidth->value()));
    s.SetTrackAlpha(static_cast<quint8>(m_alpha->value()));
    s.SetOverlaySpectral(m_spectral->isChecked());
    s.SetOverlayStartColor(toSettingsColor(m_startColor->Color()));
    s.SetOverlayEndColor(toSettingsColor(m_endColor->Color()));
    s.SetNavigationPanelVisible(m_nav->isChecked());
    // The choice is recognised by its text, ignoring case. With nothing selected the text is
    // empty, and unless a caption is empty too, provider and index stay as they were.
    const QString text = m_provider->currentText();
    for (int i = 0; i < m_captions.size(); ++i) {
        if (m_captions.at(i).compare(text, Qt::CaseInsensitive) == 0) {
            s.SetMapProvider(TMapTrackSettings::mtpOSM);
            s.SetOSMMapSettingIndex(i);
            return;
        }
    }
    // Only the provider kind changes here; the stored index of the tile provider is left alone and
    // is there again when the user switches back.
    if (text.compare(SecondLayerCaption(), Qt::CaseInsensitive) == 0)
        s.SetMapProvider(TMapTrackSettings::mtpBing);
}

// Opens at the mouse pointer and blocks until it is closed. The result is true only after SaveTo
// has written into the view's settings; without a view, or after a cancel, it is false and nothing
// has changed.
bool ShowMapSettingsDialog(TFormMapTrack* View)
{
    if (!View)
        return false;
    TFormMapSettings dlg(View);
    dlg.move(QCursor::pos());
    dlg.LoadFrom(*View->Settings());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    dlg.SaveTo(*View->Settings());
    return true;
}
