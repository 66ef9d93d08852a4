/*
 * Reads and sets the volume of one ALSA simple-mixer element on a 16-bit scale. Construction opens
 * the device, turns its active elements into a flat list of lines, lets SearchMixerLines choose
 * one and keeps just its name, index and direction, because element pointers die with the mixer
 * handle. GetVolume and SetVolume open the device again and look the element up by that identity;
 * if it has gone since, the read gives 0 and the write does nothing. MixerComponentType and
 * SearchMixerLines touch no ALSA handle and depend on their arguments alone.
 */
#include "platform/Mixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>

namespace {

// At most this many lines of a destination are examined.
constexpr int kMaxSources = 20;
constexpr uint32_t kMaxLevel = 65535;

// One opened mixer, closed again when it goes out of scope. The configuration is read
// afresh each time (not ALSA's process-wide copy): whether "default" leads to the sound
// server depends on the server running now, not when the process first touched ALSA.
class TOpenMixer {
public:
    // Failure at any step leaves m_mixer null, which callers detect through Opened(). Each handle
    // is wrapped by the next one (control, then hctl, then mixer), so a failed step has to close
    // the outermost handle made so far.
    explicit TOpenMixer(const std::string& device) {
        if (snd_config_update_r(&m_config, &m_update, nullptr) < 0) return;
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open_lconf(&ctl, device.c_str(), 0, m_config) < 0) return;
        snd_hctl_t* hctl = nullptr;
        if (snd_hctl_open_ctl(&hctl, ctl) < 0) {
            snd_ctl_close(ctl);
            return;
        }
        if (snd_mixer_open(&m_mixer, 0) < 0) {
            // Closing the hctl also closes the control handle inside it, so ctl needs no separate
            // close.
            snd_hctl_close(hctl);
            m_mixer = nullptr;
            return;
        }
        if (snd_mixer_attach_hctl(m_mixer, hctl) < 0) {
            snd_hctl_close(hctl);
            Close();
            return;
        }
        // From here the mixer owns the control device.
        if (snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0 || snd_mixer_load(m_mixer) < 0)
            Close();
    }
    ~TOpenMixer() {
        Close();
        if (m_config) snd_config_delete(m_config);
        if (m_update) snd_config_update_free(m_update);
    }
    // A copy would close and free the same handles a second time.
    TOpenMixer(const TOpenMixer&) = delete;
    TOpenMixer& operator=(const TOpenMixer&) = delete;

    bool Opened() const { return m_mixer != nullptr; }
    snd_mixer_t* Get() const { return m_mixer; }

    // Null when the mixer has no such element. The result belongs to the mixer and must not be
    // used after this object is gone.
    snd_mixer_elem_t* Find(const std::string& name, unsigned index) const {
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_name(id, name.c_str());
        snd_mixer_selem_id_set_index(id, index);
        return snd_mixer_find_selem(m_mixer, id);
    }

private:
    void Close() {
        if (m_mixer) snd_mixer_close(m_mixer);
        m_mixer = nullptr;
    }
    snd_config_t* m_config = nullptr;
    snd_config_update_t* m_update = nullptr;
    snd_mixer_t* m_mixer = nullptr;
};

unsigned CountChannels(snd_mixer_elem_t* e, bool capture) {
    if (capture ? snd_mixer_selem_is_capture_mono(e) : snd_mixer_selem_is_playback_mono(e)) return 1;
    unsigned n = 0;
    for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
        const auto ch = static_cast<snd_mixer_selem_channel_id_t>(c);
        if (capture ? snd_mixer_selem_has_capture_channel(e, ch) : snd_mixer_selem_has_playback_channel(e, ch))
            ++n;
    }
    return n;
}

// The element's first channel: the mono one, else the lowest that exists.
snd_mixer_selem_channel_id_t FirstChannel(snd_mixer_elem_t* e, bool capture) {
    for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
        const auto ch = static_cast<snd_mixer_selem_channel_id_t>(c);
        if (capture ? snd_mixer_selem_has_capture_channel(e, ch) : snd_mixer_selem_has_playback_channel(e, ch))
            return ch;
    }
    return SND_MIXER_SCHN_MONO;
}

