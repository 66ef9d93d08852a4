// The recording engine behind libframecast: records the screen (with the pointer) and the
// default sound input into a Windows Media file (ASF container, WMV8 picture, WMA2 sound).
// The screen is the X screen of $DISPLAY on an X11 session, and the screen the desktop shares
// through its ScreenCast portal on a Wayland session (PortalScreen.h). libframecast loads it
// on the first recording, so that FFmpeg is not loaded with the program. Its entry points
// start and end a recording and say why the last start failed (PortalScreen.cpp adds the
// screen's own two); everything else is hidden. The picture and the sound are each read,
// converted and encoded on their own thread; both hand their packets to one muxer under a
// lock. Packets are written and flushed as they come, so a recorder that is killed leaves a
// file that plays up to its last second. What goes wrong while recording (no sound, a full
// disk) is written to the standard error output, as the program that loaded the library has
// nowhere else to look.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "FfHandles.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "PortalScreen.h"
#include "platform/SessionKind.h"

namespace {

// Screen lectures show hand-written strokes and slides: 15 pictures a second keep a stroke
// fluid while leaving most of the machine to the program being recorded.
constexpr int kFramesPerSecond = 15;
// A picture every five seconds is a key frame: players can seek, and a cut-off file loses
// at most those seconds of picture detail.
constexpr int kKeyFrameSeconds = 5;
// Fixed quantiser: text and ink stay sharp whatever moves, and a still screen costs nearly
// nothing.
constexpr int kQuantiser = 4;
constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kAudioBitRate = 128000;
// A tenth of a second of sound per read from the sound server: without it the server may
// hand over two seconds at a time.
constexpr int kFragmentBytes = kSampleRate * kChannels * 2 / 10;
constexpr int64_t kDrainMicros = 1000000;

std::string ErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// A failure while recording: the recording goes on as far as it can, and the reason is left
// where someone may read it.
void Report(const std::string& what) {
    std::fprintf(stderr, "framecast: %s\n", what.c_str());
}

// Opens a capture device; on failure `why` says why.
ff::InputFormat OpenInput(const char* format, const char* url, ff::Dictionary options, const std::string& shown,
                          std::string& why) {
    const AVInputFormat* fmt = av_find_input_format(format);
    if (!fmt) {
        why = std::string("The FFmpeg libraries have no ") + format + " input.";
        return nullptr;
    }
    ff::InputFormat ctx;
    const int ret = avformat_open_input(ff::Out(ctx), url, fmt, ff::InOut(options));
    if (ret < 0) {
        why = "Cannot open " + shown + ": " + ErrorText(ret) + ".";
        return nullptr;
    }
    return ctx;
}

// The muxer and its file. Both threads write through Write(); Finish() writes the trailer.
class Output {
public:
    bool Create(std::string& why) {
        const int r = avformat_alloc_output_context2(ff::Out(m_ctx), nullptr, "asf", nullptr);
        if (r >= 0 && m_ctx) return true;
        why = "The FFmpeg libraries cannot write Windows Media files.";
        return false;
    }
    AVFormatContext* Ctx() const { return m_ctx.get(); }

    // Opens the file and writes the header; on failure nothing is left on disk.
    bool Open(const std::string& path, std::string& why) {
        m_path = path;
        // "file:" so that a name with a colon is never taken for another protocol.
        int r = avio_open(&m_ctx->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            why = "Cannot create the file \"" + path + "\": " + ErrorText(r) + ".";
            return false;
        }
        m_ctx->flush_packets = 1; // every packet reaches the disk at once
        r = avformat_write_header(m_ctx.get(), nullptr);
        if (r < 0) {
            avio_closep(&m_ctx->pb);
            unlink(path.c_str());
            why = "Cannot write the file \"" + path + "\": " + ErrorText(r) + ".";
            return false;
        }
        return true;
    }

