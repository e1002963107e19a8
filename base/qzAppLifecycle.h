#pragma once

// The start-up and shut-down of a program as a list of named steps. Each step runs guarded: an
// error it raises is written to the logger at error level with the step's name and the message,
// and the next step runs all the same, so one failing part (a filter library that does not load,
// a settings file that cannot be written) never stops a program from starting or ending.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qz {

class AppLifecycle {
public:
    // `sender` is the sender of the log lines (e.g. the main window's name).
    explicit AppLifecycle(QString sender = {});

    // Appends a step; returns the list for chaining.
    AppLifecycle& step(const QString& name, std::function<void()> fn);
    int count() const { return int(m_steps.size()); }

    // Runs every step in the order added and returns the names of those that failed.
    QStringList run() const;

private:
    struct Step {
        QString name;
        std::function<void()> fn;
    };
    QString m_sender;
    std::vector<Step> m_steps;
};

// Runs one step guarded as above; true when it ran without an error.
bool runGuardedStep(const QString& name, const std::function<void()>& fn, const QString& sender = {});

} // namespace qz
