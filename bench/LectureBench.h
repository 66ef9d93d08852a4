#pragma once
// A video lecture recorded by the real main window for the benchmarks: a private PulseAudio
// server plays a tone into "spk" whose monitor "loopmic" is the microphone, and a generated
// 640x480 25 fps picture (testsrc2, which changes in every frame) stands in for the camera.
// The lecture starts the way a teacher starts it, through the window's Record command with
// the "640x480 25fps" profile, and keeps its preview window on screen.
#include "../tests/common/PulseServer.h"
#include "base/Lang.h"
#include "base/Settings.h"
#include "platform/CaptureDevices.h"
#include "record/RecordingControl.h"
#include "record/VideoCap.h"
#include "shell/Canvas.h"
#include "widgets/MsgBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

namespace lecturebench {

inline double rssMiB(const char* field = "VmRSS:") {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// CPU seconds of the whole process (every thread) or of the calling thread alone.
inline double cpuSeconds(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Process and user-interface-thread CPU time; the difference is what the capture threads
// (grabbing, converting, encoding, writing) spent.
struct TCpuClock {
    double process0 = cpuSeconds(RUSAGE_SELF), main0 = cpuSeconds(RUSAGE_THREAD);
    QElapsedTimer wall;
    TCpuClock() { wall.start(); }
    double seconds() const { return double(wall.nsecsElapsed()) / 1e9; }
    double processShare() const { return (cpuSeconds(RUSAGE_SELF) - process0) / seconds(); }
    double mainShare() const { return (cpuSeconds(RUSAGE_THREAD) - main0) / seconds(); }
    double captureShare() const { return processShare() - mainShare(); }
};

// Everything the lecture needs beside the window: the sound server, the picture source, the
// folder the lecture is saved to, and answers to the window's questions (the player offer
// at the end gets No).
class TLectureSetup {
public:
    QString error; // empty when ready

    TLectureSetup() {
        SetMsgBoxRunner([this](const QString& text, TMsgDlgType, TMsgButtons) {
            messages << text;
            return mrNo;
        });
        QString why;
        if (!m_pulse.start(testsupport::PulseServer::standardModules(), &why)) {
            error = QStringLiteral("no sound server: ") + why;
            return;
        }
        m_pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("sink=spk"),
                       QStringLiteral("frequency=440")});
        // Profiles, languages and the media module are found beside the built program.
        SetProgramFilePath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/chalkon"));
        qputenv("CHALKON_VIDEO_SOURCE", "lavfi:testsrc2=size=640x480:rate=25");
        if (!m_folder.isValid()) error = QStringLiteral("no temporary folder");
    }
    ~TLectureSetup() {
        qunsetenv("CHALKON_VIDEO_SOURCE");
        SetMsgBoxRunner({});
    }

    // Starts the video lecture in `canvas` (shown and settled); true once sound and picture
    // are being written.
    bool Start(TfrmCanvas& canvas) {
        if (!error.isEmpty()) return false;
        canvas.RefreshCaptureDevices();
        int loopmic = -1;
        for (int i = 0; i < canvas.AudioDevices.size(); ++i)
            if (canvas.AudioDevices[i].Id == QLatin1String("loopmic")) loopmic = i;
        if (loopmic < 0 || canvas.VideoDevices.isEmpty()) {
            error = QStringLiteral("no sound input \"loopmic\" or no picture source");
            return false;
        }
        Settings.Record.ContentsType = 0;
        Settings.Record.AudioDevice = loopmic;
        Settings.Record.VideoDevice = 0;
        Settings.Record.VideoProfile = QStringLiteral("640x480 25fps.prx");
        Settings.Record.Folder = m_folder.path();
        Settings.Record.Nameing = false;
        Settings.Option.Record = false;
        canvas.Recording->Record();
        if (canvas.Presentation.RecordingState != TRecordingState::Lecture || !canvas.Recording->VideoCap) {
            error = QStringLiteral("the lecture did not start: ") + messages.join(QLatin1Char('|'));
            return false;
        }
        // A null output's monitor delivers its first block after a moment.
        QElapsedTimer t;
        t.start();
        while (canvas.Recording->VideoCap->CurrentPosition() == 0 && t.elapsed() < 10000) QApplication::processEvents();
        if (canvas.Recording->VideoCap->CurrentPosition() == 0) {
            error = QStringLiteral("no sound came in");
            return false;
        }
        return true;
    }

    // Seconds of media written so far.
    static double MediaSeconds(const TfrmCanvas& canvas) {
        return canvas.Recording->VideoCap ? double(canvas.Recording->VideoCap->CurrentPosition()) / 1e7 : 0;
    }

    // Ends the lecture: the capture stops and the contents file is saved.
    static void Stop(TfrmCanvas& canvas) {
        if (canvas.Presentation.LectureRecording()) canvas.Recording->Stop();
    }

    QStringList messages;

private:
    testsupport::PulseServer m_pulse;
    QTemporaryDir m_folder;
};

} // namespace lecturebench
