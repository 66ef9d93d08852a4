// The capture graph over the media module: this file turns the lecture's settings (devices,
// profile, output file) into a capture of the module and brings what its threads report
// (preview pictures, a failure) back to the user-interface thread.
#include "record/VideoCap.h"

#include "base/MediaLoader.h"
#include "base/Profiles.h"
#include "base/WorkArea.h"
#include "platform/CaptureDevices.h"
#include "platform/Log.h"
#include "record/media/CaptureApi.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <dlfcn.h>
#include <mutex>

namespace {

struct TMediaApi {
    ChalkonCaptureStartFn Start = nullptr;
    ChalkonCapturePositionFn Position = nullptr;
    ChalkonCaptureFailureFn Failure = nullptr;
    ChalkonCaptureTakePreviewFn TakePreview = nullptr;
    ChalkonCaptureStopFn Stop = nullptr;
    ChalkonMediaProbeFn Probe = nullptr;
};

// The module's entry points, found once; null (with the reason) when the module or one of
// them is missing.
const TMediaApi* MediaApi(QString* why) {
    // The search runs a single time per process, and concurrent first callers wait for it. A
    // failure is remembered as well: later calls return null with the same reason and do not try
    // to load the module again.
    static std::once_flag once;
    static TMediaApi api;
    static bool ok = false;
    static QString error;
    std::call_once(once, [] {
        void* module = MediaModule();
        if (!module) {
            error = QStringLiteral("The recording library cannot be loaded: ") + MediaModuleError();
            return;
        }
        auto find = [&](const char* name) {
            void* f = dlsym(module, name);
            // Only the first missing name is kept as the reason, though the remaining names are
            // still looked up. An empty error at the end therefore means that all six were found.
            if (!f && error.isEmpty())
                error = QStringLiteral("The recording library has no entry point %1.").arg(QLatin1String(name));
            return f;
        };
        api.Start = reinterpret_cast<ChalkonCaptureStartFn>(find("ChalkonCaptureStart"));
        api.Position = reinterpret_cast<ChalkonCapturePositionFn>(find("ChalkonCapturePosition"));
        api.Failure = reinterpret_cast<ChalkonCaptureFailureFn>(find("ChalkonCaptureFailure"));
        api.TakePreview = reinterpret_cast<ChalkonCaptureTakePreviewFn>(find("ChalkonCaptureTakePreview"));
        api.Stop = reinterpret_cast<ChalkonCaptureStopFn>(find("ChalkonCaptureStop"));
        api.Probe = reinterpret_cast<ChalkonMediaProbeFn>(find("ChalkonMediaProbe"));
        ok = error.isEmpty();
    });
    if (!ok && why) *why = error;
    return ok ? &api : nullptr;
}

// An audio lecture is recorded with one fixed sound format whatever audio profile the settings
// name: 64 kbit/s, 44.1 kHz stereo, enough for a voice and a little music.
constexpr int LectureAudioBitRate = 64000;
constexpr int LectureSampleRate = 44100;
constexpr int LectureChannels = 2;

// What a video lecture takes from its profile besides the frame size and rate: the bit rates,
// the sound format and the key-frame spacing. Zero where the profile says nothing usable.
struct TProfileRates {
    int VideoBitRate = 0;
    qint64 KeyFrameSpacing100ns = 0;
    int AudioBitRate = 0, SampleRate = 0, Channels = 0;
};

// Reads the stream settings in one pass over the XML. A file that cannot be opened gives all
// zeros, and a parse error ends the loop with what was read so far; StartCapture then falls back
// to its own values. Element names are compared in lower case, attribute names exactly as written.
TProfileRates ReadProfileRates(const QString& path) {
    TProfileRates r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return r;
    QXmlStreamReader xml(&f);
    // Remembers which stream the reader is in, because the format elements that follow a
    // streamconfig do not say themselves whether they belong to sound or picture.
    enum { None, Audio, Video } stream = None;
    // Text that is no number and values outside lo..hi both become 0, the mark for "not given".
    // With limits 8000 and 48000, "44100" is kept and "96000" gives 0.
    auto number = [](const QXmlStreamAttributes& a, const char* name, qint64 lo, qint64 hi) -> qint64 {
        bool ok = false;
        const qint64 v = a.value(QLatin1String(name)).toLongLong(&ok);
        return ok && v >= lo && v <= hi ? v : 0;
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QString name = xml.name().toString().toLower();
        const QXmlStreamAttributes a = xml.attributes();
        if (name == QLatin1String("streamconfig")) {
            const QString major = a.value(QLatin1String("majortype")).toString().toUpper();
            stream = major.startsWith(QLatin1String("{73647561")) ? Audio
                     : major.startsWith(QLatin1String("{73646976")) ? Video
                                                                     : None;
            const int rate = static_cast<int>(number(a, "bitrate", 8000, 20000000));
            // The first usable rate of each kind wins, because a field still at 0 may be filled by
            // a later stream. Sound is capped at 384000 and video needs at least 32000, both
            // inside the wider range checked above.
            if (stream == Audio && !r.AudioBitRate) r.AudioBitRate = rate <= 384000 ? rate : 0;
            if (stream == Video && !r.VideoBitRate) r.VideoBitRate = rate >= 32000 ? rate : 0;
        } else if (name == QLatin1String("waveformatex") && stream == Audio && !r.SampleRate) {
            r.SampleRate = static_cast<int>(number(a, "nSamplesPerSec", 8000, 48000));
            r.Channels = static_cast<int>(number(a, "nChannels", 1, 2));
        } else if (name == QLatin1String("videomediaprops") && stream == Video && !r.KeyFrameSpacing100ns) {
            r.KeyFrameSpacing100ns = number(a, "maxkeyframespacing", 1, 600LL * 10000000);
        }
    }
    return r;
}

} // namespace

