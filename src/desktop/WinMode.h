#pragma once
// Window mode: a full-screen, stay-on-top overlay over the live desktop. Its key-colour (lime)
// pixels are see-through and click-through; two tool strips hug the screen edges and slide in
// when pressed. Kind 1 only offers the captures and the way back to the notes; kind 2 also
// draws ink over the desktop: the mouse hook reports every press, move and release, and the
// overlay decides whether it is ink or a click meant for the program below.
//
// See-through: under a compositing manager the window is ARGB and the key colour is simply
// left transparent; without one, the window's bounding shape is cut to its ink and controls.
// Click-through: the window's input shape holds only its strips and panels; in kind 2 the
// hook's own catching window takes the rest of the screen while it decides.
//
//   auto* w = new TfrmWinMode(kind, penColor, penWidth);
//   w->OnRestore = [this] { LeaveWindowMode(); };   // and the other callbacks
//   w->ShowOverlay();
#include "draw/SmoothPen.h"
#include "platform/MouseHook.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QSlider;
class QTimer;

// The strips and their buttons.
inline constexpr int StripWidth = 84;
inline constexpr int StripHeight = 1080;
inline constexpr int StripVisible = 15;
inline constexpr int ButtonW = 40, ButtonH = 36;
enum class TStripButton { Color, PenWidth, Eraser, EraseAll, Capture, SelCapture, Restore, Count };
inline constexpr int StripButtonCount = int(TStripButton::Count);

// One button of a strip or panel: painted in code, a hint, a click.
class TWinModeButton : public QWidget {
public:
    TWinModeButton(QWidget* parent, const QString& name) : QWidget(parent) {
        setObjectName(name);
        setFixedSize(ButtonW, ButtonH);
        setAttribute(Qt::WA_Hover);
    }
    std::function<void()> OnClick;
    std::function<void(QPainter&, const QRect&)> Picture;
    int Tag = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect r = rect().adjusted(2, 2, -3, -3);
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(m_down ? QColor(200, 200, 200) : underMouse() ? QColor(255, 250, 225) : QColor(245, 245, 245));
        p.drawRoundedRect(r, 5, 5);
        if (Picture) Picture(p, r.adjusted(4, 4, -4, -4));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        m_down = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !m_down) return;
        m_down = false;
        update();
        if (rect().contains(e->position().toPoint()) && OnClick) OnClick();
    }

private:
    bool m_down = false;
};

// A tool strip: a yellow panel at a screen edge whose visible part is cut to its picture.
class TWinModeStrip : public QWidget {
public:
    TWinModeStrip(QWidget* parent, const QString& name, bool left) : QWidget(parent), Left(left) {
        setObjectName(name);
        setFixedSize(StripWidth, StripHeight);
    }
    const bool Left;
    std::function<void()> OnPress;
    std::array<TWinModeButton*, StripButtonCount> Buttons{};
    QRect Body; // the picture's area, strip coordinates

    QRegion Shape() const {
        QPainterPath path;
        path.addRoundedRect(QRectF(Body), 12, 12);
        return QRegion(path.toFillPolygon().toPolygon());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(150, 130, 0), 2));
        p.setBrush(QColor(255, 255, 0));
        p.drawRoundedRect(QRectF(Body).adjusted(1, 1, -1, -1), 12, 12);
        // The grip that stays visible at the screen edge.
        const int gx = Left ? StripWidth - 9 : 7;
        p.setPen(QPen(QColor(150, 130, 0), 2));
        for (int k = -1; k <= 1; ++k) {
            const int y = Body.center().y() + k * 8;
            p.drawLine(gx, y - 2, gx + 2, y + 2);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && OnPress) OnPress();
    }
};


// Whether the desktop can show the overlay: a compositing manager or the Shape extension.
// Otherwise `why` gets the message to show.
bool WindowModeAvailable(QString* why = nullptr);

// Extra information of injected events made by other input programs.
inline constexpr quint32 OtherInjectorMark = 0xFFFE;

class TfrmWinMode : public QWidget {
    Q_OBJECT
public:
    TfrmWinMode(int kind, TColor penColor, int penWidth, QWidget* parent = nullptr);
    ~TfrmWinMode() override;

