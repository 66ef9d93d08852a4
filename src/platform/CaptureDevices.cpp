// The audio half of the capture device list: the sound server's sources.
#include "platform/CaptureDevices.h"

#include "platform/PulseCall.h"

#include <pulse/introspect.h>

QList<TCaptureDevice> EnumerateAudioCaptureDevices() {
    struct TFound {
        QList<TCaptureDevice> inputs, monitors;
    } found;
    TPulseCall call;
    if (!call.Connected()) return {};
    auto cb = [](pa_context*, const pa_source_info* i, int eol, void* user) {
        if (eol != 0 || !i) return;
        auto* f = static_cast<TFound*>(user);
        TCaptureDevice d;
        d.Id = QString::fromUtf8(i->name ? i->name : "");
        d.FriendlyName = QString::fromUtf8(i->description ? i->description : "");
        if (d.FriendlyName.isEmpty()) d.FriendlyName = d.Id;
        if (d.Id.isEmpty()) return;
        (i->monitor_of_sink != PA_INVALID_INDEX ? f->monitors : f->inputs).append(d);
    };
    // A list cut short by a timeout is not shown half: nothing is better than a wrong index.
    if (!call.Wait(pa_context_get_source_info_list(call.Context(), cb, &found))) return {};
    return found.inputs + found.monitors;
}
