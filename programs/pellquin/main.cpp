// pellquin: replays a recorded data file as MQTT telemetry. With two parameters (a profile name
// and a recorded file) it loads the file, connects the profile and starts playing at once; the
// UI language option ("-l=" / "--lang=") may come beside them.

#include "base/qzException.h"
#include "programs/pellquin/lib/qzDataFilePellquinDlg.h"
#include "programs/pellquin/pellquinStartup.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const auto services = pellquin::startUp(app);
    int rc = 0;
    {
        auto window = qz::makeForm<TFormPellquin>();
        window->show();
        const QStringList parameters = QApplication::arguments().mid(1);
        QTimer::singleShot(0, window.get(),
            [&window, parameters] { qz::guarded(QStringLiteral("pellquin"), [&] { window->AutoStart(parameters); }); });
        rc = app.exec();
    }
    return rc;
}
