#pragma once
// The screen of a Wayland session, as the desktop hands it out: through the ScreenCast portal
// (org.freedesktop.portal.ScreenCast) and a PipeWire stream. A Wayland compositor shows its
// screen to no client directly, and XWayland's root window holds only the X programs (black
// elsewhere), so this is the only way to see what the teacher sees.
//
// The portal speaks D-Bus and PipeWire has its own loop: both run on threads of their own, so
// the library's callers need no event loop. Open() returns once the first picture has come (or
// with the reason it will not come); after it, Read() hands out the latest picture at the
// recording's pace, whether the screen changed or not (PipeWire sends a picture only when the
// screen changes).
extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/pixfmt.h>
}

#include <memory>
#include <string>

// Why a screen could not be recorded, as the program tells the teacher.
enum class TScreenFailure {
    None = 0,
    Other = 1,           // anything else: the reason's text says what
    NoScreenSharing = 2, // the desktop offers no screen sharing (no portal, no PipeWire)
    Refused = 3,         // the teacher did not allow the screen to be shared
};

class PortalScreen {
public:
    explicit PortalScreen(int framesPerSecond);
    ~PortalScreen();
    PortalScreen(const PortalScreen&) = delete;
    PortalScreen& operator=(const PortalScreen&) = delete;

    // Asks the desktop for the whole screen (the teacher may be asked; a restore token given
    // with FramecastEngineScreenPrepare spares that) and waits for its first picture. False
    // when no picture will come, with the reason in `why` (its kind is kept for
    // FramecastEngineScreenResult).
    bool Open(std::string& why);

    int Width() const;
    int Height() const;
    AVPixelFormat Format() const;

    // Waits for the next picture time and fills `pkt` with the screen's latest picture, rows
    // packed, stamped with the wall clock in microseconds (as x11grab stamps its pictures).
    // AVERROR_EOF once the desktop has stopped sharing the screen.
    int Read(AVPacket* pkt);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
