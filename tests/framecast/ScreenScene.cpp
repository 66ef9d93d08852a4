#include "ScreenScene.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

struct ScreenScene::Impl {
    Display* dpy = nullptr;
    Window window = 0;
};

ScreenScene::ScreenScene() = default;

namespace {
unsigned long Pixel(Display* dpy, const QColor& c) {
    XColor x{};
    x.red = static_cast<unsigned short>(c.red() * 257);
    x.green = static_cast<unsigned short>(c.green() * 257);
    x.blue = static_cast<unsigned short>(c.blue() * 257);
    XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &x);
    return x.pixel;
}
} // namespace

bool ScreenScene::Open(const QString& display, const QColor& background, const QRect& rect,
                       const QColor& fill) {
    m = std::make_unique<Impl>();
    // A busy server may turn a connection away for a moment: ask again before giving up.
    for (int attempt = 0; attempt < 50 && !m->dpy; ++attempt) {
        m->dpy = XOpenDisplay(display.toLocal8Bit().constData());
        if (!m->dpy) usleep(100000);
    }
    if (!m->dpy) return false;
    const Window root = DefaultRootWindow(m->dpy);
    XSetWindowBackground(m->dpy, root, Pixel(m->dpy, background));
    XClearWindow(m->dpy, root);

    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = Pixel(m->dpy, fill);
    m->window = XCreateWindow(m->dpy, root, rect.x(), rect.y(), unsigned(rect.width()),
                              unsigned(rect.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(m->dpy, m->window);
    XSync(m->dpy, False);
    return true;
}

void ScreenScene::MovePointer(int x, int y) {
    if (!m || !m->dpy) return;
    XWarpPointer(m->dpy, 0, DefaultRootWindow(m->dpy), 0, 0, 0, 0, x, y);
    XSync(m->dpy, False);
}

ScreenScene::~ScreenScene() {
    if (!m || !m->dpy) return;
    if (m->window) XDestroyWindow(m->dpy, m->window);
    XCloseDisplay(m->dpy);
}
