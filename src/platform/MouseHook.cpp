#include "platform/MouseHook.h"

#include "platform/Log.h"

#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstring>
#include <vector>

TMouseHook::TMouseHook(QObject* parent) : QObject(parent) {
    m_lingerTimer = new QTimer(this);
    m_lingerTimer->setSingleShot(true);
    connect(m_lingerTimer, &QTimer::timeout, this, [this] { EndLinger(); });
}

TMouseHook::~TMouseHook() {
    KillHook();
}

bool TMouseHook::IsXTest(int sourceId) const {
    return m_xtestPointer >= 0 && sourceId == m_xtestPointer;
}

bool TMouseHook::RunHook(unsigned long window) {
    KillHook();
    if (!window) return false;
    // A connection of our own: Qt reads its connection's events itself, and the catcher's
    // events must reach us even while Qt is busy painting ink.
    m_dpy = XOpenDisplay(nullptr);
    if (!m_dpy) {
        qCWarning(lcPlatform) << "Window mode's pointer hook: no X display";
        return false;
    }
    int event = 0, error = 0, major = 2, minor = 2;
    int xtestEvent = 0, xtestError = 0, xtestMajor = 0, xtestMinor = 0;
    if (!XQueryExtension(m_dpy, "XInputExtension", &m_xiOpcode, &event, &error) ||
        XIQueryVersion(m_dpy, &major, &minor) != Success || (major * 10 + minor) < 22 ||
        !XTestQueryExtension(m_dpy, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor)) {
        qCWarning(lcPlatform) << "Window mode's pointer hook needs XInput 2.2 and XTest, which the X server lacks";
        XCloseDisplay(m_dpy);
        m_dpy = nullptr;
        return false;
    }
    // The XTest slave of the core pointer: where injected events come from.
    int count = 0;
    m_xtestPointer = -1;
    if (XIDeviceInfo* devices = XIQueryDevice(m_dpy, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i)
            if (devices[i].use == XISlavePointer && std::strstr(devices[i].name, "XTEST"))
                if (m_xtestPointer < 0) m_xtestPointer = devices[i].deviceid;
        XIFreeDeviceInfo(devices);
    }

    const int screen = DefaultScreen(m_dpy);
    m_screenW = DisplayWidth(m_dpy, screen);
    m_screenH = DisplayHeight(m_dpy, screen);
    Q_UNUSED(window); // the catcher lies over the overlay, which covers the screen

    XSetWindowAttributes attrs;
    std::memset(&attrs, 0, sizeof attrs);
    attrs.override_redirect = True;
    m_catcher = XCreateWindow(m_dpy, RootWindow(m_dpy, screen), 0, 0, unsigned(m_screenW), unsigned(m_screenH), 0, 0,
                              InputOnly, CopyFromParent, CWOverrideRedirect, &attrs);
    XStoreName(m_dpy, m_catcher, "chalkon-overlay-input");

    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_ButtonPress);
    XISetMask(mask, XI_ButtonRelease);
    XISetMask(mask, XI_Motion);
    XIEventMask em{XIAllMasterDevices, int(sizeof mask), mask};
    XISelectEvents(m_dpy, m_catcher, &em, 1);

    // Raw events arrive whatever window holds the pointer: releases end a press passed on,
    // presses date our own injections, moves bring the catcher back after a click passed on.
    unsigned char rawMask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(rawMask, XI_RawButtonRelease);
    XISetMask(rawMask, XI_RawButtonPress);
    XISetMask(rawMask, XI_RawMotion);
    XIEventMask rem{XIAllMasterDevices, int(sizeof rawMask), rawMask};
    XISelectEvents(m_dpy, RootWindow(m_dpy, screen), &rem, 1);

    if (!m_pendingCursor.isNull()) SetPenCursor(m_pendingCursor, m_pendingHot);
    if (m_cursor && m_penCursorShown) XDefineCursor(m_dpy, m_catcher, m_cursor);
    ApplyCatcherShape();
    XMapRaised(m_dpy, m_catcher);
    XSync(m_dpy, False);

    m_passing = m_realDown = m_injectedDown = m_swallowOwnRelease = false;
    m_lingering = m_awaitOwnPress = false;
    m_ownPressTime = 0;
    m_otherButtonDown = 0;
    m_notifier = new QSocketNotifier(ConnectionNumber(m_dpy), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Drain(); });
    // Events read during the set-up's round trips wait in Xlib's queue, not on the socket.
    QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
    return true;
}

void TMouseHook::KillHook() {
    m_lingerTimer->stop();
    m_lingering = false;
    if (!m_dpy) return;
    delete m_notifier;
    m_notifier = nullptr;
    // A press passed on and still held stays with the program below; only our own is released.
    if (m_injectedDown) XTestFakeButtonEvent(m_dpy, 1, False, CurrentTime);
    if (m_catcher) XDestroyWindow(m_dpy, m_catcher);
    if (m_cursor) XFreeCursor(m_dpy, m_cursor);
    XSync(m_dpy, True);
    XCloseDisplay(m_dpy);
    m_dpy = nullptr;
    m_catcher = 0;
    m_cursor = 0;
    m_passing = m_realDown = m_injectedDown = m_swallowOwnRelease = false;
}

