/*
 * Gives the editor tests a window whose dialogs answer from a script and whose files live in a
 * temporary folder. SetUp installs a hook that keeps the last message window's text, then creates
 * the editor; TearDown undoes both and fails the test on prompts nobody scripted.
 */
#pragma once

#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/candb/gui/qzDbcTreeModel.h"
#include "qz/qzDevices/core/candb/gui/qzFormShowMsgText.h"
#include "qz/qzDevices/core/candb/gui/qzNuvoRidEdeDlgDBCEditor.h"
#include "qz/qzDevices/core/candb/qzCanTools.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"
#include "support/testutil.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// An editor with scripted prompts, a recorded message window and a scratch folder holding copies
// of the fixtures.
class DbcEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetShowMsgTextHook([this](const QString& heading, const QStringList& lines) {
            msgHeading = heading;
            msgLines = lines;
        });
        editor = std::make_unique<TFrmDbcEditor>();
    }
    void TearDown() override
    {
        // The editor goes first, while the hook and the scripted prompts are still in place for
        // whatever it does on destruction.
        editor.reset();
        // The hook captures this, so it must not outlive the test object.
        SetShowMsgTextHook({});
        TqzCanTools::SetChecker({});
        EXPECT_TRUE(prompts.unexpected().isEmpty()) << prompts.unexpected().join(QStringLiteral("; ")).toStdString();
    }

    // A copy of a fixture in the scratch folder.
    QString fixture(const QString& name, const QString& as = {})
    {
        const QString target = dir.filePath(as.isEmpty() ? name : as);
        // QFile::copy does not overwrite an existing target.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(QStringLiteral(QZ_TEST_SOURCE_DIR "/fixtures/") + name, target));
        // The copy takes over the source's permissions; from a read-only source tree, saving to it
        // would fail.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

    TCanMessage* message(const QString& name) const
    {
        TCanNode* node = editor->DbcFile()->CanNode();
        for (int i = 0; i < node->Count(); ++i)
            if (node->Messages(i)->Name() == name)
                return node->Messages(i);
        return nullptr;
    }

    // A null msg gives null, so the result of message() can be passed in unchecked.
    TCanSignal* signal(TCanMessage* msg, const QString& name) const
    {
        for (int i = 0; msg && i < msg->Count(); ++i)
            if (msg->Signals(i)->Name() == name)
                return msg->Signals(i);
        return nullptr;
    }

    // The texts of the messages shown so far.
    QStringList messages() const { return prompts.texts(qz::ScriptedPrompts::CallKind::Message); }

    QTemporaryDir dir;
    qz::ScriptedPrompts prompts;
    // Declared after prompts, which it refers to, and therefore destroyed before it.
    qz::ScopedPrompts scopedPrompts { prompts };
    std::unique_ptr<TFrmDbcEditor> editor;
    QString msgHeading;
    QStringList msgLines;
};
