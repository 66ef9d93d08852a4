#pragma once
// The navigator (`TfrmNavi`): a small always-on-top window that shows the whole zoomed note as
// a dimmed thumbnail, the part in view in colour inside a frame, and lets the user drag that
// frame to scroll the page. It exists only while the zoom factor differs from 100 %; the zoom
// controller (TZoom) makes, feeds and destroys it.
//
// The thumbnails are built once per SetPage (after every stroke, zoom and scroll range
// change); the frame is then drawn by block copies from the two prepared thumbnails, so
// moving it costs only the frame's area.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class QTimer;

// The navigator's picture: shows the image it is given; its pointer events go to the form.
class TNaviImage : public QWidget {
    Q_OBJECT
public:
    explicit TNaviImage(QWidget* parent);
    QImage Shown;
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class TfrmNavi : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 211;
    static constexpr int FormHeight = 139;

    explicit TfrmNavi(QWidget* parent = nullptr);

    TNaviImage* imgNavigator;
    QTimer* Timer1; // 100 ms, once: UpdateViewFrame

    // ---- what the navigator asks of the page view ----
    std::function<QPoint()> ScrollPosition;  // horizontal and vertical scroll position
    std::function<QSize()> ScrollBoxSize;    // the page view's size
    std::function<QSize()> ScreenSize;       // S_w × S_h
    // Scroll ranges: horizontal page width - 10, vertical page height.
    std::function<QSize()> ScrollRange;
    // Scrolls the page to a position (the frame was dragged).
    std::function<void(QPoint)> ScrollTo;
    // Whether a close request may be granted (only at 100 %).
    std::function<bool()> CanClose;

    // ---- state ----
    QRect PageRect;          // (0, 0, page width, page height) of the page last given
    QImage ColorThumb;       // thumbnail of the page
    QImage DimThumb;         // the same, dimmed grey
    int FrameWidth = 0, FrameHeight = 0;
    QRect Frame;             // in image pixels
    QSize RefScreen;         // S_w × S_h last taken

    // Builds both thumbnails from the page (its size is the page rectangle) and centres the
    // image in the form.
    void SetPage(const QImage& page);
    // Draws the dimmed thumbnail with the part in view in colour and framed.
    void UpdateViewFrame();

    // Handlers.
    void imgNavigatorMouseDown(QMouseEvent* e);
    void imgNavigatorMouseMove(QMouseEvent* e);
    void imgNavigatorMouseUp(QMouseEvent* e);
    void Timer1Timer();

    // Box-averaging reduction of a page to `size`. Every output pixel averages an evenly
    // spread grid of its box; on large pages the grid thins out so a reduction reads at most
    // about 1.5 million pixels.
    static QImage DraftResample(const QImage& page, QSize size);
    // grey := (R + 3·G + B) >> 3 in all three channels.
    static QImage MakeGrayCopy(const QImage& thumb);

protected:
    void mousePressEvent(QMouseEvent* e) override;   // FormMouseDown: drag the window
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;        // FormCloseQuery

private:
    void PlaceFrame(int x, int y);
    void FrameSize();
    void DrawFrame();
    bool m_dragging = false;
    QPoint m_dragOffset;
};