// Every volume of the mixer as a line, in the mixer's order; an element with both a playback
// and a capture volume gives one line to each destination.
std::vector<TMixerLine> ReadLines(const TOpenMixer& mixer) {
    std::vector<TMixerLine> lines;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer.Get()); e; e = snd_mixer_elem_next(e)) {
        if (!snd_mixer_selem_is_active(e)) continue;
        const std::string name = snd_mixer_selem_get_name(e);
        // Playback comes first, so an element with both volumes fills two neighbouring positions,
        // playback then capture. Elements without a volume, such as plain switches, add no line.
        for (const bool capture : {false, true}) {
            if (capture ? !snd_mixer_selem_has_capture_volume(e) : !snd_mixer_selem_has_playback_volume(e))
                continue;
            TMixerLine line;
            line.Name = name;
            line.Index = snd_mixer_selem_get_index(e);
            line.Capture = capture;
            line.ComponentType = MixerComponentType(name, capture);
            line.Channels = CountChannels(e, capture);
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

uint32_t MixerComponentType(const std::string& name, bool capture) {
    // Matches "Mic" anywhere in the name, case-sensitively and for both directions, so a playback
    // volume called "Mic Boost" counts as a microphone too.
    if (name.find("Mic") != std::string::npos) return mixertype::MicrophoneSource;
    // The sound server's mixer has a single input control, the default input: the microphone
    // a lecture is recorded from.
    if (capture && name == "Capture") return mixertype::MicrophoneSource;
    // Direction matters here: "Master" gives WaveOutSource as a playback line but UndefinedSource
    // as a capture line.
    if (!capture && (name == "Master" || name == "PCM" || name == "Wave"))
        return mixertype::WaveOutSource;
    return mixertype::UndefinedSource;
}

TMixerSearch SearchMixerLines(const std::vector<TMixerLine>& lines, uint32_t wanted, uint8_t startKind) {
    TMixerSearch result;
    // The starting line decides the destination the sources are taken from.
    bool capture = false;
    auto firstOf = [&](auto match) {
        return std::find_if(lines.begin(), lines.end(), match);
    };
    // Stays at end() for an empty list, an unknown kind or no match, and all three are reported as
    // StartFound false.
    auto start = lines.end();
    switch (startKind) {
    case 0:
        start = firstOf([](const TMixerLine& l) { return l.ComponentType == mixertype::UndefinedSource; });
        break;
    case 1:
        start = firstOf([](const TMixerLine& l) { return l.Capture; });
        break;
    case 2:
        start = firstOf([](const TMixerLine& l) {
            return !l.Capture && l.ComponentType == mixertype::WaveOutSource;
        });
        break;
    default:
        break;
    }
    if (start == lines.end()) return result;
    result.StartFound = true;
    capture = start->Capture;

    int examined = 0;
    // The scan restarts at the top of the list, not at the starting line. Lines of the other
    // destination are skipped without counting towards the limit. With "Master" (playback) and
    // "Capture" (capture), kind 1 and MicrophoneSource wanted, index 0 is skipped and index 1
    // matches, so Line is 1: a position in the whole list, not within the destination.
    for (size_t i = 0; i < lines.size() && examined < kMaxSources; ++i) {
        const TMixerLine& l = lines[i];
        if (l.Capture != capture) continue;
        ++examined;
        if (l.ComponentType == wanted || l.Name == "Microphone" || l.Name == "Mic Volume") {
            result.Line = int(i);
            break;
        }
    }
    return result;
}

TCMixer::TCMixer(uint32_t componentType, uint8_t startKind, const char* device)
    : m_device(device ? device : "default") {
    TOpenMixer mixer(m_device);
    // Leaves Ready and StartLineMissing both false, which tells a mixer that did not open from one
    // that lacks the starting line.
    if (!mixer.Opened()) return;
    const std::vector<TMixerLine> lines = ReadLines(mixer);
    const TMixerSearch found = SearchMixerLines(lines, componentType, startKind);
    if (!found.StartFound) {
        StartLineMissing = true;
        return;
    }
    if (found.Line >= 0) {
        const TMixerLine& l = lines[size_t(found.Line)];
        Channels = l.Channels;
        VolumeControlId = uint32_t(found.Line) + 1;
        LineFound = -1;
        m_element = l.Name;
        m_elementIndex = l.Index;
        m_capture = l.Capture;
    }
    // Also reached when no source matched; LineFound is then still 0, which is why the volume
    // methods test it besides Ready.
    Ready = true;
}

uint32_t TCMixer::GetVolume() const {
    if (!Ready || LineFound == 0) return 0;
    TOpenMixer mixer(m_device);
    if (!mixer.Opened()) return 0;
    snd_mixer_elem_t* e = mixer.Find(m_element, m_elementIndex);
    if (!e) return 0;
    long min = 0, max = 0, value = 0;
    const snd_mixer_selem_channel_id_t ch = FirstChannel(e, m_capture);
    const int got = m_capture ? snd_mixer_selem_get_capture_volume_range(e, &min, &max)
                              : snd_mixer_selem_get_playback_volume_range(e, &min, &max);
    // An empty range would mean dividing by zero below.
    if (got < 0 || max <= min) return 0;
    if ((m_capture ? snd_mixer_selem_get_capture_volume(e, ch, &value)
                   : snd_mixer_selem_get_playback_volume(e, ch, &value)) < 0)
        return 0;
    // A reading below min would turn negative and wrap to a huge value in the unsigned result.
    value = std::clamp(value, min, max);
    // Scales linearly from the element's own range: with min 0 and max 87, a value of 58 gives 58
    // * 65535 / 87 = 43690.
    return uint32_t(std::lround(double(value - min) * kMaxLevel / double(max - min)));
}

void TCMixer::SetVolume(uint32_t level) const {
    if (!Ready || LineFound == 0) return;
    TOpenMixer mixer(m_device);
    if (!mixer.Opened()) return;
    snd_mixer_elem_t* e = mixer.Find(m_element, m_elementIndex);
    if (!e) return;
    long min = 0, max = 0;
    if ((m_capture ? snd_mixer_selem_get_capture_volume_range(e, &min, &max)
                   : snd_mixer_selem_get_playback_volume_range(e, &min, &max)) < 0 ||
        max < min)
        return;
    const double share = double(std::min(level, kMaxLevel)) / kMaxLevel;
    // The inverse of GetVolume's scaling, rounded to the nearest hardware step, so a level need
    // not read back exactly. On a range of 0 to 87, level 40000 becomes step 53, which reads back
    // as 39924.
    const long value = min + std::lround(share * double(max - min));
    // Every channel the same: a stereo line gets the level left and right.
    if (m_capture)
        snd_mixer_selem_set_capture_volume_all(e, value);
    else
        snd_mixer_selem_set_playback_volume_all(e, value);
}
