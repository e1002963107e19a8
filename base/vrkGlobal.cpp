/*
 * Holds the process-wide settings tree and moves it between memory and the settings file. One
 * collector, created on demand in a function-local slot, owns the program settings, window
 * position, paths and device logins as child objects. Hooks have to be set before that first
 * creation, because the settings constructor reads them once. Loading and saving hand the whole
 * collector to the object store; the store-facing password accessors convert between plain and
 * stored form on the way. After each load attempt the collector also reads the paths' data info
 * and evens out the bookmark lists.
 */
#include "base/vrkGlobal.h"

#include "base/qzException.h"
#include "base/qzKeyState.h"
#include "base/qzTranslate.h"
#include "base/qzXMLObjectStore.h"
#include "platform/os/qzSpecialFolders.h"

#include <QFileInfo>

namespace qz {

namespace {

GlobalSettingsHooks& hooksSlot()
{
    static GlobalSettingsHooks h;
    return h;
}

// A function-local static is built on first call, so it does not depend on initialization order
// between source files. Returning the reference lets callers fill and empty the same slot.
std::unique_ptr<TvrkGlobalSettingCollector>& globalSlot()
{
    static std::unique_ptr<TvrkGlobalSettingCollector> g;
    return g;
}

QString archiveSubDir(const char* sub)
{
    // The folder is joined without a separator, so it has to end in one. An empty result stays
    // empty; otherwise "Script" would give the relative path "nuvoDevices/Script/".
    const QString common = os::publicDocumentsDir();
    return common.isEmpty() ? QString()
                            : common + QStringLiteral("nuvoDevices/") + QLatin1String(sub) + QLatin1Char('/');
}

} // namespace

void setGlobalSettingsHooks(GlobalSettingsHooks hooks)
{
    // Replaces the whole set, so a member left empty here drops an earlier hook. Settings that
    // already exist keep what they took from the old set.
    hooksSlot() = std::move(hooks);
}

const GlobalSettingsHooks& globalSettingsHooks()
{
    return hooksSlot();
}

void freeGlobalSettings()
{
    // Pointers obtained from GlobalSettings() or its child objects dangle after this.
    globalSlot().reset();
}

} // namespace qz

// ---------------------------------------------------------------------------------------------
// TvrkPasswords

TvrkPasswords::TvrkPasswords(QObject* parent)
    : TPersistent(parent)
{
    m_defaultPassword.setPlain(QLatin1String(qz::kDefaultDevicePassword));
}

QString TvrkPasswords::Username(const QString& serial) const
{
    return qz::listValue(m_deviceUsers, serial);
}

void TvrkPasswords::SetUsername(const QString& serial, const QString& v)
{
    qz::setListValue(m_deviceUsers, serial, v);
}

QString TvrkPasswords::Password(const QString& serial) const
{
    return qz::listValue(m_devicePasswords, serial);
}

void TvrkPasswords::SetPassword(const QString& serial, const QString& v)
{
    qz::setListValue(m_devicePasswords, serial, v);
}

QStringList TvrkPasswords::StoredDevicePasswords() const
{
    // The method is const, so the kept list is only read here; the setter below passes the same
    // list when loading. Both directions use the same name string, so change them together.
    return qz::secretValuesToStored(m_devicePasswords, m_devicePasswordsKept, QStringLiteral("DevicePasswords"));
}

void TvrkPasswords::SetStoredDevicePasswords(const QStringList& v)
{
    m_devicePasswords = qz::secretValuesFromStored(v, m_devicePasswordsKept, QStringLiteral("DevicePasswords"));
}

QString TvrkPasswords::StoredDefaultPassword() const
{
    return m_defaultPassword.toStored(QStringLiteral("DefaultPassword"));
}

void TvrkPasswords::SetStoredDefaultPassword(const QString& v)
{
    m_defaultPassword.fromStored(v, QStringLiteral("DefaultPassword"));
}

