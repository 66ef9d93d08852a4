/*
 * Finds windows of other X11 programs by their class, and raises them or ties them to an owner.
 * The search goes from the root's children through ClientIn, which looks inside a frame, to
 * ClassMatches. Those windows can vanish at any moment, so a TErrorGuard covers the requests;
 * Xlib's default error handler would end the process.
 */
#include "platform/ForeignWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Errors for windows that vanish between the listing and the question are expected here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

struct TErrorGuard {
    Display* dpy;
    int (*previous)(Display*, XErrorEvent*);
    explicit TErrorGuard(Display* d) : dpy(d) {
        // Errors of earlier requests still go to the handler that was set when they were made.
        XSync(dpy, False);
        previous = XSetErrorHandler(IgnoreErrors);
    }
    ~TErrorGuard() {
        // Requests are buffered and their errors arrive later; without this wait, a failed
        // XRaiseWindow would reach the restored handler.
        XSync(dpy, False);
        XSetErrorHandler(previous);
    }
};

bool HasWmState(Display* dpy, Window w, Atom wmState) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of 0 fetches the type without any data. The call succeeds for a missing property
    // too, so type None is what tells that it is absent.
    const bool has = XGetWindowProperty(dpy, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                        &after, &data) == Success &&
                     type != None;
    if (data) XFree(data);
    return has;
}

// The client inside a window manager's frame: the first window of the subtree that carries
// WM_STATE (a few levels deep at most).
Window ClientIn(Display* dpy, Window w, Atom wmState, int depth) {
    if (HasWmState(dpy, w, wmState)) return w;
    if (depth == 0) return None;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return None;
    Window found = None;
    // Depth-first, stopping at the first hit. A start depth of 3 checks the window itself and up
    // to three levels below it.
    for (unsigned i = 0; i < count && found == None; ++i) found = ClientIn(dpy, children[i], wmState, depth - 1);
    if (children) XFree(children);
    return found;
}

bool ClassMatches(Display* dpy, Window w, const QStringList& names) {
    XClassHint hint{};
    if (!XGetClassHint(dpy, w, &hint)) return false;
    // The names are copied into QStrings first, because Xlib's strings are freed just below.
    const QString instance = QString::fromLocal8Bit(hint.res_name ? hint.res_name : "");
    const QString klass = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    for (const QString& n : names)
        if (instance.compare(n, Qt::CaseInsensitive) == 0 || klass.compare(n, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

QList<unsigned long> FindClientWindowsByClass(TXDisplay* dpy, const QStringList& names) {
    QList<unsigned long> found;
    if (!dpy) return found;
    TErrorGuard guard(dpy);
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attrs{};
        // Skips windows that are gone or unmapped.
        if (!XGetWindowAttributes(dpy, children[i], &attrs) || attrs.map_state != IsViewable) continue;
        Window client = ClientIn(dpy, children[i], wmState, 3);
        if (client == None) client = children[i];
        if (ClassMatches(dpy, client, names)) found << client;
    }
    if (children) XFree(children);
    return found;
}

bool KeepAboveOwner(TXDisplay* dpy, unsigned long window, unsigned long owner) {
    if (!dpy || !window || !owner) return false;
    TErrorGuard guard(dpy);
    XSetTransientForHint(dpy, window, owner);
    XRaiseWindow(dpy, window);
    // True means only that the requests were sent; an error for a vanished window is swallowed by
    // the guard.
    return true;
}

void RaiseClientWindow(TXDisplay* dpy, unsigned long window) {
    if (!dpy || !window) return;
    TErrorGuard guard(dpy);
    XRaiseWindow(dpy, window);
}

bool ClientWindowShown(TXDisplay* dpy, unsigned long window) {
    if (!dpy || !window) return false;
    TErrorGuard guard(dpy);
    XWindowAttributes attrs{};
    // A mapped window inside an unmapped parent is IsUnviewable, so it counts as not shown.
    return XGetWindowAttributes(dpy, window, &attrs) && attrs.map_state == IsViewable;
}
