// The capture graph: a sound source (PulseAudio), optionally a picture source (V4L2 camera or
// a generated lavfi picture), encoded to wmav2/wmv2 and written into an ASF file.
//
// Threads: one reader per source and one writer. Readers only read, convert pictures to the
// written size and queue; the writer encodes, muxes and writes. The file is streamed: at most
// one second of pictures and a bounded amount of sound wait in memory, and the file's buffer
// is pushed to the system every second, so a program killed mid-lecture leaves a file that
// decodes up to the last second.
//
// Timing: the sound card is the clock. The media time is the count of sound samples read;
// a picture gets the frame slot of the media time at which it arrived (the newest sound's time
// plus the wall time since it came), so pictures stay with the sound over hours of recording
// even when the camera's and the sound card's clocks drift apart.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include "CaptureApi.h"
#include "FfHandles.h"
#include "MediaCommon.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#define CHALKON_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using media::ErrorText;

constexpr int64_t Units = 10000000; // 100 ns units per second
const AVRational UnitBase = {1, 10000000};

// Sound read but not yet encoded beyond this means the writer cannot keep up (a stalled disk):
// the capture stops with a message instead of filling the memory.
constexpr int64_t MaxQueuedSoundSeconds = 30;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct TItem {
    std::vector<int16_t> sound; // interleaved samples
    ff::Frame picture;          // YUV 4:2:0 at the written size, pts in frame slots
};

// One capture: its sources, its file and its threads. Shared by the capture's handle and the
// threads, so that a reader stuck in a read that never returns (a frozen sound server) can be
// left behind by a stop and still frees everything when its read does return in the end.
class TGraph : public std::enable_shared_from_this<TGraph> {
public:
    // What was asked for.
    std::string output, audioSource, videoSource;
    int videoInput = -1;
    int width = 0, height = 0;
    AVRational fps = {25, 1};
    int videoBitRate = 0, keyFrames = 0;
    int audioBitRate = 0, sampleRate = 0, channels = 0;
    void (*notify)(void*, int) = nullptr;
    void* user = nullptr;

    // Sources.
    ff::InputFormat soundIn;
    ff::InputFormat pictureIn;
    int pictureStream = -1;
    ff::CodecContext pictureDecoder;
    bool paced = false; // a generated source runs as fast as it can: hold it to real time
    ff::Sws toYuv;
    ff::Sws toRgb;

    // The file.
    ff::OutputFormat out;
    ff::CodecContext soundEncoder;
    ff::CodecContext pictureEncoder;
    AVStream* soundStream = nullptr;
    AVStream* pictureStreamOut = nullptr;
    bool fileCreated = false;

    // Between the threads.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<TItem> queue;
    int64_t queuedSamples = 0;
    int queuedPictures = 0;
    int readers = 0;
    bool soundDone = false, pictureDone = false;
    // The writer no longer waits for the readers: a reader is stuck (a frozen sound server).
    bool abandoned = false;
    std::atomic<bool> stopping{false};
    std::atomic<bool> failed{false};
    std::string reason; // under `lock`
    std::atomic<int64_t> position{0};  // media time of the newest sound, 100 ns
    std::atomic<int64_t> soundWall{0}; // av_gettime_relative() when it came, 0 before any
    int64_t startWall = 0;

    std::mutex previewLock;
    std::vector<uint8_t> preview;
    std::atomic<bool> previewWaiting{false};

    std::thread soundThread, pictureThread, writerThread;

    // Held while the owner is told of an event; once the capture is stopped its owner may be
    // gone, and a reader left behind tells nobody.
    std::mutex notifyLock;
    bool silenced = false;

    bool hasPicture() const { return !videoSource.empty(); }

    void tell(int event) {
        std::lock_guard<std::mutex> g(notifyLock);
        if (!silenced && notify) notify(user, event);
    }

    void fail(const std::string& why) {
        bool first = false;
        {
            std::lock_guard<std::mutex> g(lock);
            if (!failed.load()) {
                failed = true;
                reason = why;
                first = true;
            }
        }
        stopping = true;
        wake.notify_all();
        if (first) tell(ChalkonCaptureFailedEvent);
    }

