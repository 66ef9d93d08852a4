#pragma once
// The two presentation aids that cover the page: the spotlight (`TfrmSpot`, grey cover with a
// movable see-through hole) and the screen blind (`TfrmWarp`, an opaque sheet the teacher
// shrinks from its edges). Both are made once with the main window and only shown and hidden
// afterwards; whatever they leave uncovered (the hole, the strip the blind no longer covers)
// shows the screen below and passes the pointer on to it.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QTimer;
class QToolButton;

// What the main window tells both aids about itself when one is placed.
struct TCoverHost {
    QRect Main;              // the main window's frame on the screen
    int ToolbarPosition = 5; // 1 bottom, 2 top, 3 left, 4 right, 5 floating
    int TopBottomHeight = 0; // the docked bar's panel at the bottom or top
    int LeftRightWidth = 0;  // the docked bar's panel at the left or right
    int LeftRightLeft = 0;   // that panel's left inside the main window
};

// Where an aid goes: the main window less the docked bar; the close button sits
// `ButtonStep` button widths from the main window's width (-2, or -4 beside a side bar).
struct TCoverPlace {
    QRect Bounds;
    int ButtonStep = -2;
    int CloseLeft = 0; // the close button's left in the aid: main width + ButtonStep x 25
};
TCoverPlace CoverPlacement(const TCoverHost& host);

// A 25 x 25 picture button of the aids.
QToolButton* MakeCoverButton(QWidget* parent, const QString& name, const QImage& picture);

// ---------------------------------------------------------------------------------------------

class TfrmSpot : public QWidget {
    Q_OBJECT
public:
    enum class TSpotShape { Circle, Square };
    static constexpr int SmallSize = 100, MediumSize = 250, LargeSize = 400;
    static constexpr int ButtonSize = 25;

    explicit TfrmSpot(QWidget* parent = nullptr);

    QToolButton* btnClose;
    QToolButton* btnProp;
    QTimer* Timer1; // 500 ms after placing: the spot is centred once more
    QMenu* mnuPopup;
    QAction *mnu0p, *mnu10p, *mnu20p, *mnu30p, *mnuCircle, *mnuSquare, *mnuSmall, *mnuMid, *mnuLarge;

    // ---- state ----
    int Opacity = 255;
    TSpotShape Shape = TSpotShape::Circle;
    int SpotSize = MediumSize;
    QRect SpotRect; // form coordinates
    bool Dragging = false;

    // Covers the place, puts the buttons at its top right and starts Timer1.
    void Place(const TCoverPlace& place);
    // Centres the spot (a new shape or size, a new showing).
    void DrawSpot();
    // The see-through part, form coordinates.
    QRegion Hole() const;
    // The part that takes the pointer: everything but the hole, the buttons always.
    QRegion InputRegion() const;
    // Whether the translucent look is used (a compositor ran when the spot was shown).
    bool Translucent() const { return m_translucent; }

    std::function<void()> OnClosed;       // the menu items come back
    std::function<void()> OnPointerMove;  // the floating ring closes its open palette

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void ApplyTexts();
    void SetOpacity(int opacity);
    void SpotChanged(const QRect& before);
    void UpdateShape();
    bool m_translucent = false;
    QPoint m_pressPoint; // global
    QRect m_pressRect;
};

// ---------------------------------------------------------------------------------------------

class TfrmWarp : public QWidget {
    Q_OBJECT
public:
    static constexpr int EdgeThickness = 13;
    static constexpr int MinimumSide = 71;
    static constexpr int ButtonSize = 25;
    enum TEdge { EdgeNone = 0, EdgeLeft = 1, EdgeTop = 2, EdgeRight = 4, EdgeBottom = 8 };

    explicit TfrmWarp(QWidget* parent = nullptr);

    QToolButton* btnClose;
    int ToolbarPosition = 5;   // the rules of FormResize depend on it
    int TopBottomHeight = 0;
    std::function<QSize()> ScreenSize; // the primary screen unless set

    void Place(const TCoverPlace& place);
    // The edge a press at this form position would move (a combination of TEdge), or none.
    int EdgeAt(QPoint pos) const;
    // The blind's rules on a proposed frame: never smaller than 71 x 71, at least 69 pixels
    // left on the screen at the right and bottom (above a bottom bar).
    QRect Constrained(const QRect& frame) const;

    std::function<void()> OnClosed;
    std::function<void()> OnPointerMove;

protected:
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int m_edges = EdgeNone;   // being dragged
    QPoint m_pressPoint;      // global
    QRect m_pressFrame;
};
