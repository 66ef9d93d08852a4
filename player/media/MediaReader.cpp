// Reading a lecture's media with the FFmpeg libraries, piece by piece.
//
// Times are on the recording's clock: a Windows Media sound stream carries one codec frame of
// delay (the first frame of an MDCT codec only primes the decoder), which ASF has no field for;
// the writer moved every stream later by that much, so it is taken off every time here. Sound is counted in output samples from the
// first decoded frame after an open or a seek, which keeps a seek exact to the sample even
// when the container's timestamps are coarse (ASF stores milliseconds).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "media/MediaReader.h"

#include "FfHandles.h"

#include "media/PlayerMediaLog.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <stdexcept>

namespace {

// FFmpeg's own log is for its developers; a damaged file is reported by what Read returns.
void quietFFmpeg() {
    static const bool once = [] {
        if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)once;
}

// The containers a lecture's media may be in: ASF, what the recorder writes ("$Audio.wma",
// "$Video.wmv"), and MP4 and WebM, what the player's export writes. Nothing else is even tried:
// FFmpeg's playlists (HLS, DASH), file lists (concat), picture sequences and session
// descriptions open other files or addresses, so a member could play a private file of the
// user instead of its own bytes. And only the file itself is read: no protocol but "file".
constexpr const char* MediaFormats = "asf,mov,mp4,m4a,matroska,webm";

// Opens the file as one of those containers; negative (FFmpeg's error) otherwise.
int openMedia(AVFormatContext** ic, const QString& path) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", MediaFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // "file:" before the name: a name with a colon is never taken for another protocol.
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const int r = avformat_open_input(ic, url.constData(), nullptr, &options);
    av_dict_free(&options);
    return r;
}

// The end of the last packet read from the current position on (the container's clock).
double lastPacketEnd(AVFormatContext* ic) {
    double last = 0.0;
    const ff::Packet packet = ff::MakePacket();
    AVPacket* pkt = packet.get();
    while (pkt && av_read_frame(ic, pkt) >= 0) {
        const AVStream* st = ic->streams[pkt->stream_index];
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE) {
            double end = (ts + std::max<int64_t>(pkt->duration, 0)) * av_q2d(st->time_base);
            if (pkt->duration <= 0 && st->avg_frame_rate.num > 0) end += 1.0 / av_q2d(st->avg_frame_rate);
            if (std::isfinite(end)) last = std::max(last, end);
        }
        av_packet_unref(pkt);
    }
    return last;
}

QString ffError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// A decoder error this many packets in a row means the rest of the file is not worth reading.
constexpr int MaxBadPackets = 64;

} // namespace

struct TMediaReader::Impl {
    QString Path;
    int OutRate = 48000;
    int OutChannels = 2;
    ff::InputFormat Input;
    AVFormatContext* Ic = nullptr; // Input's
    int AudioIndex = -1;
    int VideoIndex = -1;
    ff::CodecContext AudioDecoder, VideoDecoder;
    AVCodecContext* Audio = nullptr; // AudioDecoder's
    AVCodecContext* Video = nullptr; // VideoDecoder's
    ff::Swr Swr;
    ff::Sws Sws;
    ff::Packet Pkt;
    ff::Frame Frame;
    double DurationSec = 0.0;
    double Shift = 0.0; // seconds the file's clock runs ahead of the recording's
    int Grid = 0;       // the sound codec's fixed frame length in its samples, 0 if none

    // Reading state.
    std::deque<TPiece> Ready;
    bool InputDone = false; // no more packets (end or a damaged stretch)
    bool Flushed = false;   // decoders drained after the input ended
    int BadPackets = 0;
    // Sound clock: the time of the next output sample, set by the first frame after a seek.
    bool AudioClockSet = false;
    double AudioBase = 0.0;
    int64_t AudioEmitted = 0;
    // A seek in progress: pieces before Target are dropped; the last picture before it is kept
    // so the camera shows what it showed at that moment.
    bool Seeking = false;
    double Target = 0.0;
    ff::Frame HeldPicture;
    double HeldTime = 0.0;
    bool NeedKey = false;

    ff::CodecContext openDecoder(int index) {
        if (index < 0) return nullptr;
        const AVCodecParameters* p = Ic->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(p->codec_id);
        if (!codec) {
            qCWarning(lcPlayerMedia).noquote() << QStringLiteral("No decoder for the %1 stream of %2")
                                                      .arg(QLatin1String(avcodec_get_name(p->codec_id)), Path);
            return nullptr;
        }
        ff::CodecContext c = ff::MakeCodec(codec);
        if (!c) return nullptr;
        int r = avcodec_parameters_to_context(c.get(), p);
        if (r >= 0) r = avcodec_open2(c.get(), codec, nullptr);
        if (r < 0) {
            qCWarning(lcPlayerMedia).noquote() << QStringLiteral("The %1 decoder does not open for %2: %3")
                                                      .arg(QLatin1String(codec->name), Path, ffError(r));
            return nullptr;
        }
        return c;
    }

