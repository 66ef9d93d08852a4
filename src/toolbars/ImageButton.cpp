/*
 * Draws a toolbar button from pictures looked up by name and turns mouse events into press,
 * release and click signals. The event handlers keep hover and press flags and ask for a repaint;
 * painting then picks the picture from those flags and the enabled state, and fades it when the
 * button is grey.
 */
#include "toolbars/ImageButton.h"

#include "toolbars/ToolPictures.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

QImage GrayCopy(const QImage& image) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            // The weights add up to 8, so white stays 255, while pure red gives 3 * 255 / 8 = 95.
            const int g = (3 * qRed(c) + 4 * qGreen(c) + qBlue(c)) / 8;
            line[x] = qRgba(g, g, g, qAlpha(c));
        }
    }
    return img;
}

TImageButton::TImageButton(QWidget* parent, const QString& objectName) : QWidget(parent) {
    setObjectName(objectName);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void TImageButton::SetPictures(const TButtonPictures& pictures) {
    TButtonPictures next = pictures;
    // Filled in before the comparison, so a set that merely leaves out the disabled name still
    // counts as unchanged.
    if (next.Disabled.isEmpty()) next.Disabled = m_pictures.Disabled;
    if (next == m_pictures) return; // most refreshes change nothing: no repaint
    m_pictures = next;
    update();
}

void TImageButton::SetGray(bool gray) {
    if (m_gray == gray) return;
    m_gray = gray;
    // A grey button ignores the release, so a press still held here would never be cleared.
    if (gray) m_pressed = false;
    update();
}

QString TImageButton::CurrentPictureName() const {
    const auto orNormal = [this](const QString& n) { return n.isEmpty() ? m_pictures.Normal : n; };
    if (!isEnabled()) return orNormal(m_pictures.Disabled);
    // A press dragged off the button shows the up picture, and the down picture again when the
    // pointer returns.
    if (m_pressed && m_hover) return orNormal(m_pictures.Down);
    if (m_hover) return orNormal(m_pictures.Over);
    return orNormal(m_pictures.Up);
}

QImage TImageButton::CurrentImage() const {
    const QImage img = ToolPicture(CurrentPictureName()).toImage();
    if (!m_gray) return img;
    // Our pictures are dark glyphs that stay dark in grey-scale: fade the grey copy as well,
    // so that a grey button reads as unavailable.
    QImage grey = GrayCopy(img);
    // Alpha drops to 40 percent, so an opaque 255 becomes 102.
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(line[x]) * 40 / 100);
    }
    return grey;
}

void TImageButton::ResetPress() {
    m_pressed = false;
    m_hover = rect().contains(mapFromGlobal(QCursor::pos())) && underMouse();
    update();
}

void TImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_gray) p.drawImage(rect(), CurrentImage());
    else p.drawPixmap(rect(), ToolPicture(CurrentPictureName()));
}

void TImageButton::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QWidget::enterEvent(e);
}

void TImageButton::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QWidget::leaveEvent(e);
}

void TImageButton::mousePressEvent(QMouseEvent* e) {
    if (m_gray) return;
    // Pressing another button during a left press clears the flag, so the left release then gives
    // no click.
    m_pressed = e->button() == Qt::LeftButton;
    m_hover = true;
    update();
    emit mouseDown(e->button(), e->globalPosition().toPoint());
}

// While a button is held Qt sends moves from outside the widget too, so hover is worked out from
// the position.
void TImageButton::mouseMoveEvent(QMouseEvent* e) {
    const bool inside = rect().contains(e->position().toPoint());
    if (inside != m_hover) {
        m_hover = inside;
        update();
    }
}

void TImageButton::mouseReleaseEvent(QMouseEvent* e) {
    if (m_gray) return;
    // Read before the flag is cleared; a click needs a left press and a left release inside the
    // button.
    const bool wasPressed = m_pressed && e->button() == Qt::LeftButton;
    if (e->button() == Qt::LeftButton) m_pressed = false;
    update();
    emit mouseUp(e->button(), e->globalPosition().toPoint());
    if (wasPressed && rect().contains(e->position().toPoint())) emit clicked();
}

void TImageButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        m_pressed = false;
        update();
    }
    QWidget::changeEvent(e);
}
