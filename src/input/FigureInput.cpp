/*
 * Turns a press, drag and release on the page into a line, arrow, rectangle or ellipse, and a
 * picture file into a picture object; both end up in the presentation's drawing list. TRubberBand
 * holds the outline of a running drag and never touches the screen by itself: its changes hand
 * back the rectangle to repaint, which the owner passes to Update. FigureDown fixes the tool and
 * DownPoint, FigureMove advances DragPoint, and FigureUp ends the band and lets MakeFigure build
 * the object from these two points. PlacePicture uses no band. Both ways paint into PageBitmap
 * first, then refresh the screen, and tell the recording hook while a lecture records.
 */
#include "input/FigureInput.h"

#include "base/Settings.h"
#include "base/SysUtils.h"
#include "base/WorkArea.h"
#include "draw/Drawing.h"
#include "draw/DrawRecord.h"
#include "draw/Page.h"
#include "notes/Presentation.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Extra pixels around a new figure when it is shown.
constexpr int ShowMargin = 20;
// A line or arrow must be dragged further than this in x or in y.
constexpr int MinimumDrag = 10;
// The highlighter is this much wider than the pen width.
constexpr int HighlighterExtra = 5;

// Also decides which tools make figures at all: FigureDown ignores a press whose tool maps to
// bsNone. The same tool number is later cast to DrawKind in FigureUp, so a tool added here needs a
// kind of equal value.
TRubberBand::TShape BandShape(int tool)
{
    switch (tool) {
    case ToolLine: return TRubberBand::bsLine;
    case 5:
    case 6: return TRubberBand::bsRect;
    case 7:
    case 8: return TRubberBand::bsEllipse;
    case ToolBothArrow: return TRubberBand::bsBothArrow;
    case ToolSingleArrow: return TRubberBand::bsSingleArrow;
    default: return TRubberBand::bsNone;
    }
}

bool IsLineLike(int tool)
{
    return tool == ToolLine || tool == ToolBothArrow || tool == ToolSingleArrow;
}

