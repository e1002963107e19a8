/*
 * Gives each test its own folder tree and resets the state that tests would otherwise share. SetUp
 * points the QZ_ variables into the temporary folder and clears keys, logger and hooks; TearDown
 * clears them again.
 */
#pragma once

// A temporary home for the global settings: every special folder, the key of the stored
// passwords and the logger start fresh for each test.

#include "base/qzKeyState.h"
#include "base/qzLog.h"
#include "base/vrkGlobal.h"
#include "platform/os/qzSecrets.h"

#include "support/testutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class GlobalSettingsHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a folder.
        ASSERT_TRUE(m_home.isValid());
        setEnv("QZ_LOCAL_DATA", "local");
        setEnv("QZ_ROAMING_DATA", "roaming");
        setEnv("QZ_COMMON_DATA", "common");
        setEnv("QZ_DOCUMENTS", "documents");
        setEnv("QZ_PUBLIC_DOCS", "public");
        qz::os::forgetSecretKeys();
        qz::resetGlobalLoggerForTests();
        qz::setCtrlKeyStateProvider({});
        qz::setGlobalSettingsHooks({});
    }
    void TearDown() override
    {
        // Freed first, while the variables still point into the temporary folder.
        qz::freeGlobalSettings();
        qz::setCtrlKeyStateProvider({});
        qz::setGlobalSettingsHooks({});
        m_env.restore();
        qz::os::forgetSecretKeys();
        qz::resetGlobalLoggerForTests();
    }
    QString path(const QString& rel) const { return m_home.path() + QLatin1Char('/') + rel; }
    void setEnv(const char* name, const char* rel) { m_env.set(name, path(QLatin1String(rel))); }

    // Declared before m_env, so the folder is destroyed after it.
    QTemporaryDir m_home;

private:
    qztest::ScopedEnv m_env;
};
