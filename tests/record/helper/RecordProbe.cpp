// A lecture recording in a process of its own, for the tests that kill one mid-way:
//   chalkon_record_probe <program folder> <content type 1|3> <profile file> <output file>
// Records from the sound input "loopmic" of the sound server PULSE_SERVER names, prints
// "recording" once sound comes in, and then waits to be killed.
#include "base/Lang.h"
#include "platform/CaptureDevices.h"
#include "record/VideoCap.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <program folder> <content type> <profile> <output>\n", argv[0]);
        return 2;
    }
    SetProgramFilePath(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/chalkon"));
    const QList<TCaptureDevice> devices = EnumerateAudioCaptureDevices();
    int index = -1;
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].Id == QLatin1String("loopmic")) index = i;
    TVideoCap cap;
    if (!cap.SelectAudioDevice(index)) {
        std::fprintf(stderr, "no sound input \"loopmic\"\n");
        return 3;
    }
    cap.ContentType = std::atoi(argv[2]);
    cap.ProfileFile = QString::fromLocal8Bit(argv[3]);
    cap.SetOutputFileName(QString::fromLocal8Bit(argv[4]));
    try {
        cap.StartCapture();
    } catch (const TCaptureError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }
    // Recording means sound is coming in: the clock has started.
    while (cap.CurrentPosition() == 0) usleep(10000);
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;) pause();
}
