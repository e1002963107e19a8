// Start to first window: pellquin beside drabwick, each started ten times in a new process on the
// offscreen platform with SSL_CERT_FILE naming the system's certificate bundle (which pellquin
// reads only when its first TLS connection needs it). Rows: the seconds of each program;
// vs_drabwick is pellquin's median divided by drabwick's (goal: 1.5 or less).

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// One start in a new process; the seconds it measured, or -1.
double startOnce(const QString& program)
{
    static QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QZ_ROAMING_DATA"), home.filePath(QStringLiteral("roaming")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    for (const char* bundle : { "/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt" })
        if (QFileInfo::exists(QString::fromLatin1(bundle))) {
            env.insert(QStringLiteral("SSL_CERT_FILE"), QString::fromLatin1(bundle));
            break;
        }
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/startup_child"), { program });
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    bool ok = false;
    const double s = p.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? s : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartToFirstWindow_PellquinVsDrabwick(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> pellquin, drabwick;
        for (int i = 0; i < 10; ++i) {
            const double d = startOnce(QStringLiteral("drabwick"));
            const double p = startOnce(QStringLiteral("pellquin"));
            if (d <= 0 || p <= 0) {
                state.SkipWithError("startup_child failed");
                return;
            }
            drabwick.push_back(d);
            pellquin.push_back(p);
        }
        const double mp = median(pellquin);
        const double md = median(drabwick);
        state.SetIterationTime(mp);
        state.counters["pellquin_s"] = mp;
        state.counters["drabwick_s"] = md;
        state.counters["vs_drabwick"] = mp / md;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StartToFirstWindow_PellquinVsDrabwick)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
