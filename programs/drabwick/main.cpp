// drabwick: reads, checks, edits and writes CAN databases (DBC files). The one command-line
// argument is the DBC file to open; the language comes from "LANG", else the user's language.

#include "base/qzException.h"
#include "programs/drabwick/drabwickStartup.h"
#include "qz/qzDevices/core/candb/gui/qzNuvoRidEdeDlgDBCEditor.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const auto services = drabwick::startUp(app);
    int rc = 0;
    {
        auto editor = qz::makeForm<TFrmDbcEditor>();
        editor->show();
        qz::guarded(QStringLiteral("drabwick"), [&] { editor->OpenCommandLineFile(app.arguments().mid(1)); });
        rc = app.exec();
    }
    return rc;
}