// Normalizing lets a drag run in any direction: from (80, 60) to (20, 10) gives x 20, y 10, width
// 60, height 50 instead of negative sizes.
QRectF BandRect(const QPoint& a, const QPoint& b)
{
    return QRectF(QPointF(a), QPointF(b)).normalized();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// rubber band

void TRubberBand::Begin(TShape shape, const QPoint& down)
{
    FShape = shape;
    // Both ends start at the press, so nothing of an earlier drag shows before the first move.
    FDown = FDrag = down;
    // Arrows show their heads at once (the shaft has no length yet); the rest wait for a move.
    FVisible = shape == bsSingleArrow || shape == bsBothArrow;
}

QRect TRubberBand::Move(const QPoint& p)
{
    if (FShape == bsNone)
        return QRect();
    // The old outline is measured before FDrag changes. The union with the new one lets a single
    // repaint both remove the previous band and draw the next; while the band was hidden there is
    // nothing to remove.
    const QRect old = FVisible ? Area() : QRect();
    FDrag = p;
    FVisible = true;
    return old.united(Area());
}

QRect TRubberBand::Show()
{
    if (FShape == bsNone)
        return QRect();
    FVisible = true;
    return Area();
}

QRect TRubberBand::End()
{
    // The area must be taken before the shape is reset, because Area is empty for bsNone. Ending a
    // band that is not running returns an empty rectangle, which Update drops, so callers need not
    // check first.
    const QRect r = FVisible ? Area() : QRect();
    FVisible = false;
    FShape = bsNone;
    return r;
}

// Paint and Area both use this path, so the repainted rectangle follows whatever is drawn, arrow
// heads included.
QPainterPath TRubberBand::Path() const
{
    QPainterPath path;
    switch (FShape) {
    case bsNone:
        break;
    case bsLine:
        path.moveTo(FDown);
        path.lineTo(FDrag);
        break;
    case bsRect:
        path.addRect(BandRect(FDown, FDrag));
        break;
    case bsEllipse:
        path.addEllipse(BandRect(FDown, FDrag));
        break;
    case bsSingleArrow:
    case bsBothArrow: {
        path.moveTo(FDown);
        path.lineTo(FDrag);
        const auto [a, b] = TPage::ArrowHead(FDown, FDrag, true);
        // The head is an open V from one barb through the tip to the other. The flag passed to
        // ArrowHead selects the end: true for the drag point, false for the press point.
        path.moveTo(b);
        path.lineTo(FDrag);
        path.lineTo(a);
        if (FShape == bsBothArrow) {
            const auto [a2, b2] = TPage::ArrowHead(FDown, FDrag, false);
            path.moveTo(b2);
            path.lineTo(FDown);
            path.lineTo(a2);
        }
        break;
    }
    }
    return path;
}

QRect TRubberBand::Area() const
{
    if (FShape == bsNone)
        return QRect();
    // The path's bounds leave out the pen, and a level line has no height at all. The two extra
    // pixels give it an area: a line from (10, 50) to (90, 50) yields x 8, y 48, width 84, height
    // 4.
    return Path().boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
}

void TRubberBand::Paint(QPainter& screen) const
{
    if (!FVisible || FShape == bsNone)
        return;
    screen.save();
    screen.setRenderHint(QPainter::Antialiasing, false);
    screen.setBrush(Qt::NoBrush);
    // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling of the painter. Black matters
    // for the raster operation below: its inverse is all ones, and XOR with all ones inverts the
    // page. Paint engines without that feature draw plain black dots.
    QPen pen(Qt::black, 0, Qt::DotLine);
    screen.setPen(pen);
    // Inverting what lies below keeps the band visible on dark paper as on white.
    if (screen.paintEngine() && screen.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        screen.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    screen.drawPath(Path());
    screen.restore();
}

// ---------------------------------------------------------------------------------------------
// figure input

TFigureInput::TFigureInput(const TFigureInputHost& host)
    : Host(host)
{
}

TPenTools TFigureInput::Tools() const
{
    return Host.Tools ? Host.Tools() : TPenTools{};
}

bool TFigureInput::Recording() const
{
    return Host.Presentation.LectureRecording();
}

// Objects made outside a recording carry time 0.
double TFigureInput::Clock() const
{
    return Recording() ? Host.Presentation.RecordingClock : 0.0;
}

QPoint TFigureInput::Scroll() const
{
    return Host.ScrollPosition ? Host.ScrollPosition() : QPoint();
}

// Clips to the page bitmap and drops what is left empty, so callers may pass a band's result
// unchecked.
void TFigureInput::Update(const QRect& rect, bool immediately)
{
    const QRect r = rect.intersected(Host.Page.PageBitmap.rect());
    if (!r.isEmpty() && Host.UpdateScreen)
        Host.UpdateScreen(r, immediately);
}

// With the transparent pen on, a pen width of 3 gives 8, except at toolbar position 5, where it
// stays 3.
int TFigureInput::FigureLineWidth(const TPenTools& tools)
{
    return tools.TransparentPen && tools.ToolbarPosition != 5 ? tools.PenWidth + HighlighterExtra : tools.PenWidth;
}

// Each axis is tested alone and the limit itself is too short: a drag of (10, 10) fails although
// its diagonal is about 14, while (11, 0) passes.
bool TFigureInput::LongEnough(const QPoint& down, const QPoint& last)
{
    return std::abs(down.x() - last.x()) > MinimumDrag || std::abs(down.y() - last.y()) > MinimumDrag;
}

// Shrinks a picture to fit the window in proportion and never enlarges it. Window sides count as
// at least 1, so the sides divided by below, each larger than its window side, cannot be zero.
QSize TFigureInput::FitPicture(QSize picture, QSize window)
{
    const qint64 iw = std::max(0, picture.width()), ih = std::max(0, picture.height());
    const qint64 W = std::max(1, window.width()), H = std::max(1, window.height());
    const auto scaled = [](qint64 v, qint64 num, qint64 den) {
        return int(RoundHalfEven(double(v) * double(num) / double(den)));
    };
    if (iw <= W && ih <= H)
        return QSize(int(iw), int(ih));
    // Only the height is too large: 600 x 1600 in a 1000 x 800 window becomes 300 x 800.
    if (iw <= W)
        return QSize(scaled(iw, H, ih), int(H));
    // The width is fitted first, and the height decides if it still overflows. 2000 x 3000 in 1000
    // x 800 first gives 1000 x 1500, then 533 x 800.
    QSize s(int(W), scaled(ih, W, iw));
    if (ih > H && s.height() > H)
        s = QSize(scaled(iw, H, ih), int(H));
    return s;
}

void TFigureInput::PaintOverlay(QPainter& screen) const
{
    Band.Paint(screen);
}

void TFigureInput::CancelInput()
{
    // With FTool at 0, the moves and the release that may still follow do nothing, so a cancelled
    // drag adds no figure.
    Update(Band.End(), false);
    FTool = 0;
}

// ---- figures --------------------------------------------------------------------------------

void TFigureInput::FigureDown(int x, int y)
{
    const int tool = Tools().CurrentTool;
    if (BandShape(tool) == TRubberBand::bsNone)
        return;
    // A band left over from a drag whose release never came goes first.
    Update(Band.End(), false);
    // The tool is held for the whole drag; a change of tool before the release does not alter the
    // figure. Colour and width are read only in MakeFigure, at the release.
    FTool = tool;
    DownPoint = DragPoint = QPoint(x, y);
    Band.Begin(BandShape(tool), DownPoint);
    // True only for arrows, whose heads show from the press on.
    if (Band.Visible())
        Update(Band.Area(), false);
}

void TFigureInput::FigureMove(int x, int y)
{
    if (FTool == 0)
        return;
    DragPoint = QPoint(x, y);
    Update(Band.Move(DragPoint), false);
}

void TFigureInput::FigureUp(int x, int y)
{
    if (FTool == 0)
        return;
    const int tool = FTool;
    FTool = 0;
    const QRect band = Band.End();
    const QPoint p(x, y);
    if (IsLineLike(tool)) {
        // The length counts up to the last move, as the band showed it.
        if (!LongEnough(DownPoint, DragPoint)) {
            Update(band, true);
            return;
        }
    }
    // The release point now replaces the last move as the figure's end. The length test above did
    // not see it: press at (100, 100), last move to (108, 104) and release at (130, 100) makes no
    // line.
    DragPoint = p;
    // Need not be immediate, since MakeFigure ends with an immediate update; the rejected short
    // line above has no such follow-up and asks for its own.
    Update(band, false);
    MakeFigure(DrawKind(tool));
}

// Expects DownPoint and DragPoint to be set already. The entry returned by AddObject, not the
// local obj, is what gets painted, recorded and returned.
TDrawObj& TFigureInput::MakeFigure(DrawKind kind)
{
    TPresentation& pres = Host.Presentation;
    TPage& page = Host.Page;
    const TPenTools tools = Tools();
    const QPoint S = DownPoint, E = DragPoint;

    TDrawObj obj; // the defaults of InitDrawObj
    obj.NoteNo = pres.CurrentNote;
    obj.Kind = kind;
    obj.PageWidth = page.PageBitmap.width();
    obj.PageHeight = page.PageBitmap.height();
    obj.ShapeClass = 3;
    // As dragged: a figure dragged up-left keeps its start at the lower right.
    obj.OrgStart = obj.CurStart = S;
    obj.OrgEnd = obj.CurEnd = E;
    // Bounds and corners are sorted, unlike the start and end points. A drag from (200, 150) to
    // (120, 90) has bounds x 120, y 90, width 80, height 60, and corners running from the top left
    // through the top right.
    const float x0 = float(std::min(S.x(), E.x())), y0 = float(std::min(S.y(), E.y()));
    const float x1 = float(std::max(S.x(), E.x())), y1 = float(std::max(S.y(), E.y()));
    obj.Bounds = obj.OrgBounds = TSingleRect{x0, y0, x1 - x0, y1 - y0};
    obj.NoteName = pres.CurrentNoteName;
    // The automatic colour is resolved now and stored as a fixed colour.
    if (tools.PenColorIndex == AutoColorIndex)
        obj.Color = Host.PickContrastColor ? Host.PickContrastColor() : TColor(::PickContrastColor());
    else
        obj.Color = tools.PenColor;
    obj.LineWidth = FigureLineWidth(tools);
    obj.Angle = 0.0f;
    obj.Time = Clock();
    obj.OrgCorners = obj.Corners = std::array<TSinglePoint, 4>{
        TSinglePoint{x0, y0}, TSinglePoint{x1, y0}, TSinglePoint{x1, y1}, TSinglePoint{x0, y1}};
    obj.Transparent = tools.TransparentPen;
    const QPoint scroll = Scroll();
    obj.ScrollX = scroll.x();
    obj.ScrollY = scroll.y();
    if (kind == dkLine || kind == dkBothArrow || kind == dkSingleArrow) {
        obj.BaseStart = S;
        obj.BaseEnd = E;
    }
    TDrawObj& stored = pres.Drawing.AddObject(obj);
    page.PaintObject(page.PageBitmap, stored, pres.Drawing);

    // The figure's box with a margin, in zoom-1 units and back to the page control. Wide
    // pens and arrow heads can reach past the margin, so their reach is shown too.
    const double z = page.ZoomFactor > 0 ? double(page.ZoomFactor) : 1.0;
    // Rounding goes outward so that the division cannot trim the margin: at zoom 2, x from 101 to
    // 151 widens to 81 and 171, then becomes 40 and 86.
    const QRect zoom1(QPoint(int(std::floor((x0 - ShowMargin) / z)), int(std::floor((y0 - ShowMargin) / z))),
                      QPoint(int(std::ceil((x1 + ShowMargin) / z)), int(std::ceil((y1 + ShowMargin) / z))));
    const int reach = ShowMargin + std::max(0, stored.LineWidth);
    const QRect shown = page.PageRectToControl(zoom1).united(
        QRect(QPoint(int(x0), int(y0)), QPoint(int(x1), int(y1))).adjusted(-reach, -reach, reach, reach));
    Update(shown, true);

    if (Recording() && Host.RecordObject)
        Host.RecordObject(stored);
    return stored;
}

// ---- pictures -------------------------------------------------------------------------------

void TFigureInput::PlaceImage(int x, int y)
{
    if (PicturePath.isEmpty()) {
        // No picture waits: a press with the picture tool makes nothing.
        if (Host.Input)
            Host.Input->PenIsDown = false;
        return;
    }
    PlacePicture(x, y, PicturePath);
}

// (x, y) is the picture's top left corner on the page bitmap, or -1 for both to centre it. A file
// that cannot be decoded has size 0 x 0 and paints nothing, but its object is still appended.
TDrawObj& TFigureInput::PlacePicture(int x, int y, const QString& path)
{
    TPresentation& pres = Host.Presentation;
    TPage& page = Host.Page;

    QImageReader reader(path);
    // Applies the orientation stored in the file, so the size fitted below is that of the upright
    // picture.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    const QSize window = Host.WindowSize ? Host.WindowSize() : pres.WindowSize;
    QSize size = picture.isNull() ? QSize(0, 0) : FitPicture(picture.size(), window);
    // With a window 1000 wide and a page bitmap 1500 wide, a fitted width of 400 becomes 600. The
    // window checks also keep the divisions from a zero divisor.
    if (page.ZoomFactor != 1.0f && window.width() > 0 && window.height() > 0) {
        // At another zoom the page bitmap is larger than the window: keep the same share of it.
        size = QSize(RoundHalfEven(double(size.width()) * page.PageBitmap.width() / window.width()),
                     RoundHalfEven(double(size.height()) * page.PageBitmap.height() / window.height()));
    }
    const int w = size.width(), h = size.height();

    if (x == -1 && y == -1) {
        QRect area;
        if (Host.CentringArea) {
            area = Host.CentringArea();
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            area = Settings.Position.UseDual ? screen->virtualGeometry() : screen->geometry();
        }
        // In an area of 1000 x 800, a picture of 400 x 300 goes to (300, 250).
        x = (area.width() - w) / 2;
        y = (area.height() - h) / 2;
    }

    if (!picture.isNull() && w > 0 && h > 0) {
        // Qt allows one active painter per paint device, so the page's graphics end before this
        // painter opens. The block closes it again before the bitmap is used further.
        page.EndPageGraphics();
        QPainter p(&page.PageBitmap);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(x, y, w, h), picture);
    }

    TDrawObj obj;
    obj.NoteNo = pres.CurrentNote;
    obj.PageWidth = page.PageBitmap.width();
    obj.PageHeight = page.PageBitmap.height();
    obj.Kind = dkPicture;
    obj.Time = Clock();
    obj.ShapeClass = 0;
    const float fx = float(x), fy = float(y), fw = float(w), fh = float(h);
    obj.Bounds = obj.OrgBounds = TSingleRect{fx, fy, fw, fh};
    obj.Angle = 0.0f;
    obj.OrgCorners = obj.Corners = std::array<TSinglePoint, 4>{
        TSinglePoint{fx, fy}, TSinglePoint{fx + fw, fy}, TSinglePoint{fx + fw, fy + fh}, TSinglePoint{fx, fy + fh}};
    const QPoint scroll = Scroll();
    obj.ScrollX = scroll.x();
    obj.ScrollY = scroll.y();

    // The copy in the work folder is what the object names and the project archive packs.
    const QString fileName = QFileInfo(path).fileName();
    const QString folder = page.WorkFolder.isEmpty() ? WorkFolder : page.WorkFolder;
    if (folder.isEmpty()) RequireWorkArea(); // never copy a picture beside the program
    // Joined without a separator, so the folder text has to end with one.
    const QString target = folder + fileName;
    // Canonical paths resolve links and relative parts, so two spellings of the same file compare
    // equal. The result is empty for a file that does not exist.
    const QString source = QFileInfo(path).canonicalFilePath();
    // A picture that already lies in the work folder must not be removed before it is copied
    // onto itself.
    if (!fileName.isEmpty() && (source.isEmpty() || source != QFileInfo(target).canonicalFilePath())) {
        if (QFileInfo::exists(path)) {
            // QFile::copy does not overwrite, so a file of the same name has to go first.
            QFile::remove(target);
            QFile::copy(path, target);
        }
    }
    obj.FileName = fileName;
    obj.NoteName = pres.CurrentNoteName;
    TDrawObj& stored = pres.Drawing.AddObject(obj);

    if (Recording() && Host.RecordObject)
        Host.RecordObject(stored);
    PictureFileList.append(fileName);
    pres.SetModified(); // nothing while a recording runs
    Update(page.PageBitmap.rect(), true);
    if (Host.NavigatorRefresh)
        Host.NavigatorRefresh();
    if (Host.Input)
        Host.Input->PenIsDown = false;
    return stored;
}
