#include "media/AudioOut.h"

#include "media/MediaReader.h"
#include "media/PlayerMediaLog.h"
#include "media/Tempo.h"

#include <pulse/pulseaudio.h>

#include <QList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * 2;
// What the server holds ahead of the ear: short, so that pause and seek answer at once, long
// enough that a busy machine does not break the sound.
constexpr pa_usec_t kTargetLatencyUs = 200000;
// Camera pictures kept waiting for the window; older ones are dropped when it lags.
constexpr std::size_t kMaxPictures = 60;
// Without sound the reading runs this far ahead of the clock.
constexpr double kTimerReadAhead = 0.5;

using Clock = std::chrono::steady_clock;

} // namespace

struct TAudioOut::Impl {
    double Duration = 0.0;
    std::unique_ptr<TMediaReader> Reader;
    bool HasVideo = false;
    QString Problem;

    // The sound server (only when the file has sound and the server answered).
    pa_threaded_mainloop* Loop = nullptr;
    pa_context* Context = nullptr;
    pa_stream* Stream = nullptr;

    // Shared between the window's thread and the worker; guarded by M. Never held together
    // with the sound server's lock.
    mutable std::mutex M;
    std::condition_variable Wake;
    TClockSource Source = TClockSource::Timer;
    bool Playing = false;
    bool Quit = false;
    double Speed = 1.0;
    // Timer clock.
    double TimerBase = 0.0;
    Clock::time_point TimerStart;
    // Sound clock: the lecture time of the end of what was written, and where the current
    // stretch (since the last seek) began.
    double WrittenEnd = 0.0;
    double SegmentStart = 0.0;
    mutable double LastPosition = 0.0;
    // A seek the worker has not carried out yet.
    bool SeekPending = false;
    double SeekTarget = 0.0;
    quint64 SeekSerial = 0;
    std::deque<std::pair<double, QImage>> Pictures;

    std::thread Worker;

