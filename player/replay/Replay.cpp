// Painting a lecture's frames with the program's own painters.
//
// The page of the note in view is kept as the program keeps PageBitmap: at the zoomed size,
// holding every object that is complete by the time of the last frame (its "committed" ink).
// A stroke still being drawn at that time is painted over it for the frame only and taken
// off again before the next one, so the page never carries half a stroke. Going forward
// paints only what was completed since; an erase, a move, a note turn or a zoom paints the
// page again, from the nearest kept picture of that note when one fits.
#include "replay/Replay.h"

#include "draw/DrawRecord.h"
#include "draw/Drawing.h"
#include "draw/Page.h"
#include "replay/LectureModel.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The desk around a page smaller than the view, and the line just outside the page (the
// main window's page view).
const QColor DeskColor(0x5A, 0x5F, 0x66);
const QColor EdgeColor(0x22, 0x24, 0x28);

// A zoomed page beyond this many pixels is painted smaller and enlarged into the frame: the
// program itself holds the whole zoomed page, which at 1000 % of a large screen is more
// memory than a player should take.
constexpr qint64 MaxPagePixels = 64LL << 20;

// The moment "after everything" a plain note is shown at.
constexpr double AtTheEnd = std::numeric_limits<double>::max();

constexpr qint64 DefaultSnapshotBudget = 256LL << 20;

// The pixels an object's painter may touch on a page of `size`: generous, since a part left
// out would keep stale ink on the screen.
QRect AreaOf(const TDrawObj& o, const TDrawing& drawing, const QSize& size) {
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    const auto add = [&](double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    };
    double widest = 0.0;
    switch (o.Kind) {
    case dkFreePen:
    case dkBrushPen:
        for (const TPoints& s : drawing.Samples(o.Id)) {
            const QPoint p = ScaleToPage(s.CurPt, o, size);
            add(p.x(), p.y());
            widest = std::max({widest, double(s.Width), double(static_cast<long double>(s.PressWidth))});
        }
        break;
    case dkLine:
    case dkBothArrow:
    case dkSingleArrow:
        for (const QPoint& q : {o.CurStart, o.CurEnd}) {
            const QPoint p = ScaleToPage(q, o, size);
            add(p.x(), p.y());
        }
        widest = 32.0; // the arrow heads
        break;
    default: {
        const TSingleRect b = ScaleToPage(o.Bounds, o, size);
        add(b.X, b.Y);
        add(double(b.X) + b.Width, double(b.Y) + b.Height);
        break;
    }
    }
    if (x0 > x1 || y0 > y1) return QRect();
    const double pen = std::clamp(double(o.LineWidth), 0.0, double(MaxPaintWidth));
    const double m = pen * 2.2 + std::min(widest, 4.0 * MaxPaintWidth) + 4.0;
    const double lim = 4.0 * std::max(size.width(), size.height()) + 1024.0;
    QRectF box(QPointF(std::clamp(x0 - m, -lim, lim), std::clamp(y0 - m, -lim, lim)),
               QPointF(std::clamp(x1 + m, -lim, lim), std::clamp(y1 + m, -lim, lim)));
    QTransform turn;
    if (TPage::RotationTransform(o, size, turn)) box = turn.mapRect(box);
    return box.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(QRect(QPoint(0, 0), size));
}

// Copies `area` of a page picture into the frame, the page's top-left at `origin` of the frame.
void CopyToFrame(const QImage& page, const QRect& area, QImage& frame, const QPoint& origin) {
    const QRect target = area.translated(origin).intersected(frame.rect());
    if (target.isEmpty()) return;
    const QRect source = target.translated(-origin);
    const size_t bytes = size_t(target.width()) * 4;
    for (int y = 0; y < target.height(); ++y)
        std::memcpy(frame.scanLine(target.top() + y) + size_t(target.left()) * 4,
                    page.constScanLine(source.top() + y) + size_t(source.left()) * 4, bytes);
}

struct TSnapshot {
    int Note = 0;
    double Time = 0.0;
    int MaxIndex = -1;
    QImage Image;
    quint64 LastUse = 0;
};

} // namespace

struct TReplay::Impl {
    const TLecture& Lecture;
    const TLectureModel* M = nullptr;
    TPage Page;
    QImage Frame;
    QRect Changed;
    int Note = 1;

