#pragma once
// TZoom: the zoom of the page from 100 % to 1000 %, the scroll box around it and the
// navigator window.
//
// Zooming enlarges PageBitmap itself (round(base × factor) on each side) and repaints the note
// at that size, so the screen copy stays 1:1; the page control inside the scroll box always has
// the size of PageBitmap. Every zoom change is appended to DrawList as a dkZoom event; while a
// note recording runs, every scroll is appended as a dkScroll event. While the factor differs
// from 100 % the navigator shows the whole note and the part in view.
//
// Not a window and not tied to the main window: it is given the page, the presentation, the
// tool state, the scroll box and the page control, and a repaint callback.
//
//   TZoomHost host{&Page, &Presentation, Tools, ScrollBox1, pb};
//   host.RepaintPage = [this] { RefreshPage(true, true); };
//   Zoom = std::make_unique<TZoom>(host);
//   Tools->Hooks.ZoomCommand = [this](int code) { Zoom->ZoomCommand(code); };
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

class QRubberBand;
class QScrollArea;
class QWidget;
#include "view/Navi.h"
class TPage;
class TPresentation;
class TToolState;
struct TDrawObj;

struct TZoomHost {
    TPage* Page = nullptr;
    TPresentation* Presentation = nullptr;
    TToolState* Tools = nullptr;
    QScrollArea* ScrollBox = nullptr; // ScrollBox1
    QWidget* PageControl = nullptr;   // pb, kept at the size of PageBitmap

    // Repaints the whole note on PageBitmap and shows the part in view (RefreshPage with
    // repainting).
    std::function<void()> RepaintPage;
    // Clears the selection (SelList).
    std::function<void()> ClearSelection;
    // PageBitmap has a new size and its tools were reset (a drag in progress must end).
    std::function<void()> PageResized;
    // After every command, besides the hints of the tool state: anything else to redraw.
    std::function<void()> RefreshToolbars;
    // The main window's client size ("window width/height"); the scroll box's window's size
    // when not given.
    std::function<QSize()> WindowSize;
    // Top-left of the main window on the screen; the scroll box's window's when not given.
    std::function<QPoint()> WindowOrigin;
    // The reference screen size of the navigator (S_w × S_h): the desktop's width with several
    // monitors and UseDual on, else the primary screen's; the primary screen when not given.
    std::function<QSize()> ScreenSize;
    // Sizes of the docked bars, for placing the navigator beside them.
    std::function<int()> TopBottomHeight;
    std::function<int()> LeftRightWidth;
};

class TZoom : public QObject {
    Q_OBJECT
public:
    // Zoom command codes (the tags of the floating zoom palette's buttons).
    static constexpr int ZoomIn = 1, ZoomOut = 2, ZoomRect = 3, Zoom100 = 4, Zoom200 = 5, Zoom300 = 6, Zoom400 = 7;
    static constexpr float MaxFactor = 10.0f;

    explicit TZoom(const TZoomHost& host, QObject* parent = nullptr);
    ~TZoom() override;

    TZoomHost Host;

    // ---- commands ----
    void ZoomCommand(int code);
    // Stores the factor and decides the scroll bars.
    void SetZoomFactor(float f);
    // PageBitmap at the factor, the page control and scroll bars with it, the note repainted.
    void ResizePageForZoom();
    // The magnify-region drag ended: S = DownPoint, E = DragPoint (page-control pixels).
    void ZoomToRectangle(QPoint s, QPoint e);
    // A zoom command that keeps the point of the note at `viewportAnchor` (scroll box viewport
    // pixels) where it is; ZoomCommand keeps the view's centre.
    void ZoomCommandAt(int code, QPoint viewportAnchor);
    // The wheel (with Ctrl): `steps` notches in (> 0) or out (< 0) around the pointer, stopping
    // quietly at 1000 % and at 100 %.
    void WheelZoom(int steps, QPoint viewportPos);
    // Back to 100 % when the factor is not exactly 1.0 (before any work at base size).
    void ResetZoom();
    float ZoomFactor() const;

    // ---- the magnify-region tool on the page (the page input's hooks for tool 16) ----
    void ZoomRectDown(int x, int y);
    void ZoomRectMove(int x, int y);
    void ZoomRectUp(int x, int y);
    QPoint DownPoint, DragPoint;
    QRubberBand* RubberBand() const { return m_band; }

    // ---- navigator ----
    TfrmNavi* Navigator() const { return m_navi; }
    // After every pointer-up on the page: thumbnails from the whole page, then the frame.
    void NavigatorRefresh();
    // After a partial redraw of the page while no button is held: the picture is redrawn.
    void PageAreaShown();
    // The navigator goes back into the top-most band while zoomed.
    void KeepNavigatorOnTop();
    // Where the navigator sits for the toolbar position (main window coordinates).
    QPoint NavigatorPlace() const;

    // ---- scroll box ----
    // Logical scroll ranges: horizontal page width - 10, vertical page height.
    QSize ScrollRange() const;
    QPoint ScrollPosition() const;
    // Scrolls as the program (not the user) does: no scroll record from the scroll box.
    void ScrollTo(QPoint pos);

signals:
    // A dkZoom or dkScroll event was appended.
    void eventAppended(const TDrawObj& obj);

private:
    void FinalRefresh();
    void TakeBaseSize();
    void ApplyScrollBars();
    void ShowNavigator();
    void DestroyNavigator();
    TfrmNavi* EnsureNavigator();
    void PlaceNavigator();
    void AppendZoomRecord();
    void AppendScrollRecord(int scrollX, int scrollY);
    void AppendEvent(TDrawObj& obj);
    bool Recording() const;
    void ClearSelection();
    void SelectTool(quint8 code);
    QSize WindowSize() const;
    QSize ScreenSize() const;
    void ScrollBarAction(Qt::Orientation o, int action);
    void ScrollValueChanged();

    QPointer<TfrmNavi> m_navi;
    std::vector<QPointer<TfrmNavi>> m_closedNavis; // closed, deletion pending
    QRubberBand* m_band = nullptr;
    int m_programmaticScroll = 0;
    std::optional<QPoint> m_anchor; // where ZoomCommandAt keeps the note's point
};
