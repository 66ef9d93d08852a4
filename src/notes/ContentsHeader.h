#pragma once
// The contents header (KVT.dat, 480 bytes) that turns a project archive into a contents file:
// what kind of lecture it holds, how long its media runs, and where the recording started in
// the notes. Written byte by byte at fixed offsets, little-endian; every byte not listed is 0.
#include <QByteArray>
#include <QString>

#include <cstdint>

struct TContentsHeader {
    static constexpr int Size = 480;

    std::uint8_t ContentType = 0;   // offset 0: 1 audio lecture, 2 video lecture
    double SaveTime = 0.0;          // offset 80: days since 1899-12-30, local time
    double Duration = 0.0;          // offset 152: length of the media file in 100 ns units
    QString Version;                // offset 160: short string, up to 20 characters
    std::int32_t VideoWidth = 0;    // offset 184: frame size of the video profile (video only)
    std::int32_t VideoHeight = 0;   // offset 188
    std::int32_t WindowWidth = 0;   // offset 192: main window size in pixels
    std::int32_t WindowHeight = 0;  // offset 196
    std::int32_t NoteColor = 0;     // offset 200: note colour index of the settings
    QString LogoFile;               // offset 204: file name without folder, up to 255 bytes
    std::int32_t LogoTrans = 0;     // offset 460
    std::int32_t LogoPos = 0;       // offset 464
    std::int32_t StartNote = 0;     // offset 468: note shown when the recording started
    std::int32_t LastObjectIndex = 0; // offset 472: object count - 1 when it started

    void Clear() { *this = TContentsHeader{}; }
    QByteArray ToBytes() const;
    // A shorter input fills only the beginning; a longer one is cut.
    static TContentsHeader FromBytes(const QByteArray& bytes);
};
