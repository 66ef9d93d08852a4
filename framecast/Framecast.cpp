// libframecast: the screen-recording library the program loads by name at start-up.
//
// It exports StartEnc(path, flag) and EndEnc(), and three optional calls that a program which
// knows only the first two can do without: FramecastLastError (why the last StartEnc failed)
// and the pair FramecastSetRestoreToken / FramecastRestoreToken (the desktop's permission to
// share the screen on a Wayland session, for a program that keeps it in its own settings).
// The recording itself lives in libframecast-engine.so beside this library, which links
// FFmpeg (a couple of hundred libraries): it is loaded on the first StartEnc, so that starting
// the program does not pay for a screen lecture nobody may record.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace {

using StartFn = bool (*)(const char*);
using EndFn = void (*)();
using LastErrorFn = int (*)(char*, int);
using ScreenPrepareFn = void (*)(const char*);
using ScreenResultFn = int (*)(char*, int);

// FramecastLastError's kinds (the engine's TScreenFailure).
constexpr int kFailed = 1;

std::mutex g_lock;
void* g_engine = nullptr;
StartFn g_start = nullptr;
EndFn g_end = nullptr;
LastErrorFn g_engineLastError = nullptr;
ScreenPrepareFn g_screenPrepare = nullptr;
ScreenResultFn g_screenResult = nullptr;
// Why the last start failed (kind 0: it did not).
int g_lastKind = 0;
std::string g_lastError;
// The restore token when the program keeps it; without a program that does, the library keeps
// it in a file of its own.
std::optional<std::string> g_programToken;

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
        g_lastError = "The screen recorder's engine cannot be loaded: " + std::string(why ? why : path.c_str());
        return false;
    }
    auto start = reinterpret_cast<StartFn>(dlsym(engine, "FramecastEngineStart"));
    auto end = reinterpret_cast<EndFn>(dlsym(engine, "FramecastEngineEnd"));
    if (!start || !end) {
        dlclose(engine);
        g_lastError = "The screen recorder's engine \"" + path + "\" lacks its entry points.";
        return false;
    }
    g_engine = engine;
    g_start = start;
    g_end = end;
    g_engineLastError = reinterpret_cast<LastErrorFn>(dlsym(engine, "FramecastEngineLastError"));
    g_screenPrepare = reinterpret_cast<ScreenPrepareFn>(dlsym(engine, "FramecastEngineScreenPrepare"));
    g_screenResult = reinterpret_cast<ScreenResultFn>(dlsym(engine, "FramecastEngineScreenResult"));
    return true;
}

// The library's own keeping of the restore token: one file in the user's configuration
// folder, readable by the user alone (the token lets its holder record the screen unasked).
std::string TokenFolder() {
    if (const char* c = getenv("XDG_CONFIG_HOME"); c && *c == '/') return std::string(c) + "/framecast";
    if (const char* h = getenv("HOME"); h && *h == '/') return std::string(h) + "/.config/framecast";
    return {};
}

std::string ReadTokenFile() {
    const std::string folder = TokenFolder();
    if (folder.empty()) return {};
    FILE* f = std::fopen((folder + "/screencast-token").c_str(), "re");
    if (!f) return {};
    char text[512] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::string token(text, n);
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    return token;
}

void WriteTokenFile(const std::string& token) {
    const std::string folder = TokenFolder();
    if (folder.empty()) return;
    const std::string parent = folder.substr(0, folder.rfind('/'));
    mkdir(parent.c_str(), 0700); // ~/.config, when even that is missing
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    // Written beside and renamed over: a crash never leaves half a token.
    const std::string file = folder + "/screencast-token";
    const std::string temp = file + ".new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    fchmod(fd, 0600); // an older file of another mode is replaced, not reused
    const std::string text = token + "\n";
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if (!written || rename(temp.c_str(), file.c_str()) != 0) unlink(temp.c_str());
}

// A program that unloads the library (or exits) while recording still gets a finished file.
__attribute__((destructor)) void FinishOnUnload() {
    std::lock_guard lock(g_lock);
    if (g_end) g_end();
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool StartEnc(const char* path, int /*flag*/) {
    std::lock_guard lock(g_lock);
    if (!LoadEngine()) {
        g_lastKind = kFailed;
        std::fprintf(stderr, "framecast: %s\n", g_lastError.c_str());
        return false;
    }
    const std::string token = g_programToken ? *g_programToken : ReadTokenFile();
    if (g_screenPrepare) g_screenPrepare(token.c_str());
    const bool started = g_start(path);

    char why[1024] = {};
    char newToken[512] = {};
    const int kind = g_screenResult ? g_screenResult(newToken, sizeof newToken) : 0;
    if (g_engineLastError) g_engineLastError(why, sizeof why);
    g_lastKind = started ? 0 : (kind ? kind : kFailed);
    g_lastError = started ? std::string() : *why ? std::string(why) : std::string("The screen recording cannot start.");
    if (!started) std::fprintf(stderr, "framecast: the screen recording cannot start: %s\n", g_lastError.c_str());
    // The desktop hands out a new token with each permission; the old one may be spent.
    if (*newToken && token != newToken) {
        if (g_programToken)
            g_programToken = newToken;
        else
            WriteTokenFile(newToken);
    }
    return started;
}

extern "C" __attribute__((visibility("default"))) void EndEnc() {
    std::lock_guard lock(g_lock);
    if (g_end) g_end();
}

// Copies why the last StartEnc failed (UTF-8, cut to `size` bytes with its terminating zero).
// 0 when it did not fail (or there was none); else the kind: 1 any failure, 2 the desktop
// offers no screen sharing, 3 the permission to share the screen was refused.
extern "C" __attribute__((visibility("default"))) int FramecastLastError(char* text, int size) {
    std::lock_guard lock(g_lock);
    if (text && size > 0) std::snprintf(text, size_t(size), "%s", g_lastError.c_str());
    return g_lastKind;
}

// The program keeps the desktop's permission to share the screen (a Wayland session's restore
// token) in its settings: it hands it over before StartEnc (empty: none yet) and takes the
// one to keep after it. From the first call on, the library keeps no token of its own.
extern "C" __attribute__((visibility("default"))) void FramecastSetRestoreToken(const char* token) {
    std::lock_guard lock(g_lock);
    g_programToken = token ? token : "";
}

// Copies the restore token to keep (cut to `size` bytes with its terminating zero); returns
// its length, 0 when there is none.
extern "C" __attribute__((visibility("default"))) int FramecastRestoreToken(char* text, int size) {
    std::lock_guard lock(g_lock);
    const std::string token = g_programToken ? *g_programToken : ReadTokenFile();
    if (text && size > 0) std::snprintf(text, size_t(size), "%s", token.c_str());
    return int(token.size());
}
