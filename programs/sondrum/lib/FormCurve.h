#pragma once

// The free-floating curve window of the file utility: every channel sent from the main window is
// added to those shown (a name already shown, ignoring case, is not added again), so channels of
// several files can be compared.

#include "base/localize/gui/qzLocalizedForm.h"
#include "platform/curvekit/qzcChannel.h"

#include <QMap>
#include <QWidget>

class QAction;
class TqzChannelBase;

namespace qzc {
class CurveWidget;
}

class TFrmCurve : public qz::TLocalizedFormOf<QWidget> {
    Q_OBJECT
public:
    explicit TFrmCurve(QWidget* parent = nullptr);
    ~TFrmCurve() override;

    // Only equidistant and XY channels with more than one sample are shown; then the window is
    // shown. False when the channel is not taken.
    bool ShowChannel(const TqzChannelBase* Channel);
    // Loads without showing the window.
    bool LoadChannel(const TqzChannelBase* Channel);

    int XType() const { return FXType; }
    void SetXType(int Value);
    bool PointsMode() const { return FPointsMode; }
    bool ThickLinesMode() const { return FThickLines; }

    // The tool bar's commands.
    void ClearView(); // "Ansicht leeren"
    void RemoveAllData(); // "Alle Daten entfernen"
    void Rezoom(); // "Rezoom"
    void SetPointsMode(bool on); // "Punkte anzeigen"
    void SetThickLinesMode(bool on); // thick lines

    const qzc::ChannelArray& Channels() const { return FArray; }
    qzc::CurveWidget* Curve() const { return FCurve; }
    QAction* Action(const QString& Key) const { return FActions.value(Key); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Reload();

    qzc::ChannelArray FArray;
    qzc::CurveWidget* FCurve; // child
    QMap<QString, QAction*> FActions; // children
    int FXType = 2;
    bool FPointsMode = false;
    bool FThickLines = false;
};

// The window of the process, created on first use; freed at program end.
TFrmCurve* FrmCurve();
void FreeFrmCurve();
