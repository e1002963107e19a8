#pragma once

// drabwick's start-up: the one place that wires the services of the lower layers for this program.
// In this order:
//   1. the application's name, version and organisation (the user folders and the About box
//      follow them);
//   2. translation: the catalogue lookup behind qz::_ (qz::InstallTranslator), then the language
//      from "LANG", else the user's language;
//   3. the program log and the error reporter: errors caught at a boundary are logged and shown
//      in a message box on the GUI thread (qz::reportErrorInMessageBox); the widget kit's texts go
//      through qz::_ and its errors to qz::reportError (qz::setWidgetKitHooks);
//   4. the dialogs and the desktop: the Qt prompts and desktop services;
//   5. the program's facts for the About box.
// The seams this program does not use keep their library defaults: the global settings and the
// settings dialog hooks and page mask, the Ctrl key provider, the DBC checker call, the stream
// format's channel namespace.
//
// The returned object undoes the wiring in the reverse order when it goes, and frees the
// process-wide logger last; main lets it go before the application object.

#include <memory>

class QApplication;

namespace drabwick {

class Services;

// Wires the services; call it right after the application object is made.
[[nodiscard]] std::unique_ptr<Services> startUp(QApplication& app);

// What the start-up installed and owns.
class Services {
public:
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

private:
    friend std::unique_ptr<Services> startUp(QApplication& app);
    Services();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace drabwick
