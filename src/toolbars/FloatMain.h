#pragma once
// The floating ring toolbar (`TfrmFloatMain`): a small shaped window that stays above the
// page, with the current tool's picture in its centre and nine wedge buttons around it:
// seven segments that open a palette and the previous and next note. The centre picture is
// dragged to move the ring (the palettes follow) and opens the main menu on the right button
// or when held for 300 ms.
//
// All eight windows are made once, at the first show of the main window, by
// CreateFloatingWindows, in the order colour, pen, figure, eraser, note, record, zoom
// palette, ring; they live until exit:
//
//   Floating = CreateFloatingWindows(Tools, pm1);
//   Floating->frmFloatMain->OpeningProject = [this] { return Presentation.OpeningProject; };
//   RegisterFloatToolbarHooks(*Floating, [this] { Zoom->KeepNavigatorOnTop(); });
//   ... Floating->frmFloatMain->Starting = false;   // at the end of the first show
#include "toolbars/FloatPalettes.h"

#include <QTimer>

#include <functional>
#include <memory>

class QMenu;

// The centre picture: shows the current tool; its pointer events go to the ring.
class TCentrePicture : public QWidget {
    Q_OBJECT
public:
    explicit TCentrePicture(QWidget* parent);
    QString Picture;
    void SetPicture(const QString& name);
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class TfrmFloatMain : public TFloatForm {
    Q_OBJECT
public:
    TfrmFloatMain(TToolState* tools, QMenu* menu, const std::array<TFloatPalette*, 7>& palettes);

    TToolState* Tools;
    QMenu* mnuMenu; // the main menu, shared with the main window

    TRegionButton *btnColor, *btnPenMode, *btnNote, *btnEraser, *btnRec, *btnFigure, *btnZoom, *btnPrev, *btnNext;
    TCentrePicture* imgMain;
    QTimer* tmrBtn; // press and hold on the centre, 300 ms

    TfrmFloatColor* frmFloatColor = nullptr;
    TfrmFloatPen* frmFloatPen = nullptr;
    TfrmFloatFigure* frmFloatFigure = nullptr;
    TfrmFloatEraser* frmFloatEraser = nullptr;
    TfrmFloatNote* frmFloatNote = nullptr;
    TfrmFloatRec* frmFloatRec = nullptr;
    TfrmFloatZoom* frmFloatZoom = nullptr;
    // The seven palettes by segment number - 1.
    std::array<TFloatPalette*, 7> Palettes{};

    // ---- state ----
    int ActiveSegment() const { return Tools->RingSegment; }
    QPoint PressPoint;     // where the centre was pressed (global)
    bool LongPress = false;
    // True while the main window's first show runs: moves are not stored then.
    bool Starting = true;
    // While a project is being opened the ring's buttons do nothing.
    std::function<bool()> OpeningProject;
    // The screen the ring keeps inside (primary screen unless set).
    std::function<QSize()> ScreenSize;

    // ---- operations ----
    // Loads the segment pictures with segment n (0..7) active.
    void SetActiveSegment(int n);
    // Places a palette around the ring, shows it, runs `action`, lights its segment and brings
    // the ring to the front. Other open palettes close.
    void OpenPalette(TFloatPalette* palette, const std::function<void()>& action = {});
    void ClosePalettes();
    bool AnyPaletteOpen() const;
    // Pointer over the page with no button held: palettes close, the segment follows the
    // tool's group (0: leave it).
    void FloatingHover(int segment);
    // Floating chosen: at the stored position pulled inside the right and bottom edges,
    // top-most, shown.
    void ShowAtFloatingPosition();
    // Docked or window mode: the ring and its palettes hide.
    void HideWithPalettes();
    // The ring's left and top become the floating position of the settings.
    void StoreFloatingPosition();
    // Brings the ring to the top and into the foreground.
    void BringToFront();
    // Redraws from the tool state.
    void Refresh();

    // ---- handlers ----
    void btnColorClick();
    void btnPenModeClick();
    void btnNoteClick();
    void btnEraserClick();
    void btnRecClick();
    void btnFigureClick();
    void btnZoomClick();
    void btnPrevMouseUp(Qt::MouseButton button);
    void btnNextMouseUp(Qt::MouseButton button);
    void imgMainMouseDown(QMouseEvent* e);
    void imgMainMouseMove(QMouseEvent* e);
    void imgMainMouseUp(QMouseEvent* e);
    void tmrBtnTimer();

    // The wedge of segment 1..7.
    TRegionButton* SegmentButton(int segment) const { return m_segment[size_t(segment - 1)]; }

    // Whether the last centre drag ran on the ring's own move loop (no system move available).
    bool DraggingByHand() const { return m_handDrag; }

protected:
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool Busy() const { return OpeningProject && OpeningProject(); }
    void OpenMenu(QPoint globalPos);
    QSize Screen() const;

    std::array<TRegionButton*, 7> m_segment{};
    bool m_handDrag = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

// The eight windows, made in their creation order; deleting this deletes them.
struct TFloatingToolbar {
    TfrmFloatColor* frmFloatColor = nullptr;
    TfrmFloatPen* frmFloatPen = nullptr;
    TfrmFloatFigure* frmFloatFigure = nullptr;
    TfrmFloatEraser* frmFloatEraser = nullptr;
    TfrmFloatNote* frmFloatNote = nullptr;
    TfrmFloatRec* frmFloatRec = nullptr;
    TfrmFloatZoom* frmFloatZoom = nullptr;
    TfrmFloatMain* frmFloatMain = nullptr;

    TFloatingToolbar() = default;
    TFloatingToolbar(const TFloatingToolbar&) = delete;
    TFloatingToolbar& operator=(const TFloatingToolbar&) = delete;
    ~TFloatingToolbar();
};

// Makes the palettes and the ring, takes the floating pen widths from the settings, connects
// every window to `tools` (they redraw on its `changed`) and fills the tool state's floating
// hooks (ShowFloatingToolbar, HideFloatingToolbar, StoreFloatingPosition). The ring is moved
// to the stored floating position but not shown: SetToolbarPosition(5) shows it.
std::unique_ptr<TFloatingToolbar> CreateFloatingWindows(TToolState* tools, QMenu* pm1);

// Registers FloatToolbarNormal / FloatToolbarTopmost: while the ring is in use (position 5) it
// leaves the top-most band for dialogs and comes back after; `alsoTopmost` runs on the way
// back (the navigator, when zoomed).
void RegisterFloatToolbarHooks(TFloatingToolbar& floating, std::function<void()> alsoTopmost = {});
