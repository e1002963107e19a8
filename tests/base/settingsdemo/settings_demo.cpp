// The small end-to-end program of the foundation: it builds settings objects and measurement
// channels, saves them to one settings file under three paths, reads them back into fresh objects
// and compares every published property. Exit code 0 when everything came back equal.
//
// Channels enter the settings file as persisted objects: the store writes their published
// properties (names, units, time axis, parameters) and re-creates each channel by its class from
// a "Provider" element. Their samples are no published property and stay out of settings files;
// samples travel in the channels' stream records of the data files.
//
//   settings_demo [settings file]     (default: a file in a temporary folder)

#include "base/qzPropertyList.h"
#include "base/qzXMLObjectStore.h"
#include "qz/qzData/qzChannels.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

class TDemoTarget : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Address MEMBER m_address)
    Q_PROPERTY(int Port MEMBER m_port)
public:
    using TCollectionItem::TCollectionItem;
    QString m_address;
    int m_port = 0;
};

class TDemoSettings : public TPersistent {
    Q_OBJECT
public:
    enum TDemoMode { dmOff, dmRecord, dmReplay };
    Q_ENUM(TDemoMode)

private:
    Q_PROPERTY(QString Name MEMBER m_name)
    Q_PROPERTY(double SampleRate MEMBER m_sampleRate)
    Q_PROPERTY(bool AutoStart MEMBER m_autoStart)
    Q_PROPERTY(TDemoMode Mode MEMBER m_mode)
    Q_PROPERTY(qz::DateTimeValue LastRun MEMBER m_lastRun)
    Q_PROPERTY(QStringList RecentFiles MEMBER m_recent)
    Q_PROPERTY(TCollection* Targets READ Targets)

public:
    explicit TDemoSettings(QObject* parent = nullptr)
        : TPersistent(parent)
        , m_targets(TCollection::factoryOf<TDemoTarget>(), this)
    {
    }
    TCollection* Targets() { return &m_targets; }

    QString m_name;
    double m_sampleRate = 0;
    bool m_autoStart = false;
    TDemoMode m_mode = dmOff;
    qz::DateTimeValue m_lastRun;
    QStringList m_recent;

private:
    TCollection m_targets;
};

// The channels of a measurement, re-created by class name when they are read back.
class TDemoChannelList : public TqzVarObjectList {
    Q_OBJECT
public:
    using TqzVarObjectList::TqzVarObjectList;
    TqzChannelBase* Channel(int index) const { return static_cast<TqzChannelBase*>(Item(index)); }

    void VarObjectWriteProviderInfo(int index, TqzXMLObjectStore& storage, pugi::xml_node node) override
    {
        storage.WriteValueXML(node, QStringLiteral("ClassName"), Channel(index)->ClassName());
    }
    void VarObjectProvideObject(int index, TqzXMLObjectStore& storage, pugi::xml_node node) override
    {
        (void)index;
        const QString kind = storage.GetValueExXML(node, QStringLiteral("ClassName"), QString()).toString();
        if (kind == QLatin1String("TqzChannelSimple"))
            Add(qz::createVariable<TqzChannelSimple>());
        else if (kind == QLatin1String("TqzChannelXY"))
            Add(qz::createVariable<TqzChannelXY>());
    }
};

// Compares the texts of every published property, descending into sub-objects and collections.
// With writableOnly, properties that cannot be set (counts, extremes) are left out: the store
// writes them for the reader of the file but never reads them back.
bool sameObject(QObject* a, QObject* b, const QString& where, QTextStream& err, bool writableOnly = false)
{
    TqzPropertyList la, lb;
    la.SetIsoFormat(true);
    lb.SetIsoFormat(true);
    la.SetInstance(a);
    lb.SetInstance(b);
    bool same = la.Count() == lb.Count();
    for (int i = 0; same && i < la.Count(); ++i) {
        TqzProperty& pa = *la.Properties(i);
        TqzProperty& pb = *lb.Properties(i);
        const QString name = where + QLatin1Char('.') + pa.Name();
        if (pa.Name() != pb.Name()) {
            err << name << ": " << pb.Name() << " an derselben Stelle\n";
            same = false;
        } else if (writableOnly && !pa.IsWritable()) {
            continue;
        } else if (pa.IsStringList()) {
            if (pa.AsStrings() != pb.AsStrings()) {
                err << name << ": " << pa.AsStrings().join(u'|') << " != " << pb.AsStrings().join(u'|') << "\n";
                same = false;
            }
        } else if (QObject* sa = pa.AsObject()) {
            same = sameObject(sa, pb.AsObject(), name, err);
        } else if (pa.GetStringValue() != pb.GetStringValue()) {
            err << name << ": " << pa.GetStringValue() << " != " << pb.GetStringValue() << "\n";
            same = false;
        }
    }
    auto* ca = qobject_cast<TCollection*>(a);
    auto* cb = qobject_cast<TCollection*>(b);
    if (same && ca) {
        same = cb && ca->Count() == cb->Count();
        for (int i = 0; same && i < ca->Count(); ++i)
            same = sameObject(ca->Items(i), cb->Items(i), where + QStringLiteral("[%1]").arg(i), err);
    }
    return same;
}