    // The kind (1 window mode, 2 drawing over the desktop).
    const int Tag;

    // What the overlay asks of the main window.
    std::function<void()> OnRestore;        // "Writing mode"
    std::function<void()> OnScreenCapture;  // capture the screen into a new note
    std::function<void()> OnRegionCapture;  // capture regions into the current note
    std::function<void(TColor)> OnPenColor; // the pen colour chosen here
    std::function<void(int)> OnPenWidth;    // the pen width chosen here
    // Set by the region capture when it placed a picture on the note: the notes come back
    // with that picture selected.
    bool RegionCaptureInserted = false;

    // Sets up, sizes to the primary screen, shows on top (and starts the hook in kind 2).
    void ShowOverlay();
    // Closes without asking the main window to come back (it is coming back already).
    void CloseForLeave();
    // A region capture lays the frozen screen over everything: the strips park and, in kind 2,
    // the hook lets go of the pointer and the desktop's cursors return.
    void SuspendForCapture();
    // The capture ended without going back to the notes (Cancel, nothing dragged): the overlay
    // is topmost over the whole screen again with its ink, in kind 2 the hook runs again with
    // the pen cursors, and the eraser is off.
    void ResumeAfterCapture();

    // The three hook messages (the hook calls them; tests and benches may too).
    void HookPress(const TMouseHookEvent& e);
    void HookMove(const TMouseHookEvent& e);
    void HookRelease(const TMouseHookEvent& e);

    // Controls, named as the rest of the program knows them.
    TWinModeStrip *pnlToolL = nullptr, *pnlToolR = nullptr;
    QWidget *pnlColor = nullptr, *pnlPenWidth = nullptr, *pnlEraser = nullptr;
    QSlider* trPenWidth = nullptr;
    std::array<TWinModeButton*, 16> ColorButtons{};
    QTimer *tmrMouseWait = nullptr, *tmrSelCapture = nullptr;
    TMouseHook* Hook = nullptr; // kind 2 only

    // State (read freely).
    TColor PenColor = 0;
    int PenWidth = 1;
    bool EraserOn() const { return m_eraserOn; }
    int Mode() const { return m_mode; } // 0 undecided, 1 drawing, 2 passing on
    bool Composited() const { return m_composited; }
    const QImage& Ink() const { return m_ink; }
    // Where the overlay's own controls are (strips and open panels), in screen pixels.
    QRegion ControlRegion() const;

    // Strip and panel operations (the buttons call them).
    void ParkStrips();
    void OpenStrip(bool left);
    void ShowColorPanel(bool fromRight);
    void ShowWidthPanel(bool fromRight);
    void ChooseColor(int paletteIndex);
    void ChooseWidthFromTrack(double value);
    void ToggleEraser();
    void SetEraser(bool on);
    void EraseAll();

protected:
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Setup();
    void BuildStrips();
    void PlaceButtons();
    void ApplyShapes();
    void InkDrawn(const QRect& r);
    void EraseAt(const QPoint& p);
    void Decide(const QPoint& p, int threshold);
    void DecideOnce(int dx, int dy, int threshold, bool dyFirst);
    void ModeMove(const TMouseHookEvent& e, int threshold);
    void InstallPenCursors();
    void RestoreSystemCursors();
    void Inject(bool down);
    void EndStroke();
    void HoldTimerFired();
    unsigned long NativeId();

    QImage m_ink;
    TSmoothPen m_pen;
    bool m_composited = false;
    bool m_leaving = false;
    bool m_eraserOn = false;
    QRegion m_inkShape; // without a compositor: what of the ink the bounding shape holds
    QRect m_inkBounds;  // where the ink layer may hold ink (everything else is transparent)

    // Stroke state.
    bool m_waitingForHold = false, m_pressPending = false, m_undecided = false, m_released = true;
    int m_mode = 0, m_undecidedMoves = 0;
    QPoint m_pressPt, m_lastMovePt;
    bool m_strokeDrawn = false;
    enum class TCursorState { None, Installed, Restored } m_cursorState = TCursorState::None;
};
