// Fuzz target of the MQTT player's connection profiles: any bytes as an exported profile
// (imported into the list) and as the settings file of every profile.
//
// Oracles: an import either adds exactly one profile or raises our error and adds nothing; an
// imported password is never kept; a settings file that cannot be read leaves the list as it was;
// whatever was read is written and read back alike.

#include "programs/pellquin/core/qzPellquinSettings.h"

#include "base/qzException.h"
#include "fuzz/qzFuzzHome.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString g_home;

// Every stored property of a profile and its lists, as text, for comparing models.
QStringList describe(const TPellquinSetting& s)
{
    QStringList out { s.Name(), s.Server(), s.DeviceID(), s.UserName(), s.Password(), s.TelemetryURL(),
        s.AttributesURL(), QString::number(s.Interval(), 'g', 17), s.SSL() ? QStringLiteral("SSL") : QString(),
        QString::number(s.ConnectionTimeoutSeconds(), 'g', 17), QString::number(s.ReconnectIntervalHours(), 'g', 17) };
    for (const TMQTTChannels* list : { s.TelemetryChannels(), s.AttributeChannels() }) {
        out << QStringLiteral("--");
        for (int i = 0; i < list->Count(); ++i) {
            const TMQTTChannel* c = list->Items(i);
            out << QString::number(int(c->ChannelType())) << c->ChannelName()
                << (c->Active() ? QStringLiteral("on") : QStringLiteral("off"));
            if (c->ChannelType() == mcdtManual)
                out << c->Value();
        }
    }
    return out;
}

QStringList describe(const TPellquinSettings& list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << describe(*list.Items(i)) << QStringLiteral("==");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_home = qzfuzz::fuzzHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = g_home + QStringLiteral("/profile.xml");
    const QString again = g_home + QStringLiteral("/again.xml");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }

    // Import into a list that holds one profile already.
    {
        TPellquinSettings settings;
        settings.AddSetting()->SetName(QStringLiteral("vorhanden"));
        TPellquinSetting* imported = nullptr;
        try {
            imported = settings.ImportSetting(file);
        } catch (const qz::Exception&) {
            if (settings.Count() != 1)
                std::abort();
        }
        if (imported) {
            if (settings.Count() != 2 || settings.Items(1) != imported || !imported->Password().isEmpty())
                std::abort();
            TPellquinSettings::ExportSetting(*imported, again);
            TPellquinSetting* back = settings.ImportSetting(again);
            if (describe(*back) != describe(*imported))
                std::abort();
        }
    }

    // The whole settings file.
    {
        TPellquinSettings settings;
        settings.AddSetting()->SetName(QStringLiteral("vorhanden"));
        const QStringList before = describe(settings);
        bool loaded = false;
        try {
            loaded = settings.LoadFromFile(file);
        } catch (const qz::Exception&) {
            std::abort(); // a load reports failure by its result
        }
        if (!loaded && describe(settings) != before)
            std::abort();
        if (loaded) {
            if (!settings.SaveToFile(again))
                std::abort();
            TPellquinSettings back;
            if (!back.LoadFromFile(again) || describe(back) != describe(settings))
                std::abort();
        }
    }
    QFile::remove(file);
    QFile::remove(again);
    return 0;
}
