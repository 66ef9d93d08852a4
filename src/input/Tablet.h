#pragma once
// TTabletPen: the pressure of a graphics tablet, read beside the mouse.
//
// The pointer position of a stroke always comes from the mouse events of the page control;
// the tablet contributes only pressure. Qt delivers a tablet event first and, when it is left
// unaccepted, the matching mouse event right after it. The page control hands every tablet
// event to TabletEvent(), which turns it into a packet (cursor, buttons, x, y, normal
// pressure) in a small queue; the stroke code then takes the queued packets inside its mouse
// handlers with PacketsGet(), as it would poll a tablet driver. A stroke whose pen-down finds
// packets waiting is a tablet stroke.
//
// Pressure is QTabletEvent::pressure() (1.0 = full) scaled to MaxPressure, 1024.
//
// Only packets of a pen that touches (or holds a button) are queued: a pen hovering in
// proximity carries no pressure, and its packets would otherwise make a later click of the
// real mouse look like a tablet stroke. The queue is bounded; the oldest packets go first.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <vector>

class QTabletEvent;

// One tablet packet: five 32-bit values in this order.
struct TTabletPacket {
    std::int32_t Cursor = 0;         // kind of the pointer (QPointingDevice::PointerType)
    std::int32_t Buttons = 0;        // Qt::MouseButtons of the pen
    std::int32_t X = 0;              // position on the receiving control, pixels
    std::int32_t Y = 0;
    std::int32_t NormalPressure = 0; // 0 .. MaxPressure (more when the device reports more)
};

class TTabletPen {
public:
    explicit TTabletPen(QWidget* ownerWindow = nullptr);
    ~TTabletPen();
    TTabletPen(const TTabletPen&) = delete;
    TTabletPen& operator=(const TTabletPen&) = delete;

    // Starts taking packets (enabled or not). The main window calls this at its first show.
    void OpenContext(bool enable = true);
    // Packets are queued only while the context is open and enabled.
    void Enable();
    void Disable();
    // Stops taking packets and drops what is queued (main window destroyed).
    void CloseContext();
    bool ContextOpen() const { return FContextOpen; }

    // One tablet event of the page control; queues a packet when the pen touches or holds a
    // button. Returns whether a packet was queued.
    bool TabletEvent(const QTabletEvent& event);
    // Queues a packet as it is (also used by tests and by other input sources).
    void QueuePacket(const TTabletPacket& packet);
    // Removes up to `maxPackets` queued packets, oldest first, into `buffer`; returns how many.
    // Nothing is removed while the context is closed.
    int PacketsGet(int maxPackets, TTabletPacket* buffer);
    std::vector<TTabletPacket> PacketsGet(int maxPackets = PacketBatch);
    // Drops every queued packet (a stroke ended; packets nobody read must not start the next).
    void FlushQueue() { FQueue.clear(); }
    int QueuedCount() const { return int(FQueue.size()); }

    // QTabletEvent::pressure() (1.0 = full) as a tablet level where `maxPressure` is full:
    // rounded, never negative, NaN as 0, bounded far above full pressure.
    static std::int32_t PressureLevel(double pressure, std::int32_t maxPressure);

    // How many packets a handler reads at a time.
    static constexpr int PacketBatch = 32;
    // Packets kept at most; older ones are dropped.
    static constexpr int QueueSize = 128;
    // The name the tablet context goes by.
    static constexpr const char* ContextName = "Korvessa Pen Computing";

    bool PenStroke = false;         // the stroke that began at the last pen-down has packets
    std::int32_t MaxPressure = 1024; // the pressure that counts as full
    QPointer<QWidget> OwnerWindow;  // the main window
    bool Disabled = false;          // true after Disable, false after Enable

private:
    std::deque<TTabletPacket> FQueue;
    bool FContextOpen = false;
};
