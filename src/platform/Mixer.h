#pragma once
// TCMixer: the level of one line of the sound card's mixer, on ALSA's simple mixer.
//
// The classic mixer model has destinations (the playback output, the recording input) that
// carry source lines (wave output, microphone, ...), each with a volume control. ALSA's simple
// mixer has elements with a playback and/or a capture volume: every playback volume is a line
// of the playback destination, every capture volume a line of the recording destination, in
// the mixer's own order. On the usual desktop ALSA's "default" goes through the sound server,
// whose mixer offers "Master" (the default output) and "Capture" (the default input).
//
// The mixer is never kept open: every operation opens the first mixer of the system
// ("default") and closes it before it returns. Levels run from 0 to 65535.
#include <cstdint>
#include <string>
#include <vector>

// The classic mixer's component and control types.
namespace mixertype {
constexpr uint32_t UndefinedSource = 0x1000;
constexpr uint32_t MicrophoneSource = 4099; // $1003
constexpr uint32_t WaveOutSource = 4104;    // $1008
constexpr uint32_t WaveInDestination = 7;
constexpr uint32_t VolumeControl = 0x50030001;
} // namespace mixertype

// One line as the search sees it.
struct TMixerLine {
    std::string Name;
    unsigned Index = 0;         // ALSA's element index (several "Mic" elements are 0, 1, ...)
    bool Capture = false;       // a line of the recording destination, else of the playback one
    uint32_t ComponentType = mixertype::UndefinedSource;
    unsigned Channels = 0;
};

// The component type a simple-mixer element stands for, by its name and direction.
uint32_t MixerComponentType(const std::string& name, bool capture);

// Where the search ended: the line found in the starting destination, or none.
struct TMixerSearch {
    bool StartFound = false; // the starting kind's line exists
    int Line = -1;           // index into the lines, -1 when no source matched
};

// The search of the construction over a mixer's lines: the starting kind (0 undefined source,
// 1 recording destination, 2 playback destination carrying the wave output) picks the
// destination; its first 20 lines are examined, and the first that has the wanted component
// type or is named "Microphone" or "Mic Volume" is the one.
TMixerSearch SearchMixerLines(const std::vector<TMixerLine>& lines, uint32_t wanted, uint8_t startKind);

class TCMixer {
public:
    // Opens the mixer, looks for the wanted line from the starting kind and closes again.
    // `device` is the ALSA control device; the program always uses the first mixer.
    TCMixer(uint32_t componentType, uint8_t startKind, const char* device = "default");

    // Level of the line's first channel, 0..65535; 0 when not ready, no line matched, or the
    // mixer refused the reading.
    uint32_t GetVolume() const;
    // Sets every channel of the line to the level (0..65535, larger values count as 65535).
    // Does nothing when not ready or no line matched; a refusal is ignored.
    void SetVolume(uint32_t level) const;

    uint32_t Channels = 0;        // channels of the line found (0 when none)
    uint32_t VolumeControlId = 0; // 1-based position of the line's volume in the mixer (0 when none)
    bool Ready = false;           // the mixer opened and the starting line was found
    int32_t LineFound = 0;        // -1 when a source line matched, else 0
    // The starting line was missing: the caller shows the plain message box "False" once.
    bool StartLineMissing = false;

private:
    std::string m_device;
    std::string m_element; // the simple-mixer element of the line found
    unsigned m_elementIndex = 0;
    bool m_capture = false;
};
