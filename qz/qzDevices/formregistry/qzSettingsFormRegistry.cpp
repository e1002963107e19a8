/*
 * Keeps a table of form factories sorted by row number and picks one by running each row's test
 * against an app object until one accepts. Lookups return either the form's class name or a newly
 * made form, with a fallback entry behind the table. Device pages and dialog callbacks are plain
 * slots beside it, and two separate static instances serve two callers.
 */
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

#include "base/gui/qzBaseSettingsForm.h"

#include <QObject>

#include <algorithm>

namespace qz::forms {

void SettingsFormRegistry::add(SettingsFormRow row)
{
    // Replacing in place keeps the order, since the number is unchanged.
    auto same = std::find_if(m_rows.begin(), m_rows.end(), [&](const SettingsFormRow& r) { return r.row == row.row; });
    if (same != m_rows.end()) {
        *same = std::move(row);
        return;
    }
    // Finds the first larger number: with rows 3 and 9 present, 5 goes in before 9.
    auto at = std::upper_bound(
        m_rows.begin(), m_rows.end(), row.row, [](int number, const SettingsFormRow& r) { return number < r.row; });
    m_rows.insert(at, std::move(row));
}

void SettingsFormRegistry::addClass(int row, const char* appClass, const QString& formClass, SettingsFormFactory make)
{
    // The lambda keeps its own copy of the name, so the caller's pointer need not outlive this
    // call.
    const QByteArray cls(appClass);
    add({ row, QString::fromLatin1(cls), formClass,
        [cls](const QObject* app) { return app && app->inherits(cls.constData()); }, std::move(make) });
}

void SettingsFormRegistry::setOtherwise(const QString& formClass, SettingsFormFactory make)
{
    m_otherwise = { formClass, std::move(make) };
}

void SettingsFormRegistry::setDevicePage(DevicePage page, const QString& formClass, SettingsFormFactory make)
{
    // The enum value is the array index, so a new DevicePage also needs a larger m_pages.
    m_pages[int(page)] = { formClass, std::move(make) };
}

const SettingsFormRow* SettingsFormRegistry::rowFor(const QObject* app) const
{
    // Calling an empty std::function would throw, so rows without a test are skipped.
    for (const SettingsFormRow& r : m_rows)
        if (r.test && r.test(app))
            return &r;
    return nullptr;
}

QString SettingsFormRegistry::formClassFor(const QObject* app) const
{
    if (const SettingsFormRow* r = rowFor(app))
        return r->formClass;
    return m_otherwise.formClass;
}

std::unique_ptr<TBaseSettingsForm> SettingsFormRegistry::makeFor(const QObject* app, QWidget* owner) const
{
    // An accepting row without a factory falls through to the otherwise form.
    if (const SettingsFormRow* r = rowFor(app); r && r->make)
        return r->make(owner);
    return m_otherwise.make ? m_otherwise.make(owner) : nullptr;
}

std::unique_ptr<TBaseSettingsForm> SettingsFormRegistry::makeDevicePage(DevicePage page, QWidget* owner) const
{
    const Named& n = m_pages[int(page)];
    return n.make ? n.make(owner) : nullptr;
}

QString SettingsFormRegistry::devicePageClass(DevicePage page) const
{
    return m_pages[int(page)].formClass;
}

void SettingsFormRegistry::clear()
{
    m_rows.clear();
    m_otherwise = {};
    for (Named& n : m_pages)
        n = {};
    m_saveConfig = nullptr;
    m_loadConfig = nullptr;
    m_configEditor = nullptr;
}

void SettingsFormRegistry::setConfigFileDialogs(SaveConfigFileDialog save, LoadConfigFileDialog load)
{
    m_saveConfig = std::move(save);
    m_loadConfig = std::move(load);
}

SettingsFormRegistry& settingsForms()
{
    static SettingsFormRegistry registry;
    return registry;
}

SettingsFormRegistry& appConfigForms()
{
    static SettingsFormRegistry registry;
    return registry;
}

} // namespace qz::forms
