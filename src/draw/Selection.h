#pragma once
// TSelection: the selected objects of the current note, the clipboard, and what moving,
// resizing, rotating, resetting, reordering, cutting, copying and pasting do to objects.
//
// No window lives here. The pointer handling (which drag a press starts, drawing outlines,
// cursors, the pop-up menu) is TSelectionInput in the shell; it keeps the page context below
// up to date before every call. All pointer positions are PageBitmap pixels; object geometry
// stays in each object's stored units (its PageWidth x PageHeight page).
//
// The selection holds pointers into DrawList (a deque: appending never moves objects);
// the clipboard owns copies. DrawList stays append-only: nothing here removes an object or
// changes an Id, so ids keep equal to list indices. Paint order is creation order, so raising
// objects appends copies of the selected objects only (samples and Time kept) and erases the
// originals with erase events, as the eraser does. Nothing can be lowered that way without
// copying objects the user did not select, so there are no send-back commands.

#include "draw/DrawObj.h"
#include "draw/HitTest.h"

#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TDrawing;

// ---- geometry shared by the selection and its drags --------------------------------------
namespace SelGeom {
// Turns integer point p about integer point c by a degrees (clockwise on screen), rounding
// half to even: the same turn as the hit tests use.
using ::RotatePoint;
// The same without rounding (tests of position only).
QPointF RotatePointF(const QPointF& p, const QPointF& c, double degrees);
// (a + b) div 2 per coordinate, truncating toward zero.
QPoint Midpoint(const QPoint& a, const QPoint& b);
// Clockwise angle of (x, y) around c measured from straight up, 0 <= result < 360.
float PointerAngle(const QPointF& c, int x, int y);
// Snaps to 0, 90, 180 and 270 within 5 degrees.
float SnapAngle(float a);
// Kinds 1 to 10: what can be selected, moved and copied.
inline bool IsDrawable(int kind) { return kind >= dkPicture && kind <= dkSingleArrow; }
inline bool IsStroke(int kind) { return kind == dkFreePen || kind == dkBrushPen; }
inline bool IsLineKind(int kind) { return kind == dkLine || kind == dkBothArrow || kind == dkSingleArrow; }
} // namespace SelGeom

// Handle codes of the selection frame.
namespace SelHandle {
inline constexpr int None = -1;
inline constexpr int TopLeft = 1;
inline constexpr int TopRight = 3;
inline constexpr int BottomRight = 5;
inline constexpr int BottomLeft = 7;
inline constexpr int Rotate = 9;
inline constexpr int Inside = 10;
inline constexpr int Menu = 11;
} // namespace SelHandle

// Box over the selected objects' corners on the page: least and greatest x and y.
struct TSelBox {
    int Left = 10000, Top = 10000, Right = -10000, Bottom = -10000;
    bool IsEmpty() const { return Left > Right || Top > Bottom; }
};

// The frame as last laid out: what the page control paints over the page copy.
struct TSelFrame {
    bool Shown = false;
    QPolygonF Outline;            // the thin black frame
    struct THandle {
        int Code = 0;
        QRect Square;             // 10 x 10 (x - 5, y - 5) around the handle's centre
    };
    std::vector<THandle> Handles; // codes 1, 3, 5, 7 (one object), 9 and 11
    QSize Page;                   // PageBitmap size it was laid out for
};

// Paint-order changes of the pop-up menu. Bring to front lifts the selection above every
// object it overlaps; bring forward lifts it above the one object it overlaps from above,
// and is offered only when there is exactly one such object (passing a single object among
// several would need the objects above it copied too). Send to back puts the selection below
// every object it overlaps; send backward puts each selected object below the nearest object
// under it that it overlaps. The object list only grows, so lowering appends the objects that
// must come above the selection again (see ChangeOrder).
enum class TSelOrder { BringToFront, BringForward, SendToBack, SendBackward };

class TSelection {
public:
    explicit TSelection(TDrawing& drawing);
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;

    TDrawing& Drawing;

    // ---- page context (set by the caller before operations) --------------------------------
    QSize PageSize{1920, 1080};     // PageBitmap size (W, H)
    QSize BasePageSize{1920, 1080}; // PageBitmap size at zoom 1
    int CurrentNote = 1;
    QString CurrentNoteName;
    bool Recording = false;         // an audio or video lecture records (the lecture state)
    double Clock = 0.0;             // recording clock, seconds
    // Called only while Recording: an object (with the action code 19 move/reset, 20 resize,
    // 21 rotate, 28 pasted) and the samples reported before it.
    std::function<void(const TDrawObj& obj, int action)> RecordObject;
    std::function<void(const TPoints& sample, int action)> RecordSample;

    // ---- selection ---------------------------------------------------------------------------
    std::vector<TSelObjInfo> SelList; // in the order selected
    float GroupAngle = 0.0f;
    float PrevGroupAngle = 0.0f;
    std::array<QPoint, 4> GroupFrame{};        // top-left, top-right, bottom-right, bottom-left
    std::array<QPoint, 4> GroupCorners{};
    std::array<QPoint, 4> GroupStartCorners{};
    std::array<TSingleRect, 12> GroupHandleRects{}; // only 9 and 11 are set
    float LiveAngle = 0.0f;                    // angle of a single-object rotate drag
    TSelFrame Frame;                           // as last laid out by UpdateFrame