void TMouseHook::SetControlRegion(const QRegion& region) {
    if (region == m_controls) return;
    m_controls = region;
    if (m_dpy) {
        ApplyCatcherShape();
        XFlush(m_dpy);
    }
}

void TMouseHook::ApplyCatcherShape() {
    if (!m_dpy || !m_catcher) return;
    const QRegion area = QRegion(0, 0, m_screenW, m_screenH).subtracted(m_controls);
    std::vector<XRectangle> rects;
    rects.reserve(size_t(area.rectCount()));
    for (const QRect& r : area)
        rects.push_back({short(r.x()), short(r.y()), (unsigned short)r.width(), (unsigned short)r.height()});
    XShapeCombineRectangles(m_dpy, m_catcher, ShapeInput, 0, 0, rects.data(), int(rects.size()), ShapeSet, YXBanded);
}

void TMouseHook::SetPenCursor(const QImage& shape, const QPoint& hotSpot) {
    // Kept for the next RunHook as well.
    m_pendingCursor = shape;
    m_pendingHot = hotSpot;
    if (!m_dpy || shape.isNull()) return;
    const QImage img = shape.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height(), stride = (w + 7) / 8;
    std::vector<char> src(size_t(stride * h)), msk(size_t(stride * h));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) < 128) continue;
            msk[size_t(y * stride + x / 8)] |= char(1 << (x % 8));
            if (qGray(p) < 128) src[size_t(y * stride + x / 8)] |= char(1 << (x % 8));
        }
    }
    const Window root = DefaultRootWindow(m_dpy);
    const Pixmap ps = XCreateBitmapFromData(m_dpy, root, src.data(), unsigned(w), unsigned(h));
    const Pixmap pm = XCreateBitmapFromData(m_dpy, root, msk.data(), unsigned(w), unsigned(h));
    XColor fg{}, bg{};
    fg.red = fg.green = fg.blue = 0;
    bg.red = bg.green = bg.blue = 0xFFFF;
    fg.flags = bg.flags = DoRed | DoGreen | DoBlue;
    if (m_cursor) XFreeCursor(m_dpy, m_cursor);
    m_cursor = XCreatePixmapCursor(m_dpy, ps, pm, &fg, &bg, unsigned(hotSpot.x()), unsigned(hotSpot.y()));
    XFreePixmap(m_dpy, ps);
    XFreePixmap(m_dpy, pm);
    if (m_penCursorShown && m_catcher) XDefineCursor(m_dpy, m_catcher, m_cursor);
    XFlush(m_dpy);
}

void TMouseHook::ShowPenCursor(bool on) {
    m_penCursorShown = on;
    if (!m_dpy || !m_catcher) return;
    if (on && m_cursor) XDefineCursor(m_dpy, m_catcher, m_cursor);
    else XUndefineCursor(m_dpy, m_catcher);
    XFlush(m_dpy);
}

void TMouseHook::Raise() {
    if (!m_dpy || !m_catcher || m_passing) return;
    XRaiseWindow(m_dpy, m_catcher);
    XFlush(m_dpy);
}

void TMouseHook::InjectButton(bool down) {
    if (!m_dpy) return;
    if (down) {
        if (!m_passing) {
            if (m_realDown && IsXTest(m_pressSource)) {
                // The user's press came through XTest as well: the device holds the button, so
                // a second press would be dropped. Release it on the catcher first (that release
                // is ours and is not reported); it also ends the catcher's implicit grab.
                m_swallowOwnRelease = true;
                XTestFakeButtonEvent(m_dpy, 1, False, CurrentTime);
            }
            // Unmapping ends a grab the catcher still holds, and uncovers the program below.
            XUnmapWindow(m_dpy, m_catcher);
            m_passing = true;
        }
        MarkOwnPress();
        XTestFakeButtonEvent(m_dpy, 1, True, CurrentTime);
        m_injectedDown = true;
    } else {
        if (m_injectedDown) {
            // Needed even after the user's own release: a pointer device other than XTest
            // leaves the button held by our press until it is released here.
            if (!m_passing) {
                XUnmapWindow(m_dpy, m_catcher);
                m_passing = true;
            }
            XTestFakeButtonEvent(m_dpy, 1, False, CurrentTime);
            m_injectedDown = false;
        }
        EndPassIfIdle();
    }
    XFlush(m_dpy);
}

void TMouseHook::MarkOwnPress() {
    // The next raw press is the one we are about to send: its time tells it apart later.
    m_awaitOwnPress = true;
}

void TMouseHook::PassClick(int lingerMs) {
    if (!m_dpy) return;
    if (!m_passing) {
        XUnmapWindow(m_dpy, m_catcher);
        m_passing = true;
    }
    MarkOwnPress();
    XTestFakeButtonEvent(m_dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_dpy, 1, False, CurrentTime);
    m_injectedDown = false;
    m_lingering = true;
    m_lingerTimer->start(std::max(lingerMs, 0));
    XFlush(m_dpy);
}

