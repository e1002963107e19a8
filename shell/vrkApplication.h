#pragma once

// The workstation's application object: an exception that slips through an event handler is
// written to the logger at error level and goes no further (Qt does not allow exceptions through
// its event loop). Slots, timers and actions catch their own errors (qz::guarded); this is the
// last line.

#include <QApplication>

namespace qz::shell {

class TvrkApplication : public QApplication {
    Q_OBJECT
public:
    TvrkApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace qz::shell
