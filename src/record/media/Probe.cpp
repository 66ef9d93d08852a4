// Reading recorded files back: their streams and duration (for the contents header) and a
// full decode (for checking a recording's sound and pictures).
//
// A file whose writer was killed has no trailer: its header says nothing about the length
// (FFmpeg then guesses from the bit rate, far off). Such a file is measured by reading its
// packets to the last one that is there, which is what a player can decode of it.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "CaptureApi.h"
#include "FfHandles.h"
#include "MediaCommon.h"

#include <algorithm>
#include <array>
#include <string>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <vector>

#define CHALKON_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Every time and length here is put into this base before it is compared or returned: a timestamp
// of 1500 in a 1/1000 time base becomes 15,000,000.
const AVRational UnitBase = {1, 10000000};

// Goes from the last byte to the first, so the lowest address ends up least significant: the bytes
// 10 27 (hex) give 0x2710, which is 10000. `bytes` may be at most 8, and the caller checks that
// they are there.
uint64_t readLe(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The duration an ASF file's header gives: the play duration less the preroll, which the
// writer sets with its trailer. Only for a finished file: its file-size field (also written
// with the trailer) is set and the file is at least that long; a killed or cut file fails one
// of the two. FFmpeg's own figure adds the start of the latest-starting stream to it, which
// is wrong for a lecture whose first pictures came a little after its sound.
bool asfHeaderDuration(const char* path, int64_t& duration) {
    static const unsigned char headerId[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    static const unsigned char filePropertiesId[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                       0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    struct stat st {};
    if (stat(path, &st) != 0) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<unsigned char> head(64 * 1024);
    // Shrunk to what was really read, so that `head.size()` is the bound for the checks below even
    // in a short file.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    if (head.size() < 30 || std::memcmp(head.data(), headerId, 16) != 0) return false;
    // A header longer than the buffer is walked only as far as it was loaded.
    const uint64_t headerSize = std::min<uint64_t>(readLe(&head[16], 8), head.size());
    // The objects inside the header start at byte 30, each with a 16-byte id and an 8-byte size,
    // so 24 bytes must be there before either is read.
    for (uint64_t at = 30; at + 24 <= headerSize;) {
        const uint64_t size = readLe(&head[at + 16], 8);
        // The size counts the object's own 24 bytes. A size of 0 would leave `at` where it is and
        // the loop would never end.
        if (size < 24) return false;
        if (std::memcmp(&head[at], filePropertiesId, 16) == 0) {
            if (at + 92 > head.size()) return false;
            const uint64_t fileSize = readLe(&head[at + 40], 8);
            const uint64_t play = readLe(&head[at + 64], 8);
            // The preroll is stored in milliseconds, the play duration in 100 ns units. With a
            // play duration of 631,000,000 and a preroll of 3100, 31,000,000 comes off and
            // 600,000,000 is left: 60 seconds.
            const uint64_t preroll = readLe(&head[at + 80], 8) * 10000;
            // The last test also keeps the unsigned subtraction from wrapping. On false `duration`
            // stays untouched and the probe measures the packets instead.
            if (fileSize == 0 || fileSize > static_cast<uint64_t>(st.st_size) || play <= preroll) return false;
            duration = static_cast<int64_t>(play - preroll);
            return true;
        }
        at += size;
    }
    return false;
}

// The span of the packets in the file: from the start (or an earlier first packet) to the
// last one's end.
int64_t scanLength(AVFormatContext* ic) {
    const ff::Packet packet = ff::MakePacket();
    AVPacket* pkt = packet.get();
    int64_t first = std::numeric_limits<int64_t>::max(), last = std::numeric_limits<int64_t>::min();
    while (pkt && av_read_frame(ic, pkt) >= 0) {
        const AVStream* st = ic->streams[pkt->stream_index];
        // Decoding time stands in for a missing presentation time; a packet with neither does not
        // count.
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE) {
            const int64_t start = av_rescale_q(ts, st->time_base, UnitBase);
            int64_t length = pkt->duration > 0 ? av_rescale_q(pkt->duration, st->time_base, UnitBase) : 0;
            // A packet without a duration counts as one frame at the average rate: 400,000 units
            // at 25 frames a second.
            if (length == 0 && st->avg_frame_rate.num > 0)
                length = av_rescale_q(1, av_inv_q(st->avg_frame_rate), UnitBase);
            first = std::min(first, start);
            last = std::max(last, start + length);
        }
        av_packet_unref(pkt);
    }
    // A late first packet does not shorten the result: packets from 2,000,000 to 50,000,000 give
    // 50,000,000, while a first one at -1,000,000 gives 51,000,000. With no packets `last` is
    // still the minimum and the result is 0.
    first = std::min<int64_t>(first, 0);
    return last > first ? last - first : 0;
}

// Taking the array by reference keeps `sizeof dst` at 32; longer names are cut to 31 characters.
void copyName(char (&dst)[32], const char* name) {
    std::snprintf(dst, sizeof dst, "%s", name ? name : "");
}

ff::InputFormat openFile(const char* path) {
    media::InitFFmpeg();
    ff::InputFormat ic;
    if (!path || !*path) return nullptr;
    // Only what the recorder writes (ASF), read from the file itself: no playlist or file list
    // of FFmpeg's may make the probe open another file or an address.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", "asf", 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Without the prefix, a name such as "lecture:1.asf" would have its beginning taken for a
    // protocol.
    const std::string url = std::string("file:") + path;
    // FFmpeg leaves the options it did not use in `options`, so the dictionary is freed before the
    // result is looked at, on success and failure alike.
    const int r = avformat_open_input(ff::Out(ic), url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0) return nullptr;
    if (avformat_find_stream_info(ic.get(), nullptr) < 0) return nullptr;
    return ic;
}

// An empty handle stands for no stream, no decoder or a failed opening alike; the decode loop then
// passes over that stream's packets.
ff::CodecContext openDecoder(const AVFormatContext* ic, int index) {
    if (index < 0) return nullptr;
    const AVCodecParameters* p = ic->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    ff::CodecContext c;
    if (codec) c = ff::MakeCodec(codec);
    if (c && (avcodec_parameters_to_context(c.get(), p) < 0 || avcodec_open2(c.get(), codec, nullptr) < 0))
        return nullptr;
    return c;
}

} // namespace

// Everything is gathered in a local result, so `info` is written only when the answer is 1.
CHALKON_EXPORT int ChalkonMediaProbe(const char* path, ChalkonMediaInfo* info) {
    ChalkonMediaInfo result{};
    const ff::InputFormat input = openFile(path);
    if (!input) return 0;
    AVFormatContext* ic = input.get();
    copyName(result.container, ic->iformat->name);
    const int a = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const int v = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (a >= 0) {
        const AVCodecParameters* p = ic->streams[a]->codecpar;
        result.hasAudio = 1;
        result.sampleRate = p->sample_rate;
        result.channels = p->ch_layout.nb_channels;
        copyName(result.audioCodec, avcodec_get_name(p->codec_id));
    }
    if (v >= 0) {
        const AVCodecParameters* p = ic->streams[v]->codecpar;
        result.hasVideo = 1;
        result.width = p->width;
        result.height = p->height;
        copyName(result.videoCodec, avcodec_get_name(p->codec_id));
    }
    if (a < 0 && v < 0) return 0;
    int64_t header = 0;
    // The header is tried first because it costs one short read through a file handle of its own,
    // which leaves `ic` at its first packet should the scan be needed.
    if (std::strcmp(ic->iformat->name, "asf") == 0)
        result.duration = asfHeaderDuration(path, header) ? header : scanLength(ic);
    else if (ic->duration > 0 && ic->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        result.duration = av_rescale_q(ic->duration, AV_TIME_BASE_Q, UnitBase);
    else
        result.duration = scanLength(ic);
    if (info) *info = result;
    return 1;
}

// Each packet goes to its stream's decoder, and `drain` hands the finished frames to the sinks on
// the caller's thread. The sample and picture buffers are reused, so a sink must copy what it
// wants to keep. When a sink stops the run, the length decoded so far is returned.
CHALKON_EXPORT int64_t ChalkonMediaDecode(const char* path, ChalkonAudioSink audioSink, ChalkonVideoSink videoSink,
                                          void* user) {
    const ff::InputFormat input = openFile(path);
    if (!input) return -1;
    AVFormatContext* ic = input.get();
    // A null sink leaves the index at -1, so that stream gets no decoder.
    const int a = audioSink ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    const int v = videoSink ? av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;

    const ff::CodecContext audioDecoder = openDecoder(ic, a);
    const ff::CodecContext videoDecoder = openDecoder(ic, v);
    AVCodecContext* audio = audioDecoder.get();
    AVCodecContext* video = videoDecoder.get();
    ff::Swr resampler;
    if (audio) {
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        // The rate is the same on both sides: only the channels and the sample format change.
        int r = swr_alloc_set_opts2(ff::Out(resampler), &mono, AV_SAMPLE_FMT_FLT, audio->sample_rate,
                                    &audio->ch_layout, audio->sample_fmt, audio->sample_rate, 0, nullptr);
        if (r >= 0) r = swr_init(resampler.get());
        if (r < 0) resampler.reset();
    }
    SwrContext* swr = resampler.get();
    ff::Sws scaler;
    std::vector<float> samples;
    std::vector<uint8_t> rgb;
    int64_t first = std::numeric_limits<int64_t>::max(), last = std::numeric_limits<int64_t>::min();
    bool stop = false;

    // Widens the decoded range by one frame; a frame without a timestamp is delivered but not
    // measured.
    auto span = [&](const AVStream* st, int64_t ts, int64_t length) {
        if (ts == AV_NOPTS_VALUE) return;
        const int64_t start = av_rescale_q(ts, st->time_base, UnitBase);
        first = std::min(first, start);
        last = std::max(last, start + length);
    };

    // Takes frames until the decoder wants another packet, has ended, or a sink asks to stop.
    auto drain = [&](AVCodecContext* dec, int index, AVFrame* frame) {
        const AVStream* st = ic->streams[index];
        while (!stop && avcodec_receive_frame(dec, frame) >= 0) {
            if (dec == audio && swr) {
                samples.resize(static_cast<size_t>(swr_get_out_samples(swr, frame->nb_samples)) + 16);
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
                const int n = swr_convert(swr, out, static_cast<int>(samples.size()),
                                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                // Measured from the decoded frame, not from the converted count: 4410 samples at
                // 44100 Hz are 1,000,000 units. `std::max` avoids a division by zero.
                span(st, frame->best_effort_timestamp,
                     av_rescale(frame->nb_samples, 10000000, std::max(1, frame->sample_rate)));
                if (n > 0 && audioSink(user, samples.data(), n, dec->sample_rate) != 0) stop = true;
            } else if (dec == video) {
                // The call returns the old context when size and format are unchanged, and
                // otherwise frees it and makes a new one. The handle must let go first, or it
                // would free the context a second time.
                scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                                  static_cast<AVPixelFormat>(frame->format), frame->width,
                                                  frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr,
                                                  nullptr));
                if (!scaler) continue;
                rgb.resize(static_cast<size_t>(frame->width) * frame->height * 3);
                uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
                int stride[4] = {frame->width * 3, 0, 0, 0};
                sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, dst, stride);
                const int64_t ts = frame->best_effort_timestamp;
                const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : AVRational{25, 1};
                span(st, ts, av_rescale_q(1, av_inv_q(rate), UnitBase));
                // The sink gets time 0 for a picture without a timestamp.
                const int64_t at = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts, st->time_base, UnitBase);
                if (videoSink(user, rgb.data(), stride[0], frame->width, frame->height, at) != 0) stop = true;
            }
        }
    };

    const ff::Packet packet = ff::MakePacket();
    const ff::Frame decoded = ff::MakeFrame();
    AVPacket* pkt = packet.get();
    AVFrame* frame = decoded.get();
    while (pkt && frame && !stop && av_read_frame(ic, pkt) >= 0) {
        AVCodecContext* dec = pkt->stream_index == a ? audio : pkt->stream_index == v ? video : nullptr;
        // Draining after each packet leaves the decoder ready for the next one; a packet it
        // refuses is skipped.
        if (dec && avcodec_send_packet(dec, pkt) >= 0) drain(dec, pkt->stream_index, frame);
        av_packet_unref(pkt);
    }
    // A null packet makes a decoder give up the frames it still holds back; without it the end of
    // the file would be lost.
    for (auto [dec, index] : std::array<std::pair<AVCodecContext*, int>, 2>{{{audio, a}, {video, v}}})
        if (dec && !stop && avcodec_send_packet(dec, nullptr) >= 0) drain(dec, index, frame);

    // Counted from 0 as in `scanLength`. A file that opens but yields no frames gives 0, not -1.
    first = std::min<int64_t>(first, 0);
    return last > first ? last - first : 0;
}