    // The committed page of the note in view.
    QImage C;
    bool CValid = false;
    int CNote = 0;
    float CZoom = 1.0f;
    float CPaintZoom = 1.0f; // the zoom it is painted at (less than CZoom for a huge page)
    double CTime = 0.0;
    int CMax = -1;           // the highest paint-order index on it
    int CSinceSnapshot = 0;
    // Ink of strokes in progress painted over C for the last frame, and what lay under it.
    QRect InkRect;
    QImage UnderInk;

    // How the frame was composed last.
    bool FrameValid = false;
    int FrameNote = 0;
    QSize FramePage;
    QPoint FrameScroll;
    bool FrameScaled = false;

    std::vector<TSnapshot> Snapshots;
    qint64 Budget = DefaultSnapshotBudget;
    quint64 UseClock = 0;

    Impl(const TLecture& lecture) : Lecture(lecture), M(lecture.Model()) {
        QSize view = lecture.ViewSize();
        if (!view.isValid() || view.isEmpty()) view = QSize(1, 1);
        Frame = QImage(view, QImage::Format_RGB32);
        Frame.fill(DeskColor);
        Changed = Frame.rect();
        if (M) {
            Page.WorkFolder = M->WorkFolder;
            Page.Note = M->Note;
            Page.ResetPageTools();
        }
    }

    const TDrawing& Drawing() const { return M->Pres->Drawing; }
    const TReplayNote& NoteOf(int n) const { return M->Notes[size_t(n - 1)]; }

    // ---- whether a page at `from` can be brought to `to` by painting on it ----
    bool CanAdvance(int n, double from, int maxIndex, double to) const {
        if (to < from) return false;
        const TReplayNote& note = NoteOf(n);
        const auto r = std::upper_bound(note.Repaints.begin(), note.Repaints.end(), from);
        if (r != note.Repaints.end() && *r <= to) return false;
        const auto first = std::upper_bound(note.Commits.begin(), note.Commits.end(), from,
                                            [](double x, const auto& c) { return x < c.first; });
        for (auto it = first; it != note.Commits.end() && it->first <= to; ++it)
            if (M->Objects[size_t(it->second)].Index < maxIndex) return false;
        return true;
    }

    bool VisibleAt(const TReplayObject& o, double t) const { return o.Appear <= t && t < o.Gone; }

    // Paints what was completed in (from, to] over C; returns the area painted.
    QRect Advance(int n, double from, double to) {
        const TReplayNote& note = NoteOf(n);
        const auto first = std::upper_bound(note.Commits.begin(), note.Commits.end(), from,
                                            [](double x, const auto& c) { return x < c.first; });
        std::vector<const TReplayObject*> fresh;
        for (auto it = first; it != note.Commits.end() && it->first <= to; ++it) {
            const TReplayObject& o = M->Objects[size_t(it->second)];
            if (VisibleAt(o, to)) fresh.push_back(&o);
        }
        std::sort(fresh.begin(), fresh.end(), [](const auto* a, const auto* b) { return a->Index < b->Index; });
        QRect area;
        std::vector<const TDrawObj*> paint;
        for (const TReplayObject* o : fresh) {
            const TDrawObj& shape = Drawing().Object(o->VersionAt(to));
            area |= AreaOf(shape, Drawing(), C.size());
            paint.push_back(&shape);
            CMax = std::max(CMax, o->Index);
        }
        Page.ZoomFactor = CPaintZoom;
        Page.PaintObjects(C, paint, Drawing());
        CSinceSnapshot += int(paint.size());
        return area;
    }

    // The note's page at time t painted from scratch.
    void PaintFromScratch(int n, double t) {
        const TReplayNote& note = NoteOf(n);
        const QSize size(std::max(1, RoundHalfEven(note.BaseSize.width() * double(CPaintZoom))),
                         std::max(1, RoundHalfEven(note.BaseSize.height() * double(CPaintZoom))));
        if (C.size() != size || C.format() != QImage::Format_ARGB32_Premultiplied || C.isDetached() == false)
            C = QImage(size, QImage::Format_ARGB32_Premultiplied);
        C.fill(Qt::white);
        Page.ZoomFactor = CPaintZoom;
        for (int b : note.Backgrounds) Page.PaintBackground(C, Drawing().Object(b));
        std::vector<const TDrawObj*> paint;
        CMax = -1;
        for (int k : note.Objects) {
            const TReplayObject& o = M->Objects[size_t(k)];
            if (!VisibleAt(o, t) || o.Complete > t) continue;
            paint.push_back(&Drawing().Object(o.VersionAt(t)));
            CMax = std::max(CMax, o.Index);
        }
        Page.PaintObjects(C, paint, Drawing());
        Page.DrawLogo(C);
        CSinceSnapshot = int(paint.size());
    }

