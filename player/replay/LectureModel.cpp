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
    int v = 0;
    for (int i = 1; i < int(Versions.size()); ++i)
        if (Versions[size_t(i)].From <= t) v = i;
    return Versions[size_t(v)].DrawIndex;
}

const TReplayView& TLectureModel::ViewAt(double t) const {
    const auto it = std::upper_bound(Views.begin(), Views.end(), t,
                                     [](double x, const TReplayView& v) { return x < v.Time; });
    return it == Views.begin() ? Views.front() : *(it - 1);
}

void BuildLectureModel(TLectureModel& m, const TTimelineFiles& files) {
    TPresentation& pres = *m.Pres;
    TDrawing& drawing = pres.Drawing;
    const int n = drawing.ObjectCount();
    const int noteCount = pres.NoteCount();
    const bool lecture = m.HasHeader;

    // ---- the stored objects' own fields loading does not keep ----
    std::vector<TRawFields> raw(static_cast<size_t>(n));
    {
        const int records = int(std::min<qint64>(n, files.MainEvt.size() / DrawRecordSize));
        for (int i = 0; i < records; ++i) {
            const char* r = files.MainEvt.constData() + qsizetype(i) * DrawRecordSize;
            raw[size_t(i)] = TRawFields{getI32(r, 3), getI32(r, 463), getI32(r, 459)};
        }
    }

    // ---- when each object was made ----
    // Objects up to the index the header names were there before the lecture. The list is in
    // the order things happened; an object whose time lies before one listed earlier (a copy
    // that keeps its original's time, a damaged record) happened with the next one in order.
    const int lastBefore = lecture ? std::clamp(m.Header.LastObjectIndex, -1, n - 1) : n - 1;
    std::vector<double> made(static_cast<size_t>(n), ReplayAlways);
    {
        std::vector<char> late(static_cast<size_t>(n), 0);
        double latest = ReplayAlways;
        for (int i = lastBefore + 1; i < n; ++i) {
            const double t = drawing.Object(i).Time;
            if (sane(t) && t >= latest) {
                latest = t;
                made[size_t(i)] = t;
            } else {
                late[size_t(i)] = 1;
                made[size_t(i)] = latest;
            }
        }
        double next = ReplayNever;
        for (int i = n - 1; i > lastBefore; --i) {
            if (!late[size_t(i)]) next = made[size_t(i)];
            else if (next != ReplayNever) made[size_t(i)] = next;
        }
    }

    // ---- the timeline's records ----
    std::vector<TRecDetailObj> details;
    const qsizetype detailCount = files.RecDetail.size() / RecDetailRecordSize;
    details.resize(size_t(detailCount));
    for (qsizetype k = 0; k < detailCount; ++k)
        RecordToRecDetail(reinterpret_cast<const std::uint8_t*>(files.RecDetail.constData()) + k * RecDetailRecordSize,
                          details[size_t(k)]);
    // Recorded points by the detail they name, in list order; only those of changes and
    // pastes, whose samples are not in the drawing (a drawn stroke's are the pointer's path).
    std::vector<std::vector<TRecPoints>> pointsOfDetail(static_cast<size_t>(detailCount));
    std::vector<char> wantPoints(static_cast<size_t>(detailCount), 0);
    for (qsizetype k = 0; k < detailCount; ++k) {
        const DrawAction a = details[size_t(k)].Action;
        wantPoints[size_t(k)] = a == daMoved || a == daResized || a == daRotated || a == daPasted;
    }
    const qsizetype pointCount = files.RecPts.size() / RecPtsRecordSize;
    for (qsizetype k = 0; k < pointCount; ++k) {
        const char* rec = files.RecPts.constData() + k * RecPtsRecordSize;
        const std::int32_t detailNo = getI32(rec, 4);
        if (detailNo < 0 || detailNo >= detailCount || !wantPoints[size_t(detailNo)]) continue;
        TRecPoints p;
        RecordToRecPoints(reinterpret_cast<const std::uint8_t*>(files.RecPts.constData()) + k * RecPtsRecordSize, p);
        if (p.DetailNo >= 0 && p.DetailNo < detailCount && details[size_t(p.DetailNo)].Id == p.ObjId)
            pointsOfDetail[size_t(p.DetailNo)].push_back(p);
    }

    // An object by its Id: its index when they agree (always, in what the program writes).
    std::unordered_map<std::int32_t, int> indexOfId;
    indexOfId.reserve(size_t(n));
    for (int i = n - 1; i >= 0; --i) {
        indexOfId[drawing.Object(i).Id] = i;
    }
    const auto indexOf = [&](std::int32_t id) {
        if (id >= 0 && id < n && drawing.Object(id).Id == id) return int(id);
        const auto it = indexOfId.find(id);
        return it == indexOfId.end() ? -1 : it->second;
    };

    // Changes (move, resize, rotate) and the detail an object was made with, per object.
    std::vector<std::vector<int>> changes(static_cast<size_t>(n));
    std::vector<int> creation(static_cast<size_t>(n), -1);
    if (lecture) {
        for (int k = 0; k < int(details.size()); ++k) {
            const TRecDetailObj& d = details[size_t(k)];
            const int i = indexOf(d.Id);
            if (i < 0 || drawing.Object(i).Kind != d.Kind || !drawnKind(d.Kind)) continue;
            switch (d.Action) {
            case daMoved:
            case daResized:
            case daRotated:
                if (sane(d.Time)) changes[size_t(i)].push_back(k);
                break;
            case daDrawn:
            case daPasted:
                if (creation[size_t(i)] < 0) creation[size_t(i)] = k;
                break;
            default: break;
            }
        }
    }

    // ---- erasing ----
    std::vector<double> erased(static_cast<size_t>(n), ReplayNever);
    std::vector<std::vector<double>> eraseAll(static_cast<size_t>(std::max(0, noteCount)));
    for (int i = 0; i < n; ++i) {
        const TDrawObj& o = drawing.Object(i);
        if (o.Kind == dkErase) {
            const int target = indexOf(raw[size_t(i)].RefId);
            if (target >= 0) erased[size_t(target)] = std::min(erased[size_t(target)], made[size_t(i)]);
        } else if (o.Kind == dkEraseAll && o.NoteNo >= 1 && o.NoteNo <= noteCount) {
            eraseAll[size_t(o.NoteNo - 1)].push_back(made[size_t(i)]);
        }
    }

    std::unordered_set<std::int32_t> usedIds;
    for (int i = 0; i < drawing.ObjectCount(); ++i) usedIds.insert(drawing.Object(i).Id);
    std::int32_t nextId = 0;
    const auto freshId = [&]() {
        while (usedIds.count(nextId)) ++nextId;
        usedIds.insert(nextId);
        return nextId;
    };
    // ---- the notes ----
    m.Notes.assign(size_t(std::max(0, noteCount)), TReplayNote{});
    for (int i = 0; i < n; ++i) {
        const TDrawObj& o = drawing.Object(i);
        if (o.Kind == dkBackground && !o.Deleted && o.NoteNo >= 1 && o.NoteNo <= noteCount)
            m.Notes[size_t(o.NoteNo - 1)].Backgrounds.push_back(i);
    }
    for (int k = 0; k < noteCount; ++k) {
        TReplayNote& note = m.Notes[size_t(k)];
        const QString file = m.WorkFolder + FlattenMemberName(pres.NoteList[k]);
        // A background object names the note's picture; when it names a file that is not
        // there, the note list's does.
        for (int b : note.Backgrounds) {
            TDrawObj& bg = drawing.Object(b);
            const QString own = FlattenMemberName(bg.NoteName);
            if (own.isEmpty() || !QFileInfo(m.WorkFolder + own).isFile()) bg.NoteName = pres.NoteList[k];
        }
        // The page as the program shows the note: the picture's size, or the size the
        // background was made at when the picture was set from one of another size.
        const QSize picture = QImageReader(file).size();
        const TDrawObj* bg = note.Backgrounds.empty() ? nullptr : &drawing.Object(note.Backgrounds.front());
        if (bg && saneSize(bg->PageWidth, bg->PageHeight) &&
            (!picture.isValid() || !saneSize(picture.width(), picture.height()) ||
             picture != QSize(bg->PageWidth, bg->PageHeight)))
            note.BaseSize = QSize(bg->PageWidth, bg->PageHeight);
        else if (picture.isValid() && saneSize(picture.width(), picture.height()))
            note.BaseSize = picture;
        else
            note.BaseSize = m.ViewSize;
        if (note.Backgrounds.empty()) {
            // A note without its background object still shows its picture.
            TDrawObj o;
            o.Kind = dkBackground;
            o.NoteNo = k + 1;
            o.NoteName = pres.NoteList[k];
            o.PageWidth = note.BaseSize.width();
            o.PageHeight = note.BaseSize.height();
            o.Id = freshId();
            note.Backgrounds.push_back(drawing.ObjectCount());
            drawing.AddLoadedObject(o);
        }
    }

    // ---- every drawn object, its life and its shapes ----
    // Appends a shape of object `i` to the drawing with its own samples; returns its index.
    const auto addVersion = [&](const TDrawObj& shape, const std::vector<TPoints>& samples) {
        TDrawObj v = shape;
        v.Id = freshId();
        v.Deleted = false;
        const int at = drawing.ObjectCount();
        drawing.AddLoadedObject(v);
        for (TPoints p : samples) {
            p.ObjId = v.Id;
            drawing.AddPoint(p);
        }
        return at;
    };
    const auto samplesOf = [&](int index) {
        std::vector<TPoints> v;
        const TDrawObj& o = drawing.Object(index);
        for (const TPoints& s : drawing.Samples(o.Id)) v.push_back(s);
        return v;
    };

    double lastEvent = 0.0;
    for (int i = 0; i < n; ++i) {
        const TDrawObj& o = drawing.Object(i);
        if (!drawnKind(o.Kind) || o.NoteNo < 1 || o.NoteNo > noteCount) continue;
        TReplayObject r;
        r.Index = i;
        r.Note = o.NoteNo;
        r.Stroke = strokeKind(o.Kind);
        r.Appear = i <= lastBefore ? ReplayAlways : made[size_t(i)];
        r.Complete = r.Appear;
        if (r.Stroke) {
            for (const TPoints& s : drawing.Samples(o.Id))
                if (sane(s.Time)) r.Complete = std::max(r.Complete, s.Time);
        }
        if (o.Deleted) {
            double gone = erased[size_t(i)];
            if (gone == ReplayNever && erasedByEraseAll(o.Kind))
                for (double t : eraseAll[size_t(o.NoteNo - 1)])
                    if (t >= r.Appear) {
                        gone = t;
                        break;
                    }
            // Deleted before the lecture without a trace: never seen in it. Made in the lecture
            // and taken away without one (cut, delete): it stays, so nothing drawn is lost.
            if (gone == ReplayNever && i <= lastBefore) gone = ReplayAlways;
            r.Gone = gone;
        }
        if (!(r.Gone > r.Appear)) continue;
        if (r.Gone < r.Complete) r.Complete = r.Gone;

        // Shapes: the one it was made with, each recorded change, and the final one (the
        // object as saved) from the last change on.
        std::vector<int>& ch = changes[size_t(i)];
        std::stable_sort(ch.begin(), ch.end(),
                         [&](int a, int b) { return details[size_t(a)].Time < details[size_t(b)].Time; });
        if (ch.empty()) {
            r.Versions.push_back({r.Appear, i});
        } else {
            TDrawObj first;
            std::vector<TPoints> firstSamples = samplesOf(i);
            const int c = creation[size_t(i)];
            if (c >= 0 && i > lastBefore) {
                first = static_cast<const TDrawObj&>(details[size_t(c)]);
                if (r.Stroke && details[size_t(c)].Action == daPasted &&
                    pointsOfDetail[size_t(c)].size() == firstSamples.size()) {
                    for (size_t k = 0; k < firstSamples.size(); ++k)
                        firstSamples[k].CurPt = pointsOfDetail[size_t(c)][k].CurPt;
                } else {
                    for (TPoints& s : firstSamples) s.CurPt = s.OrgPt;
                }
            } else {
                // Made before the lecture: as drawn (the shape a reset gives back).
                first = o;
                first.CurStart = o.OrgStart;
                first.CurEnd = o.OrgEnd;
                first.Bounds = o.OrgBounds;
                first.Corners = o.OrgCorners;
                first.Angle = 0.0f;
                for (TPoints& s : firstSamples) s.CurPt = s.OrgPt;
            }
            first.Kind = o.Kind;
            first.NoteNo = o.NoteNo;
            first.Time = o.Time;
            r.Versions.push_back({r.Appear, addVersion(first, firstSamples)});
            std::vector<TPoints> previous = firstSamples;
            for (size_t k = 0; k < ch.size(); ++k) {
                const TRecDetailObj& d = details[size_t(ch[k])];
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
                    const std::vector<TRecPoints>& pts = pointsOfDetail[size_t(ch[k])];
                    if (pts.size() == previous.size())
                        for (size_t s = 0; s < pts.size(); ++s) previous[s].CurPt = pts[s].CurPt;
                }
                r.Versions.push_back({from, addVersion(shape, previous)});
            }
        }

        TReplayNote& note = m.Notes[size_t(r.Note - 1)];
        const int at = int(m.Objects.size());
        note.Objects.push_back(at);
        note.Commits.emplace_back(r.Complete, at);
        if (r.Gone != ReplayNever) note.Repaints.push_back(r.Gone);
        for (size_t v = 1; v < r.Versions.size(); ++v) note.Repaints.push_back(r.Versions[v].From);
        if (r.Stroke && r.Complete > r.Appear) {
            note.Strokes.push_back(at);
            note.LongestStroke = std::max(note.LongestStroke, r.Complete - r.Appear);
        }
        for (double t : {r.Appear, r.Complete, r.Gone})
            if (sane(t)) lastEvent = std::max(lastEvent, t);
        for (const TReplayVersion& v : r.Versions)
            if (sane(v.From)) lastEvent = std::max(lastEvent, v.From);
        m.Objects.push_back(std::move(r));
    }
    for (TReplayNote& note : m.Notes) {
        std::stable_sort(note.Commits.begin(), note.Commits.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::sort(note.Repaints.begin(), note.Repaints.end());
        std::stable_sort(note.Strokes.begin(), note.Strokes.end(),
                         [&](int a, int b) { return m.Objects[size_t(a)].Appear < m.Objects[size_t(b)].Appear; });
    }

    // ---- the view ----
    m.Views.clear();
    TReplayView view;
    view.Time = ReplayAlways;
    view.Note = 1;
    if (lecture && m.Header.StartNote >= 1 && m.Header.StartNote <= noteCount) view.Note = m.Header.StartNote;
    view.Turn = true;
    m.Views.push_back(view);
    if (lecture) {
        for (int i = lastBefore + 1; i < n; ++i) {
            const TDrawObj& o = drawing.Object(i);
            const double t = made[size_t(i)];
            if (!sane(t)) continue;
            TReplayView v = m.Views.back();
            v.Time = t;
            v.Turn = false;
            switch (o.Kind) {
            case dkNoteTurn:
                if (o.NoteNo < 1 || o.NoteNo > noteCount) continue;
                // A note is always shown at 100 %, scrolled to the top.
                v.Note = o.NoteNo;
                v.Zoom = 1.0f;
                v.Scroll.setY(0);
                v.Turn = true;
                break;
            case dkZoom: {
                const float z = o.Zoom;
                v.Zoom = std::isfinite(z) ? std::clamp(z, 0.1f, 10.0f) : 1.0f;
                v.Scroll = QPoint(raw[size_t(i)].ScrollX, raw[size_t(i)].ScrollY);
                break;
            }
            case dkScroll: v.Scroll = QPoint(raw[size_t(i)].ScrollX, raw[size_t(i)].ScrollY); break;
            default: continue;
            }
            v.Scroll = QPoint(std::clamp(v.Scroll.x(), 0, 1 << 20), std::clamp(v.Scroll.y(), 0, 1 << 20));
            lastEvent = std::max(lastEvent, t);
            // The lecture's own first turn replaces the start.
            if (m.Views.size() == 1 && v.Turn && t <= 0.0) {
                v.Time = ReplayAlways;
                m.Views.front() = v;
                continue;
            }
            m.Views.push_back(v);
        }
    }

    const double fromHeader = lecture ? m.Header.Duration * 1e-7 : 0.0;
    m.Duration = std::max(sane(fromHeader) && fromHeader > 0 ? fromHeader : 0.0, lastEvent);
}
