// chalkon-player: plays a recorded lecture (.kvt) in step with its sound, shows a project
// (.kvp) as slides, or exports a lecture as a video.
#include "media/VideoExport.h"

#include <cstdio>

int main(int argc, char** argv) {
    // The video export runs without a display, before any window exists.
    if (IsExportVideoCommand(argc, argv)) {
        QStringList args;
        for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        return RunExportVideo(args);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: chalkon-player FILE.kvt|FILE.kvp\n"
                             "       chalkon-player --export-video OUT.mp4 FILE.kvt [--size WxH]\n");
        return 2;
    }
    (void)argv;
    return 1;
}
