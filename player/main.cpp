// chalkon-player: plays a recorded lecture (.kvt) in step with its sound, shows a project
// (.kvp) as slides, or exports a lecture as a video.
#include "media/VideoExport.h"
#include "platform/WindowSystem.h"
#include "ui/PlayerWindow.h"

#include <QApplication>
#include <QStringList>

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
    ChooseDisplayPlatform(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Chalkon Player"));
    QApplication::setDesktopFileName(QStringLiteral("chalkon-player"));
    const QStringList args = QApplication::arguments();
    return RunPlayer(args.at(1));
}
