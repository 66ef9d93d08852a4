#include "PortalScreen.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/time.h>
}

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
// A portal call answers at once; the first one may start the portal, which takes a few
// seconds on a busy machine.
constexpr int kCallMillis = 30000;
// How long the teacher may take to answer the desktop's "share your screen?" question.
constexpr int kAnswerMillis = 5 * 60 * 1000;
// After the teacher's yes, the compositor sends the screen's picture at once; a stream that
// stays silent this long is broken.
constexpr int kFirstPictureMillis = 10000;
// ScreenCast portal values.
constexpr guint32 kSourceMonitor = 1;
constexpr guint32 kCursorHidden = 1;
constexpr guint32 kCursorEmbedded = 2;
constexpr guint32 kPersistUntilRevoked = 2;
constexpr guint32 kResponseCancelled = 1;

// What the last start on a Wayland session left: the restore token to use next (the desktop
// hands out a new one with each grant), and the kind of its failure.
std::mutex g_stateLock;
std::string g_restoreToken;
TScreenFailure g_failure = TScreenFailure::None;

AVPixelFormat PixelFormat(spa_video_format f) {
    switch (f) {
    case SPA_VIDEO_FORMAT_BGRx: return AV_PIX_FMT_BGR0;
    case SPA_VIDEO_FORMAT_BGRA: return AV_PIX_FMT_BGRA;
    case SPA_VIDEO_FORMAT_RGBx: return AV_PIX_FMT_RGB0;
    case SPA_VIDEO_FORMAT_RGBA: return AV_PIX_FMT_RGBA;
    case SPA_VIDEO_FORMAT_xRGB: return AV_PIX_FMT_0RGB;
    case SPA_VIDEO_FORMAT_ARGB: return AV_PIX_FMT_ARGB;
    case SPA_VIDEO_FORMAT_xBGR: return AV_PIX_FMT_0BGR;
    case SPA_VIDEO_FORMAT_ABGR: return AV_PIX_FMT_ABGR;
    default: return AV_PIX_FMT_NONE;
    }
}

std::string ErrorText(GError* error) {
    if (!error) return "unknown error";
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    return error->message;
}

// The session bus's address. Without one in the environment, the usual per-user bus; never
// the X11 autolaunch that GLib would otherwise try.
std::string SessionBusAddress() {
    if (const char* a = getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
    if (const char* run = getenv("XDG_RUNTIME_DIR"); run && *run) {
        const std::string path = std::string(run) + "/bus";
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + path;
    }
    return {};
}

} // namespace

struct PortalScreen::Impl {
    explicit Impl(int fps) : framesPerSecond(fps) {
        ctx = g_main_context_new();
        loop = g_main_loop_new(ctx, FALSE);
    }
    ~Impl() {
        av_buffer_unref(&latest);
        av_buffer_pool_uninit(&pool); // freed once the last packet lets its picture go
        g_main_loop_unref(loop);
        g_main_context_unref(ctx);
    }

    const int framesPerSecond;
    std::string token; // the restore token this start uses

    // The D-Bus side, on the library's own thread with its own main context.
    std::thread glibThread;
    GMainContext* ctx = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* bus = nullptr;
    std::string sender;      // our unique name as the portal spells it in request paths
    std::string sessionPath; // the portal's session
    guint closedSubscription = 0;
    int requestCount = 0;

