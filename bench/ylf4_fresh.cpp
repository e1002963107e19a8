// The child of the fresh-process rows of bench_ylf4: one measurement in a process of its own, so
// that every page it fills is new to it, as when a user opens a recording.
//
//   ylf4_fresh load FILE   loads the stream file
//   ylf4_fresh read FILE   reads the same bytes into fresh memory (the machine's limit: the kernel
//                          clears every new page)
//   ylf4_fresh repeat FILE loads the stream file (any version) five times one after the other, each load freed
//                          before the next (the workstation and the file utility open many files
//                          in one process); prints the seconds of each load, one a line
//
// Prints the seconds taken; exits 1 when the work failed.

#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataFilerZerin.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool plainRead(const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(size > 0 ? size : 1)]);
    qint64 done = 0;
    while (done < size) {
        const qint64 got = f.read(buf.get() + done, size - done);
        if (got <= 0)
            return false;
        done += got;
    }
    // Keep the compiler from dropping the read.
    volatile char sink = buf[static_cast<size_t>(size / 2)];
    (void)sink;
    return true;
}

bool load(const char* path)
{
    TqzDataFilerYlf4 f(QString::fromLocal8Bit(path));
    return f.Load() && f.Count() > 0;
}

// Any version, through the factory that opens a stream file by its first line.
bool loadAnyVersion(const char* path)
{
    std::unique_ptr<TqzDataFilerZerinStreaming> f = TqzDataFilerZerinFactory::CreateFiler(QString::fromLocal8Bit(path));
    return f && f->Load() && f->Count() > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3
        || (std::strcmp(argv[1], "load") != 0 && std::strcmp(argv[1], "read") != 0
            && std::strcmp(argv[1], "repeat") != 0)) {
        std::fprintf(stderr, "Aufruf: ylf4_fresh load|read|repeat DATEI\n");
        return 2;
    }
    if (std::strcmp(argv[1], "repeat") == 0) {
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer one;
            one.start();
            bool ok = false;
            try {
                ok = loadAnyVersion(argv[2]);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
            }
            if (!ok)
                return 1;
            std::printf("%.9f\n", one.nsecsElapsed() / 1e9);
        }
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    try {
        ok = std::strcmp(argv[1], "load") == 0 ? load(argv[2]) : plainRead(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::printf("%.9f\n", clock.nsecsElapsed() / 1e9);
    return ok ? 0 : 1;
}