// ---------------------------------------------------------------------------------------------
// TvrkMainFormPos

TvrkMainFormPos::TvrkMainFormPos(QObject* parent)
    : TPersistent(parent)
{
}

void TvrkMainFormPos::SetForm(Window* form)
{
    // Bounds and state held here are not passed to the new window. They stay untouched while it is
    // bound and show again after unbinding.
    m_form = form;
    if (m_form)
        m_form->UseDesignedPlacement();
}

void TvrkMainFormPos::setBounds(const QRect& r)
{
    if (m_form)
        m_form->SetBounds(r);
    else
        m_bounds = r;
}

void TvrkMainFormPos::SetTop(int v)
{
    // Changes one coordinate of the current rectangle and writes all of it back. moveTop keeps the
    // size: left 10, top 20, 300 x 200 with v = 50 becomes left 10, top 50, still 300 x 200. With
    // setWidth and setHeight keeping the top left corner, the four properties can be set in any
    // order.
    QRect r = bounds();
    r.moveTop(v);
    setBounds(r);
}

void TvrkMainFormPos::SetLeft(int v)
{
    QRect r = bounds();
    r.moveLeft(v);
    setBounds(r);
}

void TvrkMainFormPos::SetWidth(int v)
{
    QRect r = bounds();
    r.setWidth(v);
    setBounds(r);
}

void TvrkMainFormPos::SetHeight(int v)
{
    QRect r = bounds();
    r.setHeight(v);
    setBounds(r);
}

void TvrkMainFormPos::SetWindowState(TWindowState v)
{
    if (m_form)
        m_form->SetState(v);
    else
        m_state = v;
}

// ---------------------------------------------------------------------------------------------
// TvrkGlobalSettings

TvrkGlobalSettings::TvrkGlobalSettings(QObject* parent)
    : TPersistent(parent)
    , m_mapSettings(new TMapTrackSettings(this))
{
    SetGlobalLogLevel(lml_info);
    const qz::GlobalSettingsHooks& hooks = qz::globalSettingsHooks();
    // Calling an empty std::function throws, hence the test before each hook.
    m_defaultScriptDir = hooks.scriptDir ? hooks.scriptDir() : qz::archiveSubDir("Script");
    m_defaultDialogDir = hooks.dialogsDir ? hooks.dialogsDir() : qz::archiveSubDir("Dialogs");
    if (hooks.makeStoredDevices)
        m_storedDevices = hooks.makeStoredDevices();
    // Covers both a missing hook and a hook that returned null, so StoredDevices() is not null
    // after construction.
    if (!m_storedDevices)
        m_storedDevices = std::make_unique<TPersistent>();
}

TvrkGlobalSettings::~TvrkGlobalSettings() = default;

TqzLogMessageLevel TvrkGlobalSettings::GlobalLogLevel() const
{
    return GlobalLogger()->LogMessageLevel();
}

void TvrkGlobalSettings::SetGlobalLogLevel(TqzLogMessageLevel v)
{
    GlobalLogger()->SetLogMessageLevel(v);
}

bool TvrkGlobalSettings::PuttyAvailable() const
{
    // Checked against the disk on each call; a folder at that path does not count.
    return !m_puttyExePath.isEmpty() && QFileInfo(m_puttyExePath).isFile();
}

bool TvrkGlobalSettings::PuttyKeyFilePPKAvailable() const
{
    return !m_puttyKeyFilePPK.isEmpty() && QFileInfo(m_puttyKeyFilePPK).isFile();
}

void TvrkGlobalSettings::SetMapSettings(const TMapTrackSettings* v)
{
    m_mapSettings->Assign(v);
}

void TvrkGlobalSettings::SynchronizeRESTApi()
{
    // Lists are only lengthened, never cut. With 3 URLs, 1 user name and 4 roles, the user names
    // gain two empty entries and the roles stay at 4.
    const auto n = m_registeredURLs.size();
    for (QStringList* list : { &m_registeredURLUsernames, &m_registeredURLPasswords, &m_registeredURLRoles }) {
        while (list->size() < n)
            list->append(QString());
    }
}