    bool makeResampler() {
        Swr.reset();
        // Zeroed: copying into a layout first frees what it holds.
        AVChannelLayout out{};
        av_channel_layout_default(&out, OutChannels);
        AVChannelLayout in{};
        if (Audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || Audio->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&in, std::max(1, Audio->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&in, &Audio->ch_layout);
        int r = swr_alloc_set_opts2(ff::Out(Swr), &out, AV_SAMPLE_FMT_S16, OutRate, &in, Audio->sample_fmt,
                                    Audio->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r >= 0) r = swr_init(Swr.get());
        if (r < 0) {
            qCWarning(lcPlayerMedia).noquote()
                << QStringLiteral("The sound of %1 cannot be converted: %2").arg(Path, ffError(r));
            Swr.reset();
            return false;
        }
        return true;
    }

    double frameTime(const AVFrame* f, int index) const {
        const int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (ts == AV_NOPTS_VALUE) return -1.0;
        // The writer moved the stream in its own time units.
        const AVRational tb = Ic->streams[index]->time_base;
        return (ts - std::llround(Shift / av_q2d(tb))) * av_q2d(tb);
    }

    // Where a sound frame starts. A container's timestamps may be coarser than a sample (ASF
    // counts milliseconds); a codec with fixed-size frames puts every frame on a grid from the
    // stream's start, so the time is taken to the nearest frame of that grid.
    double audioFrameStart(const AVFrame* f) const {
        const double t = frameTime(f, AudioIndex);
        const AVStream* st = Ic->streams[AudioIndex];
        const int frameSize = Grid > 0 ? Grid : f->nb_samples;
        if (frameSize <= 0 || Audio->sample_rate <= 0 || av_q2d(st->time_base) * Audio->sample_rate <= 1.0) return t;
        const double start =
            (st->start_time != AV_NOPTS_VALUE ? st->start_time * av_q2d(st->time_base) : 0.0) - Shift;
        const double frameLength = static_cast<double>(frameSize) / Audio->sample_rate;
        return start + std::round((t - start) / frameLength) * frameLength;
    }

    QImage toImage(const AVFrame* f) {
        // FFmpeg frees the cached context when it replaces it or cannot make one.
        Sws.reset(sws_getCachedContext(Sws.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                       f->width, f->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!Sws) return {};
        QImage img(f->width, f->height, QImage::Format_RGB32);
        if (img.isNull()) return {};
        uint8_t* dst[4] = {img.bits(), nullptr, nullptr, nullptr};
        int lines[4] = {static_cast<int>(img.bytesPerLine()), 0, 0, 0};
        sws_scale(Sws.get(), f->data, f->linesize, 0, f->height, dst, lines);
        return img;
    }

    // A piece at or after the seek target ends the seek: the picture held from before it goes
    // out first.
    void endSeek() {
        if (!Seeking) return;
        Seeking = false;
        if (HeldPicture) {
            TPiece p;
            p.Time = HeldTime;
            p.Picture = toImage(HeldPicture.get());
            HeldPicture.reset();
            if (!p.Picture.isNull()) Ready.push_back(std::move(p));
        }
    }

    void takeAudio(const AVFrame* f) {
        if (!Swr) return;
        if (!AudioClockSet) {
            AudioBase = audioFrameStart(f);
            AudioEmitted = 0;
            AudioClockSet = true;
        }
        const int room = swr_get_out_samples(Swr.get(), f->nb_samples) + 32;
        QByteArray pcm(room * OutChannels * 2, Qt::Uninitialized);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm.data())};
        const int n = swr_convert(Swr.get(), out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (n <= 0) return;
        pcm.truncate(n * OutChannels * 2);
        emitAudio(std::move(pcm), n);
    }

    void emitAudio(QByteArray pcm, int n) {
        double t = AudioBase + static_cast<double>(AudioEmitted) / OutRate;
        AudioEmitted += n;
        if (Seeking) {
            // Cut to the sample: the first sample kept is the one at Target.
            const int64_t skip = std::llround((Target - t) * OutRate);
            if (skip >= n) return;
            if (skip > 0) {
                pcm.remove(0, static_cast<int>(skip * OutChannels * 2));
                t += static_cast<double>(skip) / OutRate;
            }
            endSeek();
        }
        TPiece p;
        p.Time = t;
        p.Pcm = std::move(pcm);
        Ready.push_back(std::move(p));
    }

    void takeVideo(AVFrame* f) {
        // After a seek, pictures before the first key frame would be drawn on a missing one.
        if (NeedKey && !f->key_frame) return;
        NeedKey = false;
        double t = frameTime(f, VideoIndex);
        if (t < 0) t = 0;
        if (Seeking && t < Target - 1e-6) {
            if (!HeldPicture) HeldPicture = ff::MakeFrame();
            if (HeldPicture) {
                av_frame_unref(HeldPicture.get());
                av_frame_ref(HeldPicture.get(), f);
                HeldTime = t;
            }
            return;
        }
        endSeek();
        TPiece p;
        p.Time = t;
        p.Picture = toImage(f);
        if (!p.Picture.isNull()) Ready.push_back(std::move(p));
    }

    void drain(AVCodecContext* dec) {
        while (avcodec_receive_frame(dec, Frame.get()) >= 0) {
            if (dec == Audio)
                takeAudio(Frame.get());
            else
                takeVideo(Frame.get());
            av_frame_unref(Frame.get());
        }
    }

    // One step of reading: a packet decoded, or the decoders drained at the end. False when
    // there is nothing more to read.
    bool step() {
        if (InputDone) {
            if (Flushed) return false;
            Flushed = true;
            for (AVCodecContext* dec : {Audio, Video}) {
                if (!dec) continue;
                avcodec_send_packet(dec, nullptr);
                drain(dec);
            }
            // The resampler's last few samples.
            if (Swr && AudioClockSet) {
                const int room = static_cast<int>(swr_get_delay(Swr.get(), OutRate)) + 32;
                QByteArray pcm(room * OutChannels * 2, Qt::Uninitialized);
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm.data())};
                const int n = swr_convert(Swr.get(), out, room, nullptr, 0);
                if (n > 0) {
                    pcm.truncate(n * OutChannels * 2);
                    emitAudio(std::move(pcm), n);
                }
            }
            endSeek(); // a seek past the last sound still gives the last picture
            return true;
        }
        const int r = av_read_frame(Ic, Pkt.get());
        if (r < 0) {
            InputDone = true; // the end, or a cut/damaged stretch: what came before is read
            if (r != AVERROR_EOF)
                qCInfo(lcPlayerMedia).noquote()
                    << QStringLiteral("Reading %1 ends at a damaged stretch: %2").arg(Path, ffError(r));
            return true;
        }
        AVCodecContext* dec = Pkt->stream_index == AudioIndex   ? Audio
                              : Pkt->stream_index == VideoIndex ? Video
                                                                : nullptr;
        if (dec) {
            const int s = avcodec_send_packet(dec, Pkt.get());
            if (s < 0 && s != AVERROR(EAGAIN)) {
                if (++BadPackets >= MaxBadPackets) {
                    InputDone = true;
                    qCWarning(lcPlayerMedia).noquote()
                        << QStringLiteral("Reading %1 stops after %2 packets in a row that do not decode: %3")
                               .arg(Path)
                               .arg(MaxBadPackets)
                               .arg(ffError(s));
                }
            } else {
                BadPackets = 0;
            }
            drain(dec);
        }
        av_packet_unref(Pkt.get());
        return true;
    }

    // Decodes until at least one piece is ready; false at the end.
    bool fill() {
        while (Ready.empty())
            if (!step()) return false;
        return true;
    }

    void restart() {
        Ready.clear();
        InputDone = false;
        Flushed = false;
        BadPackets = 0;
        AudioClockSet = false;
        AudioEmitted = 0;
        HeldPicture.reset();
        NeedKey = true;
        if (Audio) avcodec_flush_buffers(Audio);
        if (Video) avcodec_flush_buffers(Video);
        if (Audio) makeResampler();
    }
};

