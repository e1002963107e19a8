// The status window, headless: the time rows and the loaded file's channels as curves.

#include "programs/pellquin/lib/qzFormMQTTInfo.h"

#include "base/qzFormat.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFiler.h"

#include <gtest/gtest.h>

namespace {

// Drives one form through its three inputs in turn: time values that come back as formatted text,
// a null filer that ends in a message, and a filer with two channels that must give two curves,
// even when shown twice.
TEST(StatusWindow, TimeRowsAndCurves)
{
    auto form = qz::makeForm<TFormMQTTInfo>();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("FormMQTTInfo"));
    const TDateTime start = qz::EncodeDateTime(2024, 1, 31, 12, 34, 56, 789);
    // TDateTime counts days, so 1.5 / 86400.0 is one and a half seconds: 12:34:56:789 becomes
    // 12:34:58:289.
    form->SetTimes(start + 1.5 / 86400.0, start, start + 10.0 / 86400.0);
    EXPECT_EQ(form->TimeStampText(), QStringLiteral("31.01.2024 12:34:58:289"));
    EXPECT_EQ(form->StartTimeText(), QStringLiteral("31.01.2024 12:34:56:789"));
    EXPECT_EQ(form->EndTimeText(), QStringLiteral("31.01.2024 12:35:06:789"));

    // Installed before ShowData(nullptr), so the message is recorded here and can be compared.
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    form->ShowData(nullptr);
    EXPECT_EQ(
        prompts.texts(qz::ScriptedPrompts::CallKind::Message), QStringList { "Keine Daten zum Anzeigen vorhanden!" });

    TqzDataFiler file;
    for (const char* name : { "Speed", "Mode" }) {
        auto ch = qz::createVariable<TqzChannelXY>();
        ch->SetName(QString::fromLatin1(name));
        ch->SetTriggerTime(start);
        ch->AppendXY(0, 1);
        ch->AppendXY(1, 2);
        file.Add(std::move(ch));
    }
    form->ShowData(&file);
    EXPECT_EQ(form->Channels().Count(), 2);
    EXPECT_EQ(form->Curve()->Count(), 2);
    form->ShowData(&file); // again: replaced, not added
    EXPECT_EQ(form->Curve()->Count(), 2);
}

} // namespace
