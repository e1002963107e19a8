#pragma once

// kavrel's start-up: the one place that wires the services of the lower layers for the
// workstation. In this order:
//   1. the application's names ("kavrel", shown as "Travenor Lumitrax"), version and
//      organisation (the user folders follow them);
//   2. translation: the catalogue lookup behind qz::_ (qz::InstallTranslator), then the UI
//      language of the command line ("-l=" / "--lang="), the stored choice or the environment
//      (InitLocalization);
//   3. the program log and the error reporter: errors caught at a user action are logged and shown
//      in a message box on the GUI thread (qz::reportErrorInMessageBox);
//   4. the dialogs and the desktop: the Qt prompts and desktop services;
//   5. the Ctrl key at start (the keyboard state where the platform tells it; "--defaults" too);
//   6. the global settings: the device list of the devices added by hand; the settings dialog:
//      the device list's discovery settings and all four of its first pages;
//   7. the stream readers put each file's channels into a namespace named after the file
//      (UseFileNamespace);
//   8. live data: the devices' apps read through the live-data reader (SetNuvoDataReaderFactory),
//      a second stream of an app too (SetNuvoStreamReaderFactory);
//   9. the data-file operations of the data library, in their order;
//  10. the frame's tables (Tables()): the document singletons, the tool windows (logbook, curve
//      window, inspector, configurations, map window), the filter library as a start-up step, the
//      archive index (started when the window shows), the history text and the update check
//      (the update server and the publisher key of the build).
// The seams this program does not use keep their library defaults: the DBC checker call, the
// program facts of the About box.
//
// The returned object undoes the wiring in the reverse order when it goes (the archive index is
// stopped and freed first, then the device list, the settings, the managed objects, the bus; the
// process-wide logger last); main lets the main window go before it, and it before the
// application object.

#include "shell/vrkShellTables.h"

#include <functional>
#include <memory>

class QApplication;
class TFormMain;

namespace kavrel {

class Services;

// Wires the services; call it right after the application object is made.
[[nodiscard]] std::unique_ptr<Services> startUp(QApplication& app);

// Shows the main window and runs the event loop until the window closes ("Beenden" or its close
// button, once the active document agreed), whatever other windows are open; the window is freed,
// and the settings written, before it returns. `shown` runs once the window shows (tests).
int runMainWindow(QApplication& app, const Services& services, const std::function<void(TFormMain&)>& shown = {});

// What the start-up installed and owns.
class Services {
public:
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // The frame's tables for the main window.
    const qz::shell::ShellTables& Tables() const;

private:
    friend std::unique_ptr<Services> startUp(QApplication& app);
    Services();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kavrel