    void Write(AVPacket* pkt) {
        std::lock_guard lock(m_lock);
        if (m_finished) return;
        const int r = av_interleaved_write_frame(m_ctx.get(), pkt);
        // Said once: a full disk fails every packet after the first.
        if (r < 0 && !m_writeFailed) {
            m_writeFailed = true;
            Report("the recording \"" + m_path + "\" cannot be written: " + ErrorText(r) + ".");
        }
    }

    void Finish() {
        std::lock_guard lock(m_lock);
        if (m_finished) return;
        m_finished = true;
        int r = av_write_trailer(m_ctx.get());
        const int closed = avio_closep(&m_ctx->pb);
        if (r >= 0) r = closed;
        if (r < 0 && !m_writeFailed)
            Report("the recording \"" + m_path + "\" cannot be finished: " + ErrorText(r) + ".");
    }

private:
    ff::OutputFormat m_ctx;
    std::string m_path;
    std::mutex m_lock;
    bool m_finished = false;
    bool m_writeFailed = false;
};

// Sends one frame (or the end, with nullptr) to an encoder and writes what comes out.
void EncodeAndWrite(AVCodecContext* enc, AVStream* stream, AVFrame* frame, AVPacket* pkt,
                    Output& out) {
    if (avcodec_send_frame(enc, frame) < 0) return;
    while (avcodec_receive_packet(enc, pkt) >= 0) {
        av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
        pkt->stream_index = stream->index;
        out.Write(pkt); // takes the packet's data, leaves it blank
        av_packet_unref(pkt);
    }
}

class VideoPart {
public:
    bool Open(const AVOutputFormat* container, std::string& why) {
        if (SessionKind() == TSessionKind::Wayland) {
            if (!OpenPortalScreen(why)) return false;
        } else {
            ff::Dictionary opts;
            av_dict_set(ff::InOut(opts), "framerate", std::to_string(kFramesPerSecond).c_str(), 0);
            av_dict_set(ff::InOut(opts), "draw_mouse", "1", 0);
            // No size given: x11grab takes the whole screen of $DISPLAY.
            const char* display = getenv("DISPLAY");
            if (!display || !*display) {
                why = "There is no X display to record (DISPLAY is not set).";
                return false;
            }
            const std::string shown = std::string("the screen \"") + display + "\"";
            m_in = OpenInput("x11grab", display, std::move(opts), shown, why);
            if (!m_in) return false;
            if (m_in->nb_streams < 1) {
                why = "The screen \"" + std::string(display) + "\" delivers no picture.";
                return false;
            }
            const AVCodecParameters* par = m_in->streams[0]->codecpar;
            m_width = par->width;
            m_height = par->height;
            m_inFormat = static_cast<AVPixelFormat>(par->format);
        }
        if (m_width < 16 || m_height < 16 || m_inFormat == AV_PIX_FMT_NONE) {
            why = "The screen delivers no usable picture.";
            return false;
        }

        const AVCodec* codec = avcodec_find_encoder_by_name("wmv2");
        if (!codec) {
            why = "The FFmpeg libraries have no wmv2 encoder.";
            return false;
        }
        m_enc = ff::MakeCodec(codec);
        if (!m_enc) {
            why = "Out of memory.";
            return false;
        }
        // The encoder works on whole 2x2 blocks of colour: an odd last row or column is left out.
        m_enc->width = m_width & ~1;
        m_enc->height = m_height & ~1;
        m_enc->pix_fmt = AV_PIX_FMT_YUV420P;
        m_enc->time_base = AVRational{1, kFramesPerSecond};
        m_enc->framerate = AVRational{kFramesPerSecond, 1};
        m_enc->gop_size = kFramesPerSecond * kKeyFrameSeconds;
        m_enc->flags |= AV_CODEC_FLAG_QSCALE;
        m_enc->global_quality = FF_QP2LAMBDA * kQuantiser;
        m_enc->thread_count = 1;
        if (container->flags & AVFMT_GLOBALHEADER) m_enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int r = avcodec_open2(m_enc.get(), codec, nullptr);
        if (r < 0) {
            why = "The wmv2 encoder does not accept a " + std::to_string(m_enc->width) + "x" +
                  std::to_string(m_enc->height) + " picture: " + ErrorText(r) + ".";
            return false;
        }

        // Same size in and out: a colour conversion only (an odd edge is cut, not scaled).
        m_sws.reset(sws_getContext(m_enc->width, m_enc->height, m_inFormat, m_enc->width, m_enc->height,
                                   AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
        if (!m_sws) {
            why = "The screen's picture format cannot be converted.";
            return false;
        }
        m_frame = ff::MakeFrame();
        m_pkt = ff::MakePacket();
        m_outPkt = ff::MakePacket();
        if (!m_frame || !m_pkt || !m_outPkt) {
            why = "Out of memory.";
            return false;
        }
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = m_enc->width;
        m_frame->height = m_enc->height;
        if (av_frame_get_buffer(m_frame.get(), 0) < 0) {
            why = "Out of memory.";
            return false;
        }
        return true;
    }

    bool AddStream(Output& out) {
        m_stream = avformat_new_stream(out.Ctx(), nullptr);
        if (!m_stream) return false;
        m_stream->time_base = m_enc->time_base;
        return avcodec_parameters_from_context(m_stream->codecpar, m_enc.get()) >= 0;
    }

    // Until told to stop (or the display goes away): grab, convert, encode, write.
    void Run(Output& out, const std::atomic<bool>& stop, int64_t startMicros) {
        const AVRational inBase = m_portal ? AV_TIME_BASE_Q : m_in->streams[0]->time_base;
        while (!stop.load()) {
            const int ret = m_portal ? m_portal->Read(m_pkt.get()) : av_read_frame(m_in.get(), m_pkt.get());
            if (ret == AVERROR(EAGAIN)) {
                av_usleep(5000);
                continue;
            }
            if (ret < 0) break;
            // The grabber stamps each picture with the wall clock: its place in the film is
            // the time since recording started, so a slow moment drops pictures, not time.
            int64_t pts = m_pkt->pts == AV_NOPTS_VALUE
                              ? m_lastPts + 1
                              : av_rescale_q_rnd(m_pkt->pts - av_rescale_q(startMicros, AV_TIME_BASE_Q, inBase),
                                                 inBase, m_enc->time_base,
                                                 static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
            if (pts < 0) pts = 0;
            if (pts > m_lastPts) {
                Convert(m_pkt.get());
                m_frame->pts = pts;
                m_lastPts = pts;
                EncodeAndWrite(m_enc.get(), m_stream, m_frame.get(), m_outPkt.get(), out);
            }
            av_packet_unref(m_pkt.get());
        }
        EncodeAndWrite(m_enc.get(), m_stream, nullptr, m_outPkt.get(), out);
    }

private:
    // ---- The screen of a Wayland session: the desktop's ScreenCast portal (never XWayland's
    // root window, which would record black where the native programs are).
    bool OpenPortalScreen(std::string& why) {
        m_portal = std::make_unique<PortalScreen>(kFramesPerSecond);
        if (!m_portal->Open(why)) return false;
        m_width = m_portal->Width();
        m_height = m_portal->Height();
        m_inFormat = m_portal->Format();
        return true;
    }
    std::unique_ptr<PortalScreen> m_portal;
    // ----

    void Convert(const AVPacket* pkt) {
        uint8_t* src[4] = {};
        int srcLines[4] = {};
        if (av_image_fill_arrays(src, srcLines, pkt->data, m_inFormat, m_width, m_height, 1) < 0)
            return;
        if (av_frame_make_writable(m_frame.get()) < 0) return;
        sws_scale(m_sws.get(), src, srcLines, 0, m_frame->height, m_frame->data, m_frame->linesize);
    }

    ff::InputFormat m_in;
    ff::CodecContext m_enc;
    AVStream* m_stream = nullptr;
    ff::Sws m_sws;
    ff::Frame m_frame;
    ff::Packet m_pkt, m_outPkt;
    int m_width = 0, m_height = 0;
    AVPixelFormat m_inFormat = AV_PIX_FMT_NONE;
    int64_t m_lastPts = -1;
};

class AudioPart {
public:
    bool Open(const AVOutputFormat* container, std::string& why) {
        ff::Dictionary opts;
        av_dict_set(ff::InOut(opts), "sample_rate", std::to_string(kSampleRate).c_str(), 0);
        av_dict_set(ff::InOut(opts), "channels", std::to_string(kChannels).c_str(), 0);
        av_dict_set(ff::InOut(opts), "fragment_size", std::to_string(kFragmentBytes).c_str(), 0);
        av_dict_set(ff::InOut(opts), "stream_name", "Screen lecture", 0);
        m_in = OpenInput("pulse", "default", std::move(opts), "the default sound input", why);
        if (!m_in) return false;
        const AVCodecParameters* par = m_in->nb_streams > 0 ? m_in->streams[0]->codecpar : nullptr;
        if (!par || par->codec_id != AV_CODEC_ID_PCM_S16LE || par->ch_layout.nb_channels < 1) {
            why = "The default sound input does not deliver the expected samples.";
            return false;
        }
        m_inChannels = par->ch_layout.nb_channels;
        m_inRate = par->sample_rate;

        const AVCodec* codec = avcodec_find_encoder_by_name("wmav2");
        if (!codec) {
            why = "The FFmpeg libraries have no wmav2 encoder.";
            return false;
        }
        m_enc = ff::MakeCodec(codec);
        if (!m_enc) {
            why = "Out of memory.";
            return false;
        }
        m_enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_enc->sample_rate = kSampleRate;
        av_channel_layout_default(&m_enc->ch_layout, kChannels);
        m_enc->bit_rate = kAudioBitRate;
        m_enc->time_base = AVRational{1, kSampleRate};
        if (container->flags & AVFMT_GLOBALHEADER) m_enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(m_enc.get(), codec, nullptr);
        if (r < 0) {
            why = "The wmav2 encoder does not accept these settings: " + ErrorText(r) + ".";
            return false;
        }

        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, m_inChannels);
        r = swr_alloc_set_opts2(ff::Out(m_swr), &m_enc->ch_layout, AV_SAMPLE_FMT_FLTP, kSampleRate, &inLayout,
                                AV_SAMPLE_FMT_S16, m_inRate, 0, nullptr);
        if (r >= 0) r = swr_init(m_swr.get());
        if (r < 0) {
            why = "The sound input's samples cannot be converted: " + ErrorText(r) + ".";
            return false;
        }
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, kSampleRate));
        m_frame = ff::MakeFrame();
        m_pkt = ff::MakePacket();
        m_outPkt = ff::MakePacket();
        if (!m_fifo || !m_frame || !m_pkt || !m_outPkt) {
            why = "Out of memory.";
            return false;
        }
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = kSampleRate;
        m_frame->nb_samples = m_enc->frame_size;
        av_channel_layout_copy(&m_frame->ch_layout, &m_enc->ch_layout);
        if (av_frame_get_buffer(m_frame.get(), 0) < 0) {
            why = "Out of memory.";
            return false;
        }
        return true;
    }

