#pragma once

// Fixtures of the cloud document and server tree tests: user folders in a temporary folder, fresh
// process-wide objects, scripted prompts, a fixed clock, the log lines, and a wait window that
// runs its work at once and keeps the progress it was told.

#include "base/gui/qzFormWait.h"
#include "base/qzSignals.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzCloud/cloud_log_lines.h"
#include "qz/qzCloud/core/cloud_test_helpers.h"
#include "support/testutil.h"

#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

namespace cloudtest {

class GuiEnv {
public:
    GuiEnv()
    {
        for (const char* name :
            { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" })
            env.set(name, dir.filePath(QString::fromLatin1(name)));
        resetSingletons();
        log = std::make_unique<LogLines>();
    }
    ~GuiEnv()
    {
        log.reset();
        resetSingletons();
    }
    GuiEnv(const GuiEnv&) = delete;
    GuiEnv& operator=(const GuiEnv&) = delete;

    static void resetSingletons()
    {
        qz::freeGlobalSettings();
        qz::freeSignals();
    }

    // The wait window of the tests: the work runs at once; every progress call is kept.
    std::function<bool(const TOnFormWaitRunEvent&)> waitRunner()
    {
        return [this](const TOnFormWaitRunEvent& run) {
            bool result = true;
            bool canceled = cancelAfter == 0;
            int calls = 0;
            run(
                nullptr,
                [this, &calls, &canceled](QObject*, const QString& caption, const QString& text, int pos, bool) {
                    progress.push_back({ caption, text, pos });
                    if (cancelAfter >= 0 && ++calls >= cancelAfter)
                        canceled = true;
                },
                result, canceled);
            return result;
        };
    }

    struct Progress {
        QString caption;
        QString text;
        int position;
    };

    QTemporaryDir dir;
    qztest::ScopedEnv env;
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped { prompts };
    std::unique_ptr<LogLines> log;
    std::vector<Progress> progress;
    int cancelAfter = -1; // progress calls after which "Abbruch" is pressed; -1: never
};

} // namespace cloudtest