    void readerDone(bool& done) {
        {
            std::lock_guard<std::mutex> g(lock);
            --readers;
            done = true;
        }
        wake.notify_all();
    }

    // No sound for five seconds (ten before the first): the sound input hangs. A read of a
    // frozen sound server never returns, so only the writer can notice.
    bool soundSilent() const {
        const int64_t last = soundWall.load();
        const int64_t limit = last ? 5000000 : 10000000;
        return av_gettime_relative() - (last ? last : startWall) > limit;
    }

    // --- opening -----------------------------------------------------------------------------

    bool openSound(std::string& why) {
        const AVInputFormat* fmt = av_find_input_format("pulse");
        if (!fmt) {
            why = "The FFmpeg libraries have no PulseAudio input.";
            return false;
        }
        ff::Dictionary opts;
        av_dict_set_int(ff::InOut(opts), "sample_rate", sampleRate, 0);
        av_dict_set_int(ff::InOut(opts), "channels", channels, 0);
        // 20 ms a read: the clock moves smoothly and a stop is heard at once.
        av_dict_set_int(ff::InOut(opts), "fragment_size", sampleRate * channels * 2 / 50, 0);
        // What the sound server's mixer shows for this recording.
        av_dict_set(ff::InOut(opts), "name", "Chalkon", 0);
        av_dict_set(ff::InOut(opts), "stream_name", "Lecture recording", 0);
        const int r = avformat_open_input(ff::Out(soundIn), audioSource.c_str(), fmt, ff::InOut(opts));
        if (r < 0) {
            why = "Cannot open the sound input \"" + audioSource + "\": " + ErrorText(r) + ".";
            return false;
        }
        const AVCodecParameters* p = soundIn->nb_streams ? soundIn->streams[0]->codecpar : nullptr;
        if (!p || p->codec_id != AV_CODEC_ID_PCM_S16LE || p->ch_layout.nb_channels != channels ||
            p->sample_rate != sampleRate) {
            why = "The sound input \"" + audioSource + "\" does not deliver the expected samples.";
            return false;
        }
        return true;
    }

    bool openPictureSource(const AVInputFormat* fmt, const std::string& url, bool withFormat, std::string& why) {
        pictureIn.reset(avformat_alloc_context());
        if (!pictureIn) {
            why = "Out of memory.";
            return false;
        }
        if (!paced) pictureIn->flags |= AVFMT_FLAG_NONBLOCK; // a stop must not wait for a silent camera
        ff::Dictionary opts;
        if (!paced) {
            if (withFormat) {
                av_dict_set(ff::InOut(opts), "video_size", (std::to_string(width) + "x" + std::to_string(height)).c_str(), 0);
                av_dict_set(ff::InOut(opts), "framerate", (std::to_string(fps.num) + "/" + std::to_string(fps.den)).c_str(), 0);
            }
            if (videoInput >= 0) av_dict_set_int(ff::InOut(opts), "channel", videoInput, 0);
        }
        // On failure FFmpeg frees the context and the handle is left empty.
        const int r = avformat_open_input(ff::InOut(pictureIn), url.c_str(), fmt, ff::InOut(opts));
        if (r < 0) {
            why = "Cannot open the video input \"" + videoSource + "\": " + ErrorText(r) + ".";
            return false;
        }
        return true;
    }

