#pragma once
// The presentation: every note, object and sample, the note list with its background and
// cache files, the project header and the project state. Plain class, no window: the main
// window owns one and drives it, passing its TPage to the operations that change the page
// (they replace or paint PageBitmap and reset the page tools through TPage). What the window must do around an operation (greying the
// paging buttons, selecting the free pen, repainting, ...) it registers in `Hooks`.
//
// Files live in the work area (WorkFolder: note backgrounds and project members;
// CacheFolder: the rendered page of every note), see base/WorkArea.h.
#include "draw/Drawing.h"
#include "notes/ProjectArchive.h"
#include "notes/ProjectHeader.h"
#include "notes/RecordStream.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TPage;

// Side effects on the window. Every hook is optional; an empty one does nothing.
struct TPresentationHooks {
    std::function<void()> ResetZoom;                      // back to 100 % when not exactly 1.0
    std::function<void()> ClearSelection;
    std::function<void()> ClearClipboard;                 // CopyList, CopyPointList, clipboard names
    // Paging buttons: `prevEnabled` false on note 1, `nextEnabled` false on the last note.
    std::function<void(bool prevEnabled, bool nextEnabled)> UpdatePagingButtons;
    // The pen palette's extend command: enabled for notes whose name begins with "d"
    // (hint `Hint` 960), else disabled (hint `Hint` 964, select buttons back to normal).
    std::function<void(bool extendable)> UpdateExtendCommand;
    std::function<void()> SelectFreePen;                  // SelectTool(2)
    std::function<void()> CloseSpotAndBlind;              // before a new note
    // PageBitmap was replaced or resized (its tools are reset already): scroll ranges
    // (width - 10, height), vertical bar only when higher than the screen, scroll to top.
    std::function<void()> PageReplaced;
    std::function<void()> RepaintWholePage;               // show the whole page on screen
    std::function<void(bool enabled)> SetSaveEnabled;     // mnuSave and the floating menu's Save
    std::function<void(const TDrawObj& obj)> RecordObject; // recording header, while a lecture records
    std::function<void()> ResetTools;                     // free pen, width 1, no highlighter, pen colour
    std::function<void()> LeaveWindowMode;                // ScreenMode := 3
    std::function<void()> ClearRecording;                 // recording lists owned elsewhere
    // A long operation starts (true) or ends (false): the window layer shows the wait cursor.
    // The end is reported also when an error stops the operation.
    std::function<void(bool busy)> Busy;
};

// What records in this run: nothing yet, a lecture (sound, or camera and sound) whose
// timeline the drawing actions feed, a screen lecture (the screen recorder's own file), or
// nothing any more.
enum class TRecordingState { None = 0, Lecture = 4, Screen = 6, Stopped = 10 };

class TPresentation {
public:
    TPresentation();
    TPresentation(const TPresentation&) = delete;
    TPresentation& operator=(const TPresentation&) = delete;

    // ---- State ----
    TDrawing Drawing;            // DrawList and PointList
    QStringList NoteList;        // background file names, one per note, in note order
    QStringList NoteCacheList;   // cache file names, same order
    int CurrentNote = 0;         // 1-based; 0 before the first note exists
    QString CurrentNoteName;
    TProjectHeader ProjectHeader;
    quint8 ProjectState = 0;     // 0 never opened from a file nor saved as one, 1 it is ProjectFileName
    QString ProjectFileName;
    bool ProjectModified = false;
    bool OpeningProject = false;
    // Recording state mirrored by recording control; notes only read it.
    TRecordingState RecordingState = TRecordingState::None;
    // An audio or video lecture records: every drawing action goes onto its timeline.
    bool LectureRecording() const { return RecordingState == TRecordingState::Lecture; }
    double RecordingClock = 0.0;
    // Recording records as stored (17, 729 and 56 bytes each: RecHeader.evt, RecDetail.evt,
    // RecPts.evt), filled while a lecture records (notes/RecordingRecords.h); none when opened.
    QList<QByteArray> RecHeaderList, RecDetailList, RecPtsList;

