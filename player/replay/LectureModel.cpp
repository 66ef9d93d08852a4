#include "replay/LectureModel.h"

#include "draw/DrawRecord.h"
#include "notes/RecordStream.h"
#include "notes/RecordingRecords.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

// A time in a record further out than this (about eleven days) is damage, not a lecture.
constexpr double MaxEventTime = 1.0e6;

std::int32_t getI32(const char* r, int off) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | std::uint8_t(r[off + i]);
    return std::int32_t(u);
}

bool sane(double t) { return std::isfinite(t) && std::abs(t) <= MaxEventTime; }

bool drawnKind(DrawKind k) { return k >= dkPicture && k <= dkSingleArrow; }
bool strokeKind(DrawKind k) { return k == dkFreePen || k == dkBrushPen; }
// What Erase All takes away: strokes and figures, never pictures.
bool erasedByEraseAll(DrawKind k) { return k >= dkFreePen && k <= dkSingleArrow; }

constexpr int MaxPageSide = 16384;
bool saneSize(int w, int h) { return w > 0 && h > 0 && w <= MaxPageSide && h <= MaxPageSide; }

// Fields of the stored object that loading leaves at their defaults.
struct TRawFields {
    std::int32_t RefId = -1;
    std::int32_t ScrollX = 0, ScrollY = 0;
};

} // namespace

int TReplayObject::VersionAt(double t) const {
    // The versions are in time order: the last one from at or before t, else the first.
    const auto it = std::upper_bound(Versions.begin() + 1, Versions.end(), t,
                                     [](double x, const TReplayVersion& v) { return x < v.From; });
    return (it - 1)->DrawIndex;
}

const TReplayView& TLectureModel::ViewAt(double t) const {
    const auto it = std::upper_bound(Views.begin(), Views.end(), t,
                                     [](double x, const TReplayView& v) { return x < v.Time; });
    return it == Views.begin() ? Views.front() : *(it - 1);
}

namespace {

// What the steps of BuildLectureModel share: the drawing as loaded and what the timeline's
// records say about its objects.
struct TBuild {
    TLectureModel& M;
    TDrawing& Drawing;
    const int N;           // objects as loaded (versions are appended after them)
    const int NoteCount;
    const bool Lecture;
    int LastBefore = -1;   // the last object made before the lecture
    std::vector<TRawFields> Raw;
    std::vector<double> Made;
    std::vector<TRecDetailObj> Details;
    std::vector<std::vector<TRecPoints>> PointsOfDetail;
    std::unordered_map<std::int32_t, int> IndexOfId;
    std::vector<std::vector<int>> Changes; // per object: details of its moves, resizes, turns
    std::vector<int> Creation;             // per object: the detail it was made with
    std::vector<double> Erased;
    std::vector<std::vector<double>> EraseAll; // per note
    std::unordered_set<std::int32_t> UsedIds;
    std::int32_t NextId = 0;
    double LastEvent = 0.0;

    TBuild(TLectureModel& m)
        : M(m), Drawing(m.Pres->Drawing), N(Drawing.ObjectCount()), NoteCount(m.Pres->NoteCount()),
          Lecture(m.HasHeader) {}

    // An object by its Id: its index when they agree (always, in what the program writes).
    int IndexOf(std::int32_t id) const {
        if (id >= 0 && id < N && Drawing.Object(id).Id == id) return int(id);
        const auto it = IndexOfId.find(id);
        return it == IndexOfId.end() ? -1 : it->second;
    }
    std::int32_t FreshId() {
        while (UsedIds.count(NextId)) ++NextId;
        UsedIds.insert(NextId);
        return NextId;
    }

