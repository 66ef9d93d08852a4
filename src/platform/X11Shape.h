#pragma once
// Window shapes on X11, for the desktop tools that cover the screen but let the pointer reach
// the programs below through part of themselves (the spotlight's hole, the uncovered strip of
// the blind). The input shape decides where clicks land; the visible shape is left to the
// window (ARGB painting with a compositor, the X Shape bounding region without one).
//
// Every call does nothing when the program does not run on an X server (offscreen tests,
// Wayland without XWayland).
#include <QRegion>
#include <QtGlobal>

namespace X11Shape {

// True when the program talks to an X server.
bool Available();

// The parts of `window` that take pointer input: outside them, presses, moves and releases
// go to whatever window lies below. An empty region takes no input at all.
void SetInputRegion(quint64 window, const QRegion& region);

// A compositing manager runs on the default screen (it owns _NET_WM_CM_Sn): translucent
// windows then show what lies below instead of black.
bool CompositorRunning();

} // namespace X11Shape