    // Size a new note's page gets: the main window's client size.
    QSize WindowSize{1920, 1080};

    TPresentationHooks Hooks;
    // Makes the work area empty; CreateWorkArea() unless replaced (batch export uses its own
    // private folders and must not touch the work area of a running program).
    std::function<void()> CreateWorkAreaFn;

    // ---- Notes ----
    // A note of paper kind 1..6 right after the current one; it becomes current.
    void NewNote(TPage& page, int paperKind);
    void InsertNoteAfterCurrent(const TPage& page, const QString& name);
    // Makes note n current (0 allowed); does not load its picture.
    void GoToNote(int n);
    // Loads the current note's cache bitmap into `page` and repaints.
    void ShowCurrentNote(TPage& page);
    // Saves PageBitmap as note n's cache bitmap; nothing for n <= 0.
    void StoreCurrentNote(const TPage& page, int n);
    // Appends a note behind the last one whose background is `picture` (the logo drawn over
    // it for the shown page), named TimeStampName + nameSuffix + ".bmp", with its background
    // object. The current note does not change. Returns the name. Throws when a file cannot
    // be written.
    QString AppendPictureNote(TPage& page, const QImage& picture, const QString& nameSuffix);
    // A note right after the current one whose page is `screen` (drawn over the page's size)
    // inside a grey frame, with the logo; it becomes current. Throws when the picture cannot
    // be written.
    void NewScreenNote(TPage& page, const QImage& screen);
    // Previous / next note; false (and nothing stored) on note 1 / the last note.
    bool btnPrevMouseUp(TPage& page);
    bool btnNextMouseUp(TPage& page);
    // The picture becomes the current note's background. Throws when it cannot be read.
    void SetNoteImage(TPage& page, const QString& imagePath);
    // Renders every note into a fresh CacheFolder with the painters and note settings of
    // `page` (at zoom 1; PageBitmap is not touched); `progress` gets 1..NoteList.size().
    void RebuildNoteCache(const TPage& page, const std::function<void(int)>& progress = {});
    // The note colour or background picture of the settings changed: every plain-colour note
    // made in this run gets its background picture painted again with `page`'s note colour
    // and background picture, at its own size. Throws when a picture cannot be written.
    void RepaintPlainBackgrounds(TPage& page);
    // Paints every note from its stored parts (background picture, objects, logo) with the
    // painters and note settings of `page`, at zoom 1, on parallel workers; PageBitmap is not
    // touched. Each picture goes to `take(n, picture)` (n 1-based) on the worker that painted
    // it, so that writing one overlaps the painting of the next: `take` runs on several
    // threads at once and may throw to stop the run (the error is rethrown here as
    // std::runtime_error). `progress` (calling thread only) gets counts up to NoteCount().
    //
    // With `shownPictures`, a note that has a cache picture is taken from it instead of being
    // painted: exactly what the page showed (saving notes as pictures wants that).
    void RenderNotes(const TPage& page, const std::function<void(int n, QImage& picture)>& take,
                     const std::function<void(int)>& progress = {}, bool shownPictures = false) const;
    // A fresh, empty CacheFolder and one cache name per note; nothing is painted. A note's
    // cache picture is written when the note is left, so an opened project costs no disk
    // for notes nobody looks at.
    void PrepareNoteCache();
    // Note n (1-based) as shown: its cache picture, or else painted from its background
    // picture, objects and logo with the painters and settings of `page`.
    QImage NoteImage(const TPage& page, int n) const;
    // Paints note n into its cache picture when it has none yet, so that showing it later is
    // a load and not a paint. False when there was nothing to do: no such note, the current
    // note (its cache is written when it is left), a cache picture already there, or a
    // picture that could not be written (a cache is only a help: the note is painted when
    // shown instead).
    bool CacheNote(const TPage& page, int n);
    // The notes worth painting ahead while the teacher works, nearest first: the next two and
    // the previous one. Never more: an opened project costs no disk for notes far away.
    QList<int> NotesToCacheAhead() const;
    // Whether note n (1-based) can be extended: its name begins with "d".
    bool IsExtendable(int n) const;
    int NoteCount() const { return int(NoteList.size()); }

