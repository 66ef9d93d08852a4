#pragma once
// The screen-recording library is loaded by name at start-up. A missing library is not an
// error: the entry points stay unset and screen recording reports its own error when used.
#include <QString>

// Why a screen recording did not start, as the library tells it.
enum class TFramecastFailure {
    None = 0,
    Other = 1,           // any other reason (the text says which)
    NoScreenSharing = 2, // a Wayland desktop that offers no screen sharing (no ScreenCast portal)
    Refused = 3,         // the teacher refused the desktop's question to share the screen
};

struct TFramecastStart {
    bool Started = false;
    TFramecastFailure Failure = TFramecastFailure::None;
    QString Reason; // the library's own words (English), for the log
};

class TFramecastLibrary {
public:
    // StartEnc(path of the .wmv to write, flag 0): true when the screen is being recorded.
    // EndEnc(): finishes the file.
    using StartEncFn = bool (*)(const char* path, int flag);
    using EndEncFn = void (*)();
    // Optional calls; a library without them still records.
    // FramecastLastError(text, size): why the last StartEnc failed, a TFramecastFailure.
    // FramecastSetRestoreToken / FramecastRestoreToken: the desktop's permission to share the
    // screen, handed in before StartEnc and taken back after it (Wayland sessions).
    using LastErrorFn = int (*)(char* text, int size);
    using SetRestoreTokenFn = void (*)(const char* token);
    using RestoreTokenFn = int (*)(char* text, int size);

    TFramecastLibrary() = default;
    ~TFramecastLibrary();
    TFramecastLibrary(const TFramecastLibrary&) = delete;
    TFramecastLibrary& operator=(const TFramecastLibrary&) = delete;

    // Looks for libframecast.so beside the program first, then on the library path.
    bool Load(const QString& programFolder);
    void Unload();
    bool Loaded() const { return m_handle != nullptr; }

    // Starts recording into `path`. On a Wayland session the desktop may ask the teacher
    // first: meanwhile the calling thread's event loop keeps the windows drawn (without user
    // input), and `restoreToken` (the permission kept from last time, empty when none) is
    // replaced by the one to keep. A failure comes with the library's reason, for the log.
    TFramecastStart Start(const QString& path, QString& restoreToken);

    StartEncFn StartEnc = nullptr;
    EndEncFn EndEnc = nullptr;
    LastErrorFn LastError = nullptr;
    SetRestoreTokenFn SetRestoreToken = nullptr;
    RestoreTokenFn RestoreToken = nullptr;

    // Why the last StartEnc failed, as the library says it; empty when it says nothing.
    QString LastErrorText() const;

private:
    void* m_handle = nullptr;
};