void TMouseHook::EndLinger() {
    if (!m_lingering) return;
    m_lingering = false;
    m_lingerTimer->stop();
    if (!m_dpy) return;
    EndPassIfIdle();
    XFlush(m_dpy);
}

void TMouseHook::EndPassIfIdle() {
    if (!m_passing || m_realDown || m_injectedDown || m_lingering) return;
    m_passing = false;
    XMapRaised(m_dpy, m_catcher);
}

void TMouseHook::PassOtherButton(int button) {
    // Right button, wheel and the rest are not the pen's: give the program below the click.
    if (!m_passing) XUnmapWindow(m_dpy, m_catcher);
    XTestFakeButtonEvent(m_dpy, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(m_dpy, unsigned(button), False, CurrentTime);
    if (!m_passing) XMapRaised(m_dpy, m_catcher);
    XFlush(m_dpy);
}

void TMouseHook::Drain() {
    if (m_draining || !m_dpy) return;
    m_draining = true;
    while (m_dpy && XPending(m_dpy)) {
        XEvent ev;
        XNextEvent(m_dpy, &ev);
        if (ev.xcookie.type != GenericEvent || ev.xcookie.extension != m_xiOpcode) continue;
        if (!XGetEventData(m_dpy, &ev.xcookie)) continue;
        Display* const dpy = m_dpy;
        XGenericEventCookie cookie = ev.xcookie;
        Dispatch(&cookie);
        // A handler may have stopped the hook (and closed the connection with the event).
        if (m_dpy == dpy) XFreeEventData(m_dpy, &cookie);
    }
    m_draining = false;
}

void TMouseHook::Dispatch(void* c) {
    auto* cookie = static_cast<XGenericEventCookie*>(c);
    if (cookie->evtype == XI_RawButtonPress) {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        if (raw->detail == 1 && m_awaitOwnPress) {
            m_awaitOwnPress = false;
            m_ownPressTime = raw->time;
        }
        return;
    }
    if (cookie->evtype == XI_RawMotion) {
        // The pointer moves on after a click passed on: the catcher comes back for the pen,
        // unless a button is held (a drag in the program below keeps going there).
        if (!m_lingering) return;
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int buttons = 0;
        XQueryPointer(m_dpy, DefaultRootWindow(m_dpy), &root, &child, &rx, &ry, &wx, &wy, &buttons);
        if (!(buttons & (Button1Mask | Button2Mask | Button3Mask))) EndLinger();
        return;
    }
    if (cookie->evtype == XI_RawButtonRelease) {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        if (raw->detail != 1 || !m_passing || !m_realDown) return;
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int buttons = 0;
        XQueryPointer(m_dpy, DefaultRootWindow(m_dpy), &root, &child, &rx, &ry, &wx, &wy, &buttons);
        // From the device that pressed, or (XTest: our own events come from it too) once the
        // button is up for the whole pointer.
        const bool userRelease = IsXTest(raw->sourceid) ? !(buttons & Button1Mask) : raw->sourceid == m_pressSource;
        if (!userRelease) return;
        m_realDown = false;
        // Released on the XTest device itself, the button is up for the whole pointer: our
        // replayed press ended with it, and there is nothing left of ours to release.
        if (IsXTest(raw->sourceid)) m_injectedDown = false;
        if (OnRelease) OnRelease({rx, ry, 0, quint32(raw->time)});
        if (m_dpy) {
            EndPassIfIdle();
            XFlush(m_dpy);
        }
        return;
    }
    const auto* e = static_cast<const XIDeviceEvent*>(cookie->data);
    if (e->event != m_catcher) return;
    const TMouseHookEvent he{int(e->root_x), int(e->root_y), 0, quint32(e->time)};
    switch (cookie->evtype) {
    case XI_ButtonPress:
        if (e->detail != 1) {
            m_otherButtonDown = e->detail;
            return;
        }
        if (m_passing || (e->flags & XIPointerEmulated)) return;
        // One of our own presses, handed on by a window manager's grab only after the catcher
        // came back: it was meant for the program below, and it is not the user's.
        if (m_ownPressTime && e->time <= m_ownPressTime) return;
        m_realDown = true;
        m_pressSource = e->sourceid;
        if (OnPress) OnPress(he);
        break;
    case XI_Motion:
        if (m_passing) return;
        if (OnMove) OnMove(he);
        break;
    case XI_ButtonRelease:
        if (e->detail != 1) {
            if (e->detail == m_otherButtonDown) {
                m_otherButtonDown = 0;
                PassOtherButton(e->detail);
            }
            return;
        }
        if (m_swallowOwnRelease && IsXTest(e->sourceid)) {
            m_swallowOwnRelease = false;
            return;
        }
        if (!m_realDown) return;
        m_realDown = false;
        if (OnRelease) OnRelease(he);
        if (m_dpy) {
            EndPassIfIdle();
            XFlush(m_dpy);
        }
        break;
    default:
        break;
    }
}
