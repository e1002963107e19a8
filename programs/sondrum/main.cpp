// sondrum: the file utility for recorded data files. Takes a file to open, the UI language option
// ("-l=" / "--lang=") and the switch "wle". Only one instance runs per user: a second start hands
// its file to the first and ends (or opens its own window when the first cannot be reached).

#include "programs/sondrum/lib/FormYlfUtilMain.h"
#include "programs/sondrum/sondrumStartup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const auto services = sondrum::startUp(app);
    if (services->ShouldExit())
        return services->ExitCode();
    int rc = 0;
    {
        auto window = services->MakeMainWindow();
        window->show();
        rc = app.exec();
    }
    return rc;
}
