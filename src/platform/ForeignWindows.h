#pragma once
// Top-level windows of other programs on X11: finding a helper program's window by its class
// (the on-screen keyboard) and keeping it above one of ours.
//
// Every call takes the Xlib display to use (Qt's own, QtX11Display()); a null display makes
// every call a no-op that finds nothing.
#include "platform/WindowShape.h"

#include <QList>
#include <QStringList>

// The client windows whose WM_CLASS instance or class name is one of `names` (letter case
// ignored), bottom to top. Under a window manager the client inside each frame is found; with
// none, the top-level windows themselves.
QList<unsigned long> FindClientWindowsByClass(TXDisplay* dpy, const QStringList& names);

// Makes `window` a transient of `owner` and raises it. A window manager then keeps it above the
// owner, also above a full-screen owner, which it otherwise stacks over every window that only
// asks to stay on top.
bool KeepAboveOwner(TXDisplay* dpy, unsigned long window, unsigned long owner);

// Raises a client window (without a window manager nothing else restacks it).
void RaiseClientWindow(TXDisplay* dpy, unsigned long window);

// Whether the window still exists and is mapped.
bool ClientWindowShown(TXDisplay* dpy, unsigned long window);
