#pragma once

// The settings dialog of a map track view ("Einstellungen Karte"): track and overlay colours,
// line width and opacity on "Farben", the map ("Provider") and the navigation panel on
// "Weitere Einstellungen". "Ok" writes the values into the settings handed to SaveTo;
// "Abbrechen" leaves them as they were.

#include "base/vrkMapTrackSettings.h"

#include <QColor>
#include <QDialog>
#include <QPushButton>

class QCheckBox;
class QComboBox;
class QSlider;
class QSpinBox;

// A button that shows a colour and lets the user pick another.
class TMapColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TMapColorButton(QWidget* parent = nullptr);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& c);

private:
    QColor m_color;
};

class TFormMapSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFormMapSettings(QWidget* parent = nullptr);

    void LoadFrom(const TMapTrackSettings& s);
    void SaveTo(TMapTrackSettings& s) const;

    // The text of "Provider" for the second layer.
    static QString SecondLayerCaption() { return QStringLiteral("Bing Map"); }

    TMapColorButton* TrackColor() const { return m_trackColor; }
    TMapColorButton* TrackColorSelection() const { return m_trackColorSelection; }
    TMapColorButton* StartColor() const { return m_startColor; }
    TMapColorButton* EndColor() const { return m_endColor; }
    QSpinBox* LineWidth() const { return m_lineWidth; }
    QSlider* Alpha() const { return m_alpha; }
    QCheckBox* Spectral() const { return m_spectral; }
    QComboBox* Provider() const { return m_provider; }
    QCheckBox* NavigationPanel() const { return m_nav; }

private:
    TMapColorButton* m_trackColor;
    TMapColorButton* m_trackColorSelection;
    TMapColorButton* m_startColor;
    TMapColorButton* m_endColor;
    QSpinBox* m_lineWidth;
    QSlider* m_alpha;
    QCheckBox* m_spectral;
    QComboBox* m_provider;
    QCheckBox* m_nav;
    QStringList m_captions; // the tile providers' captions, in order
};
