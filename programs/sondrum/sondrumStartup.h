#pragma once

// sondrum's start-up: the one place that wires the services of the lower layers for the file
// utility. In this order:
//   1. the application's names ("sondrum", shown as "Travenor YLF - Tool"), version and
//      organisation (the user folders follow them);
//   2. the single-instance guard: the lock in the user's runtime folder; when another instance
//      holds it, the file of the command line is handed to it and the start ends here (see
//      ShouldExit); when that instance cannot be reached, this start goes on with its own window;
//   3. translation: the catalogue lookup behind qz::_, then the UI language of the command line
//      ("-l=" / "--lang="), the stored choice or the environment (InitLocalization);
//   4. the program log and the error reporter (message box on the GUI thread);
//   5. the dialogs and the desktop: the Qt prompts and desktop services;
//   6. the Ctrl key state (the help menu's screenshot size command);
//   7. the settings (loaded by the main window) with the branding-editor switch "wle" of the
//      command line.
// The returned object undoes the wiring in the reverse order when it goes; main lets the main
// window go before it.

#include <QString>

#include <memory>

class QApplication;
class TMainYlfUtilForm;

namespace sondrum {

class TSingleInstance;
class Services;

[[nodiscard]] std::unique_ptr<Services> startUp(QApplication& app);

class Services {
public:
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // True when this process handed its file to the running instance (or had none to hand) and
    // must end with ExitCode().
    bool ShouldExit() const;
    int ExitCode() const;

    // Makes the main window, routes handed-over files to it and opens the command line's file.
    std::unique_ptr<TMainYlfUtilForm> MakeMainWindow();

private:
    friend std::unique_ptr<Services> startUp(QApplication& app);
    Services();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The file argument of the command line: the first parameter that is no option.
QString CommandLineFile(const QStringList& arguments);

} // namespace sondrum