bool sameChannels(const TDemoChannelList& a, const TDemoChannelList& b, QTextStream& err)
{
    if (a.Count() != b.Count()) {
        err << "channels: " << a.Count() << " != " << b.Count() << "\n";
        return false;
    }
    for (int i = 0; i < a.Count(); ++i) {
        const QString where = QStringLiteral("channels[%1]").arg(i);
        if (a.Channel(i)->ClassName() != b.Channel(i)->ClassName()) {
            err << where << ": " << a.Channel(i)->ClassName() << " != " << b.Channel(i)->ClassName() << "\n";
            return false;
        }
        if (!sameObject(a.Channel(i), b.Channel(i), where, err, true))
            return false;
    }
    return true;
}

void fillChannels(TDemoChannelList& list)
{
    auto speed = qz::createVariable<TqzChannelSimple>();
    speed->SetNamespace(QStringLiteral("logger1.can"));
    speed->SetName(QStringLiteral("Drehzahl"));
    speed->SetYUnit(QStringLiteral("1/min"));
    speed->SetxUnit(QStringLiteral("s"));
    speed->SetxDelta(0.001);
    speed->SetxOffset(-0.25);
    speed->SetTriggerTime(45322.5);
    speed->SetComment(QStringLiteral("Motor, Prüfstand 1"));
    speed->SetParameters({ QStringLiteral("Quelle=CAN1"), QStringLiteral("Faktor=0.125") });
    for (int i = 0; i < 100; ++i)
        speed->AppendY(800 + 12.5 * i);
    list.Add(std::move(speed));

    auto temp = qz::createVariable<TqzChannelXY>();
    temp->SetName(QStringLiteral("Öltemperatur"));
    temp->SetYUnit(QStringLiteral("°C"));
    temp->SetxUnit(QStringLiteral("s"));
    temp->SetTriggerTime(45322.75);
    temp->SetReadonly(true);
    for (int i = 0; i < 10; ++i)
        temp->AppendXY(0.5 * i * i, 20.0 + i / 3.0);
    list.Add(std::move(temp));
}

void fill(TDemoSettings& s, int variant)
{
    s.m_name = QStringLiteral("Prüfstand %1").arg(variant);
    s.m_sampleRate = 1000.5 * variant;
    s.m_autoStart = variant % 2;
    s.m_mode = TDemoSettings::dmRecord;
    s.m_lastRun = 45322.0 + variant / 24.0;
    s.m_recent = { QStringLiteral("/daten/lauf1.ylf"), QStringLiteral("/daten/lauf 2.ylf") };
    for (int i = 0; i < 3; ++i) {
        auto* t = static_cast<TDemoTarget*>(s.Targets()->Add());
        t->m_address = QStringLiteral("127.0.0.%1").arg(i + 1);
        t->m_port = 5025 + i;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTemporaryDir tmp;
    const QString file
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.filePath(QStringLiteral("default.settings.xml"));

    TDemoSettings first, second;
    fill(first, 1);
    fill(second, 2);
    if (!SaveObjectToFile(&first, QStringLiteral("demo\\first"), file)
        || !SaveObjectToFile(&second, QStringLiteral("demo\\second"), file)) {
        err << "Speichern nach " << file << " fehlgeschlagen\n";
        return 1;
    }

    TDemoChannelList channels;
    fillChannels(channels);
    if (!SaveObjectToFile(&channels, QStringLiteral("demo\\channels"), file)) {
        err << "Speichern der Kanäle nach " << file << " fehlgeschlagen\n";
        return 1;
    }

    TDemoSettings firstBack, secondBack;
    if (!LoadObjectFromFile(&firstBack, QStringLiteral("demo\\first"), file)
        || !LoadObjectFromFile(&secondBack, QStringLiteral("demo\\second"), file)) {
        err << "Laden aus " << file << " fehlgeschlagen\n";
        return 1;
    }
    TDemoChannelList channelsBack;
    if (!LoadObjectFromFile(&channelsBack, QStringLiteral("demo\\channels"), file)) {
        err << "Laden der Kanäle aus " << file << " fehlgeschlagen\n";
        return 1;
    }
    const bool ok = sameObject(&first, &firstBack, QStringLiteral("first"), err)
        && sameObject(&second, &secondBack, QStringLiteral("second"), err) && sameChannels(channels, channelsBack, err);
    out << (ok ? "gleich: " : "verschieden: ") << file << "\n";
    return ok ? 0 : 1;
}

#include "settings_demo.moc"
