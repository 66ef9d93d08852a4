#pragma once
// What a replay needs of an opened lecture, worked out once when it is opened: for every
// drawn object when it appears, when it goes, which shape it has when, and for every note the
// moments its page must be painted again; the view (note, zoom, scroll) over time.
//
// Times are seconds on the media clock. Everything made before the lecture has -infinity as
// its time (it is there from the start).
#include "base/Settings.h"
#include "notes/ContentsHeader.h"
#include "notes/Presentation.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <limits>
#include <memory>
#include <vector>

inline constexpr double ReplayNever = std::numeric_limits<double>::infinity();
inline constexpr double ReplayAlways = -std::numeric_limits<double>::infinity();

// One shape of an object from a moment on: the object of the drawing to paint (its own
// samples under its own id).
struct TReplayVersion {
    double From = ReplayAlways;
    int DrawIndex = -1; // into the model's drawing
};

// A drawn object (kinds 1 to 10) of a note.
struct TReplayObject {
    int Index = -1;         // in DrawList: the paint order
    int Note = 0;           // 1-based
    bool Stroke = false;
    double Appear = ReplayAlways; // the stroke's pen-down, the figure's placing
    double Complete = ReplayAlways; // a stroke's last sample; = Appear otherwise
    double Gone = ReplayNever;      // erased
    std::vector<TReplayVersion> Versions; // never empty; the first From is Appear
    // The version shown at t (t >= Appear).
    int VersionAt(double t) const;
};

// The view at a moment: the note shown, its zoom and where the view is scrolled to.
struct TReplayView {
    double Time = ReplayAlways;
    int Note = 1;
    float Zoom = 1.0f;
    QPoint Scroll;
    bool Turn = false; // the event was a note turn
};

struct TReplayNote {
    QSize BaseSize;                   // the page at 100 %
    std::vector<int> Backgrounds;     // indices into the drawing, painted first
    std::vector<int> Objects;         // indices into TLectureModel::Objects, paint order
    std::vector<std::pair<double, int>> Commits; // (time painted in full, object) by time
    std::vector<double> Repaints;     // moments its page must be painted again, sorted
    // Strokes in progress at some time: indices into Objects, by Appear.
    std::vector<int> Strokes;
    double LongestStroke = 0.0;       // the longest Complete - Appear of its strokes
};

struct TLectureModel {
    std::unique_ptr<TPresentation> Pres; // the drawing holds every version of every object
    QString WorkFolder;                  // the unpacked members, ending with "/"
    TNoteSettings Note;                  // note colour and logo as recorded
    TContentsHeader Header;
    bool HasHeader = false;
    QSize ViewSize{1920, 1080};
    double Duration = 0.0;
    double LastEvent = 0.0;              // the time of the last thing that happens on the notes
    std::vector<TReplayObject> Objects;
    std::vector<TReplayNote> Notes;      // [0] is note 1
    std::vector<TReplayView> Views;      // by time; [0] is the start
    int NoteCount() const { return int(Notes.size()); }
    // The view at t (the last view event at or before t).
    const TReplayView& ViewAt(double t) const;
};

// Works out the model of an opened presentation (the timeline lists read from the unpacked
// files). `header` is null for a plain project. Never throws for damaged records: what
// cannot be placed is left out.
struct TTimelineFiles {
    QByteArray MainEvt, RecHeader, RecDetail, RecPts;
};
void BuildLectureModel(TLectureModel& model, const TTimelineFiles& files);
