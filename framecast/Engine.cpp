// The recording engine behind libframecast: records the X screen of $DISPLAY (with the
// pointer) and the default sound input into a Windows Media file (ASF container, WMV8
// picture, WMA2 sound). libframecast loads it on the first recording, so that FFmpeg is not
// loaded with the program. It has two entry points; everything else is hidden. The picture and the sound are each read, converted and encoded on their own
// thread; both hand their packets to one muxer under a lock. Packets are written and flushed
// as they come, so a recorder that is killed leaves a file that plays up to its last second.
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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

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

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFreer {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct DictFreer {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

using InputPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

InputPtr OpenInput(const char* format, const char* url, AVDictionary* options) {
    const AVInputFormat* fmt = av_find_input_format(format);
    if (!fmt) {
        av_dict_free(&options);
        return nullptr;
    }
    AVFormatContext* ctx = nullptr;
    const int ret = avformat_open_input(&ctx, url, fmt, &options);
    av_dict_free(&options);
    if (ret < 0) return nullptr;
    return InputPtr(ctx);
}

// The muxer and its file. Both threads write through Write(); Finish() writes the trailer.
class Output {
public:
    ~Output() {
        if (!m_ctx) return;
        if (m_ctx->pb) avio_closep(&m_ctx->pb);
        avformat_free_context(m_ctx);
    }
    bool Create() { return avformat_alloc_output_context2(&m_ctx, nullptr, "asf", nullptr) >= 0; }
    AVFormatContext* Ctx() const { return m_ctx; }

    // Opens the file and writes the header; on failure nothing is left on disk.
    bool Open(const std::string& path) {
        m_path = path;
        // "file:" so that a name with a colon is never taken for another protocol.
        if (avio_open(&m_ctx->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE) < 0) return false;
        m_ctx->flush_packets = 1; // every packet reaches the disk at once
        if (avformat_write_header(m_ctx, nullptr) < 0) {
            avio_closep(&m_ctx->pb);
            unlink(path.c_str());
            return false;
        }
        return true;
    }

    void Write(AVPacket* pkt) {
        std::lock_guard lock(m_lock);
        if (!m_finished) av_interleaved_write_frame(m_ctx, pkt);
    }

    void Finish() {
        std::lock_guard lock(m_lock);
        if (m_finished) return;
        m_finished = true;
        av_write_trailer(m_ctx);
        avio_closep(&m_ctx->pb);
    }

private:
    AVFormatContext* m_ctx = nullptr;
    std::string m_path;
    std::mutex m_lock;
    bool m_finished = false;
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
    bool Open(const AVOutputFormat* container) {
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "framerate", std::to_string(kFramesPerSecond).c_str(), 0);
        av_dict_set(&opts, "draw_mouse", "1", 0);
        // No size given: x11grab takes the whole screen of $DISPLAY.
        const char* display = getenv("DISPLAY");
        if (!display || !*display) return false;
        m_in = OpenInput("x11grab", display, opts);
        if (!m_in || m_in->nb_streams < 1) return false;
        const AVCodecParameters* par = m_in->streams[0]->codecpar;
        m_width = par->width;
        m_height = par->height;
        m_inFormat = static_cast<AVPixelFormat>(par->format);
        if (m_width < 16 || m_height < 16 || m_inFormat == AV_PIX_FMT_NONE) return false;

        const AVCodec* codec = avcodec_find_encoder_by_name("wmv2");
        if (!codec) return false;
        m_enc.reset(avcodec_alloc_context3(codec));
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
        if (avcodec_open2(m_enc.get(), codec, nullptr) < 0) return false;

        // Same size in and out: a colour conversion only (an odd edge is cut, not scaled).
        m_sws.reset(sws_getContext(m_enc->width, m_enc->height, m_inFormat, m_enc->width, m_enc->height,
                                   AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
        m_frame.reset(av_frame_alloc());
        m_pkt.reset(av_packet_alloc());
        m_outPkt.reset(av_packet_alloc());
        if (!m_sws || !m_frame || !m_pkt || !m_outPkt) return false;
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = m_enc->width;
        m_frame->height = m_enc->height;
        return av_frame_get_buffer(m_frame.get(), 0) >= 0;
    }

    bool AddStream(Output& out) {
        m_stream = avformat_new_stream(out.Ctx(), nullptr);
        if (!m_stream) return false;
        m_stream->time_base = m_enc->time_base;
        return avcodec_parameters_from_context(m_stream->codecpar, m_enc.get()) >= 0;
    }

    // Until told to stop (or the display goes away): grab, convert, encode, write.
    void Run(Output& out, const std::atomic<bool>& stop, int64_t startMicros) {
        const AVRational inBase = m_in->streams[0]->time_base;
        while (!stop.load()) {
            const int ret = av_read_frame(m_in.get(), m_pkt.get());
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
    void Convert(const AVPacket* pkt) {
        uint8_t* src[4] = {};
        int srcLines[4] = {};
        if (av_image_fill_arrays(src, srcLines, pkt->data, m_inFormat, m_width, m_height, 1) < 0)
            return;
        if (av_frame_make_writable(m_frame.get()) < 0) return;
        sws_scale(m_sws.get(), src, srcLines, 0, m_frame->height, m_frame->data, m_frame->linesize);
    }

    InputPtr m_in;
    CodecPtr m_enc;
    AVStream* m_stream = nullptr;
    std::unique_ptr<SwsContext, SwsFreer> m_sws;
    FramePtr m_frame;
    PacketPtr m_pkt, m_outPkt;
    int m_width = 0, m_height = 0;
    AVPixelFormat m_inFormat = AV_PIX_FMT_NONE;
    int64_t m_lastPts = -1;
};

class AudioPart {
public:
    bool Open(const AVOutputFormat* container) {
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "sample_rate", std::to_string(kSampleRate).c_str(), 0);
        av_dict_set(&opts, "channels", std::to_string(kChannels).c_str(), 0);
        av_dict_set(&opts, "fragment_size", std::to_string(kFragmentBytes).c_str(), 0);
        av_dict_set(&opts, "stream_name", "Screen lecture", 0);
        m_in = OpenInput("pulse", "default", opts);
        if (!m_in || m_in->nb_streams < 1) return false;
        const AVCodecParameters* par = m_in->streams[0]->codecpar;
        if (par->codec_id != AV_CODEC_ID_PCM_S16LE || par->ch_layout.nb_channels < 1) return false;
        m_inChannels = par->ch_layout.nb_channels;
        m_inRate = par->sample_rate;

        const AVCodec* codec = avcodec_find_encoder_by_name("wmav2");
        if (!codec) return false;
        m_enc.reset(avcodec_alloc_context3(codec));
        m_enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_enc->sample_rate = kSampleRate;
        av_channel_layout_default(&m_enc->ch_layout, kChannels);
        m_enc->bit_rate = kAudioBitRate;
        m_enc->time_base = AVRational{1, kSampleRate};
        if (container->flags & AVFMT_GLOBALHEADER) m_enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_enc.get(), codec, nullptr) < 0) return false;

        SwrContext* swr = nullptr;
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, m_inChannels);
        if (swr_alloc_set_opts2(&swr, &m_enc->ch_layout, AV_SAMPLE_FMT_FLTP, kSampleRate, &inLayout,
                                AV_SAMPLE_FMT_S16, m_inRate, 0, nullptr) < 0)
            return false;
        m_swr.reset(swr);
        if (swr_init(swr) < 0) return false;
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, kSampleRate));
        m_frame.reset(av_frame_alloc());
        m_pkt.reset(av_packet_alloc());
        m_outPkt.reset(av_packet_alloc());
        if (!m_fifo || !m_frame || !m_pkt || !m_outPkt) return false;
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = kSampleRate;
        m_frame->nb_samples = m_enc->frame_size;
        av_channel_layout_copy(&m_frame->ch_layout, &m_enc->ch_layout);
        return av_frame_get_buffer(m_frame.get(), 0) >= 0;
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
            if (ret < 0) break; // the sound server went away: the picture goes on alone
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

    InputPtr m_in;
    CodecPtr m_enc;
    AVStream* m_stream = nullptr;
    std::unique_ptr<SwrContext, SwrFreer> m_swr;
    std::unique_ptr<AVAudioFifo, FifoFreer> m_fifo;
    FramePtr m_frame;
    PacketPtr m_pkt, m_outPkt;
    int m_inChannels = 0, m_inRate = 0;
    int64_t m_nextPts = -1;
};

class Recording {
public:
    // Everything is opened before the file is made: a recording that cannot start leaves
    // no file behind.
    bool Start(const char* path) {
        if (!path || !*path) return false;
        if (!m_out.Create()) return false;
        if (!m_video.Open(m_out.Ctx()->oformat)) return false;
        // Without a sound server (or microphone) the screen is still worth recording: a
        // teacher who pressed record wants the lesson on file rather than "Unable to record".
        m_audio = std::make_unique<AudioPart>();
        if (!m_audio->Open(m_out.Ctx()->oformat)) m_audio.reset();
        if (!m_video.AddStream(m_out)) return false;
        if (m_audio && !m_audio->AddStream(m_out)) return false;
        if (!m_out.Open(path)) return false;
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
    if (g_recording) return false;
    avdevice_register_all();
    // The encoder's remarks (clipped coefficients and the like) are no use on a teacher's
    // console; real errors still show.
    av_log_set_level(AV_LOG_ERROR);
    auto recording = std::make_unique<Recording>();
    if (!recording->Start(path)) return false;
    g_recording = std::move(recording);
    return true;
}

extern "C" __attribute__((visibility("default"))) void FramecastEngineEnd() { EndRecording(); }
