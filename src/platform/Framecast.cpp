/*
 * Loads the screen-recording library at run time and calls it through function pointers. Load must
 * succeed before Start can record; Unload clears the pointers again. Start waits for StartEnc in a
 * nested event loop, then collects the permission token and, on failure, the reason.
 */
#include "platform/Framecast.h"

#include "platform/Log.h"
#include "platform/SessionKind.h"

#include <QEventLoop>
#include <QFile>

#include <dlfcn.h>
#include <thread>

TFramecastLibrary::~TFramecastLibrary() { Unload(); }

bool TFramecastLibrary::Load(const QString& programFolder) {
    // Releases an earlier handle, so that loading again does not leak it.
    Unload();
    const QByteArray beside = (programFolder + QStringLiteral("/libframecast.so")).toLocal8Bit();
    m_handle = dlopen(beside.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) m_handle = dlopen("libframecast.so", RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror describes the latest failure, here the search on the library path.
        const char* reason = dlerror();
        qCWarning(lcPlatform) << "The screen recorder cannot be loaded:" << (reason ? reason : "not found");
        return false;
    }
    // dlsym gives null for a missing symbol. Load still returns true then, and Start reports a
    // missing StartEnc.
    StartEnc = reinterpret_cast<StartEncFn>(dlsym(m_handle, "StartEnc"));
    EndEnc = reinterpret_cast<EndEncFn>(dlsym(m_handle, "EndEnc"));
    LastError = reinterpret_cast<LastErrorFn>(dlsym(m_handle, "FramecastLastError"));
    SetRestoreToken = reinterpret_cast<SetRestoreTokenFn>(dlsym(m_handle, "FramecastSetRestoreToken"));
    RestoreToken = reinterpret_cast<RestoreTokenFn>(dlsym(m_handle, "FramecastRestoreToken"));
    return true;
}

TFramecastStart TFramecastLibrary::Start(const QString& path, QString& restoreToken) {
    TFramecastStart result;
    if (!StartEnc) {
        result.Failure = TFramecastFailure::Other;
        result.Reason = QStringLiteral("The screen recorder has no StartEnc.");
        return result;
    }
    // The permission belongs to a Wayland desktop; an X11 session records without one.
    const bool keepsToken = SessionKind() == TSessionKind::Wayland && SetRestoreToken && RestoreToken;
    if (keepsToken) SetRestoreToken(restoreToken.toUtf8().constData());

    // The desktop's question may stay open for minutes: the library answers on a thread of
    // its own while this thread's loop keeps the windows drawn and the compositor's pings
    // answered (a window that stops answering is offered to be killed).
    const QByteArray file = QFile::encodeName(path);
    QEventLoop wait;
    bool started = false;
    std::thread starter([&] {
        started = StartEnc(file.constData(), 0);
        // Queued, so the quit is not lost when StartEnc returns before exec has begun: it waits
        // until the loop runs.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    // The thread uses wait, started and file by reference, so it must end before they are read or
    // destroyed.
    starter.join();
    result.Started = started;

    if (keepsToken) {
        char token[512] = {};
        RestoreToken(token, sizeof token);
        restoreToken = QString::fromUtf8(token);
    }
    if (!started) {
        char why[1024] = {};
        const int kind = LastError ? LastError(why, sizeof why) : 1;
        // Kinds 1 to 3 are taken as they are; 0 or 7 becomes Other, so a failed start never
        // carries None.
        result.Failure = kind >= 1 && kind <= 3 ? TFramecastFailure(kind) : TFramecastFailure::Other;
        result.Reason = QString::fromUtf8(why);
    }
    return result;
}

QString TFramecastLibrary::LastErrorText() const {
    if (!LastError) return {};
    char text[512] = {};
    if (!LastError(text, sizeof text)) return {};
    return QString::fromUtf8(text);
}

void TFramecastLibrary::Unload() {
    // The pointers lead into the library's code and must not outlive dlclose.
    StartEnc = nullptr;
    EndEnc = nullptr;
    LastError = nullptr;
    SetRestoreToken = nullptr;
    RestoreToken = nullptr;
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}