    // Note list dialog operations (0-based positions).
    // Moves note `from` to position `to`, renumbering the objects that are not deleted.
    void MoveNote(int from, int to);
    // Deletes the notes at these positions: files, list entries; their objects are marked
    // deleted and later notes' objects renumbered.
    void DeleteNotes(QList<int> positions);

    // The paper picture of a kind 2..6 ("Paper/" beside the program); empty for kind 1.
    static QString PaperFile(int paperKind);

    // ---- Project ----
    // Clears everything and empties the work area. Without a path also makes one plain note
    // (state 0); with a path, state 1 with that file name and no note.
    void NewPresentation(TPage& page, const QString& path = {});
    // Writes the members into the work area and packs it into `path`. With a contents
    // header (480 bytes) also KVT.dat and the contents flag's behaviour.
    // Throws std::runtime_error on failure; the previous file at `path` is then intact.
    void SaveProject(const QString& path, const QByteArray* contentsHeader = nullptr,
                     const TArchiveProgress& progress = {});
    // Opens a project archive. On any failure the presentation is left as a new one with one
    // plain note and std::runtime_error tells what was wrong.
    void OpenProject(TPage& page, const QString& path, const TArchiveProgress& unpackProgress = {});
    // OpenProject without showing a note: the project is loaded, note 0 is current and no
    // note is painted (the batch export paints them all itself).
    //
    // With `samplesInFile` the stroke samples stay in the work area's sample file and are read
    // one note at a time by RenderNotes and NoteImage, so painting every note never holds all
    // samples at once. Such a presentation can only be painted: SaveProject refuses it.
    void LoadProject(TPage& page, const QString& path, const TArchiveProgress& unpackProgress = {},
                     bool samplesInFile = false);
    // Whether opening unpacks a lecture's sound or video ("$Audio.wma", "$Video.wmv"): only
    // where it is played (the player). The program and the batch export paint the notes and
    // never play them, so the media cost them no disk and no time.
    bool UnpackMedia = false;

    // Appends a dkNoteTurn event for the current note (with a recording header while
    // recording).
    void AppendNoteTurn(const TPage& page);

    // Marks the project modified (page press, picture insertion) unless recording.
    void SetModified();

    // Readies the notes for a lecture recording: back to 100 %, the current note stored in
    // its cache, the clock at 0, every object and sample stamped -1 (made before the
    // lecture), selection, clipboard and recording records cleared; then the lecture's start
    // on the current note (a background and a note-turn object at time 0, each recorded).
    // Returns the current note and the index of the last object before those two.
    struct TLectureStart {
        int Note = 0;
        int LastObjectIndex = -1;
    };
    TLectureStart PrepareLecture(const TPage& page);

private:
    // The page of a new note, white at the window's size, after the current note was stored.
    QImage& BeginNotePage(TPage& page);
    // The painted PageBitmap becomes the note `name` after the current one: its file in
    // WorkFolder, the logo, its two events; it becomes current.
    void AddPaintedNote(TPage& page, const QString& name, bool plainPaper);
    TDrawObj MakeNoteEvent(DrawKind kind, const TPage& page, bool plainPaper) const;
    void AppendEvent(const TDrawObj& obj);
    QString UniqueStampName(const QString& prefix, const QString& suffix = {}) const;
    void LoadProjectMembers(TPage& page, const QString& path, const TArchiveProgress& unpackProgress,
                            bool samplesInFile);
    // LoadProjectMembers, or on failure a new presentation and the error rethrown.
    void LoadProjectOrNew(TPage& page, const QString& path, const TArchiveProgress& unpackProgress,
                          bool samplesInFile);
    // The samples of note n: `Drawing` itself, or those read from the sample file into `local`.
    const TDrawing& NoteSamples(int n, TDrawing& local) const;

    // Set while the samples are read note by note (see LoadProject).
    std::unique_ptr<TNoteSampleFile> FSampleFile;
    double Now() const;
};
