/*
 * Changes the input and bounding shapes of X11 windows and answers what the server and the desktop
 * support. The setters turn Qt rectangles into XRectangles and pass them to Combine with the shape
 * kind and the operation. Xlib buffers the requests, so a caller can issue several and send them
 * together with FlushDisplay; a true result means that the request was issued, not that the server
 * has carried it out.
 */
#include "platform/WindowShape.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <vector>

TXDisplay* QtX11Display() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) return x11->display();
    return nullptr;
}

bool CompositorRunning(TXDisplay* dpy, int screen) {
    if (!dpy) return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const Atom atom = XInternAtom(dpy, name.constData(), False);
    return atom != None && XGetSelectionOwner(dpy, atom) != None;
}

bool ShapeExtensionPresent(TXDisplay* dpy) {
    if (!dpy) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XShapeQueryExtension(dpy, &event, &error)) return false;
    if (!XShapeQueryVersion(dpy, &major, &minor)) return false;
    // Input shapes came with version 1.1, so 1.0 is refused while 1.1 and 2.0 pass.
    return major > 1 || (major == 1 && minor >= 1);
}

namespace {

std::vector<XRectangle> ToX(const QRegion& region) {
    std::vector<XRectangle> out;
    out.reserve(size_t(region.rectCount()));
    for (const QRect& r : region) {
        if (r.isEmpty()) continue;
        // X rectangles hold 16-bit fields, so positions must lie within -32768..32767.
        out.push_back({short(r.x()), short(r.y()), (unsigned short)r.width(), (unsigned short)r.height()});
    }
    return out;
}

std::vector<XRectangle> ToX(const QVector<QRect>& rects) {
    std::vector<XRectangle> out;
    out.reserve(size_t(rects.size()));
    for (const QRect& r : rects) {
        if (r.isEmpty()) continue;
        out.push_back({short(r.x()), short(r.y()), (unsigned short)r.width(), (unsigned short)r.height()});
    }
    return out;
}

bool Combine(TXDisplay* dpy, unsigned long window, int kind, const std::vector<XRectangle>& rects, int op) {
    if (!dpy || !window) return false;
    // Adding or removing nothing changes nothing, so no request is made. Setting an empty list
    // must still go out, because it empties the shape.
    if (rects.empty() && op != ShapeSet) return true;
    // Unsorted promises the server nothing about the order, which suits lists in any order. The
    // cast is there because Xlib takes a non-const pointer.
    XShapeCombineRectangles(dpy, window, kind, 0, 0, const_cast<XRectangle*>(rects.data()), int(rects.size()), op,
                            Unsorted);
    return true;
}

} // namespace

bool SetWindowInputRegion(TXDisplay* dpy, unsigned long window, const QRegion& region) {
    return Combine(dpy, window, ShapeInput, ToX(region), ShapeSet);
}

bool SetWindowBoundingRegion(TXDisplay* dpy, unsigned long window, const QRegion& region) {
    return Combine(dpy, window, ShapeBounding, ToX(region), ShapeSet);
}

bool UniteWindowBounding(TXDisplay* dpy, unsigned long window, const QVector<QRect>& rects) {
    return Combine(dpy, window, ShapeBounding, ToX(rects), ShapeUnion);
}

bool SubtractWindowBounding(TXDisplay* dpy, unsigned long window, const QVector<QRect>& rects) {
    return Combine(dpy, window, ShapeBounding, ToX(rects), ShapeSubtract);
}

void FlushDisplay(TXDisplay* dpy) {
    if (dpy) XFlush(dpy);
}
