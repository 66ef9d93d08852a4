#pragma once
// The capture graph: records a lecture's sound (audio lecture) or camera picture and sound
// (video lecture) into one Windows Media file, and reads the duration of a recorded file.
// The FFmpeg work runs inside the media module on its own threads; everything here is called
// on the user-interface thread, and CurrentPosition only reads a clock the writer keeps.
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

// A capture that cannot start: missing device, profile, encoder or output file.
class TCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TVideoCap {
public:
    TVideoCap();
    ~TVideoCap();
    TVideoCap(const TVideoCap&) = delete;
    TVideoCap& operator=(const TVideoCap&) = delete;

    // Devices, by position in EnumerateAudioCaptureDevices / EnumerateVideoCaptureDevices.
    // The index is remembered only when the device exists.
    bool SelectAudioDevice(int index);
    bool SelectVideoDevice(int index);
    int AudioDevice() const;
    int VideoDevice() const;
    // The selected video device's routable inputs (empty: no crossbar).
    QStringList CrossbarInputs() const;
    bool HasCrossbar() const { return !CrossbarInputs().isEmpty(); }
    void RouteCrossbarInput(int index);

    void SetOutputFileName(const QString& path);
    // Called on the user-interface thread with the newest camera picture while a video
    // lecture records (at most the profile's frame rate; pictures that arrive while the last
    // one is still waiting are dropped, never queued).
    std::function<void(const QImage& frame)> PreviewFrame;
    // Called on the user-interface thread when a running capture fails (the source vanished,
    // the disk is full). The file written so far stays readable up to that point.
    std::function<void(const QString& reason)> CaptureFailed;

    int ContentType = 0;   // 1 audio lecture, 3 video lecture
    QString ProfileFile;   // .prx of a video lecture
    bool KeepAspect = false;
    int DvResolutionIndex = 0;

    // Builds and runs the graph for ContentType; throws TCaptureError when it cannot run.
    // An audio lecture records 64 kbit/s 44.1 kHz stereo sound whatever profile is named; a
    // video lecture takes frame size, frame rate, bit rates and sound format from ProfileFile.
    // The environment variable CHALKON_VIDEO_SOURCE, when set, replaces the selected video
    // device of a video lecture, so that one can be recorded without a camera:
    // "lavfi:<FFmpeg filter graph>" records a generated picture in real time (for example
    // "lavfi:testsrc2=size=640x480:rate=25"); any other value names a V4L2 device node. The
    // video device list then holds that source alone (EnumerateVideoCaptureDevices).
    void StartCapture();
    // Stops a running capture and finishes the file (trailer written, threads joined).
    void StopCapture();
    // The media clock of what has been written, in 100 ns units; 0 when nothing runs.
    qint64 CurrentPosition() const;

    // Reads a media file's duration; false (state 0) when it cannot be read.
    bool OpenMediaFile(const QString& path);
    qint64 Duration() const; // 100 ns units
    int State() const;       // 0 nothing, 1 running, 3 file opened, 4 stopped

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// The duration (100 ns units) of the lecture's media file in the work folder: "$Audio.wma"
// for kind 1, "$Video.wmv" for kind 2; 0 when it cannot be read.
qint64 GetRecordedDuration(int kind);
