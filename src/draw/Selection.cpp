/*
 * Keeps the list of selected objects and carries out what the user does to them: picking, dragging
 * by handles, clipboard and stacking order. Objects store coordinates in the pixels of their own
 * page size, while the entries, the group corners and the frame are in pixels of the page shown,
 * so values are scaled at each crossing. The live drag steps change just the outline held here;
 * the commit methods repeat the last step, write it into the drawing and report it to the
 * recorder. UpdateFrame lays out the handle squares that TestHandles reads, so it has to run after
 * a selection or committed drag before handles are tested again.
 */
#include "draw/Selection.h"

#include "draw/DrawRecord.h"
#include "draw/Drawing.h"
#include "draw/HitTest.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

// ---------------------------------------------------------------------------------------------
// geometry

namespace SelGeom {

// Positive degrees turn clockwise on screen, because y grows downwards: (10, 0) turned by 90 about
// (0, 0) becomes (0, 10), which is below the centre.
QPointF RotatePointF(const QPointF& p, const QPointF& c, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double cs = std::cos(a), sn = std::sin(a);
    const double dx = p.x() - c.x(), dy = p.y() - c.y();
    return QPointF(c.x() + cs * dx - sn * dy, c.y() + sn * dx + cs * dy);
}

QPoint Midpoint(const QPoint& a, const QPoint& b) {
    return QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
}

// Zero is straight up and the angle grows clockwise. Both differences are centre minus pointer, so
// a pointer above the centre gives atan2 = 90 and a result of 0; to the right it is 180 and 90;
// below it is -90 and 180; to the left it is 0 and 270.
float PointerAngle(const QPointF& c, int x, int y) {
    const long double r = std::atan2((long double)c.y() - y, (long double)c.x() - x);
    const float rs = float(r);
    const float d = float(double(rs) * 180.0 / std::numbers::pi);
    float result = d >= 90.0f ? d - 90.0f : d + 270.0f;
    // Adding 270 to a float just under 90 can round to exactly 360, which has to wrap to 0 to keep
    // the result in 0 up to, but not including, 360.
    if (result >= 360.0f) result -= 360.0f;
    if (result < 0.0f) result += 360.0f;
    return result;
}

// Pulls an angle to the nearest quarter turn when it is less than 5 degrees away. The limits are
// exclusive: 86 becomes 90, but 85 stays 85. The last test handles both sides of the wrap, so 357
// and 3 both become 0.
float SnapAngle(float a) {
    if (a > 85.0f && a < 95.0f) return 90.0f;
    if (a > 175.0f && a < 185.0f) return 180.0f;
    if (a > 265.0f && a < 275.0f) return 270.0f;
    if (a > 355.0f || a < 5.0f) return 0.0f;
    return a;
}

} // namespace SelGeom

using namespace SelGeom;

