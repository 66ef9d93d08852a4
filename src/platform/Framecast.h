#pragma once
// The screen-recording library is loaded by name at start-up. A missing library is not an
// error: the entry points stay unset and screen recording reports its own error when used.
#include <QString>

class TFramecastLibrary {
public:
    // StartEnc(path of the .wmv to write, flag 0): true when the screen is being recorded.
    // EndEnc(): finishes the file.
    // FramecastLastError(text, size): why the last StartEnc failed; a library without it
    // simply gives no reason.
    using StartEncFn = bool (*)(const char* path, int flag);
    using EndEncFn = void (*)();
    using LastErrorFn = int (*)(char* text, int size);

    TFramecastLibrary() = default;
    ~TFramecastLibrary();
    TFramecastLibrary(const TFramecastLibrary&) = delete;
    TFramecastLibrary& operator=(const TFramecastLibrary&) = delete;

    // Looks for libframecast.so beside the program first, then on the library path.
    bool Load(const QString& programFolder);
    void Unload();
    bool Loaded() const { return m_handle != nullptr; }

    StartEncFn StartEnc = nullptr;
    EndEncFn EndEnc = nullptr;
    LastErrorFn LastError = nullptr;

    // Why the last StartEnc failed, as the library says it; empty when it says nothing.
    QString LastErrorText() const;

private:
    void* m_handle = nullptr;
};
