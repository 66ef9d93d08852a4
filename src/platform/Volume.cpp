/*
 * Reads and sets the level of the sound server's default output or input through PulseAudio's
 * asynchronous introspection calls, waiting for each reply before going on. A request makes its
 * own TPulseCall, asks for the default device's name, fetches that device's index and channel
 * volumes, and then either turns the volume into a percentage or writes a new one back by index.
 * The callbacks write into locals of the waiting function through the user pointer, so no device
 * state is kept between requests.
 */
#include "platform/Volume.h"

#include "platform/PulseCall.h"

#include <QByteArray>

#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cmath>

namespace {

enum class TEndpoint { Speaker, Mic };

struct TDeviceState {
    bool found = false;
    bool monitor = false; // a source that only mirrors an output
    quint32 index = 0;
    pa_cvolume volume{};
};

QByteArray DefaultDeviceName(TPulseCall& call, TEndpoint which) {
    QByteArray name;
    auto cb = [](pa_context*, const pa_server_info* i, void* user) {
        auto* p = static_cast<std::pair<QByteArray*, TEndpoint>*>(user);
        if (!i) return;
        const char* n = p->second == TEndpoint::Speaker ? i->default_sink_name
                                                        : i->default_source_name;
        // The string belongs to the server's reply and is valid only while the callback runs, so
        // it is copied here.
        if (n) *p->first = n;
    };
    std::pair<QByteArray*, TEndpoint> user{&name, which};
    if (!call.Wait(pa_context_get_server_info(call.Context(), cb, &user))) return {};
    return name;
}

TDeviceState ReadDefaultDevice(TPulseCall& call, TEndpoint which) {
    TDeviceState state;
    if (!call.Connected()) return state;
    const QByteArray name = DefaultDeviceName(call, which);
    if (name.isEmpty()) return state;
    if (which == TEndpoint::Speaker) {
        auto cb = [](pa_context*, const pa_sink_info* i, int eol, void* user) {
            auto* s = static_cast<TDeviceState*>(user);
            // A lookup by name calls back with the device and then once more with eol set and no
            // info; that closing call must not touch the result.
            if (eol != 0 || !i || s->found) return;
            s->found = true;
            s->index = i->index;
            s->volume = i->volume;
        };
        if (!call.Wait(pa_context_get_sink_info_by_name(call.Context(), name.constData(), cb,
                                                        &state)))
            return {};
    } else {
        auto cb = [](pa_context*, const pa_source_info* i, int eol, void* user) {
            auto* s = static_cast<TDeviceState*>(user);
            if (eol != 0 || !i || s->found) return;
            s->found = true;
            s->index = i->index;
            s->volume = i->volume;
            s->monitor = i->monitor_of_sink != PA_INVALID_INDEX;
        };
        if (!call.Wait(pa_context_get_source_info_by_name(call.Context(), name.constData(), cb,
                                                          &state)))
            return {};
    }
    // A volume without channels is invalid too, so a found device has at least one channel for
    // SetVolume to copy the count from.
    if (!pa_cvolume_valid(&state.volume)) state.found = false;
    return state;
}

bool GetVolume(TEndpoint which, int& percent) {
    TPulseCall call;
    const TDeviceState state = ReadDefaultDevice(call, which);
    if (!state.found || (which == TEndpoint::Mic && state.monitor)) return false;
    // The loudest channel is the master level, as a balance control leaves it.
    const double level = double(pa_cvolume_max(&state.volume)) / PA_VOLUME_NORM;
    // A level of 0.504 gives 50 and one of 1.3 is cut to 100. The caller's variable is written
    // only on success.
    percent = std::clamp(int(std::lround(level * 100.0)), 0, 100);
    return true;
}

bool SetVolume(TEndpoint which, int percent) {
    TPulseCall call;
    const TDeviceState state = ReadDefaultDevice(call, which);
    if (!state.found || (which == TEndpoint::Mic && state.monitor)) return false;
    const int p = std::clamp(percent, 0, 100);
    // PA_VOLUME_NORM is 65536, so 50 percent becomes 32768, which GetVolume reads back as 50.
    const auto v = pa_volume_t(std::lround(double(p) * PA_VOLUME_NORM / 100.0));
    pa_cvolume volume{};
    // The channel count has to match the device's. Each channel gets the same value, so an uneven
    // balance is levelled.
    pa_cvolume_set(&volume, state.volume.channels, v);
    bool ok = false;
    auto cb = [](pa_context*, int success, void* user) {
        *static_cast<bool*>(user) = success != 0;
    };
    pa_operation* op =
        which == TEndpoint::Speaker
            ? pa_context_set_sink_volume_by_index(call.Context(), state.index, &volume, cb, &ok)
            : pa_context_set_source_volume_by_index(call.Context(), state.index, &volume, cb,
                                                    &ok);
    // ok starts as false, so a reply that reports failure and a callback that did not run both end
    // as false.
    return call.Wait(op) && ok;
}

} // namespace

bool GetSpeakerVolume(int& percent) { return GetVolume(TEndpoint::Speaker, percent); }
bool GetMicVolume(int& percent) { return GetVolume(TEndpoint::Mic, percent); }
bool SetSpeakerVolume(int percent) { return SetVolume(TEndpoint::Speaker, percent); }
bool SetMicVolume(int percent) { return SetVolume(TEndpoint::Mic, percent); }
