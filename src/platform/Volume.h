#pragma once
// The speaker and microphone volume the configuration dialog shows and sets: the default
// output (sink) is the speaker, the default input (source) the microphone. Levels are percent,
// 0..100, rounded to the nearest integer; a level the sound server raised above 100 % reads as
// 100. The mute switches are left as they are.
//
// Every call is one short conversation with the sound server (at most two seconds); with no
// server they fail at once.

// False when it cannot be read: no server, no default output.
bool GetSpeakerVolume(int& percent);
// False when it cannot be read: no server, no default input, or the default input is only the
// monitor of an output (there is no microphone then).
bool GetMicVolume(int& percent);
// Sets every channel of the default output / input at once; values outside 0..100 are taken
// as the nearest end. False when the level could not be set.
bool SetSpeakerVolume(int percent);
bool SetMicVolume(int percent);
