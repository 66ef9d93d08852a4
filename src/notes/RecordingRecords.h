#pragma once
// The lecture's timeline. While an audio or video lecture records (the lecture state), every
// change on the notes is logged against the media file's clock (RecordingClock) in three lists
// of the presentation, so that a player can replay the drawing in step with the sound:
//
//   RecHeaderList  one TRecHeaderObj per event: which object of DrawList it made, and when;
//   RecDetailList  one TRecDetailObj per drawn or changed object: a full copy of the object
//                  at that moment, with a change code in its Action;
//   RecPtsList     one TRecPoints per stroke sample drawn, and per sample moved, resized,
//                  rotated, reset or pasted.
//
// The lists hold the stored records themselves (17, 729 and 56 bytes, little-endian, written
// field by field), so saving a project writes them as they are. Entries are only appended,
// except a stroke's detail, which is appended empty at pen-down and filled at pen-up.
#include "draw/DrawObj.h"

#include <QByteArray>

#include <cstdint>

class TPresentation;

// One timeline event.
struct TRecHeaderObj {
    std::int32_t HeaderNo = 0;  // its own index in RecHeaderList
    std::int32_t ObjId = 0;     // Id of the object of DrawList the event made
    std::uint8_t HeaderFlag = 0; // always 0
    double Time = 0.0;          // seconds on the media file's timeline
};

// A copy of a drawing object at the moment of a change. Every field of the object keeps its
// name and meaning, except Action (the change code) and Time (the clock when the copy was
// taken). DetailNo is stored right after Id; PaperSpare follows PlainPaper in memory and is
// never stored, like PlainPaper itself.
struct TRecDetailObj : TDrawObj {
    std::int32_t DetailNo = 0;  // its own index in RecDetailList
    std::uint8_t PaperSpare = 0; // always 0
};

// One recorded sample.
struct TRecPoints {
    std::int32_t ObjId = 0;     // Id of the stroke the sample belongs to
    std::int32_t DetailNo = 0;  // index in RecDetailList of the detail the sample belongs to
    double Time = 0.0;          // seconds
    std::uint8_t Step = 0;      // 1 pen down, 2 pen move, 3 pen up
    TExtended PressWidth;       // tablet brush pen: pressure width; else 0
    float Width = 0.0f;         // brush pen: the brush width; free pen 0
    QPoint OrgPt;
    QPoint CurPt;
    QPoint BasePt;
};

// ---- stored layouts --------------------------------------------------------------------------
// Every byte of the record is written (reserved bytes are zero).
void RecHeaderToRecord(const TRecHeaderObj& header, std::uint8_t* record17);
void RecDetailToRecord(const TRecDetailObj& detail, std::uint8_t* record729);
void RecPointsToRecord(const TRecPoints& point, std::uint8_t* record56);
QByteArray RecHeaderToBytes(const TRecHeaderObj& header);
QByteArray RecDetailToBytes(const TRecDetailObj& detail);
QByteArray RecPointsToBytes(const TRecPoints& point);

// Reading a stored record back (the player replays a lecture from them). Every field written
// is read; geometry is kept within the limits a loaded drawing object gets (DrawRecord.h).
void RecordToRecHeader(const std::uint8_t* record17, TRecHeaderObj& header);
// The object part is read as a loaded object is, then the fields a loaded object leaves at
// their defaults are taken from the record too (Action, Spare, RefId, PrevAngle, ScrollX,
// ScrollY), since a detail's change code and an erase detail's RefId are its point.
void RecordToRecDetail(const std::uint8_t* record729, TRecDetailObj& detail);
void RecordToRecPoints(const std::uint8_t* record56, TRecPoints& point);

// ---- list operations -------------------------------------------------------------------------
// Plain appends to the presentation's lists; they do not look at the recording state.

// Appends a header with HeaderNo = the list's count, the id, flag 0 and the time.
void AddRecordHeader(TPresentation& pres, std::int32_t objId, double time);
// Copies every field of `obj` into `entry`; Action := `change`; DetailNo := count of
// RecDetailList - 1 when the entry is already the list's last (`isLast`), else the count (it
// is appended right after); Time := RecordingClock now; NoteName := CurrentNoteName.
void FillRecordDetail(const TPresentation& pres, TRecDetailObj& entry, const TDrawObj& obj, bool isLast,
                      std::uint8_t change);
void AddRecordPoint(TPresentation& pres, const TRecPoints& point);
// A committed change of `obj`: for a stroke a copy of every sample as it is now (PointList
// order) naming the detail that follows, then a header at the clock and a filled detail.
void RecordChange(TPresentation& pres, const TDrawObj& obj, std::uint8_t change);
// Empties the three lists.
void ClearRecordingRecords(TPresentation& pres);

// ---- events ----------------------------------------------------------------------------------
// What each drawing action leaves on the timeline. Each does nothing unless a lecture records,
// except RecordEventHeader: lecture preparation records its first background and note turn
// before the state is set, so its callers decide.

// A header only: a note's background or note turn, a zoom, a scroll, an erase-all event.
void RecordEventHeader(TPresentation& pres, const TDrawObj& event);
// Pen-down: the stroke was appended; its header and an empty detail entry.
void RecordStrokeBegin(TPresentation& pres, const TDrawObj& stroke);
// A sample of the stroke being drawn, as the timeline takes it (the clock now, the last detail).
void RecordStrokeSample(TPresentation& pres, const TPoints& sample);
// Pen-up: the finished stroke fills the last detail entry.
void RecordStrokeEnd(TPresentation& pres, const TDrawObj& stroke);
// A figure or a placed picture: its header and its detail.
void RecordPlacedObject(TPresentation& pres, const TDrawObj& obj);
// An erase event: its header and a detail that names the erased object.
void RecordEraseEvent(TPresentation& pres, const TDrawObj& event);
// An object made from another (paste, or the copy that brings an object to the front): its
// header; for a stroke an empty detail, a copy of each of its samples, then the detail filled;
// otherwise a filled detail.
void RecordCopiedObject(TPresentation& pres, const TDrawObj& obj, std::uint8_t change);
