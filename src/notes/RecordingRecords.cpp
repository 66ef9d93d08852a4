/*
 * Turns timeline entries into fixed-layout byte records and back, and appends the encoded records
 * to a presentation's three recording lists. The event functions check the recording state, build
 * a header, a detail or a sample, encode it at once and append the bytes. The lists refer to one
 * another only by numbers taken from the list counts at the moment of appending, so the order of
 * appends matters. A stroke runs through RecordStrokeBegin, RecordStrokeSample and
 * RecordStrokeEnd; the last two address whichever detail is last in the list, which has to be the
 * one the first appended.
 */
#include "notes/RecordingRecords.h"

#include "draw/DrawRecord.h"
#include "notes/Presentation.h"
#include "notes/RecordStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Shifting an unsigned copy gives little-endian bytes on every host and at unaligned offsets: -2
// is written as FE FF FF FF.
void putI32(std::uint8_t* r, int off, std::int32_t v) {
    const auto u = std::uint32_t(v);
    for (int i = 0; i < 4; ++i) r[off + i] = std::uint8_t(u >> (8 * i));
}

// The bit pattern is stored, not a converted number: 1.0f is 3F800000 in hex and is written as 00
// 00 80 3F.
void putF32(std::uint8_t* r, int off, float v) { putI32(r, off, std::bit_cast<std::int32_t>(v)); }

void putF64(std::uint8_t* r, int off, double v) {
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) r[off + i] = std::uint8_t(u >> (8 * i));
}

void putPoint(std::uint8_t* r, int off, const QPoint& p) {
    putI32(r, off, p.x());
    putI32(r, off + 4, p.y());
}

// Builds the value from the highest byte down, so FE FF FF FF gives FFFFFFFE and the final cast
// makes it -2.
std::int32_t getI32(const std::uint8_t* r, int off) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | r[off + i];
    return std::int32_t(u);
}

float getF32(const std::uint8_t* r, int off) { return std::bit_cast<float>(getI32(r, off)); }

double getF64(const std::uint8_t* r, int off) {
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | r[off + i];
    return std::bit_cast<double>(u);
}

QPoint getPoint(const std::uint8_t* r, int off) {
    // Only reading clamps; putPoint writes coordinates as they are, so a point outside the limits
    // comes back changed.
    const auto c = [](std::int32_t v) { return std::clamp(v, -MaxStoredCoordinate, MaxStoredCoordinate); };
    return QPoint(c(getI32(r, off)), c(getI32(r, off + 4)));
}

bool Recording(const TPresentation& pres) { return pres.LectureRecording(); }

bool IsStrokeKind(DrawKind k) { return k == dkFreePen || k == dkBrushPen; }

// A detail whose every field is zero (the object defaults are not zero).
TRecDetailObj ZeroDetail() {
    TRecDetailObj d;
    d.RefId = 0;
    d.Id = 0;
    d.Time = 0.0;
    d.NoteColor = 0;
    d.NoteNo = 0;
    d.PageWidth = 0;
    d.PageHeight = 0;
    d.Color = 0;
    d.LineWidth = 0;
    d.Zoom = 0.0f;
    return d;
}

void AppendDetail(TPresentation& pres, const TRecDetailObj& d) { pres.RecDetailList.append(RecDetailToBytes(d)); }

// The zero record reserves the stroke's index, so samples can name their detail before its
// contents are known.
void AppendEmptyDetail(TPresentation& pres) { pres.RecDetailList.append(QByteArray(RecDetailRecordSize, '\0')); }

// Fills the list's last detail (a stroke's, appended empty) from `obj`.
void FillLastDetail(TPresentation& pres, const TDrawObj& obj, std::uint8_t change) {
    // Without this check last() would be called on an empty list, which Qt does not allow.
    if (pres.RecDetailList.isEmpty()) return;
    TRecDetailObj d;
    FillRecordDetail(pres, d, obj, true, change);
    pres.RecDetailList.last() = RecDetailToBytes(d);
}

