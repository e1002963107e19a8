#pragma once

// The inspector tool window: the published properties of the object of the focused navigation
// node, in the object inspector that the DBC editor uses as well. It follows the signal
// "Inspector": "SetObject" with a persistent object as first argument shows it, "ClearObject"
// shows nothing; anything else changes nothing.

#include "base/gui/vrkToolWindow.h"
#include "base/qzSignals.h"

namespace qz {
class ObjectInspector;
}

class TvrkFormInspector : public TvrkToolWindow {
    Q_OBJECT
public:
    explicit TvrkFormInspector(QWidget* AOwner = nullptr);
    ~TvrkFormInspector() override;

    qz::ObjectInspector* Inspector() const { return FInspector; }
    void HandleSignal(const QString& cmd, const TqzSignalArgs& args);

private:
    qz::ObjectInspector* FInspector; // owned (child)
    TqzSignalReceiver* SignalReceiverInspect; // owned (child)
};
