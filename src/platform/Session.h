#pragma once
// What kind of desktop session the program runs in, decided once, here. The X11 and Wayland
// sides of every platform interface (window stacking, window mode, screen pictures, screen
// recording) choose by it.
//
// On a Wayland session the program runs natively on Qt's Wayland platform: sharper on scaled
// screens, the compositor's own tablet and touch input, and no dependence on XWayland, which
// desktops are starting to leave out. An X11 session keeps the X11 code.

enum class TSessionKind {
    X11,     // an X server (Xorg, or XWayland when the user asks for the xcb platform)
    Wayland, // a Wayland compositor, natively
    Other,   // no desktop: the offscreen platform of the tests and the batch work
};

// Before the application object exists: on a Wayland session (WAYLAND_DISPLAY set and
// XDG_SESSION_TYPE "wayland", or no X display at all) Qt is asked for its Wayland platform,
// with X11 as the fallback. A platform the user chose (QT_QPA_PLATFORM, -platform) is kept.
void ChooseDisplayPlatform(int argc, char** argv);

// After the application object exists: the platform Qt really loaded.
TSessionKind SessionKind();
inline bool OnWayland() { return SessionKind() == TSessionKind::Wayland; }
