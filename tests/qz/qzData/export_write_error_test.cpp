// A write that fails part-way (a full disk) makes every export writer fail the way its Save
// promises, never report a truncated file as written: no target and no temporary file is left,
// and a file that was there before keeps its content. The failure is made with a file-size limit,
// which binds root as well.

#include "qz/qzData/qzDataFilerCSV.h"
#include "qz/qzData/qzDataFilerGPX.h"
#include "qz/qzData/qzDataFilerImcNative.h"
#include "qz/qzData/qzDataFilerML4.h"
#include "qz/qzData/qzDataFilerTDM.h"

#include "base/qzException.h"
#include "export_testutil.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <sys/resource.h>

namespace {

using namespace exporttest;

// Files this process writes may not grow beyond `bytes`; a write past the limit fails with EFBIG
// (SIGXFSZ is ignored meanwhile), as it would on a full disk. Both are put back when the object
// goes.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_old), 0);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

constexpr rlim_t kLimit = 64 * 1024;
constexpr int kSamples = 100000; // several hundred kilobytes in every format

std::vector<double> ramp(int n, double step)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = i * step;
    return v;
}

// How a writer reports a failed save: false (with the reason in its log output) or an error
// (the TDMS writer raises when it cannot append a channel's values).
enum class Report { False, Raises };

struct Row {
    const char* name;
    const char* fileName; // the filer's file name
    const char* target; // the file written, which exists before with old content
    std::function<std::unique_ptr<TqzDataFiler>(const QString& fileName)> make;
    Report report;
};

template <typename Filer> std::unique_ptr<TqzDataFiler> withRamp(const QString& fileName)
{
    auto f = std::make_unique<Filer>(fileName);
    f->Add(equidistant(QStringLiteral("a"), 0.001, ramp(kSamples, 0.25)));
    return f;
}

} // namespace

TEST(ExportWriteError, FullDiskFailsTheSaveAndKeepsTheOldFile)
{
    const Row rows[] = {
        { "CSV", "rec.csv", "rec.csv", withRamp<TqzDataFilerCSV>, Report::False },
        { "MATLAB", "rec.mat", "rec.mat", withRamp<TqzDataFilerML4>, Report::Raises },
        { "imc", "rec.raw", "rec_a.raw", withRamp<TqzDataFilerImcNative>, Report::False },
        { "TDMS", "rec.tdms", "rec.tdms", withRamp<TqzDataFilerTDM>, Report::Raises },
        { "GPX", "rec.gpx", "rec.gpx",
            [](const QString& fileName) -> std::unique_ptr<TqzDataFiler> {
                auto f = std::make_unique<TqzDataFilerGPX>(fileName);
                const std::vector<double> t = ramp(kSamples, 0.5);
                auto lat = xy(QStringLiteral("gps_latitude"), t, ramp(kSamples, 1e-6));
                auto lon = xy(QStringLiteral("gps_longitude"), t, ramp(kSamples, 2e-6));
                f->SetSignalLatitude(lat.get());
                f->SetSignalLongitude(lon.get());
                f->Add(std::move(lat));
                f->Add(std::move(lon));
                return f;
            },
            Report::Raises },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QTemporaryDir dir;
        const QString target = dir.filePath(QString::fromLatin1(r.target));
        qztest::writeFile(target, "old");
        std::unique_ptr<TqzDataFiler> filer = r.make(dir.filePath(QString::fromLatin1(r.fileName)));
        QString logged;
        filer->SetOnLogOutput([&](const QString& t) { logged += t; });
        {
            ScopedFileSizeLimit limit(kLimit);
            if (r.report == Report::Raises) {
                try {
                    (void)filer->Save();
                    ADD_FAILURE() << "no exception";
                } catch (const qz::Exception& e) {
                    // The TDMS writer names the system's cause, not only that writing failed.
                    if (QByteArray(r.name) == "TDMS") {
                        EXPECT_TRUE(e.message().contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << e.what();
                    }
                }
            } else {
                EXPECT_FALSE(filer->Save());
                EXPECT_FALSE(logged.isEmpty());
            }
        }
        EXPECT_EQ(qztest::readFile(target), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { QString::fromLatin1(r.target) });

        // Without the limit the same export is written whole, far beyond it.
        ASSERT_TRUE(filer->Save());
        EXPECT_GT(QFileInfo(target).size(), qint64(kLimit));
    }
}
