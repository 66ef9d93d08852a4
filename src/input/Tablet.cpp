/*
 * Turns tablet events into pressure packets held in one bounded queue, from which PacketsGet
 * removes them oldest first. TabletEvent adds packets only between OpenContext and CloseContext
 * and while the pen is not disabled; QueuePacket itself tests neither. Disabling, closing or
 * reopening empties the queue, so packets from before cannot be read as part of a later stroke.
 */
#include "input/Tablet.h"

#include <QTabletEvent>

#include <algorithm>
#include <cmath>

namespace {
// A level this many times full pressure is taken as the most any device reports; it keeps the
// width arithmetic far from overflow whatever a driver sends.
constexpr double MaxPressureFactor = 64.0;
} // namespace

TTabletPen::TTabletPen(QWidget* ownerWindow)
    : OwnerWindow(ownerWindow)
{
}

TTabletPen::~TTabletPen()
{
    CloseContext();
}

void TTabletPen::OpenContext(bool enable)
{
    FContextOpen = true;
    FQueue.clear();
    if (enable)
        Enable();
    else
        Disable();
}

void TTabletPen::Enable()
{
    Disabled = false;
}

void TTabletPen::Disable()
{
    Disabled = true;
    FQueue.clear();
}

void TTabletPen::CloseContext()
{
    FContextOpen = false;
    FQueue.clear();
    // Only closing ends the tablet stroke here; Disable empties the queue but leaves this flag as
    // it is.
    PenStroke = false;
}

std::int32_t TTabletPen::PressureLevel(double pressure, std::int32_t maxPressure)
{
    if (!std::isfinite(pressure) || pressure <= 0.0 || maxPressure <= 0)
        return 0;
    // With maxPressure 1024, a pressure of 0.3 gives 307.2 and so level 307; 1.5 gives 1536, above
    // full, and anything over 64 stays at 65536.
    const double level = std::nearbyint(std::min(pressure, MaxPressureFactor) * maxPressure);
    return std::int32_t(level);
}

bool TTabletPen::TabletEvent(const QTabletEvent& event)
{
    if (!FContextOpen || Disabled)
        return false;
    switch (event.type()) {
    case QEvent::TabletPress:
        break;
    case QEvent::TabletMove:
        // A hovering pen has no pressure to give.
        if (event.buttons() == Qt::NoButton)
            return false;
        break;
    default:
        // Release: the stroke is over; nothing reads packets at pen-up.
        return false;
    }
    TTabletPacket packet;
    packet.Cursor = std::int32_t(event.pointerType());
    packet.Buttons = std::int32_t(event.buttons().toInt());
    const QPointF pos = event.position();
    // A position that is not finite becomes 0, because lround has no defined result for it.
    packet.X = std::isfinite(pos.x()) ? std::int32_t(std::clamp(std::lround(pos.x()), -1000000L, 1000000L)) : 0;
    packet.Y = std::isfinite(pos.y()) ? std::int32_t(std::clamp(std::lround(pos.y()), -1000000L, 1000000L)) : 0;
    packet.NormalPressure = PressureLevel(event.pressure(), MaxPressure);
    QueuePacket(packet);
    return true;
}

void TTabletPen::QueuePacket(const TTabletPacket& packet)
{
    FQueue.push_back(packet);
    while (FQueue.size() > size_t(QueueSize))
        FQueue.pop_front();
}

int TTabletPen::PacketsGet(int maxPackets, TTabletPacket* buffer)
{
    if (!FContextOpen || maxPackets <= 0 || !buffer)
        return 0;
    const int n = std::min(maxPackets, int(FQueue.size()));
    for (int i = 0; i < n; ++i) {
        buffer[i] = FQueue.front();
        FQueue.pop_front();
    }
    return n;
}

std::vector<TTabletPacket> TTabletPen::PacketsGet(int maxPackets)
{
    // Sized by the smaller of the request and the queue, then cut to the number really read: a
    // closed context reads 0 even when QueuePacket left packets waiting, so the result is empty.
    std::vector<TTabletPacket> packets(size_t(std::max(0, std::min(maxPackets, int(FQueue.size())))));
    packets.resize(size_t(PacketsGet(int(packets.size()), packets.data())));
    return packets;
}