    // ---- kept pictures ----
    qint64 SnapshotBytes() const {
        qint64 total = 0;
        for (const TSnapshot& s : Snapshots) total += s.Image.sizeInBytes();
        return total;
    }

    void Keep(QImage image, int n, double time, int maxIndex) {
        if (image.isNull() || image.sizeInBytes() > Budget) return;
        for (TSnapshot& s : Snapshots)
            if (s.Note == n && s.Time == time) {
                s.Image = std::move(image);
                s.MaxIndex = maxIndex;
                s.LastUse = ++UseClock;
                return;
            }
        Snapshots.push_back(TSnapshot{n, time, maxIndex, std::move(image), ++UseClock});
        Trim();
    }

    void Trim() {
        while (!Snapshots.empty() && SnapshotBytes() > Budget) {
            auto oldest = std::min_element(Snapshots.begin(), Snapshots.end(),
                                           [](const TSnapshot& a, const TSnapshot& b) { return a.LastUse < b.LastUse; });
            Snapshots.erase(oldest);
        }
    }

    // Keeps the committed page, when it is one at 100 % worth keeping.
    void KeepCommitted() {
        if (CValid && CZoom == 1.0f && CPaintZoom == 1.0f && CTime < AtTheEnd) Keep(C, CNote, CTime, CMax);
    }

    // ---- the committed page for (n, zoom) at t ----
    // Returns the area changed on an advance; sets `full` when the page was painted anew.
    QRect Commit(int n, float zoom, double t, bool& full) {
        full = false;
        if (CValid && CNote == n && CZoom == zoom && CanAdvance(n, CTime, CMax, t)) {
            const QRect area = Advance(n, CTime, t);
            CTime = t;
            if (CSinceSnapshot >= SnapshotEvery) {
                KeepCommitted();
                CSinceSnapshot = 0;
            }
            return area;
        }
        KeepCommitted();
        full = true;
        CNote = n;
        CZoom = zoom;
        const QSize base = NoteOf(n).BaseSize;
        const double pixels = double(base.width()) * base.height() * double(zoom) * double(zoom);
        CPaintZoom = pixels > double(MaxPagePixels) ? float(std::sqrt(double(MaxPagePixels) / (double(base.width()) * base.height())))
                                                    : zoom;
        const TSnapshot* best = nullptr;
        if (zoom == 1.0f) {
            for (TSnapshot& s : Snapshots)
                if (s.Note == n && s.Time <= t && (!best || s.Time > best->Time) && CanAdvance(n, s.Time, s.MaxIndex, t))
                    best = &s;
        }
        if (best) {
            const_cast<TSnapshot*>(best)->LastUse = ++UseClock;
            C = best->Image; // shared until painted on
            CMax = best->MaxIndex;
            CSinceSnapshot = 0;
            Advance(n, best->Time, t);
        } else {
            PaintFromScratch(n, t);
        }
        CValid = true;
        CTime = t;
        if (CSinceSnapshot >= SnapshotEvery) {
            KeepCommitted();
            CSinceSnapshot = 0;
        }
        return C.rect();
    }

    // Strokes being drawn at t, painted over C up to their last sample by t.
    QRect PaintInk(int n, double t) {
        const TReplayNote& note = NoteOf(n);
        std::vector<const TReplayObject*> drawing;
        const double earliest = t - note.LongestStroke;
        auto it = std::lower_bound(note.Strokes.begin(), note.Strokes.end(), earliest,
                                   [&](int k, double x) { return M->Objects[size_t(k)].Appear < x; });
        for (; it != note.Strokes.end(); ++it) {
            const TReplayObject& o = M->Objects[size_t(*it)];
            if (o.Appear > t) break;
            if (t < o.Complete && t < o.Gone) drawing.push_back(&o);
        }
        if (drawing.empty()) return QRect();
        // Each stroke with its samples so far, ended where the pen is now.
        std::vector<std::unique_ptr<TDrawing>> partial;
        std::vector<const TDrawObj*> shapes;
        QRect area;
        for (const TReplayObject* o : drawing) {
            const TDrawObj& shape = Drawing().Object(o->VersionAt(t));
            auto d = std::make_unique<TDrawing>();
            TPoints last;
            bool any = false;
            for (const TPoints& s : Drawing().Samples(shape.Id)) {
                const double at = std::isfinite(s.Time) ? std::max(s.Time, o->Appear) : o->Appear;
                if (at > t) continue;
                d->AddPoint(s);
                last = s;
                any = true;
            }
            if (!any) continue;
            if (last.Step != 3) {
                last.Step = 3;
                d->AddPoint(last);
            }
            area |= AreaOf(shape, *d, C.size());
            shapes.push_back(&shape);
            partial.push_back(std::move(d));
        }
        area = area.intersected(C.rect());
        if (area.isEmpty()) return QRect();
        UnderInk = C.copy(area);
        Page.ZoomFactor = CPaintZoom;
        for (size_t k = 0; k < shapes.size(); ++k) Page.PaintObject(C, *shapes[k], *partial[k]);
        return area;
    }

