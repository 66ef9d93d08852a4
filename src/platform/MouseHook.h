#pragma once
// The global mouse hook of the desktop overlay, on X11.
//
// X has no way to hold a pointer event back once the server has it, so the hook catches the
// pointer itself: while it runs, an input-only window of its own lies over the whole screen
// (except the overlay's own controls, which keep their input) and receives every press, move
// and release through XInput2. They are reported to the owner at once, on the UI thread, as
// the three hook messages; the owner decides what becomes ink.
//
// A press the owner passes on (InjectButton(true)) is replayed to the program below with
// XTest: the catching window steps aside first, so that the injected press, the drag that
// follows and the release all land in that program. The catching window comes back once the
// button is up again (the real release is seen through XInput2 raw events, which arrive
// whatever window holds the pointer) and the owner has been told about it.
//
// A whole click the owner passes on (PassClick) leaves the catcher away a little longer: until
// the pointer moves or the double-click time has passed. A window manager that focuses on
// click holds the pointer while it raises the window and only then lets the press through:
// the program below must get it, not a catcher that came back meanwhile. A second tap in that
// time goes straight to the program, which makes its own double click of the two.
//
// Injected events come from the XTest device. The ones the hook sends itself are never reported
// back; every reported event carries ExtraInfo 0 (the ordinary mouse: X gives no way to mark an
// event, so another program's injected events look like the mouse here).
//
//   hook.OnPress = [&](const TMouseHookEvent& e) { ... };   // also OnMove, OnRelease
//   hook.SetControlRegion(stripsAndPanels);
//   hook.RunHook(overlay->winId());
//   ...   hook.InjectButton(true);   // pass the held press on
//   hook.KillHook();
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRegion>

#include <functional>

class QSocketNotifier;
struct _XDisplay;

struct TMouseHookEvent {
    int X = 0, Y = 0;           // screen pixels
    quint32 ExtraInfo = 0;      // 0: the mouse
    quint32 Time = 0;           // server time, ms
};

// Marks the hook's own injections (never reported).
inline constexpr quint32 HookInjectedMark = 0xFFFF;

class TMouseHook : public QObject {
    // No signals of its own: the owner gets plain callbacks.
public:
    explicit TMouseHook(QObject* parent = nullptr);
    ~TMouseHook() override;

    // Left-button press, pointer move, left-button release.
    std::function<void(const TMouseHookEvent&)> OnPress, OnMove, OnRelease;

    // Starts catching the pointer for `window` (the overlay, an X window id). False when there
    // is no X display or no XInput2 2.2 / XTest on it.
    bool RunHook(unsigned long window);
    void KillHook();
    bool Running() const { return m_catcher != 0; }

    // Screen areas whose input goes to the overlay's own controls (strips and panels).
    void SetControlRegion(const QRegion& region);
    // The cursor shown while the pointer is caught, and whether it is shown (installed) or the
    // desktop's own cursor is (restored).
    void SetPenCursor(const QImage& shape, const QPoint& hotSpot);
    void ShowPenCursor(bool on);
    bool PenCursorShown() const { return m_penCursorShown; }
    // Brings the catching window back above everything (after the overlay was raised).
    void Raise();

    // The system's mouse-event call: a left-button press or release at the pointer, sent to
    // whatever lies below the overlay.
    void InjectButton(bool down);
    // A whole left click at the pointer for the program below (see above). `lingerMs` is how
    // long the catcher stays away when the pointer does not move.
    void PassClick(int lingerMs);

    // State, for the owner and tests.
    bool PassingOn() const { return m_passing; }
    bool ButtonDown() const { return m_realDown; }

private:
    void Drain();
    void Dispatch(void* cookie);
    void EndPassIfIdle();
    void ApplyCatcherShape();
    void PassOtherButton(int button);
    bool IsXTest(int sourceId) const;

    _XDisplay* m_dpy = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    int m_xiOpcode = 0;
    int m_xtestPointer = -1;
    unsigned long m_catcher = 0;   // the input-only window
    unsigned long m_cursor = 0;    // the pen cursor (0: none made)
    QImage m_pendingCursor;
    QPoint m_pendingHot;
    QRegion m_controls;
    int m_screenW = 0, m_screenH = 0;
    bool m_penCursorShown = false;
    bool m_draining = false;

    bool m_passing = false;        // the catcher stepped aside
    bool m_realDown = false;       // the user's left button is down
    int m_pressSource = -1;        // the device of the user's press
    bool m_injectedDown = false;   // a press we injected has not been released
    bool m_swallowOwnRelease = false;
    int m_otherButtonDown = 0;     // another button held on the catcher
    // After a click passed on: the catcher stays away until the pointer moves or the timer ends.
    bool m_lingering = false;
    class QTimer* m_lingerTimer = nullptr;
    // Our own last press, by its server time: a window manager may hand it on late, after the
    // catcher is back, and it must not count as the user's.
    bool m_awaitOwnPress = false;
    unsigned long m_ownPressTime = 0;
    void MarkOwnPress();
    void EndLinger();
};