    // The PipeWire side.
    pw_thread_loop* pwLoop = nullptr;
    pw_context* pwContext = nullptr;
    pw_core* pwCore = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};
    uint32_t node = 0;

    // Shared between the threads, under `lock`.
    std::mutex lock;
    std::condition_variable changed;
    bool asking = true;   // the portal dialogue is still going on
    bool failed = false;  // Open() fails: `failure`, `why`
    bool ended = false;   // the desktop stopped sharing
    TScreenFailure failure = TScreenFailure::None;
    std::string why;
    std::string newToken;
    // The negotiated picture and the latest picture, rows packed at the size of the first one.
    int streamWidth = 0, streamHeight = 0;
    spa_video_format streamFormat = SPA_VIDEO_FORMAT_UNKNOWN;
    int width = 0, height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVBufferPool* pool = nullptr;
    AVBufferRef* latest = nullptr;
    bool havePicture = false;

    // Read()'s pace.
    std::chrono::steady_clock::time_point nextPicture{};

    void Fail(TScreenFailure kind, const std::string& text) {
        std::lock_guard guard(lock);
        if (failed) return;
        failed = true;
        failure = kind;
        why = text;
        changed.notify_all();
    }

    void End(const char* what) {
        std::lock_guard guard(lock);
        if (ended) return;
        ended = true;
        if (havePicture) std::fprintf(stderr, "framecast: %s\n", what);
        changed.notify_all();
    }

    // --- D-Bus -------------------------------------------------------------------------------

    // Turns the context until `done` or the time is up; false when the time ran out.
    bool WaitFor(const std::function<bool()>& done, int millis) {
        const gint64 end = g_get_monotonic_time() + gint64(millis) * 1000;
        while (!done()) {
            if (g_get_monotonic_time() >= end) return false;
            // Wakes the context now and then, so the deadline is seen without any event.
            GSource* tick = g_timeout_source_new(100);
            g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(tick, ctx);
            g_main_context_iteration(ctx, TRUE);
            g_source_destroy(tick);
            g_source_unref(tick);
        }
        return true;
    }

    // Reads a property of the ScreenCast portal; null (and `error`) when there is none.
    GVariant* PortalProperty(const char* name, GError** error) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kScreenCast, name),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallMillis, nullptr, error);
        if (!reply) return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    struct Answer {
        bool came = false;
        guint32 code = 2;
        GVariant* results = nullptr; // a{sv}, owned
        ~Answer() {
            if (results) g_variant_unref(results);
        }
    };

    // A portal request: calls `method` with the parameters `build` makes around the request's
    // handle token, and waits for the request's Response. False (and the failure set) when the
    // call fails or no answer comes in time.
    bool Request(const char* method, const std::function<GVariant*(const char* handleToken)>& build, int answerMillis,
                 Answer& answer) {
        const std::string handleToken = "framecast" + std::to_string(++requestCount);
        std::string path = std::string(kPortalPath) + "/request/" + sender + "/" + handleToken;
        auto onResponse = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer data) {
            auto* a = static_cast<Answer*>(data);
            if (a->came) return;
            a->came = true;
            g_variant_get(parameters, "(u@a{sv})", &a->code, &a->results);
        };
        // Subscribed before the call (the bus keeps one connection's messages in order): the
        // answer may come before the call returns.
        guint subscription = g_dbus_connection_signal_subscribe(bus, kPortal, "org.freedesktop.portal.Request",
                                                                "Response", path.c_str(), nullptr,
                                                                G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &answer, nullptr);
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(bus, kPortal, kPortalPath, kScreenCast, method, build(handleToken.c_str()),
                                        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallMillis, nullptr, &error);
        if (!reply) {
            g_dbus_connection_signal_unsubscribe(bus, subscription);
            Fail(TScreenFailure::Other,
                 std::string("The desktop's ScreenCast portal refused ") + method + ": " + ErrorText(error) + ".");
            g_clear_error(&error);
            return false;
        }
        const gchar* handle = nullptr;
        g_variant_get(reply, "(&o)", &handle);
        if (path != handle) {
            // A portal older than the handle-token rule: its own request path.
            g_dbus_connection_signal_unsubscribe(bus, subscription);
            path = handle;
            subscription = g_dbus_connection_signal_subscribe(bus, kPortal, "org.freedesktop.portal.Request", "Response",
                                                              path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                              onResponse, &answer, nullptr);
        }
        g_variant_unref(reply);
        const bool came = WaitFor([&] { return answer.came; }, answerMillis);
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        if (!came) {
            // Withdraws the question (the desktop closes its dialog).
            g_dbus_connection_call_sync(bus, kPortal, path.c_str(), "org.freedesktop.portal.Request", "Close", nullptr,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, kCallMillis, nullptr, nullptr);
            Fail(answerMillis == kAnswerMillis ? TScreenFailure::Refused : TScreenFailure::Other,
                 answerMillis == kAnswerMillis
                     ? std::string("Nobody answered the desktop's question whether the screen may be shared.")
                     : std::string("The desktop's ScreenCast portal did not answer ") + method + ".");
            return false;
        }
        return true;
    }

    static void AddToken(GVariantBuilder* options, const char* key, const char* value) {
        g_variant_builder_add(options, "{sv}", key, g_variant_new_string(value));
    }

    // CreateSession → SelectSources → Start → OpenPipeWireRemote. Returns the PipeWire socket,
    // or -1 with the failure set.
    int Dialogue() {
        const std::string address = SessionBusAddress();
        if (address.empty()) {
            Fail(TScreenFailure::NoScreenSharing,
                 "This Wayland session has no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set), so the "
                 "desktop's screen sharing cannot be asked for.");
            return -1;
        }
        GError* error = nullptr;
        bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!bus) {
            Fail(TScreenFailure::NoScreenSharing, "Cannot reach the session bus at \"" + address + "\": " + ErrorText(error) + ".");
            g_clear_error(&error);
            return -1;
        }
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        sender = g_dbus_connection_get_unique_name(bus) + 1; // without the ':'
        std::replace(sender.begin(), sender.end(), '.', '_');

        GVariant* version = PortalProperty("version", &error);
        if (!version) {
            Fail(TScreenFailure::NoScreenSharing,
                 "The desktop offers no screen sharing: the ScreenCast portal (xdg-desktop-portal with a backend "
                 "for this desktop) is not there (" + ErrorText(error) + ").");
            g_clear_error(&error);
            return -1;
        }
        const guint32 portalVersion = g_variant_get_uint32(version);
        g_variant_unref(version);
        guint32 sourceTypes = 0, cursorModes = 0;
        if (GVariant* v = PortalProperty("AvailableSourceTypes", nullptr)) {
            sourceTypes = g_variant_get_uint32(v);
            g_variant_unref(v);
        }
        if (GVariant* v = PortalProperty("AvailableCursorModes", nullptr)) {
            cursorModes = g_variant_get_uint32(v);
            g_variant_unref(v);
        }
        if (!(sourceTypes & kSourceMonitor)) {
            Fail(TScreenFailure::NoScreenSharing, "The desktop's ScreenCast portal cannot share a whole screen.");
            return -1;
        }
        // The pointer belongs in a lecture; a desktop that cannot draw it in still records.
        const guint32 cursor = (cursorModes & kCursorEmbedded) ? kCursorEmbedded : kCursorHidden;
        if (cursor != kCursorEmbedded)
            std::fprintf(stderr, "framecast: the desktop cannot draw the pointer into the recording\n");

        Answer created;
        if (!Request("CreateSession",
                     [](const char* handle) {
                         GVariantBuilder options;
                         g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                         AddToken(&options, "handle_token", handle);
                         AddToken(&options, "session_handle_token", handle);
                         return g_variant_new("(a{sv})", &options);
                     },
                     kCallMillis, created))
            return -1;
        const gchar* session = nullptr;
        if (created.code != 0 || !created.results ||
            !g_variant_lookup(created.results, "session_handle", "&s", &session)) {
            Fail(TScreenFailure::Other, "The desktop's ScreenCast portal made no session.");
            return -1;
        }
        sessionPath = session;
        closedSubscription = g_dbus_connection_signal_subscribe(
            bus, kPortal, "org.freedesktop.portal.Session", "Closed", sessionPath.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
                static_cast<Impl*>(data)->End("the desktop stopped sharing the screen");
            },
            this, nullptr);

        Answer selected;
        const bool persist = portalVersion >= 4;
        if (!Request("SelectSources",
                     [&](const char* handle) {
                         GVariantBuilder options;
                         g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                         AddToken(&options, "handle_token", handle);
                         g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kSourceMonitor));
                         g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
                         g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(cursor));
                         if (persist) {
                             // Asked once: the desktop remembers the teacher's yes under the token.
                             g_variant_builder_add(&options, "{sv}", "persist_mode",
                                                   g_variant_new_uint32(kPersistUntilRevoked));
                             if (!token.empty()) AddToken(&options, "restore_token", token.c_str());
                         }
                         return g_variant_new("(oa{sv})", sessionPath.c_str(), &options);
                     },
                     kCallMillis, selected))
            return -1;
        if (selected.code != 0) {
            Fail(TScreenFailure::Other, "The desktop's ScreenCast portal did not accept the choice of the whole screen.");
            return -1;
        }

        Answer started;
        if (!Request("Start",
                     [&](const char* handle) {
                         GVariantBuilder options;
                         g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                         AddToken(&options, "handle_token", handle);
                         return g_variant_new("(osa{sv})", sessionPath.c_str(), "", &options);
                     },
                     kAnswerMillis, started))
            return -1;
        if (started.code == kResponseCancelled) {
            Fail(TScreenFailure::Refused, "The permission to share the screen was refused on the desktop's question.");
            return -1;
        }
        if (started.code != 0 || !started.results) {
            // The desktop's own screen sharing failed (on a wlroots desktop, for one, when its
            // portal finds no picture format it can read from the compositor).
            Fail(TScreenFailure::NoScreenSharing,
                 "The desktop's screen sharing failed before it began: its ScreenCast portal could not capture "
                 "the screen.");
            return -1;
        }
        if (const gchar* t = nullptr; g_variant_lookup(started.results, "restore_token", "&s", &t)) {
            std::lock_guard guard(lock);
            newToken = t;
        }
        GVariant* streams = g_variant_lookup_value(started.results, "streams", G_VARIANT_TYPE("a(ua{sv})"));
        if (!streams || g_variant_n_children(streams) < 1) {
            if (streams) g_variant_unref(streams);
            Fail(TScreenFailure::Other, "The desktop shared no screen.");
            return -1;
        }
        GVariant* props = nullptr;
        g_variant_get_child(streams, 0, "(u@a{sv})", &node, &props);
        if (props) {
            gint32 w = 0, h = 0;
            if (g_variant_lookup(props, "size", "(ii)", &w, &h)) {
                streamWidth = w;
                streamHeight = h;
            }
            g_variant_unref(props);
        }
        g_variant_unref(streams);

        GUnixFDList* fds = nullptr;
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
            bus, kPortal, kPortalPath, kScreenCast, "OpenPipeWireRemote",
            g_variant_new("(oa{sv})", sessionPath.c_str(), nullptr), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
            kCallMillis, nullptr, &fds, nullptr, &error);
        if (!reply) {
            Fail(TScreenFailure::NoScreenSharing, "The desktop's screen sharing gives no PipeWire connection: " + ErrorText(error) + ".");
            g_clear_error(&error);
            return -1;
        }
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        g_variant_unref(reply);
        const int fd = fds ? g_unix_fd_list_get(fds, index, &error) : -1;
        if (fds) g_object_unref(fds);
        if (fd < 0) {
            Fail(TScreenFailure::NoScreenSharing, "The desktop's screen sharing gave no PipeWire connection.");
            g_clear_error(&error);
            return -1;
        }
        return fd;
    }

    void CloseSession() {
        if (!bus) return;
        if (closedSubscription) g_dbus_connection_signal_unsubscribe(bus, closedSubscription);
        closedSubscription = 0;
        if (!sessionPath.empty()) {
            GVariant* r = g_dbus_connection_call_sync(bus, kPortal, sessionPath.c_str(), "org.freedesktop.portal.Session",
                                                      "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                      nullptr);
            if (r) g_variant_unref(r);
            sessionPath.clear();
        }
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        bus = nullptr;
    }

    // The library's D-Bus thread: the dialogue, then the session's life until Stop().
    void GlibMain() {
        g_main_context_push_thread_default(ctx);
        const int fd = Dialogue();
        if (fd >= 0 && StartStream(fd)) {
            {
                std::lock_guard guard(lock);
                asking = false;
                changed.notify_all();
            }
            g_main_loop_run(loop);
        }
        {
            std::lock_guard guard(lock);
            asking = false;
            changed.notify_all();
        }
        CloseSession();
        // What is still pending for this context (the bus's last callbacks) runs here.
        while (g_main_context_iteration(ctx, FALSE)) {
        }
        g_main_context_pop_thread_default(ctx);
        // The loop and the context stay until the thread is joined: Stop() may still post.
    }

    void Stop() {
        if (!glibThread.joinable()) return;
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit, [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop, nullptr);
        g_source_attach(quit, ctx);
        g_source_unref(quit);
        glibThread.join();
    }

    // --- PipeWire ----------------------------------------------------------------------------

    bool StartStream(int fd) {
        pw_init(nullptr, nullptr);
        pwLoop = pw_thread_loop_new("framecast-screen", nullptr);
        if (!pwLoop) {
            close(fd);
            Fail(TScreenFailure::Other, "PipeWire cannot start its loop.");
            return false;
        }
        pwContext = pw_context_new(pw_thread_loop_get_loop(pwLoop), nullptr, 0);
        if (!pwContext || pw_thread_loop_start(pwLoop) < 0) {
            close(fd);
            Fail(TScreenFailure::Other, "PipeWire cannot start its loop.");
            return false;
        }
        pw_thread_loop_lock(pwLoop);
        pwCore = pw_context_connect_fd(pwContext, fd, nullptr, 0); // owns the socket from here
        if (!pwCore) {
            pw_thread_loop_unlock(pwLoop);
            Fail(TScreenFailure::NoScreenSharing,
                 std::string("Cannot connect to the desktop's PipeWire: ") + std::strerror(errno) + ".");
            return false;
        }
        static const pw_core_events coreEvents = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = [](void* data, uint32_t id, int, int res, const char* message) {
                if (id != PW_ID_CORE) return;
                auto* self = static_cast<Impl*>(data);
                self->Fail(TScreenFailure::Other, std::string("PipeWire: ") + (message ? message : spa_strerror(res)) + ".");
                self->End("PipeWire ended the screen's stream");
            };
            return e;
        }();
        pw_core_add_listener(pwCore, &coreListener, &coreEvents, this);

        stream = pw_stream_new(pwCore, "Screen lecture",
                               pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                 PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        static const pw_stream_events streamEvents = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char* error) {
                auto* self = static_cast<Impl*>(data);
                if (state == PW_STREAM_STATE_ERROR) {
                    self->Fail(TScreenFailure::Other,
                               std::string("The screen's PipeWire stream failed: ") + (error ? error : "no reason") + ".");
                    self->End("the screen's PipeWire stream failed");
                } else if (state == PW_STREAM_STATE_UNCONNECTED) {
                    self->End("the desktop stopped sharing the screen");
                }
            };
            e.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
                static_cast<Impl*>(data)->ParamChanged(id, param);
            };
            e.process = [](void* data) { static_cast<Impl*>(data)->Process(); };
            return e;
        }();
        bool ok = stream != nullptr;
        if (ok) {
            pw_stream_add_listener(stream, &streamListener, &streamEvents, this);
            uint8_t buffer[1024];
            spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
            const spa_rectangle size{uint32_t(std::max(streamWidth, 1)), uint32_t(std::max(streamHeight, 1))};
            const spa_rectangle minSize{1, 1};
            const spa_rectangle maxSize{16384, 16384};
            const spa_fraction variable{0, 1};
            // No more pictures than the recording takes: the compositor copies fewer.
            const spa_fraction most{uint32_t(framesPerSecond), 1};
            const spa_fraction least{0, 1};
            const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                       SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                                       SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
                SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
                SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
                SPA_POD_CHOICE_RANGE_Fraction(&most, &least, &most)));
            ok = pw_stream_connect(stream, PW_DIRECTION_INPUT, node,
                                   pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), &format,
                                   1) == 0;
        }
        pw_thread_loop_unlock(pwLoop);
        if (!ok) Fail(TScreenFailure::Other, "The screen's PipeWire stream cannot be connected.");
        return ok;
    }

    // On the PipeWire thread: the picture's format is agreed; ask for buffers we can read.
    void ParamChanged(uint32_t id, const spa_pod* param) {
        if (id != SPA_PARAM_Format || !param) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        {
            std::lock_guard guard(lock);
            streamFormat = info.format;
            streamWidth = int(info.size.width);
            streamHeight = int(info.size.height);
        }
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[2];
        // Memory the stream maps for us: never GPU buffers, which would need EGL to read.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        pw_stream_update_params(stream, params, 2);
    }

    // On the PipeWire thread: keeps the newest picture of what came.
    void Process() {
        pw_buffer* newest = nullptr;
        while (pw_buffer* b = pw_stream_dequeue_buffer(stream)) {
            if (newest) pw_stream_queue_buffer(stream, newest);
            newest = b;
        }
        if (!newest) return;
        Keep(newest->buffer);
        pw_stream_queue_buffer(stream, newest);
    }

    void Keep(const spa_buffer* buffer) {
        if (buffer->n_datas < 1) return;
        const auto* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
        if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) return;
        const spa_data& d = buffer->datas[0];
        if (!d.data || !d.chunk || d.chunk->size == 0 || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return;

        int shownWidth = 0, shownHeight = 0;
        {
            std::lock_guard guard(lock);
            const AVPixelFormat f = PixelFormat(streamFormat);
            if (f == AV_PIX_FMT_NONE || streamWidth < 1 || streamHeight < 1) return;
            if (!havePicture) {
                // The recording's size and format are those of the first picture.
                width = streamWidth;
                height = streamHeight;
                format = f;
                pool = av_buffer_pool_init(width * height * 4, nullptr);
            }
            if (f != format || !pool) return;
            shownWidth = streamWidth;
            shownHeight = streamHeight;
        }
        const uint32_t stride = d.chunk->stride > 0 ? uint32_t(d.chunk->stride) : uint32_t(shownWidth) * 4;
        const uint32_t offset = d.chunk->offset % std::max<uint32_t>(d.maxsize, 1);
        // A screen that changed its size mid-way keeps the recording's size: cut or padded.
        const int rows = std::min(height, shownHeight);
        const size_t rowBytes = size_t(std::min(width, shownWidth)) * 4;
        const size_t lineBytes = size_t(width) * 4;
        if (rows < 1 || size_t(offset) + size_t(stride) * size_t(rows - 1) + rowBytes > d.maxsize) return;
        // Each picture goes into a buffer of its own: the recording's packets share it without
        // another copy, however often a still screen is recorded.
        AVBufferRef* picture = av_buffer_pool_get(pool);
        if (!picture) return;
        if (rows < height || rowBytes < lineBytes) std::memset(picture->data, 0, size_t(picture->size));
        const auto* src = static_cast<const uint8_t*>(d.data) + offset;
        for (int y = 0; y < rows; ++y) std::memcpy(picture->data + size_t(y) * lineBytes, src + size_t(y) * stride, rowBytes);

        std::lock_guard guard(lock);
        av_buffer_unref(&latest);
        latest = picture;
        if (!havePicture) {
            havePicture = true;
            changed.notify_all();
        }
    }

    void StopStream() {
        if (!pwLoop) return;
        pw_thread_loop_lock(pwLoop);
        if (stream) {
            spa_hook_remove(&streamListener);
            pw_stream_disconnect(stream);
            pw_stream_destroy(stream);
            stream = nullptr;
        }
        if (pwCore) {
            spa_hook_remove(&coreListener);
            pw_core_disconnect(pwCore);
            pwCore = nullptr;
        }
        pw_thread_loop_unlock(pwLoop);
        pw_thread_loop_stop(pwLoop);
        if (pwContext) pw_context_destroy(pwContext);
        pwContext = nullptr;
        pw_thread_loop_destroy(pwLoop);
        pwLoop = nullptr;
    }
};