QStringList TvrkGlobalSettings::StoredRegisteredURLPasswords() const
{
    return qz::secretListToStored(
        m_registeredURLPasswords, m_registeredURLPasswordsKept, QStringLiteral("RegisteredURLPasswords"));
}

void TvrkGlobalSettings::SetStoredRegisteredURLPasswords(const QStringList& v)
{
    m_registeredURLPasswords
        = qz::secretListFromStored(v, m_registeredURLPasswordsKept, QStringLiteral("RegisteredURLPasswords"));
}

QString TvrkGlobalSettings::StoredDashboardPassword() const
{
    return m_dashboardPassword.toStored(QStringLiteral("DashboardPassword"));
}

void TvrkGlobalSettings::SetStoredDashboardPassword(const QString& v)
{
    m_dashboardPassword.fromStored(v, QStringLiteral("DashboardPassword"));
}

QString TvrkGlobalSettings::StoredProxyPassword() const
{
    return m_proxyPassword.toStored(QStringLiteral("ProxyPassword"));
}

void TvrkGlobalSettings::SetStoredProxyPassword(const QString& v)
{
    m_proxyPassword.fromStored(v, QStringLiteral("ProxyPassword"));
}

// ---------------------------------------------------------------------------------------------
// TvrkGlobalSettingCollector

TvrkGlobalSettingCollector::TvrkGlobalSettingCollector(const QString& projectUrl, QObject* parent)
    : TPersistent(parent)
    , m_settings(new TvrkGlobalSettings(this))
    , m_mainFormPos(new TvrkMainFormPos(this))
    , m_paths(new TvrkGlobalPaths(projectUrl, this))
    , m_deviceLogins(new TvrkPasswords(this))
{
    (void)m_loadedCommandLine;
}

TvrkGlobalSettingCollector::~TvrkGlobalSettingCollector() = default;

QString TvrkGlobalSettingCollector::GetFilename() const
{
    return m_paths->SettingsFilePath() + QLatin1String(qz::kGlobalSettingsFileName);
}

void TvrkGlobalSettingCollector::LoadFromFile()
{
    // A settings file that cannot be read (the store logs why and keeps it) leaves the defaults,
    // and the user is told so as when starting with defaults on purpose.
    if (qz::startWithDefaultsRequested()
        || !LoadObjectFromFile(this, QLatin1String(qz::kGlobalSettingsPath), GetFilename())) {
        // Only the message depends on the failure; the steps after this block run in either case.
        const QString text = qz::_("Starte mit default Werten...");
        if (OnShowMessage)
            OnShowMessage(text);
        else
            GlobalLogger()->Write(text, lml_info);
    }
    // Comes after the load, which may have changed the paths object.
    m_paths->LoadDataInfo();
    m_settings->SynchronizeRESTApi();
}

void TvrkGlobalSettingCollector::SaveToFile()
{
    const QString fileName = GetFilename();
    if (!SaveObjectToFile(this, QLatin1String(qz::kGlobalSettingsPath), fileName))
        throw qz::EFileError(qz::_("Die Einstellungen können nicht in \"%1\" gespeichert werden.").arg(fileName));
    // Reached only when the settings were written; the exception above leaves the data info
    // unsaved.
    m_paths->SaveDataInfo();
}

TvrkGlobalSettingCollector* GlobalSettings()
{
    auto& g = qz::globalSlot();
    // Creates the collector with defaults but does not read the file; that takes a separate
    // LoadFromFile(). The slot is still empty while the constructor runs, so code called from
    // there, hooks included, must not call GlobalSettings(), or it would recurse.
    if (!g)
        g = std::make_unique<TvrkGlobalSettingCollector>();
    return g.get();
}
