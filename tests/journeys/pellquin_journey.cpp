// The MQTT player as its user works with it: a new profile pointed at the broker on loopback, a
// recording opened through the file dialog, two of its channels put on the telemetry list,
// connect and play; a second client (mosquitto_sub) sees the telemetry. Then the broker goes away
// and comes back, and the player goes on publishing without the user doing anything.

#include "journeys/journey.h"

#include "base/qzDateTime.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "programs/pellquin/lib/qzDataFilePellquinDlg.h"
#include "programs/pellquin/pellquinStartup.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "support/qzMosquitto.h"

#include <QAction>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <limits>

using namespace journey;

namespace {

const QString kTelemetry = QStringLiteral("v1/devices/me/telemetry");

// A drive of 3 s: "Speed" equals the time, "Longitude" stays at 8.6, "Mode" is 0.
void writeRecording(const QString& path)
{
    TqzDataFilerYlf4 writer(path);
    const TDateTime trigger = qz::UnixNsToDateTime(1706704496000000000LL);
    const auto channel = [&](const char* name, const std::function<double(double)>& value) {
        auto ch = qz::createVariable<TqzChannelXY>();
        ch->SetName(QString::fromLatin1(name));
        ch->SetTriggerTime(trigger);
        for (int i = 0; i <= 30; ++i)
            ch->AppendXY(i / 10.0, value(i / 10.0));
        writer.Add(std::move(ch));
    };
    channel("Speed", [](double t) { return t; });
    channel("Longitude", [](double) { return 8.6; });
    channel("Mode", [](double) { return 0; });
    ASSERT_TRUE(writer.Save());
}

// The telemetry objects among the subscriber's lines ("<topic> <payload>").
QList<QJsonObject> telemetry(const QList<QByteArray>& lines)
{
    QList<QJsonObject> out;
    for (const QByteArray& line : lines) {
        const qsizetype blank = line.indexOf(' ');
        if (QString::fromUtf8(line.left(blank)) == kTelemetry)
            out << QJsonDocument::fromJson(line.mid(blank + 1)).object();
    }
    return out;
}

// What the subscriber has received so far (reads its output without waiting).
QList<QByteArray> received(qztest::MqttSubscriber& sub)
{
    return sub.waitForLines(std::numeric_limits<int>::max(), 0);
}

void typeIntoGrid(qz::PropertyGrid* grid, const char* row, const QString& text)
{
    QWidget* editor = grid->editor(QString::fromLatin1(row));
    ASSERT_TRUE(editor) << row;
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        line = editor->findChild<QLineEdit*>();
    ASSERT_TRUE(line) << row;
    typeInto(line, text);
    editor->clearFocus();
    settle(50);
}

TEST(PellquinJourney, ReplaysToTheBrokerAndGoesOnWhenTheBrokerComesBack)
{
    // The player's port follows from its profile (1883): a network of the journey's own.
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    qztest::MosquittoBroker broker(qztest::MosquittoConfig { .port = 1883 });
    ASSERT_TRUE(broker.start());
    auto sub = std::make_unique<qztest::MqttSubscriber>(broker, QStringLiteral("v1/devices/me/#"));
    ASSERT_TRUE(sub->start());

    const QString dir = session().home() + QStringLiteral("/Aufnahmen");
    QDir().mkpath(dir);
    const QString recording = dir + QStringLiteral("/fahrt.ylf");
    writeRecording(recording);

    const auto services = pellquin::startUp(*qobject_cast<QApplication*>(qApp));
    auto window = qz::makeForm<TFormPellquin>();
    window->resize(1200, 760);
    window->show();
    shot(QStringLiteral("pellquin-started"));

    clickAction(window.get(), window->Action(QStringLiteral("Neue Einstellung")));
    ASSERT_GE(window->ProfileList()->count(), 1);
    typeIntoGrid(window->Grid(), "Server", QStringLiteral("127.0.0.1"));
    typeIntoGrid(window->Grid(), "DeviceID", QStringLiteral("journey-player"));
    typeIntoGrid(window->Grid(), "Interval", QStringLiteral("1"));
    shot(QStringLiteral("pellquin-profile"));

    {
        ModalAnswer open(QStringLiteral("pellquin-open-dialog"), chooseFile(recording));
        clickAction(window.get(), window->Action(QStringLiteral("Datendatei öffnen")));
        ASSERT_TRUE(waitFor([&] { return open.answered(); }));
    }
    ASSERT_TRUE(waitFor([&] { return window->ChannelList()->topLevelItemCount() >= 3; }))
        << window->ChannelList()->topLevelItemCount();
    // The user drags the two channels from the channel list onto the telemetry list.
    window->DropChannels(window->TelemetryList(), TFormPellquin::DropSource::FileChannels,
        { QStringLiteral("Speed"), QStringLiteral("Longitude") });
    EXPECT_EQ(window->TelemetryList()->topLevelItemCount(), 2);
    shot(QStringLiteral("pellquin-file-and-telemetry"));

    clickAction(window.get(), window->Action(QStringLiteral("Verbinden")));
    clickAction(window.get(), window->Action(QStringLiteral("Wiedergabe starten")));
    settle(1500);
    shot(QStringLiteral("pellquin-started-playing"));
    ASSERT_TRUE(waitFor([&] { return telemetry(received(*sub)).size() >= 3; }, 20000))
        << sub->lines().join('\n').toStdString() << "\nbroker:\n"
        << broker.log().toStdString();
    shot(QStringLiteral("pellquin-playing"));
    const QList<QJsonObject> got = telemetry(received(*sub));
    for (const QJsonObject& o : got) {
        EXPECT_EQ(o.value(QStringLiteral("Longitude")).toDouble(), 8.6);
        EXPECT_GE(o.value(QStringLiteral("Speed")).toDouble(-1), 0.0);
        EXPECT_LE(o.value(QStringLiteral("Speed")).toDouble(99), 3.0);
        EXPECT_FALSE(o.contains(QStringLiteral("Mode")));
    }
    EXPECT_TRUE(broker.log().contains("journey-player"));

    // The broker goes away for a while and comes back.
    sub.reset();
    broker.stop();
    settle(2500);
    shot(QStringLiteral("pellquin-broker-away"));
    ASSERT_TRUE(broker.restart());
    sub = std::make_unique<qztest::MqttSubscriber>(broker, QStringLiteral("v1/devices/me/#"));
    ASSERT_TRUE(sub->start());
    EXPECT_TRUE(waitFor([&] { return telemetry(received(*sub)).size() >= 2; }, 30000))
        << "nothing arrived after the broker came back";
    shot(QStringLiteral("pellquin-broker-back"));

    clickAction(window.get(), window->Action(QStringLiteral("Wiedergabe beenden")));
    clickAction(window.get(), window->Action(QStringLiteral("Trennen")));
    shot(QStringLiteral("pellquin-stopped"));
    window->close();
}

} // namespace

QZ_JOURNEY_MAIN(QApplication)