struct TVideoCap::TImpl {
    TVideoCap* Owner = nullptr;
    // Audio and Video are indexes into the device lists, -1 for none selected. State is 0 at first
    // or when a media file could not be read, 1 once a capture has started, 4 after it was
    // stopped, and 3 after a file's length was read.
    int Audio = -1, Video = -1, State = 0;
    qint64 Duration = 0;
    QString AudioId, VideoId, Output;
    QStringList Crossbar;
    int RoutedInput = -1;
    int Width = 0, Height = 0;
    ChalkonCapture* Capture = nullptr;
    const TMediaApi* Api = nullptr;
    // Lives on the user-interface thread; deliveries still queued for it are dropped with it.
    QObject Receiver;
    // True from the moment a preview delivery is queued until it runs. However many pictures the
    // capture threads announce in between, a single call waits in the event queue, so a slow user
    // interface is not flooded.
    std::atomic<bool> PreviewQueued{false};
    // Counts finished captures. A failure report carries the number current when it was raised:
    // one queued under 0 is dropped once Release has made it 1, even if a new capture is already
    // running.
    std::atomic<quint64> Generation{0};

    // Called by the capture's threads.
    static void OnEvent(void* user, int event) {
        auto* d = static_cast<TImpl*>(user);
        if (event == ChalkonCapturePreviewReady) {
            if (d->PreviewQueued.exchange(true)) return; // one is already on its way
            QMetaObject::invokeMethod(&d->Receiver, [d] { d->DeliverPreview(); }, Qt::QueuedConnection);
        } else if (event == ChalkonCaptureFailedEvent) {
            const quint64 generation = d->Generation.load();
            QMetaObject::invokeMethod(
                &d->Receiver, [d, generation] { d->DeliverFailure(generation); }, Qt::QueuedConnection);
        }
    }

    void DeliverPreview() {
        // Cleared before the picture is taken, so a picture that becomes ready during the copy or
        // the handler queues a delivery of its own instead of being swallowed.
        PreviewQueued = false;
        if (!Capture || Width <= 0 || Height <= 0) return;
        QImage frame(Width, Height, QImage::Format_RGB888);
        // The row length is passed along because QImage pads each row to a multiple of four bytes:
        // at 322 pixels a row holds 966 bytes of colour but takes 968.
        if (!Api->TakePreview(Capture, frame.bits(), static_cast<int>(frame.bytesPerLine()))) return;
        if (Owner->PreviewFrame) Owner->PreviewFrame(frame);
    }

    void DeliverFailure(quint64 generation) {
        if (!Capture || generation != Generation.load()) return; // that capture is gone
        char reason[512] = {};
        if (!Api->Failure(Capture, reason, sizeof reason)) return;
        // The handler may stop the capture or more: nothing of this object is used after it.
        if (Owner->CaptureFailed) Owner->CaptureFailed(QString::fromUtf8(reason));
    }

    // Ends the capture and may be called when none runs. The generation goes up only after Stop
    // has returned, so a failure reported while Stop is still working carries the old number and
    // is ignored too.
    void Release() {
        if (!Capture) return;
        Api->Stop(Capture);
        Capture = nullptr;
        ++Generation;
    }
};

TVideoCap::TVideoCap() : d(std::make_unique<TImpl>()) {
    d->Owner = this;
    // Queued deliveries run in the thread Receiver lives in. Moving it to the application's thread
    // brings the callbacks there even when this object is made on another thread; without an
    // application it stays where it was made.
    if (QCoreApplication* app = QCoreApplication::instance()) d->Receiver.moveToThread(app->thread());
}

