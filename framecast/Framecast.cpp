// libframecast: the screen-recording library the program loads by name at start-up.
//
// It exports StartEnc(path, flag) and EndEnc(), and FramecastLastError(), which says why the
// last StartEnc failed (a program that knows only the first two loses nothing). The recording
// itself lives in libframecast-engine.so beside this library, which links FFmpeg (a couple of
// hundred libraries): it is loaded on the first StartEnc, so that starting the program does
// not pay for a screen lecture nobody may record.
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

using StartFn = bool (*)(const char*);
using EndFn = void (*)();
using LastErrorFn = int (*)(char*, int);

std::mutex g_lock;
void* g_engine = nullptr;
StartFn g_start = nullptr;
EndFn g_end = nullptr;
LastErrorFn g_lastError = nullptr;
// Why the engine could not be loaded; under g_lock.
std::string g_loadError;

// The folder this library was loaded from.
std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname) return {};
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

bool LoadEngine() {
    if (g_engine) return true;
    const std::string path = OwnFolder() + "/libframecast-engine.so";
    // The engine is never unloaded: FFmpeg's libraries do not expect to be.
    void* engine = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!engine) {
        const char* why = dlerror();
        g_loadError = "The screen recorder's engine cannot be loaded: " + std::string(why ? why : path.c_str());
        return false;
    }
    auto start = reinterpret_cast<StartFn>(dlsym(engine, "FramecastEngineStart"));
    auto end = reinterpret_cast<EndFn>(dlsym(engine, "FramecastEngineEnd"));
    if (!start || !end) {
        dlclose(engine);
        g_loadError = "The screen recorder's engine \"" + path + "\" lacks its entry points.";
        return false;
    }
    g_engine = engine;
    g_start = start;
    g_end = end;
    g_lastError = reinterpret_cast<LastErrorFn>(dlsym(engine, "FramecastEngineLastError"));
    g_loadError.clear();
    return true;
}

// A program that unloads the library (or exits) while recording still gets a finished file.
__attribute__((destructor)) void FinishOnUnload() {
    std::lock_guard lock(g_lock);
    if (g_end) g_end();
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool StartEnc(const char* path, int /*flag*/) {
    std::lock_guard lock(g_lock);
    if (!LoadEngine()) return false;
    return g_start(path);
}

extern "C" __attribute__((visibility("default"))) void EndEnc() {
    std::lock_guard lock(g_lock);
    if (g_end) g_end();
}

// Copies why the last StartEnc failed (UTF-8, cut to `size` bytes with its terminating zero);
// 1 when it failed, 0 when it succeeded or none was made.
extern "C" __attribute__((visibility("default"))) int FramecastLastError(char* text, int size) {
    std::lock_guard lock(g_lock);
    if (!g_engine) {
        if (text && size > 0) std::snprintf(text, static_cast<size_t>(size), "%s", g_loadError.c_str());
        return g_loadError.empty() ? 0 : 1;
    }
    if (g_lastError) return g_lastError(text, size);
    if (text && size > 0) text[0] = '\0';
    return 0;
}
