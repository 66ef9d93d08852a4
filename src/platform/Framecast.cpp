#include "platform/Framecast.h"

#include "platform/Log.h"

#include <dlfcn.h>

TFramecastLibrary::~TFramecastLibrary() { Unload(); }

bool TFramecastLibrary::Load(const QString& programFolder) {
    Unload();
    const QByteArray beside = (programFolder + QStringLiteral("/libframecast.so")).toLocal8Bit();
    m_handle = dlopen(beside.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) m_handle = dlopen("libframecast.so", RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* reason = dlerror();
        qCWarning(lcPlatform) << "The screen recorder cannot be loaded:" << (reason ? reason : "not found");
        return false;
    }
    StartEnc = reinterpret_cast<StartEncFn>(dlsym(m_handle, "StartEnc"));
    EndEnc = reinterpret_cast<EndEncFn>(dlsym(m_handle, "EndEnc"));
    LastError = reinterpret_cast<LastErrorFn>(dlsym(m_handle, "FramecastLastError"));
    return true;
}

QString TFramecastLibrary::LastErrorText() const {
    if (!LastError) return {};
    char text[512] = {};
    if (!LastError(text, sizeof text)) return {};
    return QString::fromUtf8(text);
}

void TFramecastLibrary::Unload() {
    StartEnc = nullptr;
    EndEnc = nullptr;
    LastError = nullptr;
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}
