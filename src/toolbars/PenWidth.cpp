#include "toolbars/PenWidth.h"

#include "widgets/LangFont.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

TWidthTracker::TWidthTracker(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("janTracker1")); }

void TWidthTracker::SetValue(int v) {
    v = qBound(Minimum, v, Maximum);
    if (v == m_value) return;
    m_value = v;
    update();
}

int TWidthTracker::ValueAt(int y) const {
    const int span = height() - ThumbHeight;
    if (span <= 0) return Minimum;
    const double t = double(y - ThumbHeight / 2) / span;
    return qBound(Minimum, Minimum + int(std::lround(t * (Maximum - Minimum))), Maximum);
}

QPoint TWidthTracker::ThumbCentre(int value) const {
    const int span = height() - ThumbHeight;
    return {width() / 2, ThumbHeight / 2 + span * (value - Minimum) / (Maximum - Minimum)};
}

void TWidthTracker::Track(int y) {
    const int v = ValueAt(y);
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
    p.drawRoundedRect(thumb.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x1F, 0x29, 0x37));
    p.drawText(thumb, Qt::AlignCenter, QString::number(11 - m_value));
}

TfrmPenWidth::TfrmPenWidth(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmPenWidth"));
    setFixedSize(48, 161);
    ApplyLanguageFont(this); // a pop-up window takes no font from its owner
    // The press that closes the pop-up is passed on here, once, whatever the platform does.
    setAttribute(Qt::WA_NoMouseReplay);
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
    janTracker1->SetValue(11 - penWidth);
    show();
}

void TfrmPenWidth::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF8, 0xFA, 0xFC));
    p.setPen(QColor(0xCB, 0xD5, 0xE1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfrmPenWidth::mousePressEvent(QMouseEvent* e) {
    const QPoint local = e->position().toPoint();
    if (rect().contains(local)) {
        e->accept();
        return;
    }
    // A press outside: the pop-up closes and the press goes on to the window under it, where
    // it starts what it would have started with no pop-up open (a stroke on the page).
    const QPoint global = e->globalPosition().toPoint();
    const Qt::MouseButton button = e->button();
    const Qt::MouseButtons buttons = e->buttons();
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    e->accept();
    close();
    QWidget* target = QApplication::widgetAt(global);
    if (!target || target == m_opener || (m_opener && m_opener->isAncestorOf(target))) return;
    QWidget* top = target->window();
    QWindow* window = top ? top->windowHandle() : nullptr;
    if (!window || !top->isVisible() || !top->isEnabled()) return;
    const QPointF at = window->mapFromGlobal(QPointF(global));
    // Posted to the window, so it is routed like any press: to the widget under it, which then
    // receives the moves and the release of the same drag.
    auto* press = new QMouseEvent(QEvent::MouseButtonPress, at, at, QPointF(global), button, buttons, modifiers);
    QCoreApplication::postEvent(window, press);
}

void TfrmPenWidth::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (OnClosed) OnClosed();
}
