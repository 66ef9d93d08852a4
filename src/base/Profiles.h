#pragma once
// The recording profiles: Windows Media profile files (.prx, XML) in the folders
// "Audio Profiles" and "Video Profiles" beside the program. The program reads only what the
// capture needs from them: the frame size and frame duration of the video stream.
#include <QString>
#include <QStringList>

struct TProfileVideo {
    int Width = 0, Height = 0;       // 0, 0: the profile has no video stream
    qint64 FrameDuration100ns = 0;   // time per frame in 100 ns units; 0 when not given
};

// Reads the first video stream of a profile: its size is the source rectangle's right and
// bottom (or, when the profile gives no source rectangle, the bitmap header's width and
// height) and its frame duration the average time per frame. True with 0, 0 for a profile
// without a video stream. False, with everything 0, when the file is missing, unreadable,
// larger than a profile can be, not well-formed XML, not a <profile>, or when its video stream
// has no size or numbers that are not numbers or out of reason (sizes 1..16384, frame
// durations 0..100 s).
bool ReadProfileVideo(const QString& path, TProfileVideo& out);
bool ReadProfileVideoSize(const QString& path, int& width, int& height);

// The profile files of a folder (*.prx, any case), file names with extension, in the order a
// person sorts names: case does not count and numbers count by value ("320x240" before
// "1280x720"). Empty when the folder is missing.
QStringList ProfileFileNames(const QString& folder);

// The order ProfileFileNames uses: negative, 0 or positive.
int CompareProfileNames(const QString& a, const QString& b);
