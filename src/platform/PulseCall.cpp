#include "platform/PulseCall.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

TPulseCall::TPulseCall() : m_deadline(TimeoutMs) {
    m_loop = pa_mainloop_new();
    if (!m_loop) return;
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Chalkon");
    if (!m_context) return;
    // Never start a server of our own: a program that only asks for volumes must not leave a
    // sound server running behind it.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    bool ready = false;
    RunUntil([&] {
        const pa_context_state_t s = pa_context_get_state(m_context);
        ready = s == PA_CONTEXT_READY;
        return ready || !PA_CONTEXT_IS_GOOD(s);
    });
    m_connected = ready;
}

TPulseCall::~TPulseCall() {
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop) pa_mainloop_free(m_loop);
}

bool TPulseCall::RunUntil(const std::function<bool()>& done) {
    while (!done()) {
        const qint64 left = m_deadline.remainingTime();
        if (left <= 0) return false;
        // Never wait past the deadline for the next event; the loop's own timers may wake it
        // earlier, which only makes us look at `done` again.
        if (pa_mainloop_prepare(m_loop, int(left * 1000)) < 0) return false;
        if (pa_mainloop_poll(m_loop) < 0) return false;
        if (pa_mainloop_dispatch(m_loop) < 0) return false;
    }
    return true;
}

bool TPulseCall::Wait(pa_operation* op) {
    if (!op) return false;
    const bool finished = m_connected && RunUntil([&] {
        return pa_operation_get_state(op) != PA_OPERATION_RUNNING ||
               !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
    });
    const bool done = finished && pa_operation_get_state(op) == PA_OPERATION_DONE;
    // A request that is given up must not call back into state that is about to go away.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}