namespace {

QPoint RoundPoint(double x, double y) { return QPoint(RoundHalfEven(x), RoundHalfEven(y)); }

QPoint RoundPoint(const TSinglePoint& p) { return RoundPoint(p.X, p.Y); }

TSinglePoint ToSingle(const QPoint& p) { return TSinglePoint{float(p.x()), float(p.y())}; }

// An object without a page size counts as being on the shown page, so its coordinates are used
// unscaled.
bool SamePage(const TDrawObj& o, const QSize& page) {
    return o.PageWidth <= 0 || o.PageHeight <= 0 || (o.PageWidth == page.width() && o.PageHeight == page.height());
}

// Which entry of the resize table a corner handle uses: dragged corner, fixed corner, the corner
// taken from (F.x, U.y) and the one taken from (U.x, F.y).
struct TResizeRow {
    int Dragged, Fixed, FromFxUy, FromUxFy;
};
// Corners are numbered clockwise from the top left, 0 to 3, and the fixed corner is the one
// diagonally opposite the dragged one. For handle 5 corner 2 moves and corner 0 stays; corner 3
// then takes its x from the fixed corner and its y from the pointer. Other codes return false and
// leave the row unset.
bool ResizeRow(int handle, TResizeRow& row) {
    switch (handle) {
    case 1: row = {0, 2, 1, 3}; return true;
    case 3: row = {1, 3, 0, 2}; return true;
    case 5: row = {2, 0, 3, 1}; return true;
    case 7: row = {3, 1, 2, 0}; return true;
    default: return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// selection

TSelection::TSelection(TDrawing& drawing) : Drawing(drawing) {}

// Deleting only sets a flag and leaves the object in the drawing, so each walk over the objects
// has to filter with this test.
bool TSelection::Selectable(const TDrawObj& obj) const {
    return IsDrawable(obj.Kind) && !obj.Deleted && obj.NoteNo == CurrentNote;
}

QPoint TSelection::PageCorner(const TDrawObj& o, int i) const {
    return RoundPoint(ScaleToPage(o.Corners[size_t(i)], o, PageSize));
}

// Start corners and live corners are both overwritten, so an outline from an uncommitted drag is
// lost here.
void TSelection::EntryCornersFromObject(TSelObjInfo& e) const {
    for (int i = 0; i < 4; ++i) e.Corners[size_t(i)] = PageCorner(*e.Obj, i);
    e.StartCorners = e.Corners;
}

// The entry holds a plain pointer into the drawing, so the object's address has to stay valid
// while it is selected, even when more objects are added, as PasteClipboard does. Corners are
// taken in page pixels, but StartBounds stays in the object's own coordinates. There is no check
// for an object that is already listed.
void TSelection::SelectObject(TDrawObj& obj) {
    TSelObjInfo e;
    e.Obj = &obj;
    e.StartAngle = obj.Angle;
    EntryCornersFromObject(e);
    e.StartBounds = obj.Bounds;
    SelList.push_back(e);
}

// The group corner arrays keep their old values. Setting GroupAngle to zero is what makes
// UpdateFrame rebuild them for the next group instead of drawing the previous one. The result
// tells whether anything had been selected.
bool TSelection::ClearSelection() {
    const bool any = !SelList.empty();
    SelList.clear();
    GroupAngle = 0.0f;
    PrevGroupAngle = 0.0f;
    Frame = TSelFrame{};
    return any;
}

bool TSelection::IsSelected(const TDrawObj* obj) const {
    return std::any_of(SelList.begin(), SelList.end(), [obj](const TSelObjInfo& e) { return e.Obj == obj; });
}

// Measured from the stored corners, not from the live ones in the entries, so during a drag it
// still gives the position before the drag.
TSelBox TSelection::GroupBox() const {
    TSelBox b;
    for (const TSelObjInfo& e : SelList)
        for (int i = 0; i < 4; ++i) {
            const QPoint p = PageCorner(*e.Obj, i);
            b.Left = std::min(b.Left, p.x());
            b.Top = std::min(b.Top, p.y());
            b.Right = std::max(b.Right, p.x());
            b.Bottom = std::max(b.Bottom, p.y());
        }
    return b;
}

int TSelection::SelectAll() {
    ClearSelection();
    int n = 0;
    for (TDrawObj& o : Drawing.Objects())
        if (Selectable(o)) {
            SelectObject(o);
            ++n;
        }
    return n;
}

// Walks from the topmost object down, so the list order is the reverse of SelectAll's. It neither
// clears the list nor looks for existing entries: one entry per object requires an empty selection
// beforehand.
int TSelection::SelectNoteObjects() {
    int n = 0;
    for (int i = Drawing.ObjectCount() - 1; i >= 0; --i) {
        TDrawObj& o = Drawing.Object(i);
        if (Selectable(o)) {
            SelectObject(o);
            ++n;
        }
    }
    return n;
}

bool TSelection::CanSelectAll() const {
    return std::any_of(Drawing.DrawList().begin(), Drawing.DrawList().end(),
                       [this](const TDrawObj& o) { return Selectable(o); });
}

// Later objects are painted over earlier ones, so searching from the end returns the topmost
// object under the pointer, or null when there is none.
TDrawObj* TSelection::HitTest(int x, int y) const {
    for (int i = Drawing.ObjectCount() - 1; i >= 0; --i) {
        TDrawObj& o = Drawing.Object(i);
        if (Selectable(o) && ObjectHit(o, Drawing, PageSize, QPoint(x, y))) return &o;
    }
    return nullptr;
}

int TSelection::SelectInRect(const QPoint& a, const QPoint& b) {
    // The corners may come in any order, since a rubber band can be dragged in any direction.
    // QRect counts both corner points as inside, so equal points still give a rectangle of one
    // pixel.
    const QRect r(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    // Adds to the current selection. The set is filled once, before the loop, and is enough to
    // prevent double entries because the walk meets each object once.
    std::unordered_set<const TDrawObj*> already;
    for (const TSelObjInfo& e : SelList) already.insert(e.Obj);
    int n = 0;
    for (int i = Drawing.ObjectCount() - 1; i >= 0; --i) {
        TDrawObj& o = Drawing.Object(i);
        if (!Selectable(o) || already.count(&o)) continue;
        if (ObjectInRect(o, Drawing, PageSize, r, TRectMode::Select)) {
            SelectObject(o);
            ++n;
        }
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
// frame and handles

void TSelection::LayoutHandles(const std::array<QPoint, 3>& k135, float angle, std::array<TSingleRect, 12>& rects) {
    // Clears the whole array, corner squares included. A caller that has already stored corner
    // handles must pass a separate array and copy the two results over.
    rects = {};
    const auto square = [](const QPoint& c) { return QRect(c.x() - 5, c.y() - 5, 10, 10); };
    const auto store = [&](int code, const QPoint& centre) {
        const QRect s = square(centre);
        rects[size_t(code)] = TSingleRect{float(s.x()), float(s.y()), 10.0f, 10.0f};
        Frame.Handles.push_back({code, s});
    };
    const QPoint m = Midpoint(k135[0], k135[1]);
    const QPoint q = Midpoint(k135[0], k135[2]);
    // The top middle is turned back to upright, moved there, and turned again, so the handles keep
    // their distance from the top edge at any angle. For an upright frame from (100, 100) to (200,
    // 160) the centre is (150, 130), the top middle (150, 100), and the handles sit at (150, 80)
    // and (165, 80).
    const QPoint up = RotatePoint(m, q, 360.0 - angle);
    store(SelHandle::Rotate, RotatePoint(QPoint(up.x(), up.y() - 20), q, angle));
    store(SelHandle::Menu, RotatePoint(QPoint(up.x() + 15, up.y() - 20), q, angle));
}

// Rebuilds the frame from stored data in one of three ways: a single object from its bounds and
// angle, a turned group from GroupCorners, and an upright group from the box around its objects.
// The last way also overwrites the group corner arrays, so calling it in the middle of a group
// move puts the outline back at the committed place.
void TSelection::UpdateFrame() {
    Frame = TSelFrame{};
    Frame.Page = PageSize;
    if (SelList.empty()) return;
    Frame.Shown = true;
    if (SelList.size() == 1) {
        TSelObjInfo& e = SelList.front();
        const TDrawObj& o = *e.Obj;
        // Bounds are stored upright, with the angle kept apart. The 5 pixel margin therefore goes
        // on before the turn, and the outline is rotated about the centre of the widened
        // rectangle, which is the same centre.
        TSingleRect r = ScaleToPage(o.Bounds, o, PageSize);
        r.X -= 5.0f;
        r.Y -= 5.0f;
        r.Width += 10.0f;
        r.Height += 10.0f;
        const float a = o.Angle;
        const QPointF cf(r.X + r.Width / 2.0f, r.Y + r.Height / 2.0f);
        const std::array<QPointF, 4> rc = {QPointF(r.X, r.Y), QPointF(r.X + r.Width, r.Y),
                                           QPointF(r.X + r.Width, r.Y + r.Height), QPointF(r.X, r.Y + r.Height)};
        for (const QPointF& p : rc) Frame.Outline << RotatePointF(p, cf, a);
        const QPoint c = RoundPoint((2.0f * r.X + r.Width) / 2.0f, (2.0f * r.Y + r.Height) / 2.0f);
        std::array<QPoint, 4> k;
        for (int i = 0; i < 4; ++i) {
            const float fx = (i == 1 || i == 2) ? r.X + r.Width : r.X;
            const float fy = (i >= 2) ? r.Y + r.Height : r.Y;
            k[size_t(i)] = RotatePoint(RoundPoint(fx, fy), c, a);
        }
        e.HandleRects = {};
        static constexpr int codes[4] = {SelHandle::TopLeft, SelHandle::TopRight, SelHandle::BottomRight,
                                         SelHandle::BottomLeft};
        for (int i = 0; i < 4; ++i) {
            const QRect s(k[size_t(i)].x() - 5, k[size_t(i)].y() - 5, 10, 10);
            e.HandleRects[size_t(codes[i])] = TSingleRect{float(s.x()), float(s.y()), 10.0f, 10.0f};
            Frame.Handles.push_back({codes[i], s});
        }
        // A temporary array, because LayoutHandles would wipe the four corner squares stored just
        // above.
        std::array<TSingleRect, 12> rects;
        LayoutHandles({k[0], k[1], k[2]}, a, rects);
        e.HandleRects[9] = rects[9];
        e.HandleRects[11] = rects[11];
        return;
    }
    // A turned frame cannot be recovered from the upright box around its objects, so the corners
    // left by the last rotation or move are used as they are.
    if (GroupAngle != 0.0f) {
        for (const QPoint& p : GroupCorners) Frame.Outline << QPointF(p);
        LayoutHandles({GroupCorners[0], GroupCorners[1], GroupCorners[2]}, GroupAngle, GroupHandleRects);
        return;
    }
    const TSelBox b = GroupBox();
    const QRect f(b.Left - 5, b.Top - 5, b.Right - b.Left + 10, b.Bottom - b.Top + 10);
    // The edges are computed as x plus width because QRect::right() is one less. A box from 100 to
    // 200 gives x = 95 and width 110, so the right edge is 205, where right() would return 204.
    GroupFrame = {QPoint(f.x(), f.y()), QPoint(f.x() + f.width(), f.y()),
                  QPoint(f.x() + f.width(), f.y() + f.height()), QPoint(f.x(), f.y() + f.height())};
    GroupCorners = GroupFrame;
    GroupStartCorners = GroupFrame;
    for (const QPoint& p : GroupFrame) Frame.Outline << QPointF(p);
    GroupHandleRects = {};
    const QPoint h9((2 * b.Left + f.width()) / 2, b.Top - 20);
    const QPoint h11(h9.x() + 15, h9.y());
    for (const auto& [code, centre] : {std::pair{SelHandle::Rotate, h9}, std::pair{SelHandle::Menu, h11}}) {
        const QRect s(centre.x() - 5, centre.y() - 5, 10, 10);
        GroupHandleRects[size_t(code)] = TSingleRect{float(s.x()), float(s.y()), 10.0f, 10.0f};
        Frame.Handles.push_back({code, s});
    }
}

// Handles are tested before the body because their squares overlap it. Their squares come from the
// last UpdateFrame, whereas the body is tested against the stored corners, or the group outline,
// at call time.
int TSelection::TestHandles(int x, int y) const {
    if (SelList.empty()) return SelHandle::None;
    const std::array<TSingleRect, 12>& rects = SelList.size() == 1 ? SelList.front().HandleRects : GroupHandleRects;
    for (int code : {1, 3, 5, 7, 9, 11}) {
        const TSingleRect& s = rects[size_t(code)];
        // A group has no corner handles: their rectangles were cleared to zero width. Without this
        // test a zero-sized rectangle would still match the point (0, 0), as the edges are
        // inclusive.
        if (s.Width <= 0.0f) continue;
        if (s.X <= x && x <= s.X + s.Width && s.Y <= y && y <= s.Y + s.Height) return code;
    }
    // For a single object the body is the object's own turned quadrilateral, without the 5 pixel
    // margin of the frame. A point in that margin and outside the handles gives None.
    QPolygonF poly;
    if (SelList.size() == 1) {
        const TDrawObj& o = *SelList.front().Obj;
        for (const TSinglePoint& c : o.Corners) {
            const TSinglePoint p = ScaleToPage(c, o, PageSize);
            poly << QPointF(p.X, p.Y);
        }
    } else if (GroupAngle != 0.0f) {
        for (const QPoint& p : GroupCorners) poly << QPointF(p);
    } else {
        const TSelBox b = GroupBox();
        return b.Left <= x && x <= b.Right && b.Top <= y && y <= b.Bottom ? SelHandle::Inside : SelHandle::None;
    }
    return poly.containsPoint(QPointF(x, y), Qt::OddEvenFill) ? SelHandle::Inside : SelHandle::None;
}

// Returns the live corners, so the outline follows a drag before anything is committed. With no
// selection the result is four points at (0, 0).
std::array<QPoint, 4> TSelection::CurrentOutline() const {
    if (SelList.empty()) return {};
    return SelList.size() == 1 ? SelList.front().Corners : GroupCorners;
}

// The live steps leave the stored corners alone, so reading them again discards the dragged
// outline of each entry. The group outline has no stored object behind it and comes back from its
// own start copy.
void TSelection::ResetOutline() {
    for (TSelObjInfo& e : SelList) EntryCornersFromObject(e);
    if (SelList.size() >= 2) GroupCorners = GroupStartCorners;
}

void TSelection::Rescale() {
    // PageSize must already hold the new size, while Frame.Page still has the size of the last
    // UpdateFrame. The group arrays exist only in page pixels and have to be scaled: going from
    // 1000 to 500 pixels wide, an x of 300 becomes 150. UpdateFrame comes last because it
    // overwrites Frame.Page.
    if (Frame.Page.isValid() && Frame.Page != PageSize && SelList.size() >= 2) {
        const double kx = double(PageSize.width()) / Frame.Page.width();
        const double ky = double(PageSize.height()) / Frame.Page.height();
        for (auto* arr : {&GroupFrame, &GroupCorners, &GroupStartCorners})
            for (QPoint& p : *arr) p = RoundPoint(p.x() * kx, p.y() * ky);
    }
    for (TSelObjInfo& e : SelList) EntryCornersFromObject(e);
    UpdateFrame();
}

// ---------------------------------------------------------------------------------------------
// drags

double TSelection::OffsetX(const TDrawObj& o, int x) const {
    // Converts a distance in shown pixels to the object's own pixels, unrounded. An object made on
    // a page 2000 wide and shown at 1000 moves by 20 for a drag of 10. Without valid sizes the
    // value passes through unchanged.
    if (o.PageWidth <= 0 || PageSize.width() <= 0) return x;
    return double((long double)x * o.PageWidth / PageSize.width());
}

double TSelection::OffsetY(const TDrawObj& o, int y) const {
    if (o.PageHeight <= 0 || PageSize.height() <= 0) return y;
    return double((long double)y * o.PageHeight / PageSize.height());
}

// Shifts the bounds and points by an offset in the object's own coordinates. The stored corners
// are not touched, as CommitCorners has written them already. The base points move along so that a
// later MoveAllStep starts from the new place, while the original points stay for ResetShape.
void TSelection::MoveObject(TDrawObj& o, double dx, double dy) {
    o.Bounds.X = float((long double)o.Bounds.X + dx);
    o.Bounds.Y = float((long double)o.Bounds.Y + dy);
    const auto mv = [dx, dy](QPoint& p) { p = RoundPoint(p.x() + dx, p.y() + dy); };
    if (IsStroke(o.Kind)) {
        for (TPoints& s : Drawing.Samples(o.Id)) {
            mv(s.CurPt);
            mv(s.BasePt);
        }
    } else if (IsLineKind(o.Kind)) {
        mv(o.CurStart);
        mv(o.CurEnd);
        mv(o.BaseStart);
        mv(o.BaseEnd);
    }
}

// Samples are reported before the object they belong to. Without an active recording nothing is
// sent, and either callback may be unset.
void TSelection::ReportObject(const TDrawObj& o, int action, bool samples) {
    if (!Recording) return;
    if (samples && IsStroke(o.Kind) && RecordSample)
        for (const TPoints& s : Drawing.Samples(o.Id)) RecordSample(s, action);
    if (RecordObject) RecordObject(o, action);
}

// Each step starts from the stored corners and adds the whole distance from the drag's origin, so
// rounding does not build up. With the origin at 100 and a stored corner at 50, a pointer at 130
// gives 80 and a pointer at 140 gives 90, whatever steps came between.
void TSelection::MoveLive(int x, int y, const QPoint& origin) {
    for (TSelObjInfo& e : SelList) {
        const TDrawObj& o = *e.Obj;
        const QPoint p = ScaleToStored(QPoint(x, y), o, PageSize);
        const QPoint org = ScaleToStored(origin, o, PageSize);
        for (size_t i = 0; i < 4; ++i) {
            const QPoint s = RoundPoint(double(p.x()) + o.Corners[i].X - org.x(), double(p.y()) + o.Corners[i].Y - org.y());
            e.Corners[i] = ScaleToPage(s, o, PageSize);
        }
        e.StartCorners = e.Corners;
    }
    if (SelList.size() >= 2)
        for (size_t i = 0; i < 4; ++i)
            GroupCorners[i] = GroupStartCorners[i] + QPoint(x - origin.x(), y - origin.y());
}

// Makes the live outline the stored one. MoveLive adds to the stored corners, so running it again
// with the same origin after this would apply the distance twice.
void TSelection::CommitCorners() {
    for (TSelObjInfo& e : SelList) {
        e.StartCorners = e.Corners;
        for (size_t i = 0; i < 4; ++i) e.Obj->Corners[i] = ScaleToStored(ToSingle(e.Corners[i]), *e.Obj, PageSize);
    }
}

void TSelection::MoveCommit(int x, int y, const QPoint& origin) {
    if (SelList.empty()) return;
    // The outline follows the release point even when no move step reached it.
    MoveLive(x, y, origin);
    CommitCorners();
    for (auto it = SelList.rbegin(); it != SelList.rend(); ++it) {
        TSelObjInfo& e = *it;
        TDrawObj& o = *e.Obj;
        // Each object gets its own offset, because the same drag is a different distance on pages
        // of different sizes.
        const double dx = OffsetX(o, x) - OffsetX(o, origin.x());
        const double dy = OffsetY(o, y) - OffsetY(o, origin.y());
        MoveObject(o, dx, dy);
        // The start bounds follow every committed move, so that a later group rotation turns
        // the objects from where they are now.
        e.StartBounds.X = float((long double)e.StartBounds.X + dx);
        e.StartBounds.Y = float((long double)e.StartBounds.Y + dy);
        if (SelList.size() >= 2) EntryCornersFromObject(e);
    }
    if (SelList.size() >= 2) {
        // RotateLive turns GroupFrame, the upright frame, by the full group angle. After a move
        // that frame has to be recovered from the moved, turned corners by turning them back about
        // their centre; otherwise the next rotation would jump to the old position.
        const QPoint c = Midpoint(GroupCorners[0], GroupCorners[2]);
        for (size_t i = 0; i < 4; ++i) GroupFrame[i] = RotatePoint(GroupCorners[i], c, 360.0 - GroupAngle);
        GroupStartCorners = GroupCorners;
    }
    // The timeline takes a moved selection from the last selected object to the first.
    for (auto it = SelList.rbegin(); it != SelList.rend(); ++it) ReportObject(*it->Obj, daMoved, true);
}

// A stroke of fewer than three samples cannot be resized; both resize methods refuse it.
bool TSelection::IsShortStroke() const {
    if (SelList.size() != 1) return false;
    const TDrawObj& o = *SelList.front().Obj;
    return IsStroke(o.Kind) && Drawing.SampleCount(o.Id) < 3;
}

// Returns true only when the outline changed. A rejected position leaves the corners of the last
// accepted step in place, so the outline stops there instead of turning inside out.
bool TSelection::ResizeLive(int x, int y, int handle) {
    TResizeRow row;
    if (SelList.size() != 1 || IsShortStroke() || !ResizeRow(handle, row)) return false;
    TSelObjInfo& e = SelList.front();
    const TDrawObj& o = *e.Obj;
    // A perfectly flat object (a horizontal or vertical line) keeps its zero extent: the drag
    // changes its length only. With no extent at all there is nothing to stretch.
    const bool flatX = o.Bounds.Width == 0.0f, flatY = o.Bounds.Height == 0.0f;
    if (flatX && flatY) return false;
    const double a = o.Angle;
    // The fixed corner is read from the stored object, so it does not drift as live steps round
    // the other corners.
    const QPoint f = PageCorner(o, row.Fixed);
    const QPoint p(x, y);
    // Turning the pointer back about the fixed corner puts it in a system where the object's sides
    // are parallel to the axes. The new corners can then be put together from plain x and y values
    // and turned forward again.
    QPoint u = RotatePoint(p, f, 360.0 - a);
    const auto turned = [&](const QPoint& q) { return RotatePointF(q, f, 360.0 - a); };
    const QPointF pp = turned(p);
    const QPointF c0 = turned(e.Corners[0]), c1 = turned(e.Corners[1]), c2 = turned(e.Corners[2]);
    bool okX = true, okY = true;
    // The dragged corner may not reach or cross the two opposite sides. With handle 1 it must stay
    // left of corner 1 and above corner 2. A direction with zero extent is exempt below, since its
    // two sides coincide and the test could not pass.
    switch (handle) {
    case 1: okX = pp.x() < c1.x(); okY = pp.y() < c2.y(); break;
    case 3: okX = c0.x() < pp.x(); okY = pp.y() < c2.y(); break;
    case 5: okX = c0.x() < pp.x(); okY = c1.y() < pp.y(); break;
    case 7: okX = pp.x() < c1.x(); okY = c1.y() < pp.y(); break;
    }
    if ((!okX && !flatX) || (!okY && !flatY)) return false;
    QPoint dragged = p;
    if (flatX || flatY) {
        // The pointer is projected onto the line of the flat object, and the dragged corner is
        // recomputed from that projection, not from the raw pointer.
        if (flatX) u.setX(f.x());
        if (flatY) u.setY(f.y());
        dragged = RotatePoint(u, f, a);
    }
    const std::array<QPoint, 4> before = e.Corners;
    // With no turn, handle 1, the fixed corner at (200, 160) and the pointer at (80, 90), corner 0
    // becomes (80, 90), corner 1 (200, 90) and corner 3 (80, 160).
    e.Corners[size_t(row.Dragged)] = dragged;
    e.Corners[size_t(row.FromFxUy)] = RotatePoint(QPoint(f.x(), u.y()), f, a);
    e.Corners[size_t(row.FromUxFy)] = RotatePoint(QPoint(u.x(), f.y()), f, a);
    return e.Corners != before;
}

void TSelection::MapObjectPoints(TDrawObj& o, const TSingleRect& from, const TSingleRect& to) {
    // Maps points in proportion from the old bounds to the new. With X = 100 in both and the width
    // going from 50 to 100, a point at 125 lands on 150. Zero old extent would mean dividing by
    // zero, so that direction is only shifted.
    const long double kx = from.Width != 0.0f ? (long double)to.Width / from.Width : 1.0L;
    const long double ky = from.Height != 0.0f ? (long double)to.Height / from.Height : 1.0L;
    const auto map = [&](QPoint& p) {
        p = QPoint(RoundHalfEven(double(((long double)p.x() - from.X) * kx + to.X)),
                   RoundHalfEven(double(((long double)p.y() - from.Y) * ky + to.Y)));
    };
    if (IsStroke(o.Kind)) {
        for (TPoints& s : Drawing.Samples(o.Id)) {
            map(s.CurPt);
            map(s.BasePt);
        }
    } else if (IsLineKind(o.Kind)) {
        map(o.CurStart);
        map(o.CurEnd);
        map(o.BaseStart);
        map(o.BaseEnd);
    }
}

void TSelection::ResizeCommit(int x, int y, int handle) {
    if (SelList.size() != 1 || IsShortStroke()) return;
    // The result is ignored on purpose of the flow: when the release point is rejected, the
    // outline of the last accepted step is what gets committed.
    ResizeLive(x, y, handle);
    CommitCorners();
    TSelObjInfo& e = SelList.front();
    TDrawObj& o = *e.Obj;
    // Bounds are stored upright, so the turned corners are rotated back about the centre of the
    // new outline. The old centre would not do, because resizing with one corner fixed moves the
    // centre.
    const QPoint c = Midpoint(e.Corners[0], e.Corners[2]);
    std::array<QPoint, 4> s;
    for (size_t i = 0; i < 4; ++i) s[i] = ScaleToStored(RotatePoint(e.Corners[i], c, 360.0 - o.Angle), o, PageSize);
    const TSingleRect old = o.Bounds;
    TSingleRect nw{float(s[0].x()), float(s[0].y()), float(s[1].x() - s[0].x()), float(s[2].y() - s[1].y())};
    // Rounding during the two rotations can give a flat object an extent of a pixel. Forcing zero
    // keeps it flat, and keeps ResizeLive treating it as flat next time.
    if (old.Width == 0.0f) nw.Width = 0.0f;
    if (old.Height == 0.0f) nw.Height = 0.0f;
    o.Bounds = nw;
    // Needs the bounds from before the change as well as the new ones, which is why the old ones
    // were copied before being replaced.
    MapObjectPoints(o, old, nw);
    e.StartBounds = o.Bounds;
    ReportObject(o, daResized, true);
}

void TSelection::RotateLive(int x, int y) {
    if (SelList.empty()) return;
    if (SelList.size() == 1) {
        TSelObjInfo& e = SelList.front();
        const TDrawObj& o = *e.Obj;
        const TSingleRect r = ScaleToPage(o.Bounds, o, PageSize);
        const QPointF c(r.X + r.Width / 2.0f, r.Y + r.Height / 2.0f);
        // The angle is absolute, not a change from where the drag began: the upright bounds are
        // turned by it afresh on each step, so repeated steps lose no precision. The stored Angle
        // is left alone until RotateCommit.
        LiveAngle = SnapAngle(PointerAngle(c, x, y));
        const QPoint pivot = RoundPoint(c.x(), c.y());
        e.Corners = {RotatePoint(RoundPoint(r.X, r.Y), pivot, LiveAngle),
                     RotatePoint(RoundPoint(r.X + r.Width, r.Y), pivot, LiveAngle),
                     RotatePoint(RoundPoint(r.X + r.Width, r.Y + r.Height), pivot, LiveAngle),
                     RotatePoint(RoundPoint(r.X, r.Y + r.Height), pivot, LiveAngle)};
        return;
    }
    // GroupFrame is the upright frame set up by UpdateFrame, so that must have run for this group
    // first. GroupAngle is the group's total turn since then, not the turn of this drag alone.
    const QPoint c = Midpoint(GroupFrame[0], GroupFrame[2]);
    GroupAngle = SnapAngle(PointerAngle(QPointF(c), x, y));
    for (size_t i = 0; i < 4; ++i) GroupCorners[i] = RotatePoint(GroupFrame[i], c, GroupAngle);
}

void TSelection::RotateCommit(int x, int y) {
    if (SelList.empty()) return;
    RotateLive(x, y);
    if (SelList.size() == 1) {
        // Bounds and points stay as they are: they are kept upright, and only the corners and the
        // angle carry the turn.
        CommitCorners();
        TDrawObj& o = *SelList.front().Obj;
        o.PrevAngle = o.Angle;
        o.Angle = LiveAngle;
        ReportObject(o, daRotated, true);
        return;
    }
    const TSingleRect g{float(GroupFrame[0].x()), float(GroupFrame[0].y()),
                        float(GroupFrame[1].x() - GroupFrame[0].x()), float(GroupFrame[2].y() - GroupFrame[1].y())};
    const TSinglePoint gc{g.X + g.Width / 2.0f, g.Y + g.Height / 2.0f};
    for (auto it = SelList.rbegin(); it != SelList.rend(); ++it) {
        TSelObjInfo& e = *it;
        TDrawObj& o = *e.Obj;
        // The group centre is in page pixels, but the start bounds are in the object's own
        // coordinates, so the centre is converted for each object.
        const TSinglePoint gs = SamePage(o, PageSize) ? gc : ScaleToStored(gc, o, PageSize);
        const QPoint gi = RoundPoint(gs);
        const TSingleRect& sb = e.StartBounds;
        // Turning starts from the start bounds with the full group angle, not from the result of
        // the previous rotation, so several rotations in a row do not pile up rounding.
        const std::array<QPoint, 4> sc = {RoundPoint(sb.X, sb.Y), RoundPoint(sb.X + sb.Width, sb.Y),
                                          RoundPoint(sb.X + sb.Width, sb.Y + sb.Height),
                                          RoundPoint(sb.X, sb.Y + sb.Height)};
        std::array<QPoint, 4> q;
        for (size_t i = 0; i < 4; ++i) {
            q[i] = RotatePoint(sc[i], gi, GroupAngle);
            o.Corners[i] = ToSingle(q[i]);
        }
        // Turning the rectangle back about its own centre gives upright bounds at the new place.
        // Bounds from (0, 0) to (20, 10), turned 90 degrees clockwise about (50, 50), have their
        // centre at (95, 10); turned back they start at (85, 5), still 20 by 10.
        const QPoint m = RoundPoint((q[0].x() + q[2].x()) / 2.0, (q[0].y() + q[2].y()) / 2.0);
        std::array<QPoint, 4> u;
        for (size_t i = 0; i < 4; ++i) u[i] = RotatePoint(q[i], m, 360.0 - GroupAngle);
        const TSingleRect old = o.Bounds;
        o.Bounds = TSingleRect{float(u[0].x()), float(u[0].y()), float(u[1].x() - u[0].x()), float(u[2].y() - u[1].y())};
        e.StartAngle = GroupAngle;
        // GroupAngle is a running total, so only the part since the last commit is added. An
        // object at 10 degrees in a group turned to 30 and then to 50 goes to 40 and then to 60.
        o.Angle = o.Angle + GroupAngle - PrevGroupAngle;
        // The points are moved with the bounds but not turned, since the turn is held in Angle.
        // The shift is measured in page pixels and applied there before converting back.
        const TSingleRect op = ScaleToPage(old, o, PageSize), np = ScaleToPage(o.Bounds, o, PageSize);
        const double sx = double(np.X) - op.X, sy = double(np.Y) - op.Y;
        // Points follow the bounds; their drag base follows too, so that Move All starts from
        // where they are drawn now.
        const auto shift = [&](QPoint& p) {
            const QPoint pg = ScaleToPage(p, o, PageSize);
            p = ScaleToStored(RoundPoint(pg.x() + sx, pg.y() + sy), o, PageSize);
        };
        if (IsStroke(o.Kind)) {
            for (TPoints& s : Drawing.Samples(o.Id)) {
                shift(s.CurPt);
                s.BasePt = s.CurPt;
            }
        } else if (IsLineKind(o.Kind)) {
            shift(o.CurStart);
            shift(o.CurEnd);
            o.BaseStart = o.CurStart;
            o.BaseEnd = o.CurEnd;
        }
        EntryCornersFromObject(e);
    }
    GroupStartCorners = GroupCorners;
    // Updated only after the loop, because each object's angle above is worked out from the
    // previous value.
    PrevGroupAngle = GroupAngle;
    for (const TSelObjInfo& e : SelList) ReportObject(*e.Obj, daRotated, true);
}

// Each step places everything from StartBounds and the base points plus the whole distance from
// the origin, so steps may be skipped or repeated. The final step makes the current points the new
// base; calling again with the same origin after that would move the points twice.
void TSelection::MoveAllStep(int x, int y, const QPoint& origin, bool final) {
    for (TSelObjInfo& e : SelList) {
        TDrawObj& o = *e.Obj;
        const double dx = OffsetX(o, x) - OffsetX(o, origin.x());
        const double dy = OffsetY(o, y) - OffsetY(o, origin.y());
        o.Bounds.X = float((long double)e.StartBounds.X + dx);
        o.Bounds.Y = float((long double)e.StartBounds.Y + dy);
        if (final) {
            const TSingleRect& b = o.Bounds;
            o.Corners = {TSinglePoint{b.X, b.Y}, TSinglePoint{b.X + b.Width, b.Y},
                         TSinglePoint{b.X + b.Width, b.Y + b.Height}, TSinglePoint{b.X, b.Y + b.Height}};
        }
        // On the object's own page the step is whole pixels: no rounding per sample.
        const bool whole = dx == std::trunc(dx) && dy == std::trunc(dy) && std::abs(dx) < 1e9 && std::abs(dy) < 1e9;
        // The limit of 1e9 keeps the conversion to int in range. When the offset is fractional the
        // step stays zero and is not used; each point is then rounded separately.
        const QPoint step = whole ? QPoint(int(dx), int(dy)) : QPoint();
        const auto mv = [&](const QPoint& p) { return whole ? p + step : RoundPoint(p.x() + dx, p.y() + dy); };
        if (IsStroke(o.Kind)) {
            const std::vector<std::int32_t>& idx = Drawing.SampleIndices(o.Id);
            for (const std::int32_t k : idx) {
                TPoints& s = Drawing.Point(k);
                s.CurPt = mv(s.BasePt);
                if (final) s.BasePt = s.CurPt;
            }
        } else if (IsLineKind(o.Kind)) {
            o.CurStart = mv(o.BaseStart);
            o.CurEnd = mv(o.BaseEnd);
            if (final) {
                o.BaseStart = o.CurStart;
                o.BaseEnd = o.CurEnd;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// clipboard and commands

void TSelection::EmptyClipboard() {
    CopyList.clear();
    CopyPointList.clear();
}

// Replaces the clipboard with detached copies, so later changes to the originals do not affect a
// paste. The samples of all copied strokes share one list, and the copied Id is what
// PasteClipboard uses to tell whose they are. An empty selection leaves the old clipboard as it
// was.
bool TSelection::CopySelection(bool cut) {
    if (SelList.empty()) return false;
    EmptyClipboard();
    for (const TSelObjInfo& e : SelList) {
        TDrawObj& o = *e.Obj;
        auto c = std::make_unique<TDrawObj>();
        InitDrawObj(*c);
        c->Kind = o.Kind;
        c->Id = o.Id;
        c->NoteColor = o.NoteColor;
        c->NoteNo = o.NoteNo;
        c->PageWidth = o.PageWidth;
        c->PageHeight = o.PageHeight;
        c->ShapeClass = o.ShapeClass;
        c->TabletStroke = o.TabletStroke;
        c->OrgStart = o.OrgStart;
        c->OrgEnd = o.OrgEnd;
        c->CurStart = o.CurStart;
        c->CurEnd = o.CurEnd;
        c->BaseStart = o.BaseStart;
        c->BaseEnd = o.BaseEnd;
        c->OrgBounds = o.OrgBounds;
        c->Bounds = o.Bounds;
        c->OrgCorners = o.OrgCorners;
        c->Corners = o.Corners;
        c->Color = o.Color;
        c->LineWidth = o.LineWidth;
        c->Transparent = o.Transparent;
        // A finished group rotation has already added the group's turn to every object's
        // Angle: the copy takes the angle the object is drawn with, so a paste looks like it.
        c->Angle = o.Angle;
        c->FileName = o.FileName;
        c->Deleted = o.Deleted;
        if (IsStroke(o.Kind))
            for (const TPoints& s : Drawing.Samples(o.Id)) {
                TPoints p;
                p.ObjId = s.ObjId;
                p.Step = s.Step;
                p.PressWidth = s.PressWidth;
                p.Width = s.Width;
                p.OrgPt = s.OrgPt;
                p.CurPt = s.CurPt;
                p.BasePt = s.BasePt;
                CopyPointList.push_back(p);
            }
        // Has to follow the copying of the flag: if the original were marked first, a cut object
        // would be pasted back as deleted.
        o.Deleted = cut;
        TCopyObj entry;
        entry.Obj = std::move(c);
        CopyList.push_back(std::move(entry));
    }
    // The next paste starts again at the smallest offset. The base page size is remembered so that
    // a paste onto a note of another size can be recognised.
    PasteCount = 0;
    CopyBasePageSize = BasePageSize;
    if (cut) ClearSelection();
    return true;
}

TDrawObj& TSelection::AppendCopy(const TDrawObj& src, const std::vector<TPoints>& samples, double dx, double dy,
                                 DrawAction action) {
    TDrawObj n = src;
    n.Action = action;
    n.Time = Recording ? Clock : 0.0;
    const QPoint d = RoundPoint(dx, dy);
    // The original points and bounds move as well, so that ResetShape on a pasted object returns
    // it to where it was pasted, not to the place of its source.
    for (QPoint* p : {&n.OrgStart, &n.OrgEnd, &n.CurStart, &n.CurEnd, &n.BaseStart, &n.BaseEnd}) *p += d;
    for (TSingleRect* r : {&n.OrgBounds, &n.Bounds}) {
        r->X = float(r->X + dx);
        r->Y = float(r->Y + dy);
    }
    for (auto* cs : {&n.OrgCorners, &n.Corners})
        for (TSinglePoint& p : *cs) {
            p.X = float(p.X + dx);
            p.Y = float(p.Y + dy);
        }
    // The samples are attached to the Id of the stored object, so the object has to be added
    // first.
    TDrawObj& stored = Drawing.AddObject(n);
    for (const TPoints& s : samples) {
        TPoints p;
        p.ObjId = stored.Id;
        p.Time = stored.Time;
        p.Step = s.Step;
        p.PressWidth = s.PressWidth;
        p.Width = s.Width;
        p.OrgPt = s.OrgPt + d;
        p.CurPt = s.CurPt + d;
        p.BasePt = s.BasePt + d;
        Drawing.AddPoint(p);
    }
    ReportObject(stored, daPasted, true);
    return stored;
}

int TSelection::PasteClipboard() {
    if (CopyList.empty()) return 0;
    ++PasteCount;
    ClearSelection();
    // Repeated pastes step away from the source: 10 pixels for the first, 20 for the second, and
    // so on until the next copy.
    const double d = 10.0 * PasteCount;
    int n = 0;
    for (const TCopyObj& entry : CopyList) {
        const TDrawObj& c = *entry.Obj;
        TDrawObj src = c;
        // The copy keeps the page its coordinates belong to. Pasted onto a note of another
        // size, its page is scaled so that it keeps its size in pixels at 100 %.
        if (CopyBasePageSize.isValid() && BasePageSize.isValid() && CopyBasePageSize != BasePageSize &&
            c.PageWidth > 0 && c.PageHeight > 0) {
            // Only the page size changes, not the coordinates. An object with a page 1000 wide,
            // copied from a base page of 1000 and pasted onto one of 500, gets a page width of
            // 500. The minimum of 1 matters because zero would mean that the object has no page
            // size.
            src.PageWidth = std::max(1, RoundHalfEven(double(c.PageWidth) * BasePageSize.width() /
                                                      CopyBasePageSize.width()));
            src.PageHeight = std::max(1, RoundHalfEven(double(c.PageHeight) * BasePageSize.height() /
                                                       CopyBasePageSize.height()));
        }
        src.NoteNo = CurrentNote;
        src.NoteName = CurrentNoteName;
        // The offset is in pixels of the page shown; the object's coordinates are in its own.
        const double dx = src.PageWidth > 0 && PageSize.width() > 0 ? d * src.PageWidth / PageSize.width() : d;
        const double dy = src.PageHeight > 0 && PageSize.height() > 0 ? d * src.PageHeight / PageSize.height() : d;
        std::vector<TPoints> samples;
        if (IsStroke(c.Kind))
            for (const TPoints& s : CopyPointList)
                if (s.ObjId == c.Id) samples.push_back(s);
        TDrawObj& pasted = AppendCopy(src, samples, dx, dy, daPasted);
        SelectObject(pasted);
        ++n;
    }
    return n;
}

bool TSelection::DeleteSelection() {
    // The objects stay in the drawing with their flag set, and nothing is reported to the recorder
    // here.
    for (TSelObjInfo& e : SelList) e.Obj->Deleted = true;
    return ClearSelection();
}

bool TSelection::ResetShape() {
    for (TSelObjInfo& e : SelList) {
        TDrawObj& o = *e.Obj;
        o.CurStart = o.OrgStart;
        o.CurEnd = o.OrgEnd;
        o.Bounds = o.OrgBounds;
        o.Corners = o.OrgCorners;
        o.Angle = 0.0f;
        // The drag base goes back with the points: Move All starts from the base, and would
        // otherwise put the points back where the reset took them from.
        if (IsStroke(o.Kind)) {
            for (TPoints& s : Drawing.Samples(o.Id)) {
                s.CurPt = s.OrgPt;
                s.BasePt = s.OrgPt;
            }
        } else if (IsLineKind(o.Kind)) {
            o.BaseStart = o.OrgStart;
            o.BaseEnd = o.OrgEnd;
        }
        ReportObject(o, daMoved, true);
    }
    // The entries still hold corners and start bounds from before the reset; clearing the
    // selection drops them.
    return ClearSelection();
}

// The upright box around the turned corners in page pixels, used to decide whether two objects
// overlap. It can be larger than the visible shape, so objects that do not quite touch may count
// as overlapping.
QRect TSelection::PageArea(const TDrawObj& o) const {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (int i = 0; i < 4; ++i) {
        const QPoint p = PageCorner(o, i);
        x0 = std::min(x0, p.x());
        y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x());
        y1 = std::max(y1, p.y());
    }
    // Ink reaches half a pen beyond the points; a whole pen (and a pixel) is on the safe side:
    // a needless copy costs less than a wrong stacking.
    const int reach = std::max(0, o.LineWidth) + 1;
    return QRect(QPoint(x0, y0), QPoint(x1, y1)).adjusted(-reach, -reach, reach, reach);
}

// Returns the selected objects to be appended again on top, lowest first. An empty result means
// that nothing unselected covers the selection, or, for BringForward, that more than one object
// does.
std::vector<TDrawObj*> TSelection::ObjectsToRaise(TSelOrder order) const {
    if (SelList.empty()) return {};
    // The note's drawn objects in paint order with their areas.
    std::vector<TDrawObj*> seq;
    std::vector<QRect> area;
    for (TDrawObj& o : Drawing.Objects())
        if (Selectable(o)) {
            seq.push_back(&o);
            area.push_back(PageArea(o));
        }
    // Unselected objects that lie over a selected object they overlap, and the first selected
    // object under one of them.
    std::vector<bool> covering(seq.size(), false);
    size_t first = seq.size();
    for (size_t i = 0; i < seq.size(); ++i) {
        if (!IsSelected(seq[i])) continue;
        for (size_t j = i + 1; j < seq.size(); ++j)
            if (!IsSelected(seq[j]) && area[i].intersects(area[j])) {
                covering[j] = true;
                first = std::min(first, i);
            }
    }
    if (first == seq.size()) return {};
    if (order == TSelOrder::BringForward && std::count(covering.begin(), covering.end(), true) != 1) return {};
    std::vector<TDrawObj*> raise;
    // Selected objects above the first covered one are raised too, even if nothing covers them;
    // otherwise the raised one would end up over them. In the order A, B, C with A and C selected
    // and B over A, both are appended and the result is B, A, C.
    for (size_t i = first; i < seq.size(); ++i)
        if (IsSelected(seq[i])) raise.push_back(seq[i]);
    return raise;
}

// The drawing can only be added to at the top, so an object is lowered by appending again the ones
// that must show above it. With B selected over A, sending B to the back returns A, whose new copy
// then covers B.
std::vector<TDrawObj*> TSelection::ObjectsToLower(TSelOrder order) const {
    if (SelList.empty()) return {};
    std::vector<TDrawObj*> seq;
    std::vector<QRect> area;
    for (TDrawObj& o : Drawing.Objects())
        if (Selectable(o)) {
            seq.push_back(&o);
            area.push_back(PageArea(o));
        }
    const size_t n = seq.size();
    std::vector<bool> sel(n);
    for (size_t i = 0; i < n; ++i) sel[i] = IsSelected(seq[i]);
    const auto overlap = [&](size_t a, size_t b) { return area[a].intersects(area[b]); };

    // The order the page should show, as positions of `seq`.
    std::vector<size_t> next;
    if (order == TSelOrder::SendToBack) {
        for (size_t i = 0; i < n; ++i)
            if (sel[i]) next.push_back(i);
        for (size_t i = 0; i < n; ++i)
            if (!sel[i]) next.push_back(i);
    } else {
        // Each selected object, from the lowest up, goes just below the nearest unselected
        // object under it that it overlaps.
        for (size_t i = 0; i < n; ++i) next.push_back(i);
        for (size_t i = 0; i < n; ++i) {
            if (!sel[i]) continue;
            const auto at = size_t(std::find(next.begin(), next.end(), i) - next.begin());
            // Searches downwards from the object's present place and passes over selected or
            // non-overlapping objects. With C selected in A, B, C and overlapping only A, the
            // wanted order becomes C, A, B. If nothing matches, the object stays where it is.
            for (size_t q = at; q-- > 0;) {
                if (sel[next[q]] || !overlap(i, next[q])) continue;
                next.erase(next.begin() + std::ptrdiff_t(at));
                next.insert(next.begin() + std::ptrdiff_t(q), i);
                break;
            }
        }
    }
    // The inverse of the wanted order: rank tells at which height each object has to show, so two
    // objects can be compared directly.
    std::vector<size_t> rank(n);
    for (size_t k = 0; k < n; ++k) rank[next[k]] = k;

    // What must be appended again: the lower of two overlapping objects that must change
    // places, then, until nothing changes, every object that overlaps one of those and must
    // still show above it (appending puts it above everything that stays).
    std::vector<bool> again(n, false);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            if (rank[a] > rank[b] && overlap(a, b)) again[a] = true;
    // One pass is not enough, since an object added late can require one already passed over.
    // Marks are only ever set, so the loop ends after at most one growing pass per object.
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t x = 0; x < n; ++x) {
            if (again[x]) continue;
            for (size_t r = 0; r < n && !again[x]; ++r)
                if (again[r] && rank[x] > rank[r] && overlap(x, r)) again[x] = grew = true;
        }
    }
    std::vector<TDrawObj*> out;
    // Listed in the wanted order from the bottom up, because ChangeOrder appends them in sequence
    // and the last one ends on top.
    for (size_t k = 0; k < n; ++k)
        if (again[next[k]]) out.push_back(seq[next[k]]);
    return out;
}

std::vector<TDrawObj*> TSelection::ObjectsToAppendAgain(TSelOrder order) const {
    return order == TSelOrder::SendToBack || order == TSelOrder::SendBackward ? ObjectsToLower(order)
                                                                               : ObjectsToRaise(order);
}

bool TSelection::CanChangeOrder(TSelOrder order) const { return !ObjectsToAppendAgain(order).empty(); }

bool TSelection::ChangeOrder(TSelOrder order) {
    // The whole list is worked out before the first append, as appending changes the order it is
    // based on.
    const std::vector<TDrawObj*> raise = ObjectsToAppendAgain(order);
    if (raise.empty()) return false;
    std::unordered_map<const TDrawObj*, TDrawObj*> moved;
    for (TDrawObj* original : raise) {
        // The copy is the same object drawn again on top: its creation time, its action and
        // its samples (with theirs) stay, only the id is new.
        TDrawObj n = *original;
        n.Deleted = false;
        TDrawObj& copy = Drawing.AddObject(n);
        if (IsStroke(original->Kind)) {
            // Copied out first, so that the drawing's samples are not being walked while AddPoint
            // adds to them.
            std::vector<TPoints> samples;
            for (const TPoints& s : Drawing.Samples(original->Id)) samples.push_back(s);
            for (TPoints p : samples) {
                p.ObjId = copy.Id;
                Drawing.AddPoint(p);
            }
        }
        ReportObject(copy, copy.Action, true);
        // The original goes as erased objects go, so a playback takes it away at this moment.
        original->Deleted = true;
        TDrawObj ev; // the defaults of InitDrawObj
        ev.Kind = dkErase;
        ev.Action = daErased;
        ev.Time = Recording ? Clock : 0.0;
        // Ties the erase event to the object that the copy replaces.
        ev.RefId = original->Id;
        ev.NoteNo = CurrentNote;
        ev.NoteName = CurrentNoteName;
        ReportObject(Drawing.AddObject(ev), daErased, false);
        moved[original] = &copy;
    }
    // Without this the selection would still point at the originals, which are now marked deleted.
    // Objects appended again without being selected have no entry and stay unselected.
    for (TSelObjInfo& e : SelList)
        if (const auto it = moved.find(e.Obj); it != moved.end()) e.Obj = it->second;
    return true;
}
