// The lecture timeline's side of the main window: every drawing path reports its changes while
// an audio or video lecture records, and these hooks turn the reports into timeline records in
// the presentation's lists (notes/RecordingRecords.h).
#include "notes/RecordingRecords.h"
#include "shell/Canvas.h"

void TfrmCanvas::ConnectRecordingRecords() {
    TPresentation& pres = Presentation;
    // Note backgrounds and turns, zoom and scroll events. Lecture preparation reports its first
    // background and note turn before the lecture state begins: the callers decide when.
    pres.Hooks.RecordObject = [&pres](const TDrawObj& o) { RecordEventHeader(pres, o); };

    TPenInputHost& pen = PenInput->Host;
    pen.RecordStrokeBegin = [&pres](const TDrawObj& stroke) { RecordStrokeBegin(pres, stroke); };
    pen.RecordSample = [&pres](const TPoints& sample) { RecordStrokeSample(pres, sample); };
    pen.RecordStrokeEnd = [&pres](const TDrawObj& stroke) { RecordStrokeEnd(pres, stroke); };

    Figures->Host.RecordObject = [&pres](const TDrawObj& o) { RecordPlacedObject(pres, o); };

    Eraser->Host.RecordErase = [&pres](const TDrawObj& ev) { RecordEraseEvent(pres, ev); };
    Eraser->Host.RecordEraseAll = [&pres](const TDrawObj& ev) {
        if (pres.LectureRecording()) RecordEventHeader(pres, ev);
    };

    // The selection reports a changed stroke's samples before the stroke; the records take
    // them from the point list with the object, in their list order.
    Selection->Host.RecordSample = {};
    Selection->Host.RecordObject = [&pres](const TDrawObj& o, int action) {
        if (pres.RecordingState != TRecordingState::Lecture) return;
        switch (action) {
        case daMoved:
        case daResized:
        case daRotated:
            RecordChange(pres, o, std::uint8_t(action));
            break;
        case daErased: // the original of an object brought to the front goes as erased ones go
            RecordEraseEvent(pres, o);
            break;
        default: // pasted, or the copy that brings an object to the front
            RecordCopiedObject(pres, o, std::uint8_t(action));
            break;
        }
    };
}
