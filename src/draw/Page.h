#pragma once
// TPage: the page bitmap of the current note and everything that paints on it.
//
// The current note is drawn into one off-screen bitmap, PageBitmap, in page pixels; the
// screen only ever shows copies of it. Zooming enlarges PageBitmap itself, so painting
// always happens at the zoomed resolution and the screen copy is 1:1. The page control's
// coordinates are PageBitmap pixels.
//
// No window lives here. The main window implements TPageScreen so that ShowPageRect and
// RefreshPage can ask it to update a part of the page control, and its paint event calls
// pbPaint, which copies the page and draws the note number over the copy (never into
// PageBitmap). Settings, the work folder and the current note come in as members or
// parameters.
//
// Painters take the target bitmap (PageBitmap, or a note's cache bitmap) and the object;
// each opens its own QPainter on the target and closes it on every way out. PageGraphics is
// the one long-lived painter on PageBitmap that live strokes draw through; it is closed
// whenever a painter or a repaint needs the bitmap, because a QImage takes one painter at a
// time.

#include "draw/DrawObj.h"
#include "base/Settings.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTransform>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>
#include <utility>

class TDrawing;
class TSmoothPen;
class TSpline;
class TStrokeRaster;

// The 16 note colours (index 10 is 0x00FF01, not 0x00FF00).
extern const std::array<TColor, 16> NotePalette;
// The palette entry, white for an index outside 0..15.
TColor NotePaletteColor(int index);
// 0x00BBGGRR with alpha as a QColor.
QColor ColorToQColor(TColor color, int alpha = 255);

// Pen widths beyond this are taken as this when painting: an absurd width in a damaged
// record must not stall the painter.
inline constexpr int MaxPaintWidth = 256;
// The same for strokes repainted through the smoother, whose cost grows with the width.
inline constexpr int MaxSmoothWidth = 48;

// What the main window reports about itself for the note number.
struct TPageNumberInfo {
    int CurrentNote = 1;
    int NoteCount = 1;
    QSize WindowSize;        // client size of the main window
    int ToolbarPosition = 5; // 1 bottom, 2 top, 3 left, 4 right, 5 floating
    int TopPanelHeight = 0;  // height of the docked toolbar at the top
    int SidePanelWidth = 0;  // width of the docked toolbar at the right
    // The vertical scroll bar of the view: 1 shown, 0 not; -1 when the window does not say
    // (then it counts as shown while zoomed or while the page is taller than the window).
    int VerticalBar = -1;
    // false: the window shows the number in a layer of its own, fixed on the screen, and the
    // page control's paint leaves it out (drawn on the page control it would scroll away).
    bool OnPageControl = true;
};

// Implemented by the main window.
class TPageScreen {
public:
    virtual ~TPageScreen() = default;
    // Update this rectangle of the page control (page-control coordinates = PageBitmap
    // pixels) from PageBitmap: at once when `immediately`, else when the event loop gets there.
    virtual void UpdatePageArea(const QRect& rect, bool immediately) = 0;
    // Called after every ShowPageRect: the window refreshes the navigator's picture when no
    // pointer button is held on the page and the navigator exists.
    virtual void PageAreaShown(const QRect& /*rect*/) {}
    // Current scroll position of the page view and the size of the main window's client area.
    virtual QPoint ScrollPosition() const = 0;
    virtual QSize ViewSize() const = 0;
};

class TPage {
public:
    TPage();
    ~TPage();
    TPage(const TPage&) = delete;
    TPage& operator=(const TPage&) = delete;

    // ---- state ------------------------------------------------------------------------------
    QImage PageBitmap;         // Format_ARGB32_Premultiplied
    float ZoomFactor = 1.0f;   // 1.0 = 100 %
    QSize BasePageSize;        // PageBitmap's size at zoom 1, taken when a note becomes current
    std::unique_ptr<TSmoothPen> Smoother;  // bound to PageBitmap; made by ResetPageTools
    std::unique_ptr<TSpline> Interpolator; // made by ResetPageTools

    // Inputs set by the main window.
    QString WorkFolder;        // where note backgrounds and pictures lie, ending with "/"
    TNoteSettings Note;        // note colour index, logo and background picture settings
    TPageScreen* Screen = nullptr;
    // Given to the Smoother made by ResetPageTools (drawn rectangles of live strokes).
    std::function<void(const QRect&)> OnSmootherDirty;

    // ---- bitmap and tools -------------------------------------------------------------------
    // The note colour of the settings (Note.Color into the palette).
    TColor NoteColor() const { return NotePaletteColor(Note.Color); }
    // Makes PageBitmap `size` (the main window's client area), fills it with the note colour,
    // then ResetPageTools.
    void CreatePageBitmap(const QSize& size);
    // Gives PageBitmap a new size (contents undefined: repaint or load after) and resets the
    // tools.
    void ResizePageBitmap(const QSize& size);
    // Replaces PageBitmap by a picture (a note's cache bitmap) and resets the tools.
    void LoadPageBitmap(const QImage& picture);
    // Frees and recreates PageGraphics, Smoother and Interpolator.
    void ResetPageTools();
    // The long-lived anti-aliased painter on PageBitmap (opened on first use), for live
    // strokes. Every painter and repaint on PageBitmap closes it first; the returned pointer
    // stays valid until ResetPageTools (a closed painter draws nothing). Do not keep a copy of
    // PageBitmap alive while drawing through it: writing would detach the two.
    QPainter* PageGraphics();
    // Closes PageGraphics (painters and repaints do this themselves).
    void EndPageGraphics();

