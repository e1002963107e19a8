#pragma once

// pellquin's start-up: the one place that wires the services of the lower layers for this
// program. In this order:
//   1. the application's names ("pellquin", shown as "Travenor Lumitrax"), version and
//      organisation (the user folders follow them);
//   2. translation: the catalogue lookup behind qz::_ (qz::InstallTranslator), then the UI
//      language of the command line ("-l=" / "--lang="), the stored choice or the environment
//      (InitLocalization);
//   3. the program log and the error reporter: errors caught at a boundary are logged and shown
//      in a message box on the GUI thread (qz::reportErrorInMessageBox); the widget kit's texts go
//      through qz::_, and its errors and those of the curve kit's callbacks to qz::reportError
//      (qz::setWidgetKitHooks, qzc::setErrorSink);
//   4. the dialogs and the desktop: the Qt prompts and desktop services;
//   5. the stream readers put each file's channels into a namespace named after the file
//      (UseFileNamespace);
//   6. TLS: the authorities of the file named by SSL_CERT_FILE are trusted beside the system's.
// The seams this program does not use keep their library defaults: the global settings and the
// settings dialog hooks and page mask, the Ctrl key provider, the DBC checker call, the program
// facts of the About box.
//
// The returned object undoes the wiring in the reverse order when it goes, frees the
// process-wide logger and removes the process temporary folder last; main lets it go before the
// application object.

#include <memory>

class QApplication;

namespace pellquin {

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

} // namespace pellquin
