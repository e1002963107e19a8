#pragma once

// The device map pane: a borderless map showing one marked point with a text where a device is,
// centred at zoom level 12. The host points its receiver at a signal (the device editor at
// "onlinebrower"); the command "navigate" with latitude, longitude and text shows the device.

#include "base/localize/gui/qzLocalizedForm.h"
#include "platform/map/qzMapWidget.h"

#include <memory>

class TqzSignalReceiver;

class TFormBrowser : public TLocalizedForm {
    Q_OBJECT
public:
    static constexpr int kDeviceZoomLevel = 12;

    explicit TFormBrowser(QWidget* AOwner = nullptr);
    ~TFormBrowser() override;

    void ShowDevice(const QString& aText, double aLongitude, double aLatitude);

    TqzSignalReceiver& SignalReceiver() const { return *FReceiver; }
    qzmap::MapWidget& Map() const { return *FMap; }
    qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider& TileProvider() const { return *FProvider; }

private:
    std::unique_ptr<qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider> FProvider;
    std::unique_ptr<TqzSignalReceiver> FReceiver;
    qzmap::MapWidget* FMap; // child
};
