/*
 * Redirects the data folders through environment variables, then drops the process-wide objects so
 * that the next access builds them anew. Prompts are answered by a script and can be read back
 * afterwards. A ShellEnv has to be made before a test touches the settings, and windows under test
 * have to be destroyed before it.
 */
#pragma once

// Fixtures of the shell tests: user folders in a temporary folder, scripted prompts, fresh
// process-wide objects, and a document that records the hooks the frame calls.

#include "base/gui/qzBaseDocumentForm.h"
#include "base/gui/vrkToolWindow.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "support/testutil.h"

#include <QShowEvent>
#include <QTemporaryDir>

#include <memory>

namespace shelltest {

class ShellEnv {
public:
    ShellEnv()
    {
        for (const char* name :
            { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" })
            env.set(name, dir.filePath(QString::fromLatin1(name)));
        // Comes after the variables, so settings built from now on see the temporary folders.
        resetSingletons();
    }
    ~ShellEnv() { resetSingletons(); }
    ShellEnv(const ShellEnv&) = delete;
    ShellEnv& operator=(const ShellEnv&) = delete;

    // Tool windows go first, as they may still use the settings, signals or logger while being
    // destroyed.
    static void resetSingletons()
    {
        qz::freeToolWindows();
        devices::freeNuvoDevices();
        qz::freeGlobalSettings();
        qz::freeSignals();
        qz::resetGlobalLoggerForTests();
    }

    QTemporaryDir dir;
    qztest::ScopedEnv env;
    qz::ScriptedPrompts prompts;
    // Refers to prompts, so it must be declared after it and is destroyed before it.
    qz::ScopedPrompts scoped { prompts };
};

// Records "<name>:<hook>" for every hook the frame calls.
class FakeDocument : public TBaseDocumentForm {
public:
    // The list is not owned and has to outlive the document; with null nothing is recorded.
    FakeDocument(QString name, QStringList* log)
        : m_log(log)
    {
        setObjectName(name);
    }
    void BeforeShow() override
    {
        record(QStringLiteral("BeforeShow"));
        TBaseDocumentForm::BeforeShow();
    }
    void BeforeHide() override
    {
        record(QStringLiteral("BeforeHide"));
        TBaseDocumentForm::BeforeHide();
    }
    // The answer comes from the public flag, so a test can switch between refusing and agreeing.
    bool CanClose() override
    {
        record(QStringLiteral("CanClose"));
        return canClose;
    }
    void SaveLayout() override { record(QStringLiteral("SaveLayout")); }
    void LoadLayout() override { record(QStringLiteral("LoadLayout")); }
    bool canClose = true;

protected:
    // Recorded from Qt's show event, so "shown" stands for the widget really being shown, not just
    // for BeforeShow having been called.
    void showEvent(QShowEvent* e) override
    {
        record(QStringLiteral("shown"));
        TBaseDocumentForm::showEvent(e);
    }

private:
    void record(const QString& hook)
    {
        if (m_log)
            m_log->append(objectName() + QLatin1Char(':') + hook);
    }
    QStringList* m_log;
};

} // namespace shelltest