    bool openPicture(std::string& why) {
        std::string url = videoSource;
        const AVInputFormat* fmt = nullptr;
        if (url.rfind("lavfi:", 0) == 0) {
            url = url.substr(6);
            fmt = av_find_input_format("lavfi");
            paced = true;
        } else {
            fmt = av_find_input_format("video4linux2");
        }
        if (!fmt) {
            why = "The FFmpeg libraries have no input for \"" + videoSource + "\".";
            return false;
        }
        // A camera that cannot deliver the profile's size or rate keeps its own; the picture is
        // scaled to the profile's size anyway.
        if (!openPictureSource(fmt, url, true, why) && (paced || !openPictureSource(fmt, url, false, why)))
            return false;
        for (unsigned i = 0; i < pictureIn->nb_streams; ++i)
            if (pictureIn->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                pictureStream = static_cast<int>(i);
                break;
            }
        if (pictureStream < 0) {
            why = "The video input \"" + videoSource + "\" has no picture.";
            return false;
        }
        const AVCodecParameters* p = pictureIn->streams[pictureStream]->codecpar;
        const AVCodec* dec = avcodec_find_decoder(p->codec_id);
        if (dec) pictureDecoder = ff::MakeCodec(dec);
        if (!pictureDecoder || avcodec_parameters_to_context(pictureDecoder.get(), p) < 0 ||
            avcodec_open2(pictureDecoder.get(), dec, nullptr) < 0) {
            why = "The picture format of \"" + videoSource + "\" cannot be decoded.";
            return false;
        }
        return true;
    }

