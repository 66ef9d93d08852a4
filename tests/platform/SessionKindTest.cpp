// Which desktop session the program (and the screen recorder, which shares the rule) runs in.
#include "platform/SessionKind.h"

#include <gtest/gtest.h>

namespace {

TEST(SessionKind, TheSessionsOwnWordDecidesElseAnAnnouncedCompositor) {
    struct Case {
        const char* sessionType; // null: not set
        const char* waylandDisplay;
        TSessionKind kind;
    } const cases[] = {
        {"wayland", "wayland-0", TSessionKind::Wayland},
        {"wayland", nullptr, TSessionKind::Wayland}, // a portal-only client without the socket's name
        {"x11", nullptr, TSessionKind::X11},
        // An X11 session that also runs a nested compositor is still an X11 session.
        {"x11", "wayland-1", TSessionKind::X11},
        {nullptr, nullptr, TSessionKind::X11},
        {nullptr, "", TSessionKind::X11},
        {nullptr, "wayland-0", TSessionKind::Wayland},
        {"tty", "wayland-0", TSessionKind::Wayland},
        {"unspecified", nullptr, TSessionKind::X11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionKindOf(c.sessionType, c.waylandDisplay), c.kind)
            << (c.sessionType ? c.sessionType : "(unset)") << " / " << (c.waylandDisplay ? c.waylandDisplay : "(unset)");
}

} // namespace
