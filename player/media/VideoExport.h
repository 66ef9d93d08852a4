#pragma once
// A recorded lecture as an ordinary video file, from the command line:
//
//   chalkon-player --export-video OUT.mp4 FILE.kvt [--size WxH]
//
// Every frame is the teacher's view as the player shows it (TReplay), scaled into the asked
// size with black bars where the shapes differ; a video lecture's camera picture sits in the
// bottom-right corner. The sound is the lecture's own. Runs without a display.
//
// The name's ending chooses the container: ".mp4"/".m4v" (H.264 + AAC, which every player and
// web page plays; VP9 + Opus in MP4 where this FFmpeg has no H.264 encoder), ".webm" (VP9 or
// VP8 + Opus or Vorbis), ".mkv" (H.264 + AAC in Matroska, else VP9 + Opus). The file is written
// as OUT.part and renamed when complete: a failed or stopped export leaves no output behind.
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct TVideoExportSettings {
    QString Input;  // the contents file (.kvt)
    QString Output; // the video file to write
    QSize Size{1280, 720};
    int Fps = 25;
    // Called with 0..100 as the export goes on (only when the figure changes).
    std::function<void(int percent)> Progress;
    // Set from elsewhere (a signal handler) to stop: the export then fails and cleans up.
    const std::atomic<bool>* Stop = nullptr;
};

struct TVideoExportResult {
    QString Container;  // FFmpeg's muxer name: "mp4", "webm", "matroska"
    QString VideoCodec; // FFmpeg's encoder names, e.g. "libx264", "aac"
    QString AudioCodec;
    int Frames = 0;          // frames written
    int ConvertedFrames = 0; // frames whose picture had to be painted and converted again
    double Duration = 0.0;   // seconds
    QString Warning;         // something the user should know (the sound could not be read)
};

// Throws std::runtime_error with a sentence a user can read; the output then does not exist.
TVideoExportResult ExportVideo(const TVideoExportSettings& settings);

// True when the arguments ask for the export.
bool IsExportVideoCommand(int argc, char** argv);
// Runs the command (args with or without the program name first) and returns the exit code:
// 0 done, 1 failed (no output left), 2 wrong arguments (usage on standard error). Makes the
// application object it needs when there is none; call it from main() before anything else.
int RunExportVideo(const QStringList& args);
