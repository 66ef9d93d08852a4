#pragma once
// Window shapes and the compositing manager on X11: what the desktop overlay needs to make
// its key-colour pixels see-through (an ARGB window under a compositor, the bounding shape
// without one) and click-through (the input shape).
//
// Every call takes the Xlib display the window belongs to (for a Qt window: the application's
// own connection, so that the requests keep their order with Qt's). A null display makes every
// call a no-op that answers false.
#include <QRect>
#include <QRegion>
#include <QVector>

struct _XDisplay;
using TXDisplay = _XDisplay;

// The X display Qt's windows live on; null on other platforms (offscreen tests).
TXDisplay* QtX11Display();

// Whether a compositing manager owns _NET_WM_CM_S<screen>.
bool CompositorRunning(TXDisplay* dpy, int screen = 0);
// Whether the server has the Shape extension with input shapes (1.1 or later).
bool ShapeExtensionPresent(TXDisplay* dpy);

// Replace a window's input shape or bounding shape with `region` (window coordinates).
bool SetWindowInputRegion(TXDisplay* dpy, unsigned long window, const QRegion& region);
bool SetWindowBoundingRegion(TXDisplay* dpy, unsigned long window, const QRegion& region);
// Add rectangles to / take them out of the bounding shape, without resending the rest.
bool UniteWindowBounding(TXDisplay* dpy, unsigned long window, const QVector<QRect>& rects);
bool SubtractWindowBounding(TXDisplay* dpy, unsigned long window, const QVector<QRect>& rects);
// Sends what is buffered.
void FlushDisplay(TXDisplay* dpy);