TVideoCap::~TVideoCap() {
    // The capture holds a raw pointer to the TImpl as its callback argument, so it has to be
    // stopped before that object is destroyed.
    d->Release();
}

// The index counts into a list enumerated afresh on each call, so the device's Id is stored beside
// it and is what the capture later opens. An index out of range returns false and leaves the
// earlier selection as it was.
bool TVideoCap::SelectAudioDevice(int index) {
    const QList<TCaptureDevice> devices = EnumerateAudioCaptureDevices();
    if (index < 0 || index >= devices.size()) return false;
    d->Audio = index;
    d->AudioId = devices[index].Id;
    return true;
}

bool TVideoCap::SelectVideoDevice(int index) {
    const QList<TCaptureDevice> devices = EnumerateVideoCaptureDevices();
    if (index < 0 || index >= devices.size()) return false;
    d->Video = index;
    d->VideoId = devices[index].Id;
    d->Crossbar = CrossbarInputNames(d->VideoId);
    // A routed input belongs to the device it was chosen on, so selecting a device forgets it.
    // RouteCrossbarInput has to be called after SelectVideoDevice to take effect.
    d->RoutedInput = -1;
    return true;
}

int TVideoCap::AudioDevice() const { return d->Audio; }
int TVideoCap::VideoDevice() const { return d->Video; }
QStringList TVideoCap::CrossbarInputs() const { return d->Crossbar; }

void TVideoCap::RouteCrossbarInput(int index) {
    if (d->VideoId.isEmpty() || index < 0 || index >= d->Crossbar.size()) return;
    // The leading :: reaches the free function, which this method of the same name would otherwise
    // hide. The choice is remembered for StartCapture only when the routing succeeded.
    if (::RouteCrossbarInput(d->VideoId, index)) d->RoutedInput = index;
}

void TVideoCap::SetOutputFileName(const QString& path) {
    d->Output = path;
}

// Checks the settings, fills the module's settings structure and starts it. Each refusal is thrown
// as TCaptureError before Capture and State are set, so a failed start leaves no capture to stop.
// The devices, ContentType and output file must be set beforehand, and ProfileFile too for video.
void TVideoCap::StartCapture() {
    // A second start finishes the first recording before the new one begins.
    if (d->Capture) StopCapture();

    // 1 records sound alone and 3 records camera and sound. These numbers differ from the kinds
    // GetRecordedDuration takes, where video is 2.
    if (ContentType != 1 && ContentType != 3)
        throw TCaptureError("Unknown kind of recording: " + std::to_string(ContentType));
    if (d->Output.isEmpty()) throw TCaptureError("No file to record into.");
    if (d->Audio < 0 || d->AudioId.isEmpty()) throw TCaptureError("No audio input device is selected.");

    // Declared outside the video branch because the settings structure keeps only a pointer into
    // it, which must stay valid until Start is called below.
    QByteArray videoSource;
    ChalkonCaptureSettings s{};
    s.videoInput = -1;
    s.audioBitRate = LectureAudioBitRate;
    s.sampleRate = LectureSampleRate;
    s.channels = LectureChannels;
    int width = 0, height = 0;
    if (ContentType == 3) {
        TProfileVideo profile;
        if (!ReadProfileVideo(ProfileFile, profile))
            throw TCaptureError("Cannot read the video profile \"" + ProfileFile.toStdString() + "\".");
        if (profile.Width <= 0 || profile.Height <= 0)
            throw TCaptureError("The video profile \"" + ProfileFile.toStdString() + "\" has no video stream.");
        // A source named in the environment replaces the selected camera: no video device needs to
        // be selected then, and the routed input is not used, so videoInput stays -1.
        videoSource = qgetenv("CHALKON_VIDEO_SOURCE");
        if (videoSource.isEmpty()) {
            if (d->Video < 0 || d->VideoId.isEmpty()) throw TCaptureError("No video input device is selected.");
            videoSource = QFile::encodeName(d->VideoId);
            s.videoInput = d->RoutedInput;
        }
        width = profile.Width;
        height = profile.Height;
        // A rate that is a whole number (or an NTSC one) is kept exact; anything else is held
        // to thousandths.
        const double fps = profile.FrameDuration100ns > 0 ? 1e7 / static_cast<double>(profile.FrameDuration100ns) : 25.0;
        // A frame duration of 400000 gives 25 and becomes 25/1. 333667 gives about 29.97, which is
        // 0.03 away from 30 and fails here, but times 1.001 it is nearly 30 and becomes
        // 30000/1001. 800000 gives 12.5 and ends as 12500/1000.
        if (std::abs(fps - std::round(fps)) < 0.01) {
            s.frameRateNum = static_cast<int>(std::round(fps));
            s.frameRateDen = 1;
        } else if (std::abs(fps * 1.001 - std::round(fps * 1.001)) < 0.01) {
            s.frameRateNum = static_cast<int>(std::round(fps * 1.001)) * 1000;
            s.frameRateDen = 1001;
        } else {
            s.frameRateNum = static_cast<int>(std::round(fps * 1000));
            s.frameRateDen = 1000;
        }
        const TProfileRates rates = ReadProfileRates(ProfileFile);
        // Without a bit rate in the profile: about a tenth of a bit per pixel, which keeps a
        // board's writing sharp.
        s.videoBitRate = rates.VideoBitRate > 0
                             ? rates.VideoBitRate
                             : std::clamp(static_cast<int>(width * height * fps / 10), 128000, 8000000);
        // The spacing is converted from units of 100 ns into frames: 80000000 is 8 seconds, which
        // at 25 frames per second makes 200. The result is at least 1, and without a spacing in
        // the profile the field stays 0.
        if (rates.KeyFrameSpacing100ns > 0)
            s.keyFrameInterval = std::max(1, static_cast<int>(std::round(
                                                 static_cast<double>(rates.KeyFrameSpacing100ns) / 1e7 * fps)));
        // The profile's sound format is taken whole or not at all. If one of the three values is
        // missing, the fixed lecture format set above stays, so the two are never mixed.
        if (rates.AudioBitRate > 0 && rates.SampleRate > 0 && rates.Channels > 0) {
            s.audioBitRate = rates.AudioBitRate;
            s.sampleRate = rates.SampleRate;
            s.channels = rates.Channels;
        }
        s.videoSource = videoSource.constData();
        s.width = width;
        s.height = height;
    }

    QString why;
    const TMediaApi* api = MediaApi(&why);
    if (!api) throw TCaptureError(why.toStdString());
    d->Api = api;

    // These byte arrays own the text that the settings structure points to, so they are named
    // variables that live past the Start call rather than temporaries.
    const QByteArray output = QFile::encodeName(d->Output);
    const QByteArray audio = d->AudioId.toUtf8();
    s.outputFile = output.constData();
    s.audioSource = audio.constData();
    s.notify = &TImpl::OnEvent;
    s.user = d.get();
    // Clearing the lowest bit rounds an odd size down, 641 to 640. DeliverPreview allocates its
    // picture in this size; for an audio lecture both are 0, which makes it return without a
    // picture.
    d->Width = width & ~1;
    d->Height = height & ~1;
    d->PreviewQueued = false;
    char error[512] = {};
    ChalkonCapture* capture = api->Start(&s, error, sizeof error);
    if (!capture) throw TCaptureError(error[0] ? error : "The recording cannot start.");
    d->Capture = capture;
    d->State = 1;
}

