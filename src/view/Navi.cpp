/*
 * Shows a reduced picture of a page in a small fixed-size window, frames the part in view and
 * turns drags on the picture into scroll positions. SetPage has to run first: it builds a colour
 * and a dimmed thumbnail, and until they exist the frame updates and picture mouse handlers return
 * early. UpdateViewFrame works from the scroll position to the frame, while the mouse handlers
 * work from the pointer to the frame and, on a move, on to the scroll position. Both paths end in
 * DrawFrame, which paints into the image that TNaviImage shows. The owner supplies the view's
 * measurements and the scrolling through callbacks, which are tested before each call.
 */
#include "view/Navi.h"

#include "widgets/LangFont.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// With the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

} // namespace

// ---------------------------------------------------------------------------------------------

TNaviImage::TNaviImage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("imgNavigator"));
    setCursor(Qt::PointingHandCursor);
    // Qt does not clear the background for this widget, so paintEvent has to cover every pixel. It
    // can because SetPage gives the widget and the thumbnail the same size.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TNaviImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (Shown.isNull()) p.fillRect(rect(), QColor(0x57, 0x57, 0x57));
    else p.drawImage(0, 0, Shown);
}

// The event stays accepted, so a press on the picture does not reach the form and start a window
// drag.
void TNaviImage::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown) OnMouseDown(e);
}
void TNaviImage::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove) OnMouseMove(e);
}
void TNaviImage::mouseReleaseEvent(QMouseEvent* e) {
    if (OnMouseUp) OnMouseUp(e);
}

// ---------------------------------------------------------------------------------------------

TfrmNavi::TfrmNavi(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmNavi"));
    ApplyLanguageFont(this);
    // Showing the navigator leaves the keyboard focus in the window being worked in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(FormWidth, FormHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x57, 0x57, 0x57));
    setPalette(pal);
    setAutoFillBackground(true);
    setCursor(Qt::SizeAllCursor);

    imgNavigator = new TNaviImage(this);
    imgNavigator->setGeometry(25, 10, 160, 120);
    imgNavigator->OnMouseDown = [this](QMouseEvent* e) { imgNavigatorMouseDown(e); };
    imgNavigator->OnMouseMove = [this](QMouseEvent* e) { imgNavigatorMouseMove(e); };
    imgNavigator->OnMouseUp = [this](QMouseEvent* e) { imgNavigatorMouseUp(e); };

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TfrmNavi::Timer1Timer);
    // Draws the first frame a moment after creation. TZoom::ShowNavigator starts the timer again
    // after SetPage, which restarts the 100 ms.
    Timer1->start();
}

QImage TfrmNavi::DraftResample(const QImage& page, QSize size) {
    QImage out(size, QImage::Format_RGB32);
    if (page.isNull() || size.isEmpty()) {
        out.fill(Qt::white);
        return out;
    }
    // The loops below read pixels as 32-bit QRgb values, so any other format is converted first.
    const QImage src = page.format() == QImage::Format_ARGB32_Premultiplied || page.format() == QImage::Format_RGB32 ||
                               page.format() == QImage::Format_ARGB32
                           ? page
                           : page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = src.width(), sh = src.height(), dw = size.width(), dh = size.height();
    // Sample spacing: every pixel while the page is small, a thinner grid on a large one.
    const double budget = 1.5e6;
    // A 1920 × 1080 page has 2,073,600 pixels; the root of 2,073,600 / 1,500,000 is about 1.18, so
    // step becomes 2 and about a quarter of the pixels are read.
    const int step = std::max(1, int(std::ceil(std::sqrt(double(sw) * sh / budget))));
    std::vector<int> x0(size_t(dw) + 1), y0(size_t(dh) + 1);
    for (int i = 0; i <= dw; ++i) x0[size_t(i)] = int(qint64(i) * sw / dw);
    for (int i = 0; i <= dh; ++i) y0[size_t(i)] = int(qint64(i) * sh / dh);
    const size_t cols = static_cast<size_t>(dw);
    std::vector<quint32> r(cols), g(cols), b(cols), n(cols);
    for (int dy = 0; dy < dh; ++dy) {
        std::fill(r.begin(), r.end(), 0);
        std::fill(g.begin(), g.end(), 0);
        std::fill(b.begin(), b.end(), 0);
        std::fill(n.begin(), n.end(), 0);
        // When the page is smaller than the thumbnail, neighbouring edges can coincide; forcing
        // one row here, and one column below, makes such a box repeat a source pixel instead of
        // being empty.
        const int top = y0[size_t(dy)], bottom = std::max(top + 1, y0[size_t(dy) + 1]);
        // Starts half a step into the box to centre the samples. Taking the smaller of step and
        // box height keeps the first sample inside: a 3-row box with step 8 starts at offset 1.
        for (int y = top + std::min(step, bottom - top) / 2; y < bottom && y < sh; y += step) {
            const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            for (int dx = 0; dx < dw; ++dx) {
                const int left = x0[size_t(dx)], right = std::max(left + 1, x0[size_t(dx) + 1]);
                quint32 sr = 0, sg = 0, sb = 0, cnt = 0;
                for (int x = left + std::min(step, right - left) / 2; x < right && x < sw; x += step) {
                    const QRgb c = line[x];
                    sr += qRed(c);
                    sg += qGreen(c);
                    sb += qBlue(c);
                    ++cnt;
                }
                r[size_t(dx)] += sr;
                g[size_t(dx)] += sg;
                b[size_t(dx)] += sb;
                n[size_t(dx)] += cnt;
            }
        }
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(dy));
        for (int dx = 0; dx < dw; ++dx) {
            const quint32 c = std::max<quint32>(1, n[size_t(dx)]);
            // Adding half the count rounds to nearest: a sum of 7 over 2 samples gives (7 + 1) / 2
            // = 4.
            dst[dx] = qRgb(int((r[size_t(dx)] + c / 2) / c), int((g[size_t(dx)] + c / 2) / c),
                           int((b[size_t(dx)] + c / 2) / c));
        }
    }
    return out;
}

