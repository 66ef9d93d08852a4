#pragma once
// Hit testing and region queries on the objects of a note.
//
// HitTest finds the topmost object under a point, ObjectsInRect every object a rectangle
// touches; the eraser tools and the selection tool share them. Everything is in page-bitmap
// pixels: an object's stored points and Bounds are first scaled to the current page bitmap,
// then turned by its Angle about the centre of its scaled Bounds.
//
// Shapes are tested as the painters draw them with a wide pen (flat caps, miter joins):
//   - filled rectangles and pictures: inside the turned rectangle; filled ellipses: inside
//     the turned inscribed ellipse;
//   - rectangle and ellipse outlines: within 5 pixels of the outline (a 10-pixel pen);
//   - strokes: on the polyline of their samples drawn 20 pixels wide; a stroke that never
//     got its pen-up sample is not hit;
//   - lines and arrows: on the shaft drawn 20 pixels wide (the heads do not count);
//   - backgrounds and events never.
//
// Every object's scaled and turned Bounds (widened by the reach of the pen) is checked
// first, so a query costs little more than the objects actually near it.
//
// No window and no state: the caller passes the drawing, the current note and the size of
// PageBitmap.

#include "draw/DrawObj.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <array>
#include <vector>

class TDrawing;

// What a rectangle query is for: selecting takes every touched object; erasing leaves
// pictures alone and takes an outline figure only when the rectangle crosses its outline.
enum class TRectMode { Select, Erase };

// Half-widths of the pens the tests use.
inline constexpr double HitOutlineReach = 5.0; // rectangle and ellipse outlines
inline constexpr double HitLineReach = 10.0;   // strokes, lines, arrows
// Miter joins of the stroke test are cut to a bevel beyond this ratio of miter length to
// pen width (the graphics library's default).
inline constexpr double HitMiterLimit = 10.0;

// Turns integer point `p` about integer point `c` by `angle` degrees (clockwise on screen),
// rounding halves to even.
QPoint RotatePoint(const QPoint& p, const QPoint& c, double angle);

// The centre of the object's Bounds scaled to `page`, rounded to whole pixels: the point
// stroke samples and line ends are turned about.
QPoint ObjectRotationCentre(const TDrawObj& obj, const QSize& page);

// The four corners (top-left, top-right, bottom-right, bottom-left) of the object's Bounds
// scaled to `page` and turned about the exact centre, as the painters draw the rectangle.
std::array<QPointF, 4> ObjectArea(const TDrawObj& obj, const QSize& page);

// Whether the object (whatever its note or Deleted flag) is hit at `p`.
bool ObjectHit(const TDrawObj& obj, const TDrawing& drawing, const QSize& page, const QPoint& p);

// Whether the object (whatever its note or Deleted flag) is taken by the rectangle `r`
// (corners in order, right and bottom edges included) in `mode`.
bool ObjectInRect(const TDrawObj& obj, const TDrawing& drawing, const QSize& page, const QRect& r,
                  TRectMode mode);

// The topmost object of note `currentNote` that is not deleted and is hit at (x, y); null
// when none is.
TDrawObj* HitTest(TDrawing& drawing, int currentNote, const QSize& page, int x, int y);
const TDrawObj* HitTest(const TDrawing& drawing, int currentNote, const QSize& page, int x, int y);

// Every object of note `currentNote` that is not deleted and is taken by the rectangle with
// corners `a` and `b` (any order) in `mode`, from the last object of DrawList to the first.
std::vector<TDrawObj*> ObjectsInRect(TDrawing& drawing, int currentNote, const QSize& page, const QPoint& a,
                                     const QPoint& b, TRectMode mode);