    bool AddStream(Output& out) {
        m_stream = avformat_new_stream(out.Ctx(), nullptr);
        if (!m_stream) return false;
        m_stream->time_base = m_enc->time_base;
        return avcodec_parameters_from_context(m_stream->codecpar, m_enc.get()) >= 0;
    }

    void Run(Output& out, const std::atomic<bool>& stop, int64_t startMicros) {
        const AVRational inBase = m_in->streams[0]->time_base;
        std::unique_ptr<uint8_t*[], void (*)(uint8_t**)> converted(nullptr, [](uint8_t** p) {
            if (p) av_freep(&p[0]);
            delete[] p;
        });
        int convertedCapacity = 0;
        // The sound server hands sound over a little after it was heard: after the stop, what
        // was heard before it is still read, for at most a second.
        int64_t stopMicros = -1;
        for (;;) {
            if (stopMicros < 0 && stop.load()) stopMicros = av_gettime();
            // Stopped before any sound came: there is nothing to wait for.
            if (stopMicros >= 0 && (m_nextPts < 0 || av_gettime() - stopMicros > kDrainMicros)) break;
            const int ret = av_read_frame(m_in.get(), m_pkt.get());
            if (ret == AVERROR(EAGAIN)) {
                av_usleep(5000);
                continue;
            }
            if (ret < 0) { // the sound server went away: the picture goes on alone
                if (stopMicros < 0) Report("the sound input stopped: " + ErrorText(ret) + "; recording the screen without sound.");
                break;
            }
            if (stopMicros >= 0 && m_pkt->pts != AV_NOPTS_VALUE &&
                av_rescale_q(m_pkt->pts, inBase, AV_TIME_BASE_Q) >= stopMicros) {
                av_packet_unref(m_pkt.get());
                break;
            }
            if (m_nextPts < 0) {
                // The sound server starts late: silence fills the time from the start of the
                // picture to the first sound heard, so both begin at 0 and stay in step.
                const int64_t at = m_pkt->pts == AV_NOPTS_VALUE
                                       ? 0
                                       : av_rescale_q(m_pkt->pts, inBase, AV_TIME_BASE_Q) - startMicros;
                m_nextPts = 0;
                if (at > 0) WriteSilence(int(av_rescale(at, kSampleRate, AV_TIME_BASE)));
            }
            const int inSamples = m_pkt->size / (2 * m_inChannels);
            const int outMax = swr_get_out_samples(m_swr.get(), inSamples);
            if (outMax > convertedCapacity) {
                converted.reset(new uint8_t*[kChannels]());
                if (av_samples_alloc(converted.get(), nullptr, kChannels, outMax, AV_SAMPLE_FMT_FLTP, 0) < 0)
                    break;
                convertedCapacity = outMax;
            }
            const uint8_t* in[1] = {m_pkt->data};
            const int got = swr_convert(m_swr.get(), converted.get(), outMax, in, inSamples);
            av_packet_unref(m_pkt.get());
            if (got > 0) av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(converted.get()), got);
            EncodeWhole(out);
        }
        // The last part of a frame is made whole with silence.
        const int left = av_audio_fifo_size(m_fifo.get());
        if (left > 0 && m_nextPts >= 0) {
            av_frame_make_writable(m_frame.get());
            for (int c = 0; c < kChannels; ++c)
                std::fill_n(reinterpret_cast<float*>(m_frame->data[c]), m_frame->nb_samples, 0.0f);
            av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), left);
            m_frame->pts = m_nextPts;
            EncodeAndWrite(m_enc.get(), m_stream, m_frame.get(), m_outPkt.get(), out);
        }
        EncodeAndWrite(m_enc.get(), m_stream, nullptr, m_outPkt.get(), out);
    }

