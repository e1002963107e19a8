/*
 * Connects the hooks of the lower layers to this program's handlers and takes them out again.
 * startUp installs them and returns a Services object, whose destructor clears them, so the wiring
 * lasts as long as the caller keeps that object. The prompts and desktop services live in its Impl
 * and are registered by plain pointer.
 */
#include "programs/pellquin/pellquinStartup.h"

#include "base/gui/qzErrorMessageBox.h"
#include "base/localize/qzGettext.h"
#include "base/localize/qzLocalize.h"
#include "base/qzException.h"
#include "base/qzFormatSettings.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/curvekit/qzcError.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzWidgetKit.h"
#include "programs/pellquin/core/qzPellquinPlayer.h"
#include "qz/qzData/qzZerinFormat.h"

#include <QApplication>

namespace pellquin {

struct Services::Impl {
    qz::QtPrompts prompts;
    qz::QtDesktopServices desktop;
};

Services::Services()
    : m_impl(std::make_unique<Impl>())
{
}

Services::~Services()
{
    // This body runs before m_impl is destroyed, so the pointers to prompts and desktop are
    // withdrawn while both objects still exist.
    UseFileNamespace = false;
    qz::setDesktopServices(nullptr);
    qz::setPrompts(nullptr);
    qzc::setErrorSink({});
    qz::setWidgetKitHooks({});
    qz::setErrorReporter({});
    qz::freeGlobalLogger();
    qz::RemoveProcessTempDir();
}

std::unique_ptr<Services> startUp(QApplication& app)
{
    Q_UNUSED(app);
    QApplication::setApplicationName(QStringLiteral("pellquin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Travenor Lumitrax"));
    QApplication::setApplicationVersion(QStringLiteral(QZ_PROGRAM_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Travenor"));

    qz::InstallTranslator();
    InitLocalization();
    qz::FormatSettings::setCurrent(UILanguageFormatSettings());

    // Made before the first hook is set: if a later step throws, this pointer's destructor resets
    // the hooks. Plain new is used because std::make_unique cannot reach the private constructor.
    std::unique_ptr<Services> services(new Services);
    GlobalLogger();
    qz::setErrorReporter(&qz::reportErrorInMessageBox);
    qz::setWidgetKitHooks({ &qz::_, &qz::reportError });
    qzc::setErrorSink(&qz::reportError);

    qz::setPrompts(&services->m_impl->prompts);
    qz::setDesktopServices(&services->m_impl->desktop);

    UseFileNamespace = true;
    // The certificates of SSL_CERT_FILE are read when the first TLS connection needs them
    // (TrustCertificatesFromEnvironmentOnce), not before the first window.
    return services;
}

} // namespace pellquin
