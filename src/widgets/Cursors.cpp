#include "widgets/Cursors.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <utility>

namespace {

QHash<int, QCursor>& cursorRegistry() {
    static QHash<int, QCursor> r;
    return r;
}

// "CR_DotPEN": a small round nib, dark with a light rim so it shows on any page.
QCursor makeDotPenCursor() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(15.5, 15.5), 3.5, 3.5);
    p.end();
    return QCursor(pm, 15, 15);
}

// "CR_Rotate": a three-quarter circle with an arrow head, for turning a selection.
QCursor makeRotateCursor() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(6, 6, 20, 20);
    QPainterPath arc;
    arc.arcMoveTo(ring, 90);
    arc.arcTo(ring, 90, 270);
    // Arrow head at the arc's end (the top of the circle, pointing right).
    QPainterPath head;
    head.moveTo(16, 1);
    head.lineTo(23, 6);
    head.lineTo(16, 11);
    head.closeSubpath();
    for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 4.5}, std::pair{QColor(Qt::black), 2.0}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        p.setBrush(colour);
        p.drawPath(head);
    }
    p.end();
    return QCursor(pm, 16, 16);
}

} // namespace

void LoadCustomCursors() {
    QHash<int, QCursor>& r = cursorRegistry();
    r.insert(1, makeDotPenCursor());
    r.insert(2, makeRotateCursor());
}

QCursor CustomCursor(int number) {
    QHash<int, QCursor>& r = cursorRegistry();
    if (r.isEmpty()) LoadCustomCursors();
    const auto it = r.constFind(number);
    return it == r.cend() ? QCursor(Qt::ArrowCursor) : *it;
}