    ff::CodecContext openEncoder(const char* name, AVStream*& stream, std::string& why, bool sound) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec) {
            why = std::string("The FFmpeg libraries have no ") + name + " encoder.";
            return nullptr;
        }
        ff::CodecContext c = ff::MakeCodec(codec);
        if (!c) {
            why = "Out of memory.";
            return nullptr;
        }
        if (sound) {
            c->sample_fmt = AV_SAMPLE_FMT_FLTP;
            c->sample_rate = sampleRate;
            av_channel_layout_default(&c->ch_layout, channels);
            c->bit_rate = audioBitRate;
            c->time_base = {1, sampleRate};
        } else {
            c->width = width;
            c->height = height;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = av_inv_q(fps);
            c->framerate = fps;
            c->bit_rate = videoBitRate;
            c->gop_size = keyFrames;
            c->max_b_frames = 0;
        }
        if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(c.get(), codec, nullptr);
        if (r >= 0) {
            stream = avformat_new_stream(out.get(), nullptr);
            r = stream ? avcodec_parameters_from_context(stream->codecpar, c.get()) : AVERROR(ENOMEM);
            if (stream) stream->time_base = c->time_base;
        }
        if (r < 0) {
            why = std::string("The ") + name + " encoder does not accept these settings: " + ErrorText(r) + ".";
            return nullptr;
        }
        return c;
    }

    bool openFile(std::string& why) {
        int r = avformat_alloc_output_context2(ff::Out(out), nullptr, "asf", output.c_str());
        if (r < 0 || !out) {
            why = "The FFmpeg libraries cannot write Windows Media files.";
            return false;
        }
        soundEncoder = openEncoder("wmav2", soundStream, why, true);
        if (!soundEncoder) return false;
        if (hasPicture()) {
            pictureEncoder = openEncoder("wmv2", pictureStreamOut, why, false);
            if (!pictureEncoder) return false;
        }
        r = avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            why = "Cannot create the file \"" + output + "\": " + ErrorText(r) + ".";
            return false;
        }
        fileCreated = true;
        r = avformat_write_header(out.get(), nullptr);
        if (r >= 0) {
            avio_flush(out->pb);
            r = out->pb->error;
        }
        if (r < 0) {
            why = "Cannot write the file \"" + output + "\": " + ErrorText(r) + ".";
            return false;
        }
        return true;
    }

    bool open(const ChalkonCaptureSettings& s, std::string& why) {
        output = s.outputFile ? s.outputFile : "";
        audioSource = s.audioSource ? s.audioSource : "";
        videoSource = s.videoSource ? s.videoSource : "";
        videoInput = s.videoInput;
        width = s.width & ~1; // 4:2:0 pictures have even sizes
        height = s.height & ~1;
        videoBitRate = s.videoBitRate;
        audioBitRate = s.audioBitRate;
        sampleRate = s.sampleRate;
        channels = s.channels;
        notify = s.notify;
        user = s.user;
        if (output.empty()) {
            why = "No output file is given.";
            return false;
        }
        if (audioSource.empty()) {
            why = "No sound input is given.";
            return false;
        }
        if (sampleRate < 8000 || sampleRate > 48000 || channels < 1 || channels > 2 || audioBitRate <= 0) {
            why = "The sound settings are not usable.";
            return false;
        }
        if (hasPicture()) {
            if (width < 16 || height < 16 || width > 4096 || height > 4096 || s.frameRateNum <= 0 ||
                s.frameRateDen <= 0 || videoBitRate <= 0) {
                why = "The video settings are not usable.";
                return false;
            }
            av_reduce(&fps.num, &fps.den, s.frameRateNum, s.frameRateDen, 1 << 30);
            const double rate = av_q2d(fps);
            if (rate < 1 || rate > 120) {
                why = "The frame rate is not usable.";
                return false;
            }
            keyFrames = s.keyFrameInterval > 0 ? s.keyFrameInterval : std::max(1, static_cast<int>(rate * 4));
            preview.assign(static_cast<size_t>(width) * height * 3, 0);
        }
        if (!openSound(why)) return false;
        if (hasPicture() && !openPicture(why)) return false;
        return openFile(why);
    }

    // --- reading -----------------------------------------------------------------------------

    void soundLoop() {
        const ff::Packet packet = ff::MakePacket();
        AVPacket* pkt = packet.get();
        const int frameBytes = 2 * channels;
        int64_t samples = 0;
        while (pkt && !stopping) {
            const int r = av_read_frame(soundIn.get(), pkt);
            if (r == AVERROR(EAGAIN)) {
                sleepMs(5);
                continue;
            }
            if (r < 0) {
                if (!stopping) fail("The sound input stopped: " + ErrorText(r) + ".");
                break;
            }
            const int n = pkt->size / frameBytes;
            if (n > 0) {
                TItem item;
                item.sound.resize(static_cast<size_t>(n) * channels);
                std::memcpy(item.sound.data(), pkt->data, static_cast<size_t>(n) * frameBytes);
                bool full = false;
                {
                    std::lock_guard<std::mutex> g(lock);
                    full = queuedSamples > MaxQueuedSoundSeconds * sampleRate;
                    if (!full) {
                        queuedSamples += n;
                        queue.push_back(std::move(item));
                    }
                }
                if (full) {
                    av_packet_unref(pkt);
                    fail("The recording cannot be written fast enough.");
                    break;
                }
                wake.notify_all();
                samples += n;
                position = av_rescale(samples, Units, sampleRate);
                soundWall = av_gettime_relative();
            }
            av_packet_unref(pkt);
        }
        readerDone(soundDone);
    }

    // The media time now: the newest sound's time plus the wall time since it came (at most
    // 0.2 s, so that a stalled sound input holds the pictures back instead of running ahead).
    int64_t mediaNow() const {
        const int64_t now = av_gettime_relative();
        const int64_t wall = soundWall.load();
        if (wall == 0) return std::clamp<int64_t>((now - startWall) * 10, 0, Units / 5);
        return position.load() + std::clamp<int64_t>((now - wall) * 10, 0, Units / 5);
    }

    // Puts one decoded picture into its frame slot: scaled for the file, and converted for the
    // preview when the last preview picture has been taken.
    bool takePicture(const AVFrame* src, int64_t& lastSlot) {
        const int64_t slot = av_rescale_q_rnd(mediaNow(), UnitBase, av_inv_q(fps), AV_ROUND_NEAR_INF);
        if (slot <= lastSlot) return true; // a second picture for the same slot
        {
            std::lock_guard<std::mutex> g(lock);
            if (queuedPictures >= std::max(1, fps.num / fps.den)) return true; // the writer is behind
        }
        // The cached context is freed by FFmpeg when it is replaced or cannot be made.
        toYuv.reset(sws_getCachedContext(toYuv.release(), src->width, src->height,
                                         static_cast<AVPixelFormat>(src->format), width, height, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!toYuv) {
            fail("The picture format of the video input cannot be converted.");
            return false;
        }
        ff::Frame yuv = ff::MakeFrame();
        if (!yuv) return true;
        yuv->format = AV_PIX_FMT_YUV420P;
        yuv->width = width;
        yuv->height = height;
        if (av_frame_get_buffer(yuv.get(), 0) < 0) return true;
        sws_scale(toYuv.get(), src->data, src->linesize, 0, src->height, yuv->data, yuv->linesize);
        yuv->pts = slot;
        lastSlot = slot;

        if (!previewWaiting.load()) {
            toRgb.reset(sws_getCachedContext(toRgb.release(), width, height, AV_PIX_FMT_YUV420P, width, height,
                                             AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (toRgb) {
                {
                    std::lock_guard<std::mutex> g(previewLock);
                    uint8_t* dst[4] = {preview.data(), nullptr, nullptr, nullptr};
                    int dstStride[4] = {width * 3, 0, 0, 0};
                    sws_scale(toRgb.get(), yuv->data, yuv->linesize, 0, height, dst, dstStride);
                    previewWaiting = true;
                }
                tell(ChalkonCapturePreviewReady);
            }
        }

        TItem item;
        item.picture = std::move(yuv);
        {
            std::lock_guard<std::mutex> g(lock);
            ++queuedPictures;
            queue.push_back(std::move(item));
        }
        wake.notify_all();
        return true;
    }

    void pictureLoop() {
        const ff::Packet packet = ff::MakePacket();
        const ff::Frame decoded = ff::MakeFrame();
        AVPacket* pkt = packet.get();
        AVFrame* frame = decoded.get();
        int64_t lastSlot = -1;
        const AVRational tb = pictureIn->streams[pictureStream]->time_base;
        while (pkt && frame && !stopping) {
            const int r = av_read_frame(pictureIn.get(), pkt);
            if (r == AVERROR(EAGAIN)) {
                sleepMs(5);
                continue;
            }
            if (r < 0) {
                // A generated picture that comes to its end leaves the sound recording on.
                if (!stopping && !(paced && r == AVERROR_EOF))
                    fail("The video input stopped: " + ErrorText(r) + ".");
                break;
            }
            if (pkt->stream_index != pictureStream) {
                av_packet_unref(pkt);
                continue;
            }
            if (paced && pkt->pts != AV_NOPTS_VALUE) {
                // A generated picture is shown at its own time since the start, so that one
                // whose first picture comes late comes late here too.
                const int64_t due = startWall + av_rescale_q(std::max<int64_t>(pkt->pts, 0), tb, AVRational{1, 1000000});
                for (int64_t now = av_gettime_relative(); now < due && !stopping; now = av_gettime_relative())
                    sleepMs(static_cast<int>(std::min<int64_t>((due - now) / 1000 + 1, 20)));
            }
            bool ok = avcodec_send_packet(pictureDecoder.get(), pkt) >= 0;
            av_packet_unref(pkt);
            while (ok && avcodec_receive_frame(pictureDecoder.get(), frame) >= 0) {
                ok = takePicture(frame, lastSlot);
                av_frame_unref(frame);
            }
        }
        readerDone(pictureDone);
    }

    // --- writing -----------------------------------------------------------------------------

    bool writeFailed = false;

    bool encode(AVCodecContext* enc, AVStream* st, const AVFrame* frame) {
        int r = avcodec_send_frame(enc, frame);
        const ff::Packet packet = ff::MakePacket();
        AVPacket* pkt = packet.get();
        while (r >= 0 && pkt) {
            r = avcodec_receive_packet(enc, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                r = 0;
                break;
            }
            if (r < 0) break;
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            r = av_interleaved_write_frame(out.get(), pkt);
        }
        if (r < 0) {
            writeFailed = true;
            fail("The recording cannot be written: " + ErrorText(r) + ".");
            return false;
        }
        return true;
    }

    void writerLoop() {
        std::vector<std::vector<float>> pending(static_cast<size_t>(channels));
        const int frameSize = soundEncoder->frame_size > 0 ? soundEncoder->frame_size : 2048;
        int64_t soundPts = 0;
        const ff::Frame soundFrameHandle = ff::MakeFrame();
        AVFrame* soundFrame = soundFrameHandle.get();
        int64_t lastFlush = av_gettime_relative();

        auto encodeSound = [&](bool final) {
            while (!writeFailed && soundFrame &&
                   (pending[0].size() >= static_cast<size_t>(frameSize) || (final && !pending[0].empty()))) {
                av_frame_unref(soundFrame);
                soundFrame->format = AV_SAMPLE_FMT_FLTP;
                soundFrame->sample_rate = sampleRate;
                av_channel_layout_copy(&soundFrame->ch_layout, &soundEncoder->ch_layout);
                soundFrame->nb_samples = frameSize;
                if (av_frame_get_buffer(soundFrame, 0) < 0) break;
                const size_t n = std::min(pending[0].size(), static_cast<size_t>(frameSize));
                for (int ch = 0; ch < channels; ++ch) {
                    auto& p = pending[static_cast<size_t>(ch)];
                    float* dst = reinterpret_cast<float*>(soundFrame->data[ch]);
                    std::copy(p.begin(), p.begin() + static_cast<long>(n), dst);
                    std::fill(dst + n, dst + frameSize, 0.0f); // the last frame ends in silence
                    p.erase(p.begin(), p.begin() + static_cast<long>(n));
                }
                soundFrame->pts = soundPts;
                soundPts += frameSize;
                encode(soundEncoder.get(), soundStream, soundFrame);
            }
        };

        for (;;) {
            TItem item;
            {
                std::unique_lock<std::mutex> g(lock);
                for (;;) {
                    if (!abandoned && readers > 0 && !soundDone && soundSilent()) {
                        abandoned = true;
                        g.unlock();
                        fail("The sound input delivers nothing.");
                        g.lock();
                    }
                    if (!queue.empty() || readers == 0 || abandoned) break;
                    wake.wait_for(g, std::chrono::milliseconds(500));
                }
                if (queue.empty() && (readers == 0 || abandoned)) break;
                item = std::move(queue.front());
                queue.pop_front();
                if (item.picture)
                    --queuedPictures;
                else
                    queuedSamples -= static_cast<int64_t>(item.sound.size()) / channels;
            }
            if (item.picture) {
                if (!writeFailed) encode(pictureEncoder.get(), pictureStreamOut, item.picture.get());
                item.picture.reset();
            } else if (!writeFailed) {
                const size_t n = item.sound.size() / static_cast<size_t>(channels);
                for (int ch = 0; ch < channels; ++ch) {
                    auto& p = pending[static_cast<size_t>(ch)];
                    for (size_t i = 0; i < n; ++i)
                        p.push_back(item.sound[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)] / 32768.0f);
                }
                encodeSound(false);
            }
            const int64_t now = av_gettime_relative();
            if (!writeFailed && now - lastFlush >= 1000000) {
                lastFlush = now;
                avio_flush(out->pb);
                if (out->pb->error < 0) {
                    writeFailed = true;
                    fail("The recording cannot be written: " + ErrorText(out->pb->error) + ".");
                }
            }
        }

        if (!writeFailed) {
            encodeSound(true);
            if (!writeFailed) encode(soundEncoder.get(), soundStream, nullptr);
            if (!writeFailed && pictureEncoder) encode(pictureEncoder.get(), pictureStreamOut, nullptr);
            const int r = av_write_trailer(out.get());
            if (r < 0 && !writeFailed) fail("The recording cannot be finished: " + ErrorText(r) + ".");
        }
        if (avio_closep(&out->pb) < 0 && !writeFailed) fail("The recording cannot be finished.");
    }

    // Each thread holds the graph: one that outlives a stop keeps what it reads from alive.
    void run() {
        startWall = av_gettime_relative();
        readers = hasPicture() ? 2 : 1;
        const std::shared_ptr<TGraph> self = shared_from_this();
        writerThread = std::thread([self] { self->writerLoop(); });
        soundThread = std::thread([self] { self->soundLoop(); });
        if (hasPicture()) pictureThread = std::thread([self] { self->pictureLoop(); });
    }

    // Stops the threads and finishes the file; nothing is told to the owner after it. False
    // when a reader is stuck in a read that does not return: it is left running rather than
    // hang the caller, holding the graph until its read returns; the file is finished without it.
    bool stop() {
        stopping = true;
        wake.notify_all();
        bool soundEnded = false, pictureEnded = false;
        {
            std::unique_lock<std::mutex> g(lock);
            auto ended = [&] {
                soundEnded = soundDone || !soundThread.joinable();
                pictureEnded = pictureDone || !pictureThread.joinable();
                return soundEnded && pictureEnded;
            };
            // A reader the writer has already found hanging gets no more time.
            wake.wait_for(g, abandoned ? std::chrono::milliseconds(200) : std::chrono::milliseconds(3000), ended);
            ended();
            if (!soundEnded || !pictureEnded) abandoned = true;
        }
        wake.notify_all();
        for (auto [t, done] : {std::pair{&soundThread, soundEnded}, std::pair{&pictureThread, pictureEnded}}) {
            if (!t->joinable()) continue;
            if (done)
                t->join();
            else
                t->detach();
        }
        const bool stuck = !soundEnded || !pictureEnded;
        if (writerThread.joinable()) writerThread.join();
        {
            std::lock_guard<std::mutex> g(notifyLock);
            silenced = true;
        }
        return !stuck;
    }
};

} // namespace

