/*
 * Sets up the process-wide hooks of the lower layers for one program and ties their lifetime to a
 * Services object. startUp hands out pointers to objects inside Services::Impl, and the destructor
 * takes them back.
 */
#include "programs/drabwick/drabwickStartup.h"

#include "base/gui/about/qzProgramInfo.h"
#include "base/gui/qzErrorMessageBox.h"
#include "base/localize/qzGettext.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzWidgetKit.h"

#include <QApplication>

namespace drabwick {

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
    // The prompts and desktop objects are members of m_impl, which is destroyed only after this
    // body, so the global pointers are cleared while their targets still exist.
    qz::setDesktopServices(nullptr);
    qz::setPrompts(nullptr);
    qz::setWidgetKitHooks({});
    qz::setErrorReporter({});
    qz::freeGlobalLogger();
}

std::unique_ptr<Services> startUp(QApplication& app)
{
    Q_UNUSED(app);
    QApplication::setApplicationName(QStringLiteral("drabwick"));
    QApplication::setApplicationVersion(QStringLiteral(QZ_PROGRAM_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Travenor"));

    qz::InstallTranslator();
    UseLanguage(QString()); // "LANG", else the user's language

    // Made before the hooks are set: if a later step throws, the destructor resets them. The
    // constructor is private, which rules out make_unique.
    std::unique_ptr<Services> services(new Services);
    GlobalLogger();
    qz::setErrorReporter(&qz::reportErrorInMessageBox);
    qz::setWidgetKitHooks({ &qz::_, &qz::reportError });

    qz::setPrompts(&services->m_impl->prompts);
    qz::setDesktopServices(&services->m_impl->desktop);

    qz::ProgramVersionInfo info;
    // Translated on the spot, so the language must already be chosen.
    info.FileDescription = qz::_("DBC-Editor");
    qz::SetProgramVersionInfo(info);
    return services;
}

} // namespace drabwick
