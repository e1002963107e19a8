// The small end-to-end program of the foundation: it builds settings objects, saves them to one
// settings file under two paths, reads them back into fresh objects and compares every published
// property. Exit code 0 when everything came back equal.
//
//   settings_demo [settings file]     (default: a file in a temporary folder)

#include "base/qzPropertyList.h"
#include "base/qzXMLObjectStore.h"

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

// Compares the texts of every published property, descending into sub-objects and collections.
bool sameObject(QObject* a, QObject* b, const QString& where, QTextStream& err)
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
        if (pa.IsStringList()) {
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

    // Channels of the data model go here once it stands: create them, persist them to the same
    // settings file beside the settings objects, read them back and compare them alike.

    TDemoSettings firstBack, secondBack;
    if (!LoadObjectFromFile(&firstBack, QStringLiteral("demo\\first"), file)
        || !LoadObjectFromFile(&secondBack, QStringLiteral("demo\\second"), file)) {
        err << "Laden aus " << file << " fehlgeschlagen\n";
        return 1;
    }
    const bool ok = sameObject(&first, &firstBack, QStringLiteral("first"), err)
        && sameObject(&second, &secondBack, QStringLiteral("second"), err);
    out << (ok ? "gleich: " : "verschieden: ") << file << "\n";
    return ok ? 0 : 1;
}

#include "settings_demo.moc"
