#pragma once

// The map document of one server (its edit object is the server's TCloudDevicesBase): one flag
// per device at its position, green when its last contact lies less than 15 minutes back, yellow
// when less than 6 hours, else red, with a tip of its last contact, type and model. "Gerät
// bearbeiten" (or a double click on a flag) asks the server tree to select that device.

#include "base/gui/qzBaseDocumentForm.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class TCloudDevice;
class TCloudDevicesBase;

namespace qzmap {
class MapWidget;
class TdxMapControlQZOpenStreetMapImageryDataProvider;
} // namespace qzmap

class TFormCloudMap : public TBaseDocumentForm {
    Q_OBJECT
public:
    // A device on the map (TdxMapCloudDeviceElement).
    struct TdxMapCloudDeviceElement {
        QPointer<TCloudDevicesBase> CloudDevices;
        QPointer<TCloudDevice> CloudDevice;
        double Latitude = 0;
        double Longitude = 0;
        QString Text;
        QColor Flag;
        QString TipHeader;
        QString TipDescription; // rich text
    };

    explicit TFormCloudMap(QWidget* AOwner = nullptr);
    ~TFormCloudMap() override;

    void BeforeShow() override;
    void BeforeHide() override;
    TCloudDevicesBase* Devices() const;

    // "Aktualisieren": reads the list from the server (in place), then builds the map.
    void RefreshDevices();
    void BuildMap();
    // The flag of a last contact: green, yellow or red.
    static QColor FlagColor(const QDateTime& lastContact, const QDateTime& now);
    static QColor Green();
    static QColor Yellow();
    static QColor Red();

    // Selects the element whose flag is under a point of the map (none when there is none).
    void SelectAt(const QPoint& mapPoint);
    void SelectElement(int index);
    // "Gerät bearbeiten": fires "clouddevices" "editdevice" with the selected device.
    void EditSelectedDevice();

    const std::vector<TdxMapCloudDeviceElement>& Elements() const { return FElements; }
    int SelectedIndex() const { return FSelectedMapItem; }
    qzmap::MapWidget* Map() const { return FMap; }
    qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider& TileProvider() const { return *FTiles; }
    QAction* EditAction() const { return FEdit; }

    // The clock of the flags (UTC); empty: the system clock.
    std::function<QDateTime()> Clock;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDateTime Now() const;

    QToolBar* FToolBar;
    QAction* FEdit;
    QMenu* FPopup;
    qzmap::MapWidget* FMap = nullptr;
    std::unique_ptr<qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider> FTiles;
    std::vector<TdxMapCloudDeviceElement> FElements;
    int FSelectedMapItem = -1;
};
