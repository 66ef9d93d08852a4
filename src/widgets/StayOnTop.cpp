#include "widgets/StayOnTop.h"

#include "platform/WindowSystem.h"
#include "platform/ForeignWindows.h"
#include "widgets/LangFont.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QSpacerItem>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

QPointer<QWidget> g_main;
QList<QPointer<QWidget>> g_companions;
QList<unsigned long> g_foreign;

// Ties a companion's native window to the main window's just before it is mapped. The tie is
// made at every show because a change of window flags may give the widget a new native window.
class TTransientTie : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            auto* w = static_cast<QWidget*>(watched);
            QWindow* own = w->windowHandle();
            QWindow* main = g_main ? g_main->windowHandle() : nullptr;
            if (own && main && own != main && own->transientParent() != main) own->setTransientParent(main);
        }
        return false;
    }
};

// Puts the companions back into their order after a press on a cover. The window manager has
// raised the cover before the press reaches the program, so raising them now wins.
class TPressRestack : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) StayOnTop::RaiseCompanions();
        return false;
    }
};

TTransientTie* tie() {
    static TTransientTie* filter = new TTransientTie(qApp);
    return filter;
}

void prune() {
    g_companions.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
}

// Makes a floating companion a child of `stage`, where it was on the screen and as shown as
// it was.
void adopt(QWidget* w, QWidget* stage) {
    if (!w || !stage || w == stage || w->parentWidget() == stage) return;
    const bool shown = !w->isHidden();
    const QPoint at = w->pos();
    const QRegion shape = w->mask();
    w->setParent(stage, w->windowFlags() & ~Qt::WindowType_Mask);
    w->move(at);
    if (!shape.isEmpty()) w->setMask(shape);
    if (shown) {
        w->show();
        w->raise();
    }
}

} // namespace

namespace StayOnTop {

void SetMainWindow(QWidget* main) { g_main = main; }

void AddFloating(QWidget* w) {
    Add(w);
    if (w && OnWayland()) adopt(w, g_main);
}

QWidget* MainWindow() { return g_main; }

void Add(QWidget* w) {
    if (!w || IsCompanion(w)) return;
    prune();
    g_companions.append(w);
    w->installEventFilter(tie());
}

bool IsCompanion(const QWidget* w) {
    for (const QPointer<QWidget>& c : g_companions)
        if (c == w) return true;
    return false;
}

void AddForeign(unsigned long window) {
    TXDisplay* dpy = QtX11Display();
    if (!dpy || !window) return;
    // Above the dialog being answered (the keyboard types into it), else above the page.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = g_main;
    if (!owner) return;
    KeepAboveOwner(dpy, window, owner->winId());
    if (!g_foreign.contains(window)) g_foreign << window;
}

void RaiseCompanions() {
    prune();
    for (const QPointer<QWidget>& w : g_companions)
        if (w && w->isVisible()) w->raise();
    // A question being asked, the other programs' windows kept above (a keyboard to answer
    // it with), or a menu that is open, stay in front of them.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->raise();
    if (TXDisplay* dpy = QtX11Display()) {
        g_foreign.removeIf([dpy](unsigned long w) { return !ClientWindowShown(dpy, w); });
        for (unsigned long w : g_foreign) RaiseClientWindow(dpy, w);
    }
    if (QWidget* popup = QApplication::activePopupWidget()) popup->raise();
}

void RestackOnPress(QWidget* cover) {
    if (!cover) return;
    static TPressRestack* filter = new TPressRestack(qApp);
    cover->installEventFilter(filter);
    for (QWidget* child : cover->findChildren<QWidget*>()) child->installEventFilter(filter);
}

void RaiseMainWindow() {
    if (!g_main) return;
    g_main->raise();
    g_main->activateWindow();
    RaiseCompanions();
}

QWidget* DialogParent() {
    // Asked from inside a dialog: the box belongs to that dialog, which is above the page itself.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
    if (!g_main || !g_main->isVisible()) return nullptr;
    const QScreen* screen = g_main->screen();
    if (!screen || !screen->geometry().intersects(g_main->frameGeometry())) return nullptr;
    return g_main;
}

} // namespace StayOnTop

void TCentredMessageBox::showEvent(QShowEvent* e) {
    // A short question still gets its whole title in the frame: the box sizes itself to its
    // layout, so the room goes in as an empty row of that width.
    if (!m_titleRoom) {
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            const QMargins m = grid->contentsMargins();
            grid->addItem(new QSpacerItem(WidthForWholeTitle(this) - m.left() - m.right(), 0, QSizePolicy::Fixed,
                                          QSizePolicy::Minimum),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
        m_titleRoom = true;
    }
    // The box has its final size only now, and is not yet on the screen.
    QMessageBox::showEvent(e);
    const QWidget* main = StayOnTop::MainWindow();
    const QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size(); // the frame, where the platform knows it already
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}
