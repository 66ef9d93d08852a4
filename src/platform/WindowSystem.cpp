/*
 * Asks for Qt's platform through the environment and later reports which one was loaded.
 * ChooseDisplayPlatform has to run before the application object is built and WindowSystem after
 * it, because the first answer is cached for the rest of the run.
 */
#include "platform/WindowSystem.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

void ChooseDisplayPlatform(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") && *std::getenv("QT_QPA_PLATFORM")) return;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland) return;
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* x = std::getenv("DISPLAY");
    // With both displays set, a session type of "x11" leaves Qt's choice alone; an empty DISPLAY
    // selects Wayland whatever the type says.
    const bool waylandSession = (type && std::strcmp(type, "wayland") == 0) || !x || !*x;
    if (waylandSession) setenv("QT_QPA_PLATFORM", "wayland;xcb", 1);
}

TWindowSystem WindowSystem() {
    static const TWindowSystem kind = [] {
        const QString name = QGuiApplication::platformName();
        if (name.startsWith(QLatin1String("wayland"))) return TWindowSystem::Wayland;
        if (name == QLatin1String("xcb")) return TWindowSystem::X11;
        return TWindowSystem::Other;
    }();
    return kind;
}
