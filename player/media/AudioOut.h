#pragma once
// The lecture's sound on the default output of the sound server, and the player's clock.
//
// A worker thread reads the media file (TMediaReader) and writes its sound to a PulseAudio
// playback stream; the clock is the position of the sound actually heard (what was written
// minus what the server still holds), so the drawing keeps in step with the teacher's voice
// whatever the buffering. Speeds other than 1x go through FFmpeg's tempo filter, which keeps
// the pitch. Without a sound server, or without sound in the file, the clock runs on a
// monotonic timer instead: the drawing plays all the same.
//
// A video lecture's camera pictures come out of the same reading; PictureAt() hands the one
// due at the clock's time to the window.
//
// Window-free: the methods are called from one thread (the window's); the reading and the
// sound server run on their own.
#include <QImage>
#include <QString>

#include <memory>

class TAudioOut {
public:
    // Opens `mediaPath` (may be empty: no media, timer clock only). Starts paused at 0.
    // Never throws: a file that cannot be read, or a missing sound server, leaves the timer
    // clock; ClockSource() says which one runs and Problem() why there is no sound.
    explicit TAudioOut(const QString& mediaPath, double duration);
    ~TAudioOut();
    TAudioOut(const TAudioOut&) = delete;
    TAudioOut& operator=(const TAudioOut&) = delete;

    enum class TClockSource { Sound, Timer };
    TClockSource ClockSource() const;
    QString Problem() const;
    bool HasVideo() const;

    void Play();
    void Pause();
    bool Playing() const;
    // Moves the clock to `seconds` (clamped to 0..duration); the sound queued so far is
    // dropped, so the next thing heard is the sound of that time.
    void Seek(double seconds);
    // 0.5 to 2; the pitch stays.
    void SetSpeed(double speed);
    double Speed() const;

    // Seconds on the lecture's clock, never beyond the duration given at construction.
    double Position() const;

    // The latest camera picture due at `seconds` that the window has not had yet; a null
    // image when there is none new.
    QImage PictureAt(double seconds);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