double MediaLength(const QString& path) {
    quietFFmpeg();
    ff::InputFormat input;
    if (openMedia(ff::Out(input), path) < 0) return 0.0;
    AVFormatContext* ic = input.get();
    double length = 0.0;
    if (avformat_find_stream_info(ic, nullptr) >= 0) {
        // The header's length is only a claim: read the packets from a little before it to the
        // real end. A claim past the end lands on the last packets; no usable claim, or a seek
        // the container cannot make, reads the whole file.
        const double claimed = ic->duration > 0 ? ic->duration / static_cast<double>(AV_TIME_BASE) : 0.0;
        bool seeked = false;
        if (claimed > 10.0 && std::isfinite(claimed)) {
            const int64_t ts = static_cast<int64_t>(std::min(claimed - 10.0, 1e12)) * AV_TIME_BASE;
            seeked = avformat_seek_file(ic, -1, std::numeric_limits<int64_t>::min(), ts, ts, 0) >= 0;
        }
        length = lastPacketEnd(ic);
        if (seeked && length < claimed - 20.0 && av_seek_frame(ic, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0)
            length = std::max(length, lastPacketEnd(ic)); // landed at the start, or nowhere
    }
    return length;
}

TMediaReader::TMediaReader(const QString& path, int sampleRate, int channels) : d(new Impl) {
    quietFFmpeg();
    d->Path = path;
    d->OutRate = sampleRate > 0 ? sampleRate : 48000;
    d->OutChannels = std::clamp(channels, 1, 8);
    const QString shown = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile())
        throw std::runtime_error(QStringLiteral("The media file \"%1\" does not exist.").arg(shown).toStdString());
    int r = openMedia(ff::Out(d->Input), path);
    d->Ic = d->Input.get();
    if (r >= 0) r = avformat_find_stream_info(d->Ic, nullptr);
    if (r < 0) {
        qCWarning(lcPlayerMedia).noquote() << QStringLiteral("Cannot read %1: %2").arg(path, ffError(r));
        throw std::runtime_error(
            QStringLiteral("The media file \"%1\" cannot be read: it is damaged or not a sound or video file.")
                .arg(shown)
                .toStdString());
    }
    d->AudioIndex = av_find_best_stream(d->Ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    d->VideoIndex = av_find_best_stream(d->Ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    d->AudioDecoder = d->openDecoder(d->AudioIndex);
    d->VideoDecoder = d->openDecoder(d->VideoIndex);
    d->Audio = d->AudioDecoder.get();
    d->Video = d->VideoDecoder.get();
    if (!d->Audio) d->AudioIndex = -1;
    if (!d->Video) d->VideoIndex = -1;
    if (d->Audio && !d->makeResampler()) {
        d->AudioDecoder.reset();
        d->Audio = nullptr;
        d->AudioIndex = -1;
    }
    if (!d->Audio && !d->Video)
        throw std::runtime_error(
            QStringLiteral("The media file \"%1\" has no sound or pictures this program can play.")
                .arg(shown)
                .toStdString());
    if (d->Audio && (d->Audio->codec_id == AV_CODEC_ID_WMAV1 || d->Audio->codec_id == AV_CODEC_ID_WMAV2)) {
        // The codec's frame length by its sample rate (as its encoder chooses it).
        const int rate = d->Audio->sample_rate;
        const int frameLength = rate <= 16000 ? 512 : (rate <= 22050 ? 1024 : 2048);
        d->Shift = rate > 0 ? static_cast<double>(frameLength) / rate : 0.0;
        d->Grid = frameLength;
    } else if (d->Audio) {
        d->Grid = d->Audio->frame_size;
    }
    d->Pkt = ff::MakePacket();
    d->Frame = ff::MakeFrame();
    if (!d->Pkt || !d->Frame) throw std::runtime_error("Out of memory.");

    // Measured, never taken from the header: a header may claim anything.
    d->DurationSec = MediaLength(path);
}

TMediaReader::~TMediaReader() = default;

double TMediaReader::Duration() const { return d->DurationSec; }
bool TMediaReader::HasAudio() const { return d->Audio != nullptr; }
bool TMediaReader::HasVideo() const { return d->Video != nullptr; }
QSize TMediaReader::VideoSize() const { return d->Video ? QSize(d->Video->width, d->Video->height) : QSize(); }
int TMediaReader::SampleRate() const { return d->OutRate; }
int TMediaReader::Channels() const { return d->OutChannels; }

void TMediaReader::Seek(double seconds) {
    seconds = std::max(0.0, seconds);
    // Land a little before the target and decode forward to it; if the container lands after
    // the target anyway (a coarse index), step further back, down to the very start.
    for (double margin = 0.5;; margin *= 4) {
        const double from = seconds - margin;
        int r;
        if (from <= 0) {
            r = avformat_seek_file(d->Ic, -1, std::numeric_limits<int64_t>::min(), 0, 0, 0);
            if (r < 0) r = av_seek_frame(d->Ic, -1, 0, AVSEEK_FLAG_BACKWARD);
            if (r < 0 && d->Ic->pb) r = av_seek_frame(d->Ic, -1, 0, AVSEEK_FLAG_BYTE);
        } else {
            const int64_t ts = static_cast<int64_t>((from + d->Shift) * AV_TIME_BASE);
            r = avformat_seek_file(d->Ic, -1, std::numeric_limits<int64_t>::min(), ts, ts, 0);
        }
        d->restart();
        d->Seeking = true;
        d->Target = seconds;
        if (r < 0 && from > 0) continue;
        if (from <= 0) return;
        // Check where the sound starts now: decode up to its first frame.
        if (!d->Audio) return; // pictures only: the picture held from before the target does
        while (!d->AudioClockSet && d->step()) {
        }
        if (!d->AudioClockSet || d->AudioBase <= seconds + 1e-6) return;
    }
}

bool TMediaReader::Read(TPiece& piece) {
    if (!d->fill()) return false;
    piece = std::move(d->Ready.front());
    d->Ready.pop_front();
    return true;
}
