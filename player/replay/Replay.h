#pragma once
// Replaying a recorded lecture: the page as it was on the teacher's screen at any moment of the
// media clock.
//
// A contents file (.kvt) is a project archive with the contents header KVT.dat, the lecture's
// media and its timeline (RecHeader.evt, RecDetail.evt, RecPts.evt). Everything made before the
// lecture carries the time -1 and is there from the start; everything made during it carries
// its clock time, and every stroke sample its own. The timeline adds what the final drawing
// cannot tell: where a moved, resized or rotated object was at each change.
//
// Window-free: the player window, the video export and the tests all paint through this, and
// it runs without a display. Only Qt Core/Gui and the notes model.
//
// What the file cannot tell is filled in as a viewer would expect:
// - an object made before the lecture and moved, resized or rotated during it is shown as
//   drawn (the shape Reset Property gives back) until its first recorded change;
// - an object made during the lecture and taken away by Cut or Delete (which leave no trace on
//   the timeline) stays until the end: nothing the teacher drew is lost;
// - an object whose time lies before that of an object listed earlier (a copy brought to the
//   front keeps its original's time) appears with the next event in order.
//
// One TLecture may be shared by several TReplay objects on different threads; each TReplay is
// used by one thread at a time.
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

struct TLectureModel;

class TLecture {
public:
    // Opens a contents file, or a plain project (.kvp, no media: a slide viewer), into a
    // private temporary folder (never the work area of a running Chalkon). Throws
    // std::runtime_error with a sentence a user can read when the file cannot be opened; a
    // damaged timeline is not an error: what can be replayed is replayed.
    //
    // `mediaLength` measures the unpacked media (seconds, 0 when unreadable; the player's
    // MediaLength). With it the lecture lasts as long as its media and its drawing, whatever
    // its header claims; without it (no media reader at hand) the header's length counts.
    static std::unique_ptr<TLecture> Open(const QString& path,
                                          const std::function<double(const QString&)>& mediaLength = {});
    virtual ~TLecture() = default;

    // 1 audio lecture, 2 video lecture, 0 a plain project.
    virtual int ContentType() const = 0;
    bool IsLecture() const { return ContentType() != 0; }
    // The unpacked "$Audio.wma" or "$Video.wmv"; empty when the file has none.
    virtual QString MediaPath() const = 0;
    // Seconds: the media's measured length or the last event's time, whichever is later (see
    // Open).
    virtual double Duration() const = 0;
    // The size of the teacher's view (the main window's client area when recording): every
    // frame has this size.
    virtual QSize ViewSize() const = 0;
    virtual int NoteCount() const = 0;

    // A note turn on the timeline, for the seek bar's marks and previous/next note.
    struct TNoteMark {
        double Time = 0.0;
        int Note = 0; // 1-based
    };
    // In time order; the first is the note shown when the lecture started, at 0.
    virtual QList<TNoteMark> NoteTurns() const = 0;

    // What a replay paints from (a lecture opened from a file has one; a stand-in made for a
    // test of the player's window may have none: its frames are then an empty desk).
    virtual const TLectureModel* Model() const { return nullptr; }
};

class TReplay {
public:
    explicit TReplay(const TLecture& lecture);
    ~TReplay();
    TReplay(const TReplay&) = delete;
    TReplay& operator=(const TReplay&) = delete;

    // The teacher's view at time `t` (seconds on the media clock, clamped to 0..Duration):
    // the current note's page at its zoom and scroll, strokes drawn up to the samples made by
    // then, as a picture of ViewSize() (Format_RGB32; where the page does not reach, the
    // desk colour of the program's page view). Going forward a little paints only what changed since
    // the last call; a jump starts from the nearest kept snapshot, never from zero. The
    // reference stays valid until the next call.
    const QImage& Frame(double t);
    // The part of the frame the last Frame() call changed (the whole frame after a jump, a
    // note turn, a zoom or an erase), so a window repaints only that.
    QRect ChangedRect() const;
    // The note shown by the last Frame() or NoteFrame() (1-based).
    int CurrentNote() const;
    // A plain project: note n (1-based) as the program shows it after opening.
    const QImage& NoteFrame(int n);

    // Seeks start from a kept picture of the note at an earlier moment (kept when the replay
    // leaves a note, and after every SnapshotEvery objects painted on one); together they use
    // at most this many bytes, the least recently used going first. 256 MB by default: some
    // thirty pages of 1920 x 1080.
    void SetSnapshotBudget(qint64 bytes);
    qint64 SnapshotBytes() const;
    static constexpr int SnapshotEvery = 48;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