QImage TfrmNavi::MakeGrayCopy(const QImage& thumb) {
    QImage out = thumb.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            // The weights add up to 5 but the shift divides by 8, which does the dimming: white
            // becomes 1275 >> 3 = 159.
            const int grey = (qRed(c) + 3 * qGreen(c) + qBlue(c)) >> 3;
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return out;
}

void TfrmNavi::SetPage(const QImage& page) {
    PageRect = QRect(0, 0, page.width(), page.height());
    int iw = imgNavigator->width(), ih = imgNavigator->height();
    if (PageRect.width() > 0 && PageRect.height() > 0) {
        // The long side keeps the image's size; the other follows the page's proportions.
        if (PageRect.height() < PageRect.width()) ih = std::max(1, RoundHalfEven(double(PageRect.height()) * iw / PageRect.width()));
        else iw = std::max(1, RoundHalfEven(double(PageRect.width()) * ih / PageRect.height()));
    }
    imgNavigator->resize(iw, ih);
    ColorThumb = DraftResample(page, QSize(iw, ih));
    DimThumb = MakeGrayCopy(ColorThumb);
    imgNavigator->move((width() - iw) / 2, (height() - ih) / 2);
    // No frame is drawn yet; that waits for UpdateViewFrame, called by the timer or by
    // TZoom::NavigatorRefresh.
    imgNavigator->Shown = DimThumb;
    imgNavigator->update();
}

void TfrmNavi::FrameSize() {
    const int iw = imgNavigator->width(), ih = imgNavigator->height();
    const QSize box = ScrollBoxSize ? ScrollBoxSize() : QSize(1, 1);
    const double pw = std::max(1, PageRect.width()), ph = std::max(1, PageRect.height());
    const double bw = std::max(1, box.width()), bh = std::max(1, box.height());
    const double sw = std::max(1, RefScreen.width()), sh = std::max(1, RefScreen.height());
    // The box width cancels out, leaving the screen's width at thumbnail scale: a 1920 screen over
    // a 3840 page in a 160-pixel image gives 80.
    FrameWidth = RoundHalfEven(bw * iw / pw / (bw / sw));
    FrameHeight = RoundHalfEven(bh * ih / ph / (bh / sh));
}

void TfrmNavi::DrawFrame() {
    QImage& img = imgNavigator->Shown;
    QPainter p(&img);
    // The frame can reach beyond the image, for instance when the screen is wider than the page,
    // so only the overlap is copied from the colour thumbnail.
    const QRect area = Frame.intersected(img.rect());
    if (!area.isEmpty()) p.drawImage(area.topLeft(), ColorThumb, area);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the
    // adjustment.
    if (Frame.width() > 0 && Frame.height() > 0) p.drawRect(Frame.adjusted(0, 0, -1, -1));
    imgNavigator->update();
}