private:
    void WriteSilence(int samples) {
        std::vector<float> zeros(size_t(std::min(samples, kSampleRate)), 0.0f);
        void* planes[kChannels];
        for (auto& p : planes) p = zeros.data();
        while (samples > 0) {
            const int n = std::min(samples, int(zeros.size()));
            av_audio_fifo_write(m_fifo.get(), planes, n);
            samples -= n;
        }
    }

    void EncodeWhole(Output& out) {
        const int size = m_enc->frame_size;
        while (av_audio_fifo_size(m_fifo.get()) >= size) {
            if (av_frame_make_writable(m_frame.get()) < 0) return;
            av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), size);
            m_frame->pts = m_nextPts;
            m_nextPts += size;
            EncodeAndWrite(m_enc.get(), m_stream, m_frame.get(), m_outPkt.get(), out);
        }
    }

    ff::InputFormat m_in;
    ff::CodecContext m_enc;
    AVStream* m_stream = nullptr;
    ff::Swr m_swr;
    ff::AudioFifo m_fifo;
    ff::Frame m_frame;
    ff::Packet m_pkt, m_outPkt;
    int m_inChannels = 0, m_inRate = 0;
    int64_t m_nextPts = -1;
};

class Recording {
public:
    // Everything is opened before the file is made: a recording that cannot start leaves
    // no file behind.
    bool Start(const char* path, std::string& why) {
        if (!path || !*path) {
            why = "No file to record into.";
            return false;
        }
        if (!m_out.Create(why)) return false;
        if (!m_video.Open(m_out.Ctx()->oformat, why)) return false;
        // Without a sound server (or microphone) the screen is still worth recording: a
        // teacher who pressed record wants the lesson on file rather than "Unable to record".
        m_audio = std::make_unique<AudioPart>();
        std::string noSound;
        if (!m_audio->Open(m_out.Ctx()->oformat, noSound)) {
            Report("recording the screen without sound: " + noSound);
            m_audio.reset();
        }
        if (!m_video.AddStream(m_out) || (m_audio && !m_audio->AddStream(m_out))) {
            why = "Out of memory.";
            return false;
        }
        if (!m_out.Open(path, why)) return false;
        const int64_t start = av_gettime();
        m_videoThread = std::thread([this, start] { m_video.Run(m_out, m_stop, start); });
        if (m_audio) m_audioThread = std::thread([this, start] { m_audio->Run(m_out, m_stop, start); });
        return true;
    }

