#pragma once
// A lecture recorded through the real main window, as a teacher makes one: the page on
// screen, strokes drawn with the pen at known moments of the lecture's clock, Stop pressed;
// the media file is one the tests made (a tone, and camera pictures for a video lecture).
#include "MediaFixtures.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

namespace fixtures {

struct TLectureStroke {
    double Start = 0.0; // seconds on the lecture's clock at pen-down
    double Length = 0.5; // seconds from pen-down to pen-up
    QPoint From, To;
};

struct TLectureRecipe {
    TMediaRecipe Media;  // Media.Video makes a video lecture
    QList<TLectureStroke> Strokes;
    // The media file is garbage (a disk error, a killed writer that wrote nothing usable).
    bool DamagedMedia = false;
};

// Ten seconds of tone with three strokes: at 1 s, 3 s and 6 s.
TLectureRecipe TenSecondLecture(bool video = false);

struct TLectureFile {
    QString Path;   // the contents file (.kvt)
    QSize ViewSize; // the main window's size while recording
};

// Records the lecture into `folder`; failures are reported through GoogleTest (Path empty).
TLectureFile RecordLecture(const QString& folder, const TLectureRecipe& recipe);

// A plain project (no recording) with one stroke, saved by the program at `path`; empty on
// failure.
QString SavePlainProject(const QString& path);

} // namespace fixtures
