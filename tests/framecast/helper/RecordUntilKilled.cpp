// Starts a screen recording through the program's loader and waits to be killed: the file a
// killed program leaves behind is what the test looks at.
#include "platform/Framecast.h"

#include <QString>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <library folder> <file.wmv>\n", argv[0]);
        return 2;
    }
    TFramecastLibrary lib;
    if (!lib.Load(QString::fromLocal8Bit(argv[1])) || !lib.StartEnc) {
        std::puts("no library");
        return 1;
    }
    if (!lib.StartEnc(argv[2], 0)) {
        std::puts("not started");
        return 1;
    }
    std::puts("recording");
    std::fflush(stdout);
    for (;;) pause();
}
