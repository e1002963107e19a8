// kavrel: the engineer's workstation for the devices. The UI language option ("-l=" / "--lang=")
// and "--defaults" (as Ctrl held at start: the settings keep their defaults) may be given.

#include "programs/kavrel/kavrelStartup.h"
#include "shell/vrkApplication.h"

int main(int argc, char* argv[])
{
    qz::shell::TvrkApplication app(argc, argv);
    const auto services = kavrel::startUp(app);
    return kavrel::runMainWindow(app, *services);
}