    void ReadRawFields(const QByteArray& mainEvt);
    void WorkOutCreationTimes();
    void ReadTimeline(const QByteArray& recDetail, const QByteArray& recPts);
    void SortChangesByObject();
    void FindErasures();
    void BuildNotes();
    void BuildObjects();
    void BuildViews();
};

// The stored objects' own fields that loading does not keep.
void TBuild::ReadRawFields(const QByteArray& mainEvt) {
    Raw.assign(size_t(N), TRawFields{});
    const int records = int(std::min<qint64>(N, mainEvt.size() / DrawRecordSize));
    for (int i = 0; i < records; ++i) {
        const char* r = mainEvt.constData() + qsizetype(i) * DrawRecordSize;
        Raw[size_t(i)] = TRawFields{getI32(r, 3), getI32(r, 463), getI32(r, 459)};
    }
}

// When each object was made. Objects up to the index the header names were there before the
// lecture. The list is in the order things happened; an object whose time lies before one
// listed earlier (a copy that keeps its original's time, a damaged record) happened with the
// next one in order.
void TBuild::WorkOutCreationTimes() {
    LastBefore = Lecture ? std::clamp(M.Header.LastObjectIndex, -1, N - 1) : N - 1;
    Made.assign(size_t(N), ReplayAlways);
    std::vector<char> late(size_t(N), 0);
    double latest = ReplayAlways;
    for (int i = LastBefore + 1; i < N; ++i) {
        const double t = Drawing.Object(i).Time;
        if (sane(t) && t >= latest) {
            latest = t;
            Made[size_t(i)] = t;
        } else {
            late[size_t(i)] = 1;
            Made[size_t(i)] = latest;
        }
    }
    double next = ReplayNever;
    for (int i = N - 1; i > LastBefore; --i) {
        if (!late[size_t(i)]) next = Made[size_t(i)];
        else if (next != ReplayNever) Made[size_t(i)] = next;
    }
}

// The timeline's records: every detail, and the recorded points of changes and pastes by the
// detail they name, in list order (a drawn stroke's points are the pointer's path: its samples
// in the drawing say the same).
void TBuild::ReadTimeline(const QByteArray& recDetail, const QByteArray& recPts) {
    const qsizetype detailCount = recDetail.size() / RecDetailRecordSize;
    Details.resize(size_t(detailCount));
    for (qsizetype k = 0; k < detailCount; ++k)
        RecordToRecDetail(reinterpret_cast<const std::uint8_t*>(recDetail.constData()) + k * RecDetailRecordSize,
                          Details[size_t(k)]);
    PointsOfDetail.assign(size_t(detailCount), {});
    std::vector<char> wantPoints(size_t(detailCount), 0);
    for (qsizetype k = 0; k < detailCount; ++k) {
        const DrawAction a = Details[size_t(k)].Action;
        wantPoints[size_t(k)] = a == daMoved || a == daResized || a == daRotated || a == daPasted;
    }
    const qsizetype pointCount = recPts.size() / RecPtsRecordSize;
    for (qsizetype k = 0; k < pointCount; ++k) {
        const char* rec = recPts.constData() + k * RecPtsRecordSize;
        const std::int32_t detailNo = getI32(rec, 4);
        if (detailNo < 0 || detailNo >= detailCount || !wantPoints[size_t(detailNo)]) continue;
        TRecPoints p;
        RecordToRecPoints(reinterpret_cast<const std::uint8_t*>(recPts.constData()) + k * RecPtsRecordSize, p);
        if (p.DetailNo >= 0 && p.DetailNo < detailCount && Details[size_t(p.DetailNo)].Id == p.ObjId)
            PointsOfDetail[size_t(p.DetailNo)].push_back(p);
    }

    IndexOfId.reserve(size_t(N));
    for (int i = N - 1; i >= 0; --i) IndexOfId[Drawing.Object(i).Id] = i;
    for (int i = 0; i < Drawing.ObjectCount(); ++i) UsedIds.insert(Drawing.Object(i).Id);
}

// Changes (move, resize, rotate) and the detail an object was made with, per object.
void TBuild::SortChangesByObject() {
    Changes.assign(size_t(N), {});
    Creation.assign(size_t(N), -1);
    if (!Lecture) return;
    for (int k = 0; k < int(Details.size()); ++k) {
        const TRecDetailObj& d = Details[size_t(k)];
        const int i = IndexOf(d.Id);
        if (i < 0 || Drawing.Object(i).Kind != d.Kind || !drawnKind(d.Kind)) continue;
        switch (d.Action) {
        case daMoved:
        case daResized:
        case daRotated:
            if (sane(d.Time)) Changes[size_t(i)].push_back(k);
            break;
        case daDrawn:
        case daPasted:
            if (Creation[size_t(i)] < 0) Creation[size_t(i)] = k;
            break;
        default: break;
        }
    }
}

void TBuild::FindErasures() {
    Erased.assign(size_t(N), ReplayNever);
    EraseAll.assign(size_t(std::max(0, NoteCount)), {});
    for (int i = 0; i < N; ++i) {
        const TDrawObj& o = Drawing.Object(i);
        if (o.Kind == dkErase) {
            const int target = IndexOf(Raw[size_t(i)].RefId);
            if (target >= 0) Erased[size_t(target)] = std::min(Erased[size_t(target)], Made[size_t(i)]);
        } else if (o.Kind == dkEraseAll && o.NoteNo >= 1 && o.NoteNo <= NoteCount) {
            EraseAll[size_t(o.NoteNo - 1)].push_back(Made[size_t(i)]);
        }
    }
}

// The notes: their backgrounds and the size of their pages.
void TBuild::BuildNotes() {
    TPresentation& pres = *M.Pres;
    M.Notes.assign(size_t(std::max(0, NoteCount)), TReplayNote{});
    for (int i = 0; i < N; ++i) {
        const TDrawObj& o = Drawing.Object(i);
        if (o.Kind == dkBackground && !o.Deleted && o.NoteNo >= 1 && o.NoteNo <= NoteCount)
            M.Notes[size_t(o.NoteNo - 1)].Backgrounds.push_back(i);
    }
    for (int k = 0; k < NoteCount; ++k) {
        TReplayNote& note = M.Notes[size_t(k)];
        const QString file = M.WorkFolder + FlattenMemberName(pres.NoteList[k]);
        // A background object names the note's picture; when it names a file that is not
        // there, the note list's does.
        for (int b : note.Backgrounds) {
            TDrawObj& bg = Drawing.Object(b);
            const QString own = FlattenMemberName(bg.NoteName);
            if (own.isEmpty() || !QFileInfo(M.WorkFolder + own).isFile()) bg.NoteName = pres.NoteList[k];
        }
        // The page as the program shows the note: the picture's size, or the size the
        // background was made at when the picture was set from one of another size.
        const QSize picture = QImageReader(file).size();
        const TDrawObj* bg = note.Backgrounds.empty() ? nullptr : &Drawing.Object(note.Backgrounds.front());
        if (bg && saneSize(bg->PageWidth, bg->PageHeight) &&
            (!picture.isValid() || !saneSize(picture.width(), picture.height()) ||
             picture != QSize(bg->PageWidth, bg->PageHeight)))
            note.BaseSize = QSize(bg->PageWidth, bg->PageHeight);
        else if (picture.isValid() && saneSize(picture.width(), picture.height()))
            note.BaseSize = picture;
        else
            note.BaseSize = M.ViewSize;
        if (note.Backgrounds.empty()) {
            // A note without its background object still shows its picture.
            TDrawObj o;
            o.Kind = dkBackground;
            o.NoteNo = k + 1;
            o.NoteName = pres.NoteList[k];
            o.PageWidth = note.BaseSize.width();
            o.PageHeight = note.BaseSize.height();
            o.Id = FreshId();
            note.Backgrounds.push_back(Drawing.ObjectCount());
            Drawing.AddLoadedObject(o);
        }
    }
}

// Every drawn object, its life and its shapes.
//
// Each shape is an object of the drawing whose Id names the samples it is painted with. A
// change that came with its recorded points (as the program records a move, resize or turn of
// a stroke) gets them as samples of its own, one per recorded point; a change without them
// shows the samples of the shape before it, shared under the same Id and never copied. So the
// memory follows the size of the file, never the samples times the changes.
void TBuild::BuildObjects() {
    const auto addShape = [&](const TDrawObj& shape, std::int32_t samplesId) {
        TDrawObj v = shape;
        v.Id = samplesId;
        v.Deleted = false;
        const int at = Drawing.ObjectCount();
        Drawing.AddLoadedObject(v);
        return at;
    };
    const auto addSamples = [&](const std::vector<TPoints>& samples) {
        const std::int32_t id = FreshId();
        for (TPoints p : samples) {
            p.ObjId = id;
            Drawing.AddPoint(p);
        }
        return id;
    };

    for (int i = 0; i < N; ++i) {
        const TDrawObj& o = Drawing.Object(i);
        if (!drawnKind(o.Kind) || o.NoteNo < 1 || o.NoteNo > NoteCount) continue;
        TReplayObject r;
        r.Index = i;
        r.Note = o.NoteNo;
        r.Stroke = strokeKind(o.Kind);
        r.Appear = i <= LastBefore ? ReplayAlways : Made[size_t(i)];
        r.Complete = r.Appear;
        if (r.Stroke) {
            for (const TPoints& s : Drawing.Samples(o.Id))
                if (sane(s.Time)) r.Complete = std::max(r.Complete, s.Time);
        }
        if (o.Deleted) {
            double gone = Erased[size_t(i)];
            if (gone == ReplayNever && erasedByEraseAll(o.Kind))
                for (double t : EraseAll[size_t(o.NoteNo - 1)])
                    if (t >= r.Appear) {
                        gone = t;
                        break;
                    }
            // Deleted before the lecture without a trace: never seen in it. Made in the lecture
            // and taken away without one (cut, delete): it stays, so nothing drawn is lost.
            if (gone == ReplayNever && i <= LastBefore) gone = ReplayAlways;
            r.Gone = gone;
        }
        if (!(r.Gone > r.Appear)) continue;
        if (r.Gone < r.Complete) r.Complete = r.Gone;

        // Shapes: the one it was made with, each recorded change, and the final one (the
        // object as saved) from the last change on.
        std::vector<int>& ch = Changes[size_t(i)];
        std::stable_sort(ch.begin(), ch.end(),
                         [&](int a, int b) { return Details[size_t(a)].Time < Details[size_t(b)].Time; });
        if (ch.empty()) {
            r.Versions.push_back({r.Appear, i});
        } else {
            TDrawObj first;
            std::vector<TPoints> samples;
            if (r.Stroke)
                for (const TPoints& s : Drawing.Samples(o.Id)) samples.push_back(s);
            const int c = Creation[size_t(i)];
            if (c >= 0 && i > LastBefore) {
                first = static_cast<const TDrawObj&>(Details[size_t(c)]);
                if (r.Stroke && Details[size_t(c)].Action == daPasted &&
                    PointsOfDetail[size_t(c)].size() == samples.size()) {
                    for (size_t k = 0; k < samples.size(); ++k) samples[k].CurPt = PointsOfDetail[size_t(c)][k].CurPt;
                } else {
                    for (TPoints& s : samples) s.CurPt = s.OrgPt;
                }
            } else {
                // Made before the lecture: as drawn (the shape a reset gives back).
                first = o;
                first.CurStart = o.OrgStart;
                first.CurEnd = o.OrgEnd;
                first.Bounds = o.OrgBounds;
                first.Corners = o.OrgCorners;
                first.Angle = 0.0f;
                for (TPoints& s : samples) s.CurPt = s.OrgPt;
            }
            first.Kind = o.Kind;
            first.NoteNo = o.NoteNo;
            first.Time = o.Time;
            std::int32_t samplesId = r.Stroke ? addSamples(samples) : FreshId();
            r.Versions.push_back({r.Appear, addShape(first, samplesId)});
            for (size_t k = 0; k < ch.size(); ++k) {
                const TRecDetailObj& d = Details[size_t(ch[k])];
                const double from = std::max(d.Time, r.Appear);
                if (k + 1 == ch.size()) {
                    r.Versions.push_back({from, i});
                    break;
                }
                TDrawObj shape = static_cast<const TDrawObj&>(d);
                shape.Kind = o.Kind;
                shape.NoteNo = o.NoteNo;
                shape.Time = o.Time;
                shape.Action = o.Action;
                if (r.Stroke) {
                    const std::vector<TRecPoints>& pts = PointsOfDetail[size_t(ch[k])];
                    if (pts.size() == samples.size() && !pts.empty()) {
                        for (size_t s = 0; s < pts.size(); ++s) samples[s].CurPt = pts[s].CurPt;
                        samplesId = addSamples(samples);
                    }
                }
                r.Versions.push_back({from, addShape(shape, samplesId)});
            }
        }

        TReplayNote& note = M.Notes[size_t(r.Note - 1)];
        const int at = int(M.Objects.size());
        note.Objects.push_back(at);
        note.Commits.emplace_back(r.Complete, at);
        if (r.Gone != ReplayNever) note.Repaints.push_back(r.Gone);
        for (size_t v = 1; v < r.Versions.size(); ++v) note.Repaints.push_back(r.Versions[v].From);
        if (r.Stroke && r.Complete > r.Appear) {
            note.Strokes.push_back(at);
            note.LongestStroke = std::max(note.LongestStroke, r.Complete - r.Appear);
        }
        for (double t : {r.Appear, r.Complete, r.Gone})
            if (sane(t)) LastEvent = std::max(LastEvent, t);
        for (const TReplayVersion& v : r.Versions)
            if (sane(v.From)) LastEvent = std::max(LastEvent, v.From);
        M.Objects.push_back(std::move(r));
    }
    for (TReplayNote& note : M.Notes) {
        std::stable_sort(note.Commits.begin(), note.Commits.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::sort(note.Repaints.begin(), note.Repaints.end());
        std::stable_sort(note.Strokes.begin(), note.Strokes.end(),
                         [&](int a, int b) { return M.Objects[size_t(a)].Appear < M.Objects[size_t(b)].Appear; });
    }
}

// The view (note, zoom, scroll) over time.
void TBuild::BuildViews() {
    M.Views.clear();
    TReplayView view;
    view.Time = ReplayAlways;
    view.Note = 1;
    if (Lecture && M.Header.StartNote >= 1 && M.Header.StartNote <= NoteCount) view.Note = M.Header.StartNote;
    view.Turn = true;
    M.Views.push_back(view);
    if (!Lecture) return;
    for (int i = LastBefore + 1; i < N; ++i) {
        const TDrawObj& o = Drawing.Object(i);
        const double t = Made[size_t(i)];
        if (!sane(t)) continue;
        TReplayView v = M.Views.back();
        v.Time = t;
        v.Turn = false;
        switch (o.Kind) {
        case dkNoteTurn:
            if (o.NoteNo < 1 || o.NoteNo > NoteCount) continue;
            // A note is always shown at 100 %, scrolled to the top.
            v.Note = o.NoteNo;
            v.Zoom = 1.0f;
            v.Scroll.setY(0);
            v.Turn = true;
            break;
        case dkZoom: {
            const float z = o.Zoom;
            v.Zoom = std::isfinite(z) ? std::clamp(z, 0.1f, 10.0f) : 1.0f;
            v.Scroll = QPoint(Raw[size_t(i)].ScrollX, Raw[size_t(i)].ScrollY);
            break;
        }
        case dkScroll: v.Scroll = QPoint(Raw[size_t(i)].ScrollX, Raw[size_t(i)].ScrollY); break;
        default: continue;
        }
        v.Scroll = QPoint(std::clamp(v.Scroll.x(), 0, 1 << 20), std::clamp(v.Scroll.y(), 0, 1 << 20));
        LastEvent = std::max(LastEvent, t);
        // The lecture's own first turn replaces the start.
        if (M.Views.size() == 1 && v.Turn && t <= 0.0) {
            v.Time = ReplayAlways;
            M.Views.front() = v;
            continue;
        }
        M.Views.push_back(v);
    }
}

} // namespace

void BuildLectureModel(TLectureModel& m, const TTimelineFiles& files) {
    TBuild b(m);
    b.ReadRawFields(files.MainEvt);
    b.WorkOutCreationTimes();
    b.ReadTimeline(files.RecDetail, files.RecPts);
    b.SortChangesByObject();
    b.FindErasures();
    b.BuildNotes();
    b.BuildObjects();
    b.BuildViews();
    m.LastEvent = b.LastEvent;
    // The header's length until the media is measured (TLecture::Open); never shorter than
    // what happens on the notes.
    const double fromHeader = b.Lecture ? m.Header.Duration * 1e-7 : 0.0;
    m.Duration = std::max(sane(fromHeader) && fromHeader > 0 ? fromHeader : 0.0, b.LastEvent);
}
