#include "desktop/CaptureSelection.h"

#include "platform/ScreenPicture.h"
#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

QImage GrabDesktop(QString* why) { return GrabScreenPicture(why); }

TCaptureRectForm::TCaptureRectForm(const QImage& snapshot, QWidget* parent)
    // Above everything on the screen, whatever the window manager stacks: the teacher may
    // take any part of it, and every press goes to the frozen picture.
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint) {
    setObjectName(QStringLiteral("CaptureRectForm"));
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setModal(true);
    Snapshot = snapshot.isNull() ? GrabDesktop(&GrabFailure) : snapshot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect all = screen ? screen->virtualGeometry() : QRect(QPoint(0, 0), Snapshot.size());
    setGeometry(QRect(all.topLeft(), Snapshot.isNull() ? all.size() : Snapshot.size()));
    // A Wayland compositor places windows itself: the frozen screen asks for the whole output.
    if (OnWayland()) setWindowState(Qt::WindowFullScreen);

    Hint = new QLabel(this);
    Hint->setObjectName(QStringLiteral("Hint"));
    Hint->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; color: black; border: 1px solid #767676; "
                                       "padding: 1px 3px; }"));
    Hint->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] {
        Phase = NextPhase(Phase);
        RepaintFrame(S, E);
    });
    Timer1->start();
    // Only while the form is up: it is the only thing the teacher looks at then.
    connect(this, &QDialog::finished, this, [this] {
        Timer1->stop();
        releaseKeyboard();
    });
}

void TCaptureRectForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    raise();
    activateWindow();
    // No window manager gives an unmanaged window the keyboard: Escape must still reach it.
    grabKeyboard();
}

std::vector<TCaptureRectForm::TFramePixel> TCaptureRectForm::FramePixels() const {
    std::vector<TFramePixel> out;
    if (S == E) return out;
    quint8 mask = Phase;
    auto walk = [&](QPoint from, QPoint to) {
        // Straight edges only: one coordinate stays, the other steps towards `to`.
        const int dx = (to.x() > from.x()) - (to.x() < from.x());
        const int dy = (to.y() > from.y()) - (to.y() < from.y());
        for (QPoint p = from; p != to; p += QPoint(dx, dy)) {
            mask = quint8(mask << 1);
            if (mask == 0) mask = 1;
            out.push_back({p, (mask & 0xE0) != 0});
        }
    };
    walk(S, QPoint(E.x(), S.y()));
    walk(QPoint(E.x(), S.y()), E);
    walk(E, QPoint(S.x(), E.y()));
    walk(QPoint(S.x(), E.y()), S);
    return out;
}

void TCaptureRectForm::RepaintFrame(const QPoint& s, const QPoint& e) {
    // Only the band the frame lies on.
    const QRect r = QRect(QPoint(std::min(s.x(), e.x()), std::min(s.y(), e.y())),
                          QPoint(std::max(s.x(), e.x()), std::max(s.y(), e.y())))
                        .adjusted(-1, -1, 1, 1);
    QRegion band(r);
    if (r.width() > 2 && r.height() > 2) band -= r.adjusted(2, 2, -2, -2);
    repaint(band);
}

void TCaptureRectForm::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.drawImage(e->rect(), Snapshot, e->rect());
    if (!m_pressed && Result.isNull() && S == E) return;
    for (const TFramePixel& px : FramePixels()) {
        p.setPen(px.Red ? QColor(255, 0, 0) : QColor(255, 255, 255));
        p.drawPoint(px.At);
    }
}

void TCaptureRectForm::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        reject();
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    if (ShowHint) {
        Hint->setText(QStringLiteral("%1 x %2 pixels").arg(pos.x()).arg(pos.y()));
        Hint->adjustSize();
        Hint->move(pos + QPoint(0, Hint->height() + 2));
        Hint->show();
    }
    const QPoint oldS = S, oldE = E;
    S = E = pos;
    R = QRect(QPoint(pos), QPoint(pos));
    m_pressed = true;
    RepaintFrame(oldS, oldE);
}

void TCaptureRectForm::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed || !(e->buttons() & Qt::LeftButton)) return;
    const QPoint pos = e->position().toPoint();
    const QPoint oldE = E;
    E = pos;
    RepaintFrame(S, oldE);
    RepaintFrame(S, E);
    R.setRight(pos.x());
    R.setBottom(pos.y());
    if (ShowHint) PlaceHint(pos);
}

void TCaptureRectForm::PlaceHint(const QPoint& pos) {
    // Height first, then width, as the teacher reads a size on a board.
    Hint->setText(QStringLiteral("%1 x %2 pixels").arg(std::abs(pos.y() - S.y())).arg(std::abs(pos.x() - S.x())));
    Hint->adjustSize();
    const QFontMetrics fm(Hint->font());
    const int tw = fm.horizontalAdvance(Hint->text()), th = fm.height();
    if (width() - (tw + 8) < std::abs(pos.x()) || height() - 2 * th < std::abs(pos.y())) {
        Hint->hide();
        return;
    }
    if (S.x() < pos.x() && S.y() < pos.y()) Hint->move(pos.x(), pos.y() + th + 2);
    else Hint->move(std::max(S.x(), pos.x()), std::max(S.y(), pos.y()) + th + 2);
    Hint->show();
}

void TCaptureRectForm::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    // From the smaller to the larger corner, the larger one excluded: the drag's size.
    const QRect region(QPoint(std::min(S.x(), E.x()), std::min(S.y(), E.y())),
                       QSize(std::abs(E.x() - S.x()), std::abs(E.y() - S.y())));
    Hint->hide();
    if (region.width() > 0 && region.height() > 0) {
        Result = Snapshot.copy(region);
        S = E;             // the frame goes
    }
    accept();
}

void TCaptureRectForm::keyPressEvent(QKeyEvent* e) {
    // Escape leaves without a region, as the right button does.
    if (e->key() == Qt::Key_Escape) reject();
}
