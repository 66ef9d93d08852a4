#pragma once
// Which kind of desktop session the program runs in. One rule for the program and for the
// screen-recording library (which includes this header and links no Qt): on a Wayland session
// the X server, if any, is only XWayland, whose root window shows nothing of the native
// programs, so screen pictures and recordings must go through the desktop's portals.
//
// The session's own statement (XDG_SESSION_TYPE, set by the login manager) decides; a session
// that does not say (started by hand, "tty", "unspecified") is Wayland when a Wayland
// compositor is announced (WAYLAND_DISPLAY).
#include <cstdlib>
#include <cstring>

enum class TSessionKind { X11, Wayland };

inline TSessionKind SessionKindOf(const char* sessionType, const char* waylandDisplay) {
    if (sessionType && std::strcmp(sessionType, "wayland") == 0) return TSessionKind::Wayland;
    if (sessionType && std::strcmp(sessionType, "x11") == 0) return TSessionKind::X11;
    return waylandDisplay && *waylandDisplay ? TSessionKind::Wayland : TSessionKind::X11;
}

inline TSessionKind SessionKind() {
    return SessionKindOf(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
}
