#pragma once
// One short conversation with the PulseAudio server, for the device lists and the volume
// controls. Each call opens its own connection with its own main loop and gives up after a
// fixed time, so that no call can hang the window when the server is gone or stuck, and a
// missing server is noticed at once (the socket is not there: the connection fails at once).
#include <QDeadlineTimer>

#include <functional>

struct pa_context;
struct pa_mainloop;
struct pa_operation;

class TPulseCall {
public:
    // How long one call (connection and all of its requests) may take at most.
    static constexpr int TimeoutMs = 2000;

    TPulseCall();
    ~TPulseCall();
    TPulseCall(const TPulseCall&) = delete;
    TPulseCall& operator=(const TPulseCall&) = delete;

    // True when the connection is up; false when there is no server, it refused us or it did
    // not answer in time.
    bool Connected() const { return m_connected; }
    pa_context* Context() const { return m_context; }

    // Runs the main loop until the request has finished (true) or the time is up, the
    // connection breaks or the request could not be made (false). Takes over `op`.
    bool Wait(pa_operation* op);

private:
    bool RunUntil(const std::function<bool()>& done);

    QDeadlineTimer m_deadline;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_connected = false;
};
