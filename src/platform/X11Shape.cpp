/*
 * Sets the part of a window that takes pointer input, using an XFixes region on Qt's own X
 * connection, and looks for a compositing manager. Each call fetches the display anew and gives up
 * when there is none.
 */
#include "platform/X11Shape.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace X11Shape {

namespace {
Display* display() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}
} // namespace

bool Available() { return display() != nullptr; }

void SetInputRegion(quint64 window, const QRegion& region) {
    Display* dpy = display();
    if (!dpy || !window) return;
    std::vector<XRectangle> rects;
    rects.reserve(size_t(region.rectCount()));
    for (const QRect& r : region)
        rects.push_back({short(r.x()), short(r.y()), ushort(r.width()), ushort(r.height())});
    // An empty list makes an empty region, which takes no input; passing None instead would remove
    // the shape and let the whole window take input again.
    const XserverRegion xr = XFixesCreateRegion(dpy, rects.data(), int(rects.size()));
    XFixesSetWindowShapeRegion(dpy, Window(window), ShapeInput, 0, 0, xr);
    // The server has taken over the shape by now, so the temporary region can go.
    XFixesDestroyRegion(dpy, xr);
    XFlush(dpy);
}

bool CompositorRunning() {
    Display* dpy = display();
    if (!dpy) return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
    const Atom atom = XInternAtom(dpy, name.constData(), False);
    return XGetSelectionOwner(dpy, atom) != None;
}

} // namespace X11Shape