void TfrmNavi::UpdateViewFrame() {
    if (ColorThumb.isNull()) return;
    // A deep copy, because DimThumb must stay free of frames: the drag handler restores pixels
    // from it.
    imgNavigator->Shown = DimThumb.copy();
    // Has to precede FrameSize, which reads RefScreen.
    RefScreen = ScreenSize ? ScreenSize() : QSize(1, 1);
    FrameSize();
    const QPoint pos = ScrollPosition ? ScrollPosition() : QPoint();
    const QSize box = ScrollBoxSize ? ScrollBoxSize() : QSize(1, 1);
    const double pw = std::max(1, PageRect.width()), ph = std::max(1, PageRect.height());
    const double bw = std::max(1, box.width()), bh = std::max(1, box.height());
    const double sw = std::max(1, RefScreen.width()), sh = std::max(1, RefScreen.height());
    const int left = RoundHalfEven(pos.x() * imgNavigator->width() / pw / (bw / sw));
    const int top = RoundHalfEven(pos.y() * imgNavigator->height() / ph / (bh / sh));
    Frame = QRect(left, top, FrameWidth, FrameHeight);
    DrawFrame();
}

void TfrmNavi::PlaceFrame(int x, int y) {
    const int iw = imgNavigator->width(), ih = imgNavigator->height();
    int left = x - FrameWidth / 2;
    if (left <= 0) left = 0;
    // The far edge is tested last and wins. With an 80-pixel frame in a 160-pixel image, a pointer
    // at 150 gives 110, which is pulled back to 80; a frame wider than the image gets a negative
    // left.
    if (FrameWidth + left >= iw) left = iw - FrameWidth;
    int top = y - FrameHeight / 2;
    if (top <= 0) top = 0;
    if (FrameHeight + top >= ih) top = ih - FrameHeight;
    FrameSize();
    Frame = QRect(left, top, FrameWidth, FrameHeight);
}

void TfrmNavi::imgNavigatorMouseDown(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || ColorThumb.isNull()) return;
    imgNavigator->Shown = DimThumb.copy();
    const QPoint at = e->position().toPoint();
    PlaceFrame(at.x(), at.y());
    DrawFrame();
}

void TfrmNavi::imgNavigatorMouseMove(QMouseEvent* e) {
    if (e->buttons() != Qt::LeftButton || e->modifiers() != Qt::NoModifier || ColorThumb.isNull()) return;
    // Put the dimmed pixels back under the old frame, then the frame at its new place.
    {
        // The old area must be restored before PlaceFrame overwrites Frame, and the block ends
        // this painter before DrawFrame opens its own on the same image.
        QPainter p(&imgNavigator->Shown);
        const QRect old = Frame.intersected(imgNavigator->Shown.rect());
        if (!old.isEmpty()) p.drawImage(old.topLeft(), DimThumb, old);
    }
    const QPoint at = e->position().toPoint();
    PlaceFrame(at.x(), at.y());
    DrawFrame();
    const QSize range = ScrollRange ? ScrollRange() : QSize();
    // A frame at 40 in a 160-pixel image with a range of 3830 gives 957.5, rounded to 958.
    const int h = RoundHalfEven(double(Frame.left()) * range.width() / std::max(1, imgNavigator->width()));
    const int v = RoundHalfEven(double(Frame.top()) * range.height() / std::max(1, imgNavigator->height()));
    // TZoom::ScrollTo marks the scroll as programmatic, so the value change does not call
    // UpdateViewFrame and the frame stays where the drag put it.
    if (ScrollTo) ScrollTo(QPoint(h, v));
}

void TfrmNavi::imgNavigatorMouseUp(QMouseEvent*) {}

void TfrmNavi::Timer1Timer() {
    Timer1->stop();
    UpdateViewFrame();
}

void TfrmNavi::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Outside the picture the window itself is dragged.
    if (QWindow* w = windowHandle(); w && w->startSystemMove()) return;
    m_dragging = true;
    m_dragOffset = e->globalPosition().toPoint() - pos();
}

void TfrmNavi::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging) move(e->globalPosition().toPoint() - m_dragOffset);
}

void TfrmNavi::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }

void TfrmNavi::closeEvent(QCloseEvent* e) {
    // Without a CanClose callback the close is granted.
    if (CanClose && !CanClose()) e->ignore();
    else e->accept();
}
