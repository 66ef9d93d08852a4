#pragma once
// Which window system the program's windows run on, decided once, here: the X11 and Wayland
// sides of the window interfaces (window stacking, window mode, screen pictures) choose by
// it. (The login session's kind, which the screen recorder goes by even for a program on
// XWayland, is platform/SessionKind.h where the recorder has it.)
//
// On a Wayland session the program runs natively on Qt's Wayland platform: sharper on scaled
// screens, the compositor's own tablet and touch input, and no dependence on XWayland, which
// desktops are starting to leave out. An X11 session keeps the X11 code.

enum class TWindowSystem {
    X11,     // an X server (Xorg, or XWayland when the user asks for the xcb platform)
    Wayland, // a Wayland compositor, natively
    Other,   // no desktop: the offscreen platform of the tests and the batch work
};

// Before the application object exists: on a Wayland session (WAYLAND_DISPLAY set and
// XDG_SESSION_TYPE "wayland", or no X display at all) Qt is asked for its Wayland platform,
// with X11 as the fallback. A platform the user chose (QT_QPA_PLATFORM, -platform) is kept.
void ChooseDisplayPlatform(int argc, char** argv);

// After the application object exists: the platform Qt really loaded.
TWindowSystem WindowSystem();
inline bool OnWayland() { return WindowSystem() == TWindowSystem::Wayland; }
