/*
 * Lets the user pick a pen width on a vertical slider in a pop-up. The tracker turns mouse
 * positions into values and signals; the pop-up turns each value into a width level and hands it
 * to its callbacks. While shown, the pop-up filters the whole application's events to learn when
 * to close, and hiding it ends the filtering and reports the closing.
 */
#include "toolbars/PenWidth.h"

#include "widgets/LangFont.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TWidthTracker::TWidthTracker(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("janTracker1")); }

void TWidthTracker::SetValue(int v) {
    v = qBound(Minimum, v, Maximum);
    if (v == m_value) return;
    m_value = v;
    update();
}

// Inverse of ThumbCentre, up to rounding. At height 150 the thumb travels 130 px: y = 10 gives 1,
// y = 75 gives 1 + lround(4.5) = 6, y = 140 gives 10. Positions beyond the ends are clamped.
int TWidthTracker::ValueAt(int y) const {
    const int span = height() - ThumbHeight;
    // Without room for the thumb to travel, the division below would be by zero or a negative
    // span.
    if (span <= 0) return Minimum;
    const double t = double(y - ThumbHeight / 2) / span;
    return qBound(Minimum, Minimum + int(std::lround(t * (Maximum - Minimum))), Maximum);
}

QPoint TWidthTracker::ThumbCentre(int value) const {
    const int span = height() - ThumbHeight;
    // Multiplied before dividing to keep integer precision: at height 150, value 6 gives 10 + 130
    // * 5 / 9 = 82.
    return {width() / 2, ThumbHeight / 2 + span * (value - Minimum) / (Maximum - Minimum)};
}

void TWidthTracker::Track(int y) {
    const int v = ValueAt(y);
    // Moves within one step emit nothing, so listeners hear of real changes only.
    if (v == m_value) return;
    m_value = v;
    update();
    emit valueChanged(v);
}

void TWidthTracker::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_dragging = true;
    Track(e->position().toPoint().y());
}

void TWidthTracker::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging) Track(e->position().toPoint().y());
}

void TWidthTracker::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_dragging) return;
    m_dragging = false;
    // Sent after every left press on the track, even if the value did not change.
    emit released();
}

void TWidthTracker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent(0x25, 0x63, 0xEB);
    // Track, 6 px, filled in the accent colour from the thumb to the thick end.
    const QRectF track(width() / 2.0 - 3, ThumbHeight / 2.0, 6, height() - ThumbHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xCB, 0xD5, 0xE1));
    p.drawRoundedRect(track, 3, 3);
    const QPoint c = ThumbCentre(m_value);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width(), c.y() - track.top()), 3, 3);
    // Thumb with the width level it stands for.
    const QRectF thumb(c.x() - ThumbWidth / 2.0, c.y() - ThumbHeight / 2.0, ThumbWidth, ThumbHeight);
    p.setBrush(Qt::white);
    p.setPen(QPen(accent, 1.5));
    // Inset by half the pen's width, so the outline stays inside the thumb's rectangle.
    p.drawRoundedRect(thumb.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x1F, 0x29, 0x37));
    p.drawText(thumb, Qt::AlignCenter, QString::number(11 - m_value));
}

TfrmPenWidth::TfrmPenWidth(QWidget* parent)
    // Placed exactly where the bar wants it, above the page, and never given the focus.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint) {
    setObjectName(QStringLiteral("frmPenWidth"));
    setFixedSize(48, 161);
    setAttribute(Qt::WA_ShowWithoutActivating);
    ApplyLanguageFont(this); // a pop-up window takes no font from its owner
    janTracker1 = new TWidthTracker(this);
    janTracker1->setGeometry(12, 7, 24, 150);
    connect(janTracker1, &TWidthTracker::valueChanged, this, [this](int v) {
        if (OnWidth) OnWidth(11 - v, true);
    });
    connect(janTracker1, &TWidthTracker::released, this, [this] {
        if (OnReleased) OnReleased();
    });
}

void TfrmPenWidth::ShowFor(int penWidth, QPoint globalTopLeft, QWidget* opener) {
    m_opener = opener;
    move(globalTopLeft);
    // Width 3 becomes value 8. SetValue emits no signal, so opening the pop-up does not call
    // OnWidth.
    janTracker1->SetValue(11 - penWidth);
    show();
}

void TfrmPenWidth::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF8, 0xFA, 0xFC));
    p.setPen(QColor(0xCB, 0xD5, 0xE1));
    // A one-pixel outline reaches one pixel past its rectangle on the right and bottom, hence the
    // -1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfrmPenWidth::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    raise();
    // The flag pairs each install with one removal, even if another show event arrives while the
    // pop-up is already watching.
    if (!m_watching) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
}

bool TfrmPenWidth::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TabletPress: {
        auto* target = qobject_cast<QWidget*>(watched);
        // Objects that are not widgets, such as the native window that gets the event first, are
        // passed over; the press is judged when it reaches a widget.
        if (!target || !isVisible() || target->window() == this) break;
        // Closed before the press goes on to its widget, which then handles it as usual.
        close();
        // Returning true swallows the press, also when it lands on a child of the opener. The
        // QPointer turns null if the opener is deleted.
        if (m_opener && (target == m_opener || m_opener->isAncestorOf(target))) return true;
        break;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && isVisible()) {
            close();
            return true;
        }
        break;
    case QEvent::ApplicationDeactivate:
        if (isVisible()) close();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

// Runs for every way of hiding, not just close(). The filter is gone before OnClosed is called.
void TfrmPenWidth::hideEvent(QHideEvent* e) {
    if (m_watching) {
        qApp->removeEventFilter(this);
        m_watching = false;
    }
    QWidget::hideEvent(e);
    if (OnClosed) OnClosed();
}