    // ---- painting ---------------------------------------------------------------------------
    // Repaints note `currentNote` completely on PageBitmap: backgrounds, then every other
    // object of the note in list order, then the logo.
    void RepaintNote(const TDrawing& drawing, int currentNote);
    // The painter of the object's kind (1 to 10) on `target`; other kinds are skipped.
    void PaintObject(QImage& target, const TDrawObj& obj, const TDrawing& drawing);
    // PaintObject for each object in order, the target cut into `bands` horizontal bands painted
    // in parallel (0: one per core, up to 4). The pixels are exactly those of painting the
    // objects one after the other; few objects or a small target are painted in one go.
    void PaintObjects(QImage& target, const std::vector<const TDrawObj*>& objects, const TDrawing& drawing,
                      int bands = 0);
    // When not null, painters touch only this part of the target (one band of PaintObjects).
    QRect PaintClip;
    void PaintBackground(QImage& target, const TDrawObj& obj);
    void PaintPicture(QImage& target, const TDrawObj& obj);
    void PaintFreePen(QImage& target, const TDrawObj& obj, const TDrawing& drawing);
    void PaintBrushPen(QImage& target, const TDrawObj& obj, const TDrawing& drawing);
    void PaintLine(QImage& target, const TDrawObj& obj);
    void PaintRect(QImage& target, const TDrawObj& obj);
    void PaintEllipse(QImage& target, const TDrawObj& obj);
    void PaintArrow(QImage& target, const TDrawObj& obj);
    // The logo of the settings at LogoPos with opacity LogoTrans; nothing when the file is missing.
    void DrawLogo(QImage& target);
    // The background picture of the settings stretched over the bitmap with opacity BGTrans.
    void DrawBackImage(QImage& target);

    // The two ends of the arrow head at T (atEnd) or at S (!atEnd): 20 pixels back from the
    // tip, 15 to either side. Returns (A, B).
    static std::pair<QPoint, QPoint> ArrowHead(const QPoint& s, const QPoint& t, bool atEnd);
    // Rotates what `graphics` draws next by the object's Angle about the centre of its Bounds
    // scaled to `target`. A non-finite angle or bounds leave the transform alone.
    static void ApplyObjectRotation(const TDrawObj& obj, QPainter& graphics, const QSize& target);
    // The same turn as a transform; false (identity) when there is nothing to turn.
    static bool RotationTransform(const TDrawObj& obj, const QSize& target, QTransform& out);
    // The dot a click leaves: circle outline of diameter c = round(LineWidth / 2) (at least 1),
    // top-left at point - c div 2, opaque pen of width c. Drawn through `graphics` so that the
    // stroke's rotation applies to it as to the stroke.
    static void DrawDot(QPainter& graphics, const QPoint& point, const TDrawObj& obj);
    static void DrawDot(QImage& target, const QPoint& point, const TDrawObj& obj);

    // ---- screen -----------------------------------------------------------------------------
    // The page-control rectangle of a rectangle in zoom-1 page units (each edge times
    // ZoomFactor, rounded), clipped to PageBitmap.
    QRect PageRectToControl(const QRect& zoom1Rect) const;
    // The visible part of the page in zoom-1 units for a scroll position and window size.
    QRect VisibleArea(const QPoint& scrollPos, const QSize& viewSize) const;
    // Shows a rectangle (zoom-1 page units) of PageBitmap on the screen; returns the
    // page-control rectangle it updated.
    QRect ShowPageRect(const QRect& zoom1Rect);
    // Optionally repaints the note, then shows the visible area (at once when updateNow).
    QRect RefreshPage(bool repaint, bool updateNow, const TDrawing& drawing, int currentNote);
    // The page control's paint: copies `exposed` (page-control coordinates) of PageBitmap to
    // the same place, then the selection frame (when given), then the note number (when
    // info.OnPageControl).
    void pbPaint(QPainter& screen, const QRect& exposed, const TPageNumberInfo& info,
                 const std::function<void(QPainter&)>& selectionFrame = {}) const;
    // "current/count" in bold 28-pixel Tahoma, black, ending at the anchor for the toolbar
    // position; on the page control only.
    void DrawPageNumber(QPainter& screen, const TPageNumberInfo& info) const;
    // Where DrawPageNumber puts the right end and top of the text.
    QPoint PageNumberAnchor(const TPageNumberInfo& info) const;

private:
    void PaintArea(QImage& target, const TDrawObj& obj, bool filled,
                   void (QPainter::*draw)(const QRectF&));
    void ReleaseIfPage(const QImage& target);
    bool SmoothFreePen(QPainter& g, const TDrawObj& obj, const TDrawing& drawing, const QSize& target,
                       QPoint& dotAt);
    QString WorkFile(const QString& name) const;
    QRect InClip(const QRect& area) const;
    // An opaque free-pen stroke as the smoother lays it out: its captured polylines (when they
    // are plain round-ended polylines) and the dot of a click.
    struct TStrokeLayout;
    void LayOutFreePen(const TDrawObj& obj, const TDrawing& drawing, const QSize& target, TStrokeLayout& out);
    // Set by PaintObjects while its bands paint: the layouts it made ahead, by object.
    const std::unordered_map<const TDrawObj*, const TStrokeLayout*>* FLayouts = nullptr;

    std::unique_ptr<QPainter> FPageGraphics;
    std::unique_ptr<TSmoothPen> FRepaintSmoother; // strokes repainted from samples
    std::unique_ptr<TStrokeRaster> FRaster;       // coverage of the stroke being repainted
};
