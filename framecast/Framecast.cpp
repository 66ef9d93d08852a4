// libframecast: the screen-recording library the program loads by name at start-up.
//
// It exports StartEnc(path, flag) and EndEnc() and nothing else. The recording itself lives
// in libframecast-engine.so beside this library, which links FFmpeg (a couple of hundred
// libraries): it is loaded on the first StartEnc, so that starting the program does not pay
// for a screen lecture nobody may record.
#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

using StartFn = bool (*)(const char*);
using EndFn = void (*)();

std::mutex g_lock;
void* g_engine = nullptr;
StartFn g_start = nullptr;
EndFn g_end = nullptr;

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
    if (!engine) return false;
    auto start = reinterpret_cast<StartFn>(dlsym(engine, "FramecastEngineStart"));
    auto end = reinterpret_cast<EndFn>(dlsym(engine, "FramecastEngineEnd"));
    if (!start || !end) {
        dlclose(engine);
        return false;
    }
    g_engine = engine;
    g_start = start;
    g_end = end;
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
