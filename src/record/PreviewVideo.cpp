/*
 * Shows the latest camera frame in a fixed-size, frameless window and lets the left button drag
 * it. ShowFrame stores the image and asks for a repaint; the mouse handlers share the drag flag
 * and the grab point.
 */
#include "record/PreviewVideo.h"

#include "widgets/StayOnTop.h"

#include <QMouseEvent>
#include <QPainter>

TfrmPreviewVideo::TfrmPreviewVideo(QSize clientSize)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
    setObjectName(QStringLiteral("TfrmPreviewVideo"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(clientSize.expandedTo(QSize(1, 1)));
    // Above the full-screen page under a window manager too.
    StayOnTop::AddFloating(this);
}

void TfrmPreviewVideo::ShowFrame(const QImage& frame) {
    m_frame = frame;
    update();
}

void TfrmPreviewVideo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The window is declared opaque, so each pixel must be painted here, even before the first
    // frame.
    p.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) p.drawImage(rect(), m_frame);
}

void TfrmPreviewVideo::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_dragging = true;
    // A press at (110, 70) on a window at (100, 50) stores (10, 20), which mouseMoveEvent
    // subtracts to keep that point under the pointer.
    m_grab = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TfrmPreviewVideo::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging && (e->buttons() & Qt::LeftButton)) move(e->globalPosition().toPoint() - m_grab);
}

void TfrmPreviewVideo::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_dragging = false;
}
