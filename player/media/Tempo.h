#pragma once
// Playing sound faster or slower without changing its pitch: FFmpeg's atempo filter over
// signed 16-bit interleaved samples. At 1x the samples pass untouched.
#include <QByteArray>

#include <memory>

class TTempo {
public:
    // Throws std::runtime_error when the filter cannot be set up.
    TTempo(int sampleRate, int channels, double speed);
    ~TTempo();
    TTempo(const TTempo&) = delete;
    TTempo& operator=(const TTempo&) = delete;

    double Speed() const;
    // Samples in, samples out (the filter keeps a little back until more comes or Finish).
    QByteArray Process(const QByteArray& pcm);
    // What the filter still holds at the end of the sound.
    QByteArray Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
