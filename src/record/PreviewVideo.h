#pragma once
// The video preview: a borderless black window above the page that shows the camera picture
// of a video lecture while it records. Its client area has the video profile's frame size; it
// can be dragged by any point.
#include <QImage>
#include <QPoint>
#include <QWidget>

class TfrmPreviewVideo : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPreviewVideo(QSize clientSize);

    // The newest camera picture, scaled into the window when painted.
    void ShowFrame(const QImage& frame);
    const QImage& Frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage m_frame;
    bool m_dragging = false;
    QPoint m_grab; // where the window was taken, relative to its top-left corner
};