    void End() {
        m_stop = true;
        if (m_videoThread.joinable()) m_videoThread.join();
        if (m_audioThread.joinable()) m_audioThread.join();
        m_out.Finish();
    }

private:
    Output m_out;
    VideoPart m_video;
    std::unique_ptr<AudioPart> m_audio;
    std::atomic<bool> m_stop{false};
    std::thread m_videoThread, m_audioThread;
};

std::mutex g_lock;
std::unique_ptr<Recording> g_recording;
std::string g_lastError; // why the last start failed; under g_lock

void EndRecording() {
    std::lock_guard lock(g_lock);
    if (!g_recording) return;
    g_recording->End();
    g_recording.reset();
}

// A program that exits while recording still gets a finished file.
__attribute__((destructor)) void FinishOnExit() { EndRecording(); }

} // namespace

extern "C" __attribute__((visibility("default"))) bool FramecastEngineStart(const char* path) {
    std::lock_guard lock(g_lock);
    if (g_recording) {
        g_lastError = "A screen recording is already running.";
        return false;
    }
    avdevice_register_all();
    // The encoder's remarks (clipped coefficients and the like) are no use on a teacher's
    // console; real errors still show.
    av_log_set_level(AV_LOG_ERROR);
    auto recording = std::make_unique<Recording>();
    std::string why;
    if (!recording->Start(path, why)) {
        g_lastError = why.empty() ? "The screen recording cannot start." : why;
        return false;
    }
    g_lastError.clear();
    g_recording = std::move(recording);
    return true;
}

// Copies why the last start failed (UTF-8, cut to `size` bytes with its terminating zero);
// 1 when the last start failed, 0 when it succeeded or there was none.
extern "C" __attribute__((visibility("default"))) int FramecastEngineLastError(char* text, int size) {
    std::lock_guard lock(g_lock);
    if (text && size > 0) std::snprintf(text, static_cast<size_t>(size), "%s", g_lastError.c_str());
    return g_lastError.empty() ? 0 : 1;
}

extern "C" __attribute__((visibility("default"))) void FramecastEngineEnd() { EndRecording(); }
