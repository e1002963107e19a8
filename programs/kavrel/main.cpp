// kavrel: the engineer's workstation for the devices. The UI language option ("-l=" / "--lang=")
// and "--defaults" (as Ctrl held at start: the settings keep their defaults) may be given.

#include "programs/kavrel/kavrelStartup.h"
#include "shell/vrkApplication.h"
#include "shell/vrkMain.h"

int main(int argc, char* argv[])
{
    qz::shell::TvrkApplication app(argc, argv);
    const auto services = kavrel::startUp(app);
    int rc = 0;
    {
        auto window = qz::makeForm<TFormMain>(services->Tables());
        window->show();
        rc = app.exec();
    }
    return rc;
}
