/*
 * Draws the lecture's length, the part played and the note marks, and turns clicks and drags into
 * times. XOfTime and TimeAtX map both ways over the same Groove. The mouse handlers move the knob
 * and emit Seeked, while SetPosition emits nothing, so the owner can report progress without a
 * loop. The duration must be set first, since positions are clamped to it.
 */
#include "ui/SeekBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Room for the knob, radius 7 and its outline, at both ends.
constexpr int kMargin = 8;
}

TSeekBar::TSeekBar(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(22);
    setCursor(Qt::PointingHandCursor);
}

void TSeekBar::SetDuration(double seconds) {
    FDuration = std::max(0.0, seconds);
    update();
}

void TSeekBar::SetMarks(const QList<double>& times) {
    FMarks = times;
    update();
}

void TSeekBar::SetPosition(double seconds) {
    seconds = std::clamp(seconds, 0.0, FDuration);
    // Compared before FPosition changes: a repaint is needed only when the knob moves by a pixel.
    if (XOfTime(seconds) != XOfTime(FPosition)) update();
    FPosition = seconds;
}

QRect TSeekBar::Groove() const { return QRect(kMargin, height() / 2 - 3, std::max(1, width() - 2 * kMargin), 6); }

int TSeekBar::XOfTime(double seconds) const {
    const QRect g = Groove();
    if (FDuration <= 0.0) return g.left();
    // The end falls on the last pixel: in a bar 400 wide, half the duration gives 8 +
    // lround(191.5) = 200.
    return g.left() + int(std::lround(std::clamp(seconds / FDuration, 0.0, 1.0) * (g.width() - 1)));
}

double TSeekBar::TimeAtX(int x) const {
    const QRect g = Groove();
    if (g.width() <= 1) return 0.0;
    return std::clamp(double(x - g.left()) / (g.width() - 1), 0.0, 1.0) * FDuration;
}

QSize TSeekBar::sizeHint() const { return {400, 22}; }

void TSeekBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect g = Groove();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawRoundedRect(g, 3, 3);
    const int x = XOfTime(FPosition);
    p.setBrush(QColor(40, 140, 230));
    p.drawRoundedRect(QRect(g.left(), g.top(), x - g.left() + 1, g.height()), 3, 3);
    // A note turn: a bright tick across the groove.
    p.setBrush(QColor(255, 190, 40));
    for (double m : FMarks) {
        const int mx = XOfTime(m);
        p.drawRect(QRect(mx - 1, g.top() - 5, 3, g.height() + 10));
    }
    p.setBrush(Qt::white);
    p.setPen(QColor(60, 60, 60));
    p.drawEllipse(QPoint(x, height() / 2), 7, 7);
}

void TSeekBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const double t = TimeAtX(e->position().toPoint().x());
    SetPosition(t);
    emit Seeked(t);
}

void TSeekBar::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const double t = TimeAtX(e->position().toPoint().x());
    SetPosition(t);
    emit Seeked(t);
}