    void TakeInkOff() {
        if (InkRect.isEmpty()) return;
        QPainter p(&C);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(InkRect.topLeft(), UnderInk);
        p.end();
        UnderInk = QImage();
    }

    void Render(int n, float zoom, QPoint scroll, double t) {
        Changed = QRect();
        if (!M || n < 1 || n > M->NoteCount()) {
            if (FrameValid || Frame.isNull()) {
                Frame.fill(DeskColor);
                Changed = Frame.rect();
            }
            FrameValid = false;
            return;
        }
        Note = n;
        TakeInkOff();
        QRect dirty = InkRect;
        InkRect = QRect();
        bool full = false;
        dirty |= Commit(n, zoom, t, full);
        InkRect = PaintInk(n, t);
        dirty |= InkRect;

        // The part of the page in view, as the scroll box shows it.
        const double k = double(zoom) / double(CPaintZoom);
        const bool scaled = std::abs(k - 1.0) > 1e-6;
        const QSize view = Frame.size();
        const QSizeF shown = QSizeF(C.size()) * k;
        const QPoint at(std::clamp(scroll.x(), 0, std::max(0, int(shown.width()) - view.width())),
                        std::clamp(scroll.y(), 0, std::max(0, int(shown.height()) - view.height())));
        if (scaled) {
            // A huge zoomed page, painted smaller: enlarged into the whole frame each time.
            Frame.fill(DeskColor);
            QPainter p(&Frame);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(QRectF(QPointF(-at), shown), C);
            Changed = Frame.rect();
        } else if (full || !FrameValid || FrameScaled || FrameNote != n || FramePage != C.size() || FrameScroll != at) {
            Frame.fill(DeskColor);
            const QRect page(-at, C.size());
            if (page.right() < view.width() - 1 || page.bottom() < view.height() - 1) {
                QPainter p(&Frame);
                p.setPen(EdgeColor);
                p.drawRect(page.adjusted(-1, -1, 0, 0));
            }
            CopyToFrame(C, C.rect(), Frame, -at);
            Changed = Frame.rect();
        } else {
            CopyToFrame(C, dirty, Frame, -at);
            Changed = dirty.translated(-at).intersected(Frame.rect());
        }
        FrameValid = true;
        FrameScaled = scaled;
        FrameNote = n;
        FramePage = C.size();
        FrameScroll = at;
    }
};

TReplay::TReplay(const TLecture& lecture) : d(std::make_unique<Impl>(lecture)) {}
TReplay::~TReplay() = default;

const QImage& TReplay::Frame(double t) {
    if (!d->M) return d->Frame;
    const double end = std::max(0.0, d->M->Duration);
    if (!std::isfinite(t)) t = t > 0 ? end : 0.0;
    t = std::clamp(t, 0.0, end);
    const TReplayView& v = d->M->ViewAt(t);
    d->Render(v.Note, v.Zoom, v.Scroll, t);
    return d->Frame;
}

QRect TReplay::ChangedRect() const { return d->Changed; }

int TReplay::CurrentNote() const { return d->Note; }

const QImage& TReplay::NoteFrame(int n) {
    if (!d->M) return d->Frame;
    d->Render(std::clamp(n, 1, std::max(1, d->M->NoteCount())), 1.0f, QPoint(), AtTheEnd);
    return d->Frame;
}

void TReplay::SetSnapshotBudget(qint64 bytes) {
    d->Budget = std::max<qint64>(0, bytes);
    d->Trim();
}

qint64 TReplay::SnapshotBytes() const { return d->SnapshotBytes(); }