// A recorded copy of a sample as it is now, naming detail `detailNo`.
TRecPoints CopyOfSample(const TPoints& s, std::int32_t detailNo) {
    // The copy keeps the sample's own Time, Step and three points, unlike RecordStrokeSample,
    // which stamps the clock and uses one point for all three.
    TRecPoints p;
    p.ObjId = s.ObjId;
    p.DetailNo = detailNo;
    p.Time = s.Time;
    p.Step = s.Step;
    p.PressWidth = s.PressWidth;
    p.Width = s.Width;
    p.OrgPt = s.OrgPt;
    p.CurPt = s.CurPt;
    p.BasePt = s.BasePt;
    return p;
}

} // namespace

// ---- stored layouts --------------------------------------------------------------------------

void RecHeaderToRecord(const TRecHeaderObj& h, std::uint8_t* r) {
    putI32(r, 0, h.HeaderNo);
    putI32(r, 4, h.ObjId);
    r[8] = h.HeaderFlag;
    putF64(r, 9, h.Time);
    static_assert(9 + 8 == RecHeaderRecordSize);
}

void RecDetailToRecord(const TRecDetailObj& d, std::uint8_t* r) {
    // The object's own record with DetailNo after Id and two zero bytes before NoteName.
    const TDrawRecord obj = ObjToRecord(static_cast<const TDrawObj&>(d));
    // Offsets in the object's 723-byte record. Bytes 0 to 10 stay in place, 11 to 466 move up by 4
    // to 15 to 470, and the 256 bytes from 467 move up by 6 to 473 to 728, the end of the record.
    constexpr int idEnd = 11, noteName = 467;
    std::memcpy(r, obj.data(), idEnd);
    putI32(r, idEnd, d.DetailNo);
    std::memcpy(r + idEnd + 4, obj.data() + idEnd, noteName - idEnd);
    r[471] = 0;
    r[472] = 0;
    std::memcpy(r + 473, obj.data() + noteName, DrawRecordSize - noteName);
    static_assert(DrawRecordSize + 4 + 2 == RecDetailRecordSize);
}

void RecPointsToRecord(const TRecPoints& p, std::uint8_t* r) {
    putI32(r, 0, p.ObjId);
    putI32(r, 4, p.DetailNo);
    putF64(r, 8, p.Time);
    r[16] = p.Step;
    // The extended value fills the ten bytes 17 to 26, so the next field starts at 27.
    EncodeExtended(static_cast<long double>(p.PressWidth), r + 17);
    putF32(r, 27, p.Width);
    putPoint(r, 31, p.OrgPt);
    putPoint(r, 39, p.CurPt);
    putPoint(r, 47, p.BasePt);
    r[55] = 0;
    static_assert(55 + 1 == RecPtsRecordSize);
}

QByteArray RecHeaderToBytes(const TRecHeaderObj& header) {
    QByteArray b(RecHeaderRecordSize, '\0');
    RecHeaderToRecord(header, reinterpret_cast<std::uint8_t*>(b.data()));
    return b;
}

QByteArray RecDetailToBytes(const TRecDetailObj& detail) {
    QByteArray b(RecDetailRecordSize, '\0');
    RecDetailToRecord(detail, reinterpret_cast<std::uint8_t*>(b.data()));
    return b;
}

QByteArray RecPointsToBytes(const TRecPoints& point) {
    QByteArray b(RecPtsRecordSize, '\0');
    RecPointsToRecord(point, reinterpret_cast<std::uint8_t*>(b.data()));
    return b;
}

void RecordToRecHeader(const std::uint8_t* r, TRecHeaderObj& h) {
    h.HeaderNo = getI32(r, 0);
    h.ObjId = getI32(r, 4);
    h.HeaderFlag = r[8];
    h.Time = getF64(r, 9);
}

