#pragma once
// TFigureInput: the figure tools (line, rectangles, ellipses, arrows) and picture placing.
//
// While the button is held a figure is only a dotted rubber band shown over the screen copy
// of the page (PaintOverlay, called by the page control's paint after it copied PageBitmap);
// nothing reaches PageBitmap before the release. At the release the figure becomes a
// TDrawObj in DrawList and is painted onto PageBitmap with its painter. Lines and arrows
// dragged no more than 10 pixels in both directions make nothing.
//
// Pictures (picture tool press, gallery drop, insert command) are fitted to the window,
// drawn onto PageBitmap, copied into the work folder and become dkPicture objects.
//
// Not a window: the main window owns one and connects it to the page input's hooks:
//     pen.FigureDown = [f](int x, int y, auto) { f->FigureDown(x, y); };   (Move, Up alike)
//     pen.PlaceImage = [f](int x, int y, auto) { f->PlaceImage(x, y); };
// Coordinates are page-bitmap pixels = page-control coordinates.

#include "draw/DrawObj.h"
#include "input/PenInput.h"

#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;
class TPage;
class TPresentation;

// A dotted outline shown on the page control over the page copy, in the page's inverse
// colours where the screen's paint engine can (black elsewhere). Shared by the figure tools,
// the erase-region tool and any other tool that drags a rectangle.
class TRubberBand {
public:
    enum TShape { bsNone, bsLine, bsRect, bsEllipse, bsSingleArrow, bsBothArrow };

    // Starts a band from `down` (nothing shown until Show or Move, except arrows' heads).
    void Begin(TShape shape, const QPoint& down);
    // The band's end moves to `p`; returns the page-control area to update (old and new band).
    QRect Move(const QPoint& p);
    // Makes the band visible at its current end; returns the area to update.
    QRect Show();
    // Takes the band away; returns the area to update.
    QRect End();

    bool Visible() const { return FVisible; }
    TShape Shape() const { return FShape; }
    QPoint Down() const { return FDown; }
    QPoint Drag() const { return FDrag; }
    // The outline in page-control coordinates.
    QPainterPath Path() const;
    // The area the outline covers (with a pixel to spare).
    QRect Area() const;
    // Draws the outline (if visible) through `screen`.
    void Paint(QPainter& screen) const;

private:
    TShape FShape = bsNone;
    QPoint FDown, FDrag;
    bool FVisible = false;
};

// Everything the figure tools need from outside. References are fixed at construction;
// every hook is optional.
struct TFigureInputHost {
    TFigureInputHost(TPresentation& presentation, TPage& page) : Presentation(presentation), Page(page) {}

    TPresentation& Presentation; // DrawList, CurrentNote, recording state, modified flag
    TPage& Page;                 // PageBitmap, ZoomFactor, WorkFolder, painters
    // The page input: its PenIsDown is cleared after a picture is placed (a programmatic
    // press may come without a release).
    TPenInput* Input = nullptr;

    // The current tool state (colour, width, highlighter, toolbar position).
    std::function<TPenTools()> Tools;
    // Scroll position of the page view (stored in each object's ScrollX/ScrollY).
    std::function<QPoint()> ScrollPosition;
    // Update this page-control rectangle from PageBitmap (and the overlays): at once or when
    // the event loop gets there.
    std::function<void(const QRect& rect, bool immediately)> UpdateScreen;
    // The automatic contrast colour; ::PickContrastColor() when empty.
    std::function<TColor()> PickContrastColor;
    // The main window's client size, which pictures are fitted to; the presentation's
    // WindowSize when empty.
    std::function<QSize()> WindowSize;
    // The area a centred picture is centred on: the screen, or the whole desktop when the
    // window spans every monitor. The primary screen (or the virtual desktop with UseDual)
    // when empty.
    std::function<QRect()> CentringArea;
    // While a lecture records: a figure or picture was appended (header entry with its id
    // and time, detail entry filled from it with its Action).
    std::function<void(const TDrawObj& obj)> RecordObject;
    // After a picture was placed: the navigator redraws its view frame.
    std::function<void()> NavigatorRefresh;
};

class TFigureInput {
public:
    explicit TFigureInput(const TFigureInputHost& host);

    TFigureInputHost Host;

    // ---- the page input's hooks -----------------------------------------------------------
    // Figure tools 4..10 (the tool is read at the press and kept for the drag).
    void FigureDown(int x, int y);
    void FigureMove(int x, int y);
    void FigureUp(int x, int y);
    // Picture tool press: places PicturePath at (x, y); (-1, -1) centres it. Nothing when no
    // picture is pending.
    void PlaceImage(int x, int y);

    // ---- operations -----------------------------------------------------------------------
    // Builds the figure of `kind` from DownPoint to DragPoint, appends and paints it, shows it.
    TDrawObj& MakeFigure(DrawKind kind);
    // Places a picture file with its top-left corner at (x, y), or centred when x = y = -1.
    // Returns the new object (also for a file that cannot be read: 0 x 0 at the position).
    TDrawObj& PlacePicture(int x, int y, const QString& path);
    // The page bitmap was replaced or a drag was dropped: the band goes without a figure.
    void CancelInput();

    // ---- painting -------------------------------------------------------------------------
    // The rubber band over the screen copy; the page control's paint calls it after copying
    // PageBitmap.
    void PaintOverlay(QPainter& screen) const;

    // ---- state ----------------------------------------------------------------------------
    QPoint DownPoint;         // where the figure's drag began
    QPoint DragPoint;         // last rubber-band position
    QString PicturePath;      // the picture the next picture-tool press places
    QStringList PictureFileList; // file names of all placed pictures, in order, duplicates kept
    TRubberBand Band;

    // Displayed size of a picture iw x ih in a window W x H (fitted, aspect kept).
    static QSize FitPicture(QSize picture, QSize window);
    // Line width of a new figure: PenWidth, + 5 for the highlighter unless the toolbar floats.
    static int FigureLineWidth(const TPenTools& tools);
    // Whether a line or arrow drag from `down` to `last` is long enough to make a figure.
    static bool LongEnough(const QPoint& down, const QPoint& last);

private:
    TPenTools Tools() const;
    bool Recording() const;
    double Clock() const;
    void Update(const QRect& rect, bool immediately);
    QPoint Scroll() const;

    int FTool = 0; // the figure tool the drag began with; 0 when none runs
};
