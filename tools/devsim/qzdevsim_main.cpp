// The device simulator of the tests: qzdevsim --scenario <file.json> [--transcript <file>] [--state <file>]
//
// Opens the ports of the scenario (tools/devsim/simServer.h), prints them as one JSON line on
// standard output and serves until its standard input closes (the test that started it ended),
// or, when standard input is not a pipe, until it is stopped.

#include "tools/devsim/simServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("scenario"), QStringLiteral("Scenario file (JSON)."), QStringLiteral("file") });
    parser.addOption(
        { QStringLiteral("transcript"), QStringLiteral("Transcript file (JSON lines)."), QStringLiteral("file") });
    parser.addOption({ QStringLiteral("state"), QStringLiteral("State file (JSON), rewritten after every set command."),
        QStringLiteral("file") });
    parser.process(app);

    QFile f(parser.value(QStringLiteral("scenario")));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qzdevsim: cannot read the scenario %s\n", qPrintable(f.fileName()));
        return 2;
    }
    const nlohmann::json scenario = nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
    if (scenario.is_discarded()) {
        std::fprintf(stderr, "qzdevsim: the scenario is not JSON\n");
        return 2;
    }
    devsim::Simulator sim(scenario);
    if (!sim.start(parser.value(QStringLiteral("transcript")), parser.value(QStringLiteral("state")))) {
        std::fprintf(stderr, "qzdevsim: %s\n", qPrintable(sim.error()));
        return 3;
    }
    std::printf("%s\n", sim.portsLine().constData());
    std::fflush(stdout);

    struct stat st { };
    std::unique_ptr<QSocketNotifier> stdinWatch;
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
        stdinWatch = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(stdinWatch.get(), &QSocketNotifier::activated, &app, [&] {
            char buf[256];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
                app.quit();
        });
    }
    return app.exec();
}
