// The cloud's windows: the program update dialog with release notes, the server bookmark dialog.

#include "tools/qzshots/qzShots.h"

#include "qz/qzCloud/gui/qzDlgAppUpdate.h"
#include "qz/qzCloud/gui/vrkDlgEditCloudServerBookmark.h"

namespace {

TqzRodezidtionUpdater& sampleUpdater()
{
    static TqzRodezidtionUpdater u;
    u.HTTPUrl = QStringLiteral("https://download.example.invalid");
    u.RodezidtionProgramVersion = QStringLiteral("2.15.5.302");
    u.ServerProgramVersion = QStringLiteral("2.16.0.310");
    u.ServerInstallFilename = QStringLiteral("setup_bexu_20240110_0900V2.16.0.310.deb");
    u.ServerUpdateInfoText = { QStringLiteral("Version 2.16.0.310"), QStringLiteral(""),
        QStringLiteral("- Kartendarstellung: Spur über lokale Kacheln"),
        QStringLiteral("- Server-Lesezeichen mit geschützten Passwörtern"),
        QStringLiteral("- Update wird vor dem Start anhand seiner Signatur geprüft") };
    return u;
}

} // namespace

QZ_SHOT(app_update_dialog, QSize(560, 400))
{
    auto d = std::make_unique<TFormAppUpdate>();
    d->SetUpdater(&sampleUpdater());
    return d;
}

// The dashboard form with its role controls (no user yet: nothing is asked of a server).
QZ_SHOT(server_bookmark_dialog)
{
    auto d = std::make_unique<TFormEditServerBookmark>();
    d->SetValues(QStringLiteral("https://dashboard.example.invalid/"), {}, {}, true, {});
    return d;
}
