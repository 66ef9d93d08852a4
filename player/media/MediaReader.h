#pragma once
// Reading a lecture's media file ("$Audio.wma", "$Video.wmv", or any file FFmpeg reads):
// its sound as plain interleaved samples at a rate the caller chooses, and its pictures with
// their times. Used by the player's sound output and camera inset and by the video export.
// Reads as it goes (a lecture is never held in memory); one reader per thread.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

// The media's length in seconds, measured from its last packets whatever its header claims
// (a header may claim a million seconds over ten of sound); 0 when the file cannot be read.
double MediaLength(const QString& path);

class TMediaReader {
public:
    // Opens the file; the sound comes out as signed 16-bit interleaved samples at
    // `sampleRate` with `channels` channels whatever the file holds. Throws
    // std::runtime_error with a sentence a user can read when the file cannot be read.
    explicit TMediaReader(const QString& path, int sampleRate = 48000, int channels = 2);
    ~TMediaReader();
    TMediaReader(const TMediaReader&) = delete;
    TMediaReader& operator=(const TMediaReader&) = delete;

    double Duration() const; // seconds, as MediaLength measures them
    bool HasAudio() const;
    bool HasVideo() const;
    QSize VideoSize() const; // empty without video
    int SampleRate() const;
    int Channels() const;

    // Moves the reading position of sound and pictures to `seconds` (the next Read starts
    // there, sound cut to the exact sample).
    void Seek(double seconds);

    // One decoded piece, in file order: sound (Pcm non-empty) or a picture (Picture not null,
    // Format_RGB32), with the time of its first sample or of the picture in seconds.
    struct TPiece {
        double Time = 0.0;
        QByteArray Pcm;
        QImage Picture;
    };
    // The next piece; false at the end of the file. A damaged stretch of a cut file ends the
    // reading there (false) rather than throwing.
    bool Read(TPiece& piece);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