void TVideoCap::StopCapture() {
    // Without a running capture the state is left alone, so a file opened earlier keeps its 3.
    if (!d->Capture) return;
    d->Release();
    d->State = 4;
}

qint64 TVideoCap::CurrentPosition() const {
    return d->Capture ? d->Api->Position(d->Capture) : 0;
}

// Reads a file's length without playing it. A running capture is stopped first, and Duration and
// State are reset before anything can fail, so after a false result Duration() is 0 rather than
// the length of an earlier file.
bool TVideoCap::OpenMediaFile(const QString& path) {
    if (d->Capture) StopCapture();
    d->Duration = 0;
    d->State = 0;
    QString why;
    const TMediaApi* api = MediaApi(&why);
    if (!api) {
        qCWarning(lcRecord).noquote() << "Cannot read the length of" << path << "-" << why;
        return false;
    }
    ChalkonMediaInfo info{};
    if (path.isEmpty() || !api->Probe(QFile::encodeName(path).constData(), &info)) {
        // A lecture of the other kind has no such file: only a file that is there is worth a word.
        if (QFileInfo(path).isFile())
            qCWarning(lcRecord).noquote() << "The media file" << path << "cannot be read: it is damaged or not a recording.";
        return false;
    }
    d->Duration = info.duration;
    d->State = 3;
    return true;
}

qint64 TVideoCap::Duration() const { return d->Duration; }
int TVideoCap::State() const { return d->State; }

// Gives the length of the sound (1) or video (2) file in the work folder. Another kind, an unset
// folder or an unreadable file gives 0; the result of OpenMediaFile can be ignored because a
// failure leaves the duration at 0.
qint64 GetRecordedDuration(int kind) {
    if ((kind != 1 && kind != 2) || WorkFolder.isEmpty()) return 0;
    TVideoCap cap;
    cap.OpenMediaFile(WorkFolder + (kind == 1 ? QStringLiteral("$Audio.wma") : QStringLiteral("$Video.wmv")));
    return cap.Duration();
}