    // ---- the sound server ----
    static void ContextState(pa_context*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    static void StreamNotify(pa_stream*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    static void StreamRequest(pa_stream*, size_t, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    static void OperationDone(pa_stream*, int, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    // With the loop locked: waits for the operation (the stream gone ends the wait).
    void Await(pa_operation* op) {
        if (!op) return;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING &&
               pa_stream_get_state(Stream) == PA_STREAM_READY)
            pa_threaded_mainloop_wait(Loop);
        pa_operation_unref(op);
    }

    bool OpenSound() {
        Loop = pa_threaded_mainloop_new();
        if (!Loop) return false;
        Context = pa_context_new(pa_threaded_mainloop_get_api(Loop), "Chalkon Player");
        if (!Context) return false;
        pa_context_set_state_callback(Context, ContextState, Loop);
        // Never start a sound server of our own: no server means no sound, not a new daemon.
        if (pa_context_connect(Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        if (pa_threaded_mainloop_start(Loop) < 0) return false;
        pa_threaded_mainloop_lock(Loop);
        bool ok = false;
        for (;;) {
            const pa_context_state_t s = pa_context_get_state(Context);
            if (s == PA_CONTEXT_READY) {
                ok = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(s)) break;
            pa_threaded_mainloop_wait(Loop);
        }
        if (ok) {
            const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, kChannels};
            pa_proplist* props = pa_proplist_new();
            pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "video");
            Stream = pa_stream_new_with_proplist(Context, "Lecture", &spec, nullptr, props);
            pa_proplist_free(props);
            ok = Stream != nullptr;
        }
        if (ok) {
            pa_stream_set_state_callback(Stream, StreamNotify, Loop);
            pa_stream_set_write_callback(Stream, StreamRequest, Loop);
            const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, kChannels};
            pa_buffer_attr attr;
            attr.maxlength = uint32_t(-1);
            attr.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyUs, &spec));
            attr.prebuf = uint32_t(-1);
            attr.minreq = uint32_t(-1);
            attr.fragsize = uint32_t(-1);
            const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                 PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
            ok = pa_stream_connect_playback(Stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
            while (ok) {
                const pa_stream_state_t s = pa_stream_get_state(Stream);
                if (s == PA_STREAM_READY) break;
                if (!PA_STREAM_IS_GOOD(s)) ok = false;
                else pa_threaded_mainloop_wait(Loop);
            }
        }
        pa_threaded_mainloop_unlock(Loop);
        return ok;
    }

    void CloseSound() {
        if (Loop) pa_threaded_mainloop_stop(Loop);
        if (Stream) {
            pa_stream_disconnect(Stream);
            pa_stream_unref(Stream);
            Stream = nullptr;
        }
        if (Context) {
            pa_context_disconnect(Context);
            pa_context_unref(Context);
            Context = nullptr;
        }
        if (Loop) {
            pa_threaded_mainloop_free(Loop);
            Loop = nullptr;
        }
    }

    void Signal() {
        if (!Loop) return;
        pa_threaded_mainloop_lock(Loop);
        pa_threaded_mainloop_signal(Loop, 0);
        pa_threaded_mainloop_unlock(Loop);
    }

    void Cork(bool cork) {
        if (!Stream) return;
        pa_threaded_mainloop_lock(Loop);
        if (pa_stream_get_state(Stream) == PA_STREAM_READY)
            if (pa_operation* op = pa_stream_cork(Stream, cork ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
        pa_threaded_mainloop_unlock(Loop);
    }

    // ---- the clock ----
    double TimerNow() const { // under M
        double t = TimerBase;
        if (Playing) t += std::chrono::duration<double>(Clock::now() - TimerStart).count() * Speed;
        return std::clamp(t, 0.0, Duration);
    }

    double Position() const {
        double written = 0.0, segment = 0.0, speed = 1.0;
        {
            std::lock_guard lock(M);
            if (Source == TClockSource::Timer) return TimerNow();
            if (SeekPending) return std::clamp(SeekTarget, 0.0, Duration);
            // Paused, the clock stands where the pause or the last seek put it.
            if (!Playing) return std::clamp(LastPosition, 0.0, Duration);
            written = WrittenEnd;
            segment = SegmentStart;
            speed = Speed;
        }
        pa_usec_t latency = 0;
        int negative = 0;
        pa_threaded_mainloop_lock(Loop);
        const bool known = pa_stream_get_latency(Stream, &latency, &negative) >= 0;
        pa_threaded_mainloop_unlock(Loop);
        double t = known ? written - (negative ? 0.0 : double(latency) / 1e6) * speed : segment;
        std::lock_guard lock(M);
        if (SeekPending || Source == TClockSource::Timer || SegmentStart != segment) return Position0();
        t = std::clamp(std::max(t, SegmentStart), 0.0, Duration);
        // Within one stretch the clock never runs back (the server's timing arrives late).
        t = std::max(t, LastPosition);
        LastPosition = t;
        return t;
    }
    // Under M: the position when the state changed while the latency was asked.
    double Position0() const {
        if (Source == TClockSource::Timer) return TimerNow();
        return std::clamp(SeekPending ? SeekTarget : LastPosition, 0.0, Duration);
    }

    // Under M: the sound stopped (server gone, or the file's sound has ended): the timer
    // carries on from `from`.
    void ToTimer(double from) {
        Source = TClockSource::Timer;
        TimerBase = from;
        TimerStart = Clock::now();
    }

    void PushPicture(double time, QImage picture) {
        std::lock_guard lock(M);
        Pictures.emplace_back(time, std::move(picture));
        while (Pictures.size() > kMaxPictures) Pictures.pop_front();
    }

    // ---- the worker ----
    void Run() {
        std::unique_ptr<TTempo> tempo;
        QByteArray pending; // sound read and filtered, not yet written
        bool ended = false;
        bool draining = false;
        double lastPieceTime = 0.0;
        quint64 doneSerial = 0;
        bool soundAlive = Stream != nullptr;
        pa_operation* drain = nullptr; // the end of the file's sound being played out

        for (;;) {
            double seekTo = -1.0;
            double speed = 1.0;
            quint64 serial = 0;
            TClockSource source;
            {
                std::unique_lock lock(M);
                if (Quit) {
                    lock.unlock();
                    if (drain) {
                        pa_threaded_mainloop_lock(Loop);
                        pa_operation_unref(drain);
                        pa_threaded_mainloop_unlock(Loop);
                    }
                    return;
                }
                if (SeekPending && SeekSerial != doneSerial) {
                    seekTo = SeekTarget;
                    serial = SeekSerial;
                }
                speed = Speed;
                source = Source;
            }

            if (seekTo >= 0.0 || !tempo) {
                // A seek (or the start): drop what is queued, read from the new place.
                if (soundAlive && seekTo >= 0.0) {
                    // The clock subtracts the server's latency from what was written: the
                    // flush and fresh timing must be in before anything new is written, or the
                    // old queue's latency would be taken for the new one's.
                    pa_threaded_mainloop_lock(Loop);
                    if (drain) {
                        pa_operation_cancel(drain);
                        pa_operation_unref(drain);
                        drain = nullptr;
                    }
                    Await(pa_stream_flush(Stream, OperationDone, Loop));
                    Await(pa_stream_update_timing_info(Stream, OperationDone, Loop));
                    pa_threaded_mainloop_unlock(Loop);
                }
                if (seekTo >= 0.0) Reader->Seek(seekTo);
                try {
                    tempo = std::make_unique<TTempo>(kRate, kChannels, speed);
                } catch (const std::exception& e) {
                    qCWarning(lcPlayerMedia).noquote()
                        << QStringLiteral("Playing at %1x keeps the sound at normal speed: %2")
                               .arg(speed)
                               .arg(QString::fromUtf8(e.what()));
                    tempo = std::make_unique<TTempo>(kRate, kChannels, 1.0);
                }
                pending.clear();
                ended = false;
                draining = false;
                lastPieceTime = std::max(0.0, seekTo);
                if (seekTo >= 0.0) {
                    std::lock_guard lock(M);
                    doneSerial = serial;
                    if (SeekSerial == serial) {
                        SeekPending = false;
                        WrittenEnd = SegmentStart = LastPosition = seekTo;
                        if (soundAlive) Source = TClockSource::Sound;
                        Pictures.clear();
                    }
                    source = Source;
                }
                continue;
            }

            if (source == TClockSource::Timer) {
                // No sound to follow: read pictures a little ahead of the timer.
                std::unique_lock lock(M);
                const double now = TimerNow();
                if (ended || lastPieceTime > now + kTimerReadAhead) {
                    Wake.wait_for(lock, std::chrono::milliseconds(20));
                    continue;
                }
                lock.unlock();
                TMediaReader::TPiece piece;
                if (!Reader->Read(piece)) {
                    ended = true;
                    continue;
                }
                lastPieceTime = piece.Time;
                if (!piece.Picture.isNull()) PushPicture(piece.Time, std::move(piece.Picture));
                continue;
            }

            // The sound clock.
            if (pending.isEmpty() && !ended) {
                TMediaReader::TPiece piece;
                if (!Reader->Read(piece)) {
                    ended = true;
                    pending = tempo->Finish();
                } else if (!piece.Picture.isNull()) {
                    PushPicture(piece.Time, std::move(piece.Picture));
                } else if (!piece.Pcm.isEmpty()) {
                    pending = tempo->Process(piece.Pcm);
                }
                continue;
            }

            pa_threaded_mainloop_lock(Loop);
            const pa_stream_state_t state = pa_stream_get_state(Stream);
            if (state != PA_STREAM_READY) {
                pa_threaded_mainloop_unlock(Loop);
                // The server went away: the drawing goes on with the timer.
                soundAlive = false;
                const double at = Position0Locked();
                std::lock_guard lock(M);
                ToTimer(at);
                Problem = QStringLiteral("The sound server stopped.");
                qCWarning(lcPlayerMedia).noquote() << Problem << "The lecture plays on without sound.";
                continue;
            }
            if (!pending.isEmpty()) {
                const size_t writable = pa_stream_writable_size(Stream);
                size_t bytes = std::min<size_t>(writable, size_t(pending.size()));
                bytes -= bytes % kFrameBytes;
                if (bytes == 0) {
                    pa_threaded_mainloop_wait(Loop);
                    pa_threaded_mainloop_unlock(Loop);
                    continue;
                }
                pa_stream_write(Stream, pending.constData(), bytes, nullptr, 0, PA_SEEK_RELATIVE);
                pa_threaded_mainloop_unlock(Loop);
                pending.remove(0, qsizetype(bytes));
                std::lock_guard lock(M);
                WrittenEnd += double(bytes / kFrameBytes) / kRate * speed;
                continue;
            }
            // The file's sound has all been written: let it play out, then the timer carries
            // the clock on to the end of the drawing.
            if (!draining) {
                draining = true;
                drain = pa_stream_drain(Stream, OperationDone, Loop);
            }
            const bool played = !drain || pa_operation_get_state(drain) != PA_OPERATION_RUNNING;
            if (played && drain) {
                pa_operation_unref(drain);
                drain = nullptr;
            }
            pa_threaded_mainloop_unlock(Loop);
            if (played) {
                std::lock_guard lock(M);
                if (!SeekPending) ToTimer(std::min(WrittenEnd, Duration));
                continue;
            }
            std::unique_lock lock(M);
            Wake.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    double Position0Locked() const {
        std::lock_guard lock(M);
        return Position0();
    }
};

TAudioOut::TAudioOut(const QString& mediaPath, double duration) : d(new Impl) {
    d->Duration = std::max(0.0, duration);
    d->TimerStart = Clock::now();
    if (mediaPath.isEmpty()) return;
    try {
        d->Reader = std::make_unique<TMediaReader>(mediaPath, kRate, kChannels);
    } catch (const std::exception& e) {
        d->Problem = QString::fromUtf8(e.what());
        qCWarning(lcPlayerMedia).noquote() << d->Problem;
        return;
    }
    d->HasVideo = d->Reader->HasVideo();
    if (d->Reader->HasAudio()) {
        if (d->OpenSound()) {
            d->Source = TClockSource::Sound;
        } else {
            // The sound server's own word for it, for the log.
            const QString why =
                d->Context ? QString::fromUtf8(pa_strerror(pa_context_errno(d->Context))) : QStringLiteral("no sound server");
            d->CloseSound();
            d->Problem = QStringLiteral("No sound output: the lecture plays without sound.");
            qCWarning(lcPlayerMedia).noquote() << d->Problem << QStringLiteral("(%1)").arg(why);
        }
    }
    d->Worker = std::thread([this] { d->Run(); });
}

TAudioOut::~TAudioOut() {
    {
        std::lock_guard lock(d->M);
        d->Quit = true;
    }
    d->Wake.notify_all();
    d->Signal();
    if (d->Worker.joinable()) d->Worker.join();
    d->CloseSound();
}

TAudioOut::TClockSource TAudioOut::ClockSource() const {
    std::lock_guard lock(d->M);
    return d->Source;
}

QString TAudioOut::Problem() const {
    std::lock_guard lock(d->M);
    return d->Problem;
}

bool TAudioOut::HasVideo() const { return d->HasVideo; }

void TAudioOut::Play() {
    bool sound = false;
    {
        std::lock_guard lock(d->M);
        if (d->Playing) return;
        d->Playing = true;
        d->TimerStart = Clock::now();
        sound = d->Stream != nullptr;
    }
    if (sound) d->Cork(false);
    d->Wake.notify_all();
}

void TAudioOut::Pause() {
    const double at = Position();
    bool sound = false;
    {
        std::lock_guard lock(d->M);
        if (!d->Playing) return;
        if (d->Source == TClockSource::Timer) d->TimerBase = d->TimerNow();
        else d->LastPosition = std::max(d->LastPosition, at);
        d->Playing = false;
        sound = d->Stream != nullptr;
    }
    if (sound) d->Cork(true);
}

bool TAudioOut::Playing() const {
    std::lock_guard lock(d->M);
    return d->Playing;
}

void TAudioOut::Seek(double seconds) {
    seconds = std::clamp(seconds, 0.0, d->Duration);
    {
        std::lock_guard lock(d->M);
        d->TimerBase = seconds;
        d->TimerStart = Clock::now();
        d->LastPosition = seconds;
        d->Pictures.clear();
        if (d->Reader) {
            d->SeekPending = true;
            d->SeekTarget = seconds;
            ++d->SeekSerial;
        }
    }
    d->Wake.notify_all();
    d->Signal();
}

void TAudioOut::SetSpeed(double speed) {
    speed = std::clamp(speed, 0.5, 2.0);
    const double at = Position();
    bool sound = false;
    {
        std::lock_guard lock(d->M);
        if (speed == d->Speed) return;
        if (d->Source == TClockSource::Timer) {
            d->TimerBase = d->TimerNow();
            d->TimerStart = Clock::now();
        }
        d->Speed = speed;
        sound = d->Source == TClockSource::Sound;
    }
    // The sound already queued was made at the old speed: start again from here.
    if (sound) Seek(at);
}

double TAudioOut::Speed() const {
    std::lock_guard lock(d->M);
    return d->Speed;
}

double TAudioOut::Position() const { return d->Position(); }

QImage TAudioOut::PictureAt(double seconds) {
    std::lock_guard lock(d->M);
    QImage due;
    while (!d->Pictures.empty() && d->Pictures.front().first <= seconds + 0.02) {
        due = std::move(d->Pictures.front().second);
        d->Pictures.pop_front();
    }
    return due;
}