void RecordToRecDetail(const std::uint8_t* r, TRecDetailObj& d) {
    // Back to the object's own record: DetailNo and the two reserved bytes taken out.
    constexpr int idEnd = 11, noteName = 467;
    // Undoes the shifts of RecDetailToRecord: 15 to 470 go back to 11, and 473 to 728 back to 467.
    // The two offsets must stay equal in both functions.
    TDrawRecord obj{};
    std::memcpy(obj.data(), r, idEnd);
    std::memcpy(obj.data() + idEnd, r + idEnd + 4, noteName - idEnd);
    std::memcpy(obj.data() + noteName, r + 473, DrawRecordSize - noteName);
    // This has to come before the assignments below, which overwrite what it sets in the object
    // part.
    RecordToObj(obj.data(), static_cast<TDrawObj&>(d));
    d.Action = DrawAction(r[1]);
    d.Spare = r[2];
    d.RefId = getI32(r, 3);
    d.DetailNo = getI32(r, idEnd);
    // Offsets after the inserted DetailNo are the object record's own plus 4, so PrevAngle is read
    // at 194, ScrollY at 463 and ScrollX at 467.
    d.PrevAngle = getF32(r, 4 + 190);
    d.ScrollY = getI32(r, 4 + 459);
    d.ScrollX = getI32(r, 4 + 463);
    d.PaperSpare = 0;
}

void RecordToRecPoints(const std::uint8_t* r, TRecPoints& p) {
    p.ObjId = getI32(r, 0);
    p.DetailNo = getI32(r, 4);
    p.Time = getF64(r, 8);
    p.Step = r[16];
    long double press = DecodeExtended(r + 17);
    // Tested before clamping because a NaN would pass through clamp unchanged; an infinity becomes
    // 0 here too, not the maximum width.
    if (!std::isfinite(press)) press = 0;
    p.PressWidth = std::clamp<long double>(press, 0, MaxStoredLineWidth);
    const float w = getF32(r, 27);
    p.Width = std::isfinite(w) ? std::clamp(w, 0.0f, float(MaxStoredLineWidth)) : 0.0f;
    p.OrgPt = getPoint(r, 31);
    p.CurPt = getPoint(r, 39);
    p.BasePt = getPoint(r, 47);
}

// ---- list operations -------------------------------------------------------------------------

void AddRecordHeader(TPresentation& pres, std::int32_t objId, double time) {
    TRecHeaderObj h;
    h.HeaderNo = std::int32_t(pres.RecHeaderList.size());
    h.ObjId = objId;
    h.HeaderFlag = 0;
    h.Time = time;
    pres.RecHeaderList.append(RecHeaderToBytes(h));
}

void FillRecordDetail(const TPresentation& pres, TRecDetailObj& entry, const TDrawObj& obj, bool isLast,
                      std::uint8_t change) {
    // Assigns the object part only. It must come first, as Action, Time and NoteName are then
    // replaced in the copy.
    static_cast<TDrawObj&>(entry) = obj;
    entry.Action = DrawAction(change);
    const auto count = std::int32_t(pres.RecDetailList.size());
    // With 5 details in the list, an entry already appended gets 4 and one about to be appended
    // gets 5.
    entry.DetailNo = isLast ? count - 1 : count;
    entry.Time = pres.RecordingClock;
    entry.PaperSpare = 0;
    entry.NoteName = pres.CurrentNoteName; // cut to 255 bytes when stored
}

void AddRecordPoint(TPresentation& pres, const TRecPoints& point) { pres.RecPtsList.append(RecPointsToBytes(point)); }

void RecordChange(TPresentation& pres, const TDrawObj& obj, std::uint8_t change) {
    if (IsStrokeKind(obj.Kind)) {
        // The samples go first and name the detail's future index: with 7 details stored they name
        // 7, and the detail appended below lands there. No other detail may be appended in
        // between.
        const auto detailNo = std::int32_t(pres.RecDetailList.size());
        for (const TPoints& s : pres.Drawing.Samples(obj.Id)) AddRecordPoint(pres, CopyOfSample(s, detailNo));
    }
    AddRecordHeader(pres, obj.Id, pres.RecordingClock);
    TRecDetailObj d;
    FillRecordDetail(pres, d, obj, false, change);
    AppendDetail(pres, d);
}

