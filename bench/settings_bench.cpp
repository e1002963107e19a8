// Start-up cost of the settings store: loading a settings file of about 100 KB (parse plus the
// reflection walk that assigns every property), the parse alone, the walk alone and the save.

#include "base/qzPropertyList.h"
#include "base/qzXMLObjectStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Builds a settings tree of globals, a device list and devices, and times how it is loaded,
// parsed, walked and saved. The device's properties cover strings, numbers, a flag, a time and a
// string list, so that several value types take part. The fixture fills such a tree and saves it
// once; the load and parse benchmarks read that file, while the walk and the save work on a tree
// in memory. The INI import at the end is independent of the tree and only uses the fixture's
// folder.
class TBenchDevice : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Address MEMBER m_address)
    Q_PROPERTY(QString Name MEMBER m_name)
    Q_PROPERTY(QString Serial MEMBER m_serial)
    Q_PROPERTY(int Port MEMBER m_port)
    Q_PROPERTY(int Timeout MEMBER m_timeout)
    Q_PROPERTY(bool AutoConnect MEMBER m_auto)
    Q_PROPERTY(double Rate MEMBER m_rate)
    Q_PROPERTY(double Offset MEMBER m_offset)
    Q_PROPERTY(qz::DateTimeValue LastSeen MEMBER m_lastSeen)
    Q_PROPERTY(QStringList Notes MEMBER m_notes)
public:
    using TPersistent::TPersistent;
    QString m_address, m_name, m_serial;
    int m_port = 0, m_timeout = 0;
    bool m_auto = false;
    double m_rate = 0, m_offset = 0;
    qz::DateTimeValue m_lastSeen;
    QStringList m_notes;
};

// Its entries are all of one class, so providing an object adds a new TBenchDevice without reading
// back the DeviceType that the other override writes.
class TBenchDeviceList : public TqzVarObjectList {
    Q_OBJECT
public:
    using TqzVarObjectList::TqzVarObjectList;
    void VarObjectWriteProviderInfo(int, TqzXMLObjectStore& storage, pugi::xml_node node) override
    {
        storage.WriteValueXML(node, QStringLiteral("DeviceType"), QStringLiteral("logger"));
    }
    void VarObjectProvideObject(int, TqzXMLObjectStore&, pugi::xml_node) override
    {
        Add(std::make_unique<TBenchDevice>());
    }
};

// Devices has a READ accessor but no setter, so a loader cannot replace the list and has to fill
// the one that exists. The pointer leads to a member and is valid only as long as the globals
// object.
class TBenchGlobals : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString DataPath MEMBER m_dataPath)
    Q_PROPERTY(int Language MEMBER m_language)
    Q_PROPERTY(TBenchDeviceList* Devices READ Devices)
public:
    using TPersistent::TPersistent;
    TBenchDeviceList* Devices() { return &m_devices; }
    QString m_dataPath;
    int m_language = 0;

private:
    TBenchDeviceList m_devices;
};

void fill(TBenchGlobals& g, int devices)
{
    g.m_dataPath = QStringLiteral("/home/messung/Daten");
    for (int i = 0; i < devices; ++i) {
        auto d = std::make_unique<TBenchDevice>();
        d->m_address = QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        d->m_name = QStringLiteral("Messgerät %1").arg(i);
        d->m_serial = QStringLiteral("SN-%1").arg(100000 + i);
        d->m_port = 5025;
        d->m_timeout = 3000;
        d->m_auto = i % 2;
        d->m_rate = 1000.0 + i;
        d->m_offset = -0.125 * i;
        // The divisor has to be a double: 180 / 1440.0 adds 0.125, while an integer division would
        // add 0 for every device here.
        d->m_lastSeen = 45322.0 + i / 1440.0;
        d->m_notes = { QStringLiteral("Halle 3"), QStringLiteral("Prüfstand %1").arg(i) };
        g.Devices()->Add(std::move(d));
    }
}

