#pragma once

// The GPX export dialog: track name and description, and the channels of a loaded recorded file
// that carry longitude, latitude and (optionally) the height.
//
// Setting YlfFiler fills the three lists with every channel of the file, in file order, and
// preselects a channel whose name contains "longitude", "latitude" or "gps_height" (exact case; the
// last match wins). "Ok" stores the chosen channels (none where nothing is chosen).

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QPointer>

#include "qz/qzData/qzDataFiler.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormGPXExport : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormGPXExport)
public:
    explicit TFormGPXExport(QWidget* parent = nullptr);
    ~TFormGPXExport() override;

    // Not owned; null leaves the lists as they are.
    TqzDataFiler* YlfFiler() const { return FYlfFiler; }
    void SetYlfFiler(TqzDataFiler* Value);

    // The chosen channels after "Ok" (not owned; null when none was chosen or the channel holds no
    // samples of a tuple kind).
    TqzChannelTuple* SignalLongitude() const { return FSignalLongitude; }
    TqzChannelTuple* SignalLatitude() const { return FSignalLatitude; }
    TqzChannelTuple* SignalHeight() const { return FSignalHeight; }

    QLineEdit* tbTrackName;
    QLineEdit* tbTrackDesc;
    QComboBox* cbSignalLongitude;
    QComboBox* cbSignalLatitude;
    QComboBox* cbSignalHeight;
    QLabel* lbNote;
    QPushButton* btnOk;
    QPushButton* btnCancel;

public slots:
    void accept() override;

private:
    TqzChannelTuple* Chosen(const QComboBox* list) const;

    QPointer<TqzDataFiler> FYlfFiler;
    QPointer<TqzChannelTuple> FSignalLongitude;
    QPointer<TqzChannelTuple> FSignalHeight;
    QPointer<TqzChannelTuple> FSignalLatitude;
};