// Numbers come from the list counts, so numbering restarts at 0; the lists are emptied together
// because their entries refer to each other.
void ClearRecordingRecords(TPresentation& pres) {
    pres.RecHeaderList.clear();
    pres.RecDetailList.clear();
    pres.RecPtsList.clear();
}

// ---- events ----------------------------------------------------------------------------------

void RecordEventHeader(TPresentation& pres, const TDrawObj& event) { AddRecordHeader(pres, event.Id, event.Time); }

void RecordStrokeBegin(TPresentation& pres, const TDrawObj& stroke) {
    if (!Recording(pres)) return;
    AddRecordHeader(pres, stroke.Id, stroke.Time);
    AppendEmptyDetail(pres);
}

void RecordStrokeSample(TPresentation& pres, const TPoints& sample) {
    if (!Recording(pres)) return;
    TRecPoints p;
    // The stroke's own id: an event appended to DrawList while the pen is down (a scroll)
    // must not take its samples.
    p.ObjId = sample.ObjId;
    // With 4 details in the list the sample names 3, the empty one RecordStrokeBegin appended.
    p.DetailNo = std::int32_t(pres.RecDetailList.size()) - 1;
    p.Time = pres.RecordingClock;
    p.Step = sample.Step;
    p.PressWidth = sample.PressWidth;
    p.Width = sample.Width;
    // Only the sample's CurPt is used; its own OrgPt and BasePt are not recorded.
    p.OrgPt = p.CurPt = p.BasePt = sample.CurPt;
    AddRecordPoint(pres, p);
}

void RecordStrokeEnd(TPresentation& pres, const TDrawObj& stroke) {
    if (!Recording(pres)) return;
    // The stroke's own Action serves as the change code. The detail gets the clock at pen-up,
    // while the header written at pen-down holds the stroke's Time.
    FillLastDetail(pres, stroke, stroke.Action);
}

void RecordPlacedObject(TPresentation& pres, const TDrawObj& obj) {
    if (!Recording(pres)) return;
    AddRecordHeader(pres, obj.Id, obj.Time);
    TRecDetailObj d;
    FillRecordDetail(pres, d, obj, false, obj.Action);
    AppendDetail(pres, d);
}

void RecordEraseEvent(TPresentation& pres, const TDrawObj& event) {
    if (!Recording(pres)) return;
    AddRecordHeader(pres, event.Id, event.Time);
    // Starts from zeros, not from a copy of the event, so colour, size and zoom do not carry
    // object defaults into the record.
    TRecDetailObj d = ZeroDetail();
    d.Kind = dkErase;
    d.Action = daErased;
    d.Spare = 0;
    d.RefId = event.RefId;
    d.Id = event.Id;
    d.DetailNo = std::int32_t(pres.RecDetailList.size());
    // The event's own time, where FillRecordDetail would take the clock.
    d.Time = event.Time;
    d.PlainPaper = event.PlainPaper;
    d.PaperSpare = 0;
    d.NoteName = pres.CurrentNoteName;
    AppendDetail(pres, d);
}

void RecordCopiedObject(TPresentation& pres, const TDrawObj& obj, std::uint8_t change) {
    if (!Recording(pres)) return;
    AddRecordHeader(pres, obj.Id, obj.Time);
    if (!IsStrokeKind(obj.Kind)) {
        TRecDetailObj d;
        FillRecordDetail(pres, d, obj, false, change);
        AppendDetail(pres, d);
        return;
    }
    // Here the detail goes in before its samples, the reverse of RecordChange, hence the count
    // minus 1 below: 7 details become 8 and the samples name 7. The result is the same index.
    AppendEmptyDetail(pres);
    const auto detailNo = std::int32_t(pres.RecDetailList.size()) - 1;
    for (const TPoints& s : pres.Drawing.Samples(obj.Id)) AddRecordPoint(pres, CopyOfSample(s, detailNo));
    FillLastDetail(pres, obj, change);
}