struct Fixture {
    QTemporaryDir dir;
    QString file;
    qint64 size = 0;
    Fixture()
    {
        file = dir.filePath(QStringLiteral("default.settings.xml"));
        TBenchGlobals g;
        fill(g, 360); // about 100 KB
        // The object name must be the same as the one BM_LoadSettingsFile passes. Without this
        // file the load and parse rows have nothing to read, so a failed save ends the process.
        if (!SaveObjectToFile(&g, QStringLiteral("vrkglobals"), file))
            qFatal("The settings fixture cannot be written to %s", qPrintable(file));
        size = QFileInfo(file).size();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_LoadSettingsFile(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // A new object for each pass, because loading adds devices to the list and a reused one
        // could grow from pass to pass. Its construction and destruction are part of the measured
        // time.
        TBenchGlobals g;
        benchmark::DoNotOptimize(LoadObjectFromFile(&g, QStringLiteral("vrkglobals"), f.file));
    }
    state.SetBytesProcessed(state.iterations() * f.size);
    state.counters["file_bytes"] = double(f.size);
}
BENCHMARK(BM_LoadSettingsFile)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParseSettingsFile(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        TqzXMLObjectStore store(QStringLiteral("ObjectStore"), 2);
        store.LoadFromFile(f.file);
        benchmark::DoNotOptimize(store.XmlDocument().document_element());
    }
    state.SetBytesProcessed(state.iterations() * f.size);
}
BENCHMARK(BM_ParseSettingsFile)->UseRealTime()->Unit(benchmark::kMillisecond);

// Property list over each device and the text of every property: what a save does per object.
void BM_ReflectionWalk(benchmark::State& state)
{
    TBenchGlobals g;
    fill(g, 300);
    // Summed over all passes as the lists report their counts, so the total goes to
    // SetItemsProcessed without being multiplied by the iterations.
    qint64 properties = 0;
    for (auto _ : state) {
        for (int i = 0; i < g.Devices()->Count(); ++i) {
            TqzPropertyList l;
            l.SetIsoFormat(true);
            l.SetInstance(g.Devices()->Item(i));
            for (int k = 0; k < l.Count(); ++k)
                benchmark::DoNotOptimize(l.Properties(k)->GetStringValue());
            properties += l.Count();
        }
    }
    state.SetItemsProcessed(properties);
}
BENCHMARK(BM_ReflectionWalk)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SaveSettingsFile(benchmark::State& state)
{
    Fixture& f = fixture();
    TBenchGlobals g;
    fill(g, 300);
    // A name of its own, so that saving does not overwrite the fixture's file, which the load and
    // parse benchmarks read.
    const QString file = f.dir.filePath(QStringLiteral("save.settings.xml"));
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveObjectToFile(&g, QStringLiteral("vrkglobals"), file));
    state.SetBytesProcessed(state.iterations() * f.size);
}
BENCHMARK(BM_SaveSettingsFile)->UseRealTime()->Unit(benchmark::kMillisecond);

// INI import of one section with many keys: keys per second stays the same from a thousand to
// fifty thousand keys when the import is linear in them.
void BM_ImportIniSection(benchmark::State& state)
{
    Fixture& f = fixture();
    const int keys = int(state.range(0));
    const QString file = f.dir.filePath(QStringLiteral("keys-%1.ini").arg(keys));
    {
        // The inner block ends the life of this QFile, which closes it and flushes the text to
        // disk before the import opens the same path.
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the INI file");
        QByteArray text("[Kanaele]\r\n");
        for (int i = 0; i < keys; ++i)
            text += "Kanal" + QByteArray::number(i) + "=Wert " + QByteArray::number(i) + "\r\n";
        out.write(text);
    }
    for (auto _ : state) {
        TqzXmlFile x(QStringLiteral("ObjectStore"), 2);
        x.ImportIniFile(file, QStringLiteral("ini"));
        benchmark::DoNotOptimize(x.XmlDocument().document_element());
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_ImportIniSection)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

#include "settings_bench.moc"
