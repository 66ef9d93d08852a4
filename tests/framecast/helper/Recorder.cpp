// A screen recording in a process of its own, through the program's loader:
//   chalkon_framecast_probe <library folder> <file.wmv> [--program-token TOKEN]
// Says "recording" once StartEnc has started (or "not started <kind> <reason>" and exits 1).
// With --program-token the desktop's permission goes through the program's call pair (as the
// program keeps it in its settings) and "token <the one to keep>" follows; without it the
// library keeps the permission itself, as for any plain caller.
// Then a line "end" on standard input ends the recording: "ended <CPU seconds used>", exit 0.
// Without that line it waits to be killed: the file a killed program leaves is worth a test.
#include "platform/Framecast.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--program-token") == 0)) {
        std::fprintf(stderr, "usage: %s <library folder> <file.wmv> [--program-token TOKEN]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    TFramecastLibrary lib;
    if (!lib.Load(QString::fromLocal8Bit(argv[1])) || !lib.StartEnc || !lib.EndEnc) {
        std::puts("no library");
        return 1;
    }
    bool started = false;
    if (argc == 5) {
        QString token = QString::fromUtf8(argv[4]);
        const TFramecastStart start = lib.Start(QString::fromLocal8Bit(argv[2]), token);
        started = start.Started;
        if (started) std::printf("recording\ntoken %s\n", token.toUtf8().constData());
        else std::printf("not started %d %s\n", int(start.Failure), start.Reason.toUtf8().constData());
    } else {
        started = lib.StartEnc(argv[2], 0);
        if (started) {
            std::puts("recording");
        } else {
            char why[1024] = {};
            const int kind = lib.LastError ? lib.LastError(why, sizeof why) : 1;
            std::printf("not started %d %s\n", kind, why);
        }
    }
    std::fflush(stdout);
    if (!started) return 1;

    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "end", 3) != 0) continue;
        lib.EndEnc();
        std::printf("ended %.3f\n", CpuSeconds());
        std::fflush(stdout);
        return 0;
    }
    for (;;) pause();
}