PortalScreen::PortalScreen(int framesPerSecond) : m(std::make_unique<Impl>(framesPerSecond)) {}

PortalScreen::~PortalScreen() {
    m->StopStream();
    m->Stop();
}

bool PortalScreen::Open(std::string& why) {
    {
        std::lock_guard guard(g_stateLock);
        m->token = g_restoreToken;
    }
    m->glibThread = std::thread([this] { m->GlibMain(); });
    std::unique_lock guard(m->lock);
    m->changed.wait(guard, [&] { return m->failed || !m->asking; });
    if (!m->failed) {
        const bool came = m->changed.wait_for(guard, std::chrono::milliseconds(kFirstPictureMillis),
                                              [&] { return m->failed || m->ended || m->havePicture; });
        if (!m->failed && !m->havePicture) {
            m->failed = true;
            m->failure = TScreenFailure::Other;
            m->why = came ? "The desktop stopped sharing the screen before its first picture."
                          : "The desktop shares the screen but sends no picture of it.";
        }
    }
    const bool ok = !m->failed;
    {
        std::lock_guard state(g_stateLock);
        g_failure = ok ? TScreenFailure::None : m->failure;
        // The desktop's new token replaces the old one; a refusal or a failure keeps the old.
        if (!m->newToken.empty()) g_restoreToken = m->newToken;
    }
    if (!ok) why = m->why;
    guard.unlock();
    if (!ok) {
        m->StopStream();
        m->Stop();
    }
    return ok;
}

