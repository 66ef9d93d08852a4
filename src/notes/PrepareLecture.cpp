// Preparing the presentation for a lecture recording.
#include "notes/Presentation.h"

#include "draw/Page.h"

TPresentation::TLectureStart TPresentation::PrepareLecture(const TPage& page) {
    if (Hooks.ResetZoom) Hooks.ResetZoom();
    StoreCurrentNote(page, CurrentNote);
    RecordingClock = 0.0;
    // What exists now was there before the lecture began: the player shows it at once.
    for (TDrawObj& o : Drawing.Objects()) o.Time = -1.0;
    for (TPoints& p : Drawing.Points()) p.Time = -1.0;
    if (Hooks.ClearSelection) Hooks.ClearSelection();
    if (Hooks.ClearClipboard) Hooks.ClearClipboard();
    RecHeaderList.clear();
    RecDetailList.clear();
    RecPtsList.clear();
    if (Hooks.ClearRecording) Hooks.ClearRecording();
    TLectureStart start{CurrentNote, Drawing.ObjectCount() - 1};
    // The lecture opens on the note shown: its paper and the turn to it, both at time 0.
    bool plain = false;
    for (const TDrawObj& o : Drawing.DrawList())
        if (o.NoteNo == CurrentNote && o.Kind == dkBackground && !o.Deleted) {
            plain = o.PlainPaper;
            break;
        }
    for (DrawKind kind : {dkBackground, dkNoteTurn}) {
        TDrawObj o = MakeNoteEvent(kind, page, plain);
        o.Time = 0.0;
        const TDrawObj& stored = Drawing.AddObject(o);
        if (Hooks.RecordObject) Hooks.RecordObject(stored);
    }
    return start;
}