// What the program holds: the graph, shared with the graph's threads.
struct ChalkonCapture {
    std::shared_ptr<TGraph> graph;
};

CHALKON_EXPORT ChalkonCapture* ChalkonCaptureStart(const ChalkonCaptureSettings* settings, char* error,
                                                   int errorSize) {
    media::InitFFmpeg();
    if (!settings) {
        media::CopyText(error, errorSize, "No settings.");
        return nullptr;
    }
    auto graph = std::make_shared<TGraph>();
    std::string why;
    if (!graph->open(*settings, why)) {
        const bool created = graph->fileCreated;
        graph.reset(); // closes the sources and the file
        // A file that never got a recording is not kept.
        if (created) unlink(settings->outputFile);
        media::CopyText(error, errorSize, why);
        return nullptr;
    }
    graph->run();
    return new ChalkonCapture{std::move(graph)};
}

CHALKON_EXPORT int64_t ChalkonCapturePosition(const ChalkonCapture* capture) {
    return capture ? capture->graph->position.load() : 0;
}

CHALKON_EXPORT int ChalkonCaptureFailure(const ChalkonCapture* capture, char* reason, int reasonSize) {
    if (!capture || !capture->graph->failed.load()) return 0;
    TGraph& g = *capture->graph;
    std::lock_guard<std::mutex> held(g.lock);
    media::CopyText(reason, reasonSize, g.reason);
    return 1;
}

CHALKON_EXPORT int ChalkonCaptureTakePreview(ChalkonCapture* capture, uint8_t* rgb, int stride) {
    if (!capture || !rgb) return 0;
    TGraph& g = *capture->graph;
    if (!g.hasPicture() || !g.previewWaiting.load()) return 0;
    std::lock_guard<std::mutex> held(g.previewLock);
    const size_t row = static_cast<size_t>(g.width) * 3;
    for (int y = 0; y < g.height; ++y)
        std::memcpy(rgb + static_cast<ptrdiff_t>(y) * stride, g.preview.data() + row * static_cast<size_t>(y), row);
    g.previewWaiting = false;
    return 1;
}

CHALKON_EXPORT void ChalkonCaptureStop(ChalkonCapture* capture) {
    if (!capture) return;
    // A reader stuck in its read keeps the graph until the read returns; everything else goes now.
    capture->graph->stop();
    delete capture;
}