int PortalScreen::Width() const { return m->width; }
int PortalScreen::Height() const { return m->height; }
AVPixelFormat PortalScreen::Format() const { return m->format; }

int PortalScreen::Read(AVPacket* pkt) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1000000 / m->framesPerSecond);
    const auto now = Clock::now();
    if (m->nextPicture == Clock::time_point{}) m->nextPicture = now;
    if (m->nextPicture > now) std::this_thread::sleep_until(m->nextPicture);
    m->nextPicture += period;
    // After a slow moment the pace starts again from now rather than catching up.
    if (m->nextPicture < Clock::now()) m->nextPicture = Clock::now() + period;

    std::lock_guard guard(m->lock);
    if (m->ended) return AVERROR_EOF;
    av_packet_unref(pkt);
    pkt->buf = av_buffer_ref(m->latest);
    if (!pkt->buf) return AVERROR(ENOMEM);
    pkt->data = pkt->buf->data;
    pkt->size = int(pkt->buf->size);
    pkt->pts = pkt->dts = av_gettime();
    return 0;
}

// The screen part of the engine's interface, beside its start and end. libframecast calls
// the first before every start and the second after it.

// The restore token for the next start on a Wayland session (empty: none), and a clean slate
// for its result.
extern "C" __attribute__((visibility("default"))) void FramecastEngineScreenPrepare(const char* restoreToken) {
    std::lock_guard guard(g_stateLock);
    g_restoreToken = restoreToken ? restoreToken : "";
    g_failure = TScreenFailure::None;
}

// What the last start left: the kind of its failure (a TScreenFailure; 0 when none or not on
// a Wayland session; the reason is FramecastEngineLastError's), with the restore token to
// keep copied into `token` (cut to `tokenSize` bytes with the terminating zero).
extern "C" __attribute__((visibility("default"))) int FramecastEngineScreenResult(char* token, int tokenSize) {
    std::lock_guard guard(g_stateLock);
    if (token && tokenSize > 0) std::snprintf(token, size_t(tokenSize), "%s", g_restoreToken.c_str());
    return int(g_failure);
}