    bool IsEmpty() const { return SelList.empty(); }
    bool IsGroup() const { return SelList.size() >= 2; }
    // Whether the object can be selected now: kind 1 to 10, not deleted, on the current note.
    bool Selectable(const TDrawObj& obj) const;
    void SelectObject(TDrawObj& obj);
    // Returns whether anything was selected.
    bool ClearSelection();
    bool IsSelected(const TDrawObj* obj) const;
    TSelBox GroupBox() const;
    // Every selectable object of the current note, first to last; returns how many.
    int SelectAll();
    // The same walking from the last object to the first (Move All).
    int SelectNoteObjects();
    // Whether the current note has a selectable object.
    bool CanSelectAll() const;

    // The topmost selectable object under (x, y), or null.
    TDrawObj* HitTest(int x, int y) const;
    // Selects every object the rectangle (corners in any order) touches, topmost first;
    // returns how many were added.
    int SelectInRect(const QPoint& a, const QPoint& b);

    // ---- frame and handles --------------------------------------------------------------------
    // Lays the frame out from the current objects (and, for an unturned group, takes the
    // group's frame, corners and start corners from the box): the handle squares are stored
    // per entry (one object) or in GroupHandleRects. Empty selection: no frame.
    void UpdateFrame();
    // The handle under (x, y): 1, 3, 5, 7, 9 or 11 on a square (edges included), 10 inside
    // the selection's outline, -1 elsewhere or with nothing selected.
    int TestHandles(int x, int y) const;
    // The outline a drag shows: the entry's corners (one object) or the group corners.
    std::array<QPoint, 4> CurrentOutline() const;
    // Drops the outline of an abandoned drag: every entry's corners follow its object again.
    void ResetOutline();
    // After a page-size change (zoom): outlines and frame follow the objects on the new page.
    void Rescale();

    // ---- drags --------------------------------------------------------------------------------
    void MoveLive(int x, int y, const QPoint& origin);
    void MoveCommit(int x, int y, const QPoint& origin);
    // Returns whether the outline changed (a step that would fold the object is ignored).
    bool ResizeLive(int x, int y, int handle);
    void ResizeCommit(int x, int y, int handle);
    void RotateLive(int x, int y);
    // Takes the angle of (x, y), then turns the object or group for good.
    void RotateCommit(int x, int y);
    void CommitCorners();
    bool IsShortStroke() const;
    // Move All: every selected object follows the drag from its start bounds; `final` makes
    // the new positions the base of the next drag.
    void MoveAllStep(int x, int y, const QPoint& origin, bool final);

    // ---- commands -----------------------------------------------------------------------------
    std::vector<TCopyObj> CopyList;
    std::vector<TPoints> CopyPointList;
    int PasteCount = 0;
    QSize CopyBasePageSize;          // BasePageSize when the clipboard was filled

    // Copy (cut = false) or cut. Returns false with nothing selected.
    bool CopySelection(bool cut);
    // Appends copies of the clipboard 10 pixels further right and down each time and selects
    // them (the caller has cleared the selection). Returns how many were pasted.
    int PasteClipboard();
    void EmptyClipboard();
    // Marks every selected object deleted and clears the selection; false when none.
    bool DeleteSelection();
    // Back to the shape as drawn; clears the selection. False when nothing was selected.
    bool ResetShape();
    // Whether the command would change what the note shows.
    bool CanChangeOrder(TSelOrder order) const;
    // Changes the paint order of the note as the list records it: objects are appended again
    // with their samples and their Time, and each original is erased (Deleted and an erase
    // event). Raising appends the selected objects from the first one that lies under an object
    // it overlaps; lowering appends the objects that must come above the selection and do not
    // yet (and those above them that they overlap, so that nothing else changes places). The
    // selection then names the copies where a selected object was copied. False (and nothing
    // changed) when CanChangeOrder is.
    bool ChangeOrder(TSelOrder order);

private:
    double OffsetX(const TDrawObj& o, int x) const;
    double OffsetY(const TDrawObj& o, int y) const;
    void MoveObject(TDrawObj& o, double dx, double dy);
    void MapObjectPoints(TDrawObj& o, const TSingleRect& from, const TSingleRect& to);
    void ReportObject(const TDrawObj& o, int action, bool samples);
    QPoint PageCorner(const TDrawObj& o, int i) const;
    void EntryCornersFromObject(TSelObjInfo& e) const;
    // Rotate and menu handles from the frame corners 1, 3 and 5 (stores squares 9 and 11).
    void LayoutHandles(const std::array<QPoint, 3>& k135, float angle, std::array<TSingleRect, 12>& rects);
    // The selected objects of the note from the first one that must be appended again; empty
    // when the command would change nothing on the page.
    std::vector<TDrawObj*> ObjectsToRaise(TSelOrder order) const;
    // For the lowering commands: the objects of the note to append again, in their new paint
    // order; empty when the command would change nothing on the page.
    std::vector<TDrawObj*> ObjectsToLower(TSelOrder order) const;
    std::vector<TDrawObj*> ObjectsToAppendAgain(TSelOrder order) const;
    // The object's area on the page, wide enough for its pen.
    QRect PageArea(const TDrawObj& o) const;
    TDrawObj& AppendCopy(const TDrawObj& src, const std::vector<TPoints>& samples, double dx, double dy,
                         DrawAction action);
};
