#pragma once

// The registry of the screenshot tool. A shot is a function that builds a window with fixture
// data (without running its modal loop) and returns it; the tool shows it, lets it paint and saves
// the picture as <name>.png.
//
//     QZ_SHOT(settings_dialog, QSize(640, 480)) { return std::make_unique<TFormSettings>(...); }

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace qzshots {

using Factory = std::function<std::unique_ptr<QWidget>()>;

struct Shot {
    QString name;
    Factory make;
    QSize size; // the window's size; its own size hint when invalid
};

void registerShot(const QString& name, Factory make, QSize size = {});
const std::vector<Shot>& shots();

struct Registrar {
    Registrar(const char* name, Factory make, QSize size = {})
    {
        registerShot(QString::fromLatin1(name), std::move(make), size);
    }
};

} // namespace qzshots

#define QZ_SHOT(name, ...)                                                                                             \
    static std::unique_ptr<QWidget> qzshot_make_##name();                                                              \
    static const qzshots::Registrar qzshot_reg_##name(#name, &qzshot_make_##name __VA_OPT__(, ) __VA_ARGS__);          \
    static std::unique_ptr<QWidget> qzshot_make_##name()
