// The video export: the replayed teacher's view, frame by frame, with the lecture's sound,
// encoded with the FFmpeg libraries.
//
// The page stands still most of a lecture: a frame is painted and converted again only where
// the replay says it changed (and where a new camera picture came); an unchanged frame goes
// to the encoder as it is, which codes it as a skipped picture for almost nothing.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "media/VideoExport.h"

#include "media/MediaReader.h"
#include "media/PlayerMediaLog.h"
#include "replay/Replay.h"

#include "FfHandles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* Option = "--export-video";
constexpr int SampleRate = 48000;
constexpr int Channels = 2;

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

QString ffError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// ---- the encoders ----------------------------------------------------------------------------

struct TFormatChoice {
    const char* Muxer = nullptr;
    std::vector<const char*> Video; // in order of preference
    std::vector<const char*> Audio;
};

// By the output's name; null for a name this export does not write.
const TFormatChoice* ChoiceFor(const QString& output) {
    static const TFormatChoice mp4{"mp4", {"libx264", "libvpx-vp9"}, {"aac", "libopus"}};
    static const TFormatChoice webm{"webm", {"libvpx-vp9", "libvpx"}, {"libopus", "libvorbis"}};
    static const TFormatChoice mkv{"matroska", {"libx264", "libvpx-vp9", "libvpx"}, {"aac", "libopus", "libvorbis"}};
    const QString ext = QFileInfo(output).suffix().toLower();
    if (ext == "mp4" || ext == "m4v") return &mp4;
    if (ext == "webm") return &webm;
    if (ext == "mkv") return &mkv;
    return nullptr;
}

const AVCodec* FirstEncoder(const std::vector<const char*>& names) {
    for (const char* n : names)
        if (const AVCodec* c = avcodec_find_encoder_by_name(n)) return c;
    return nullptr;
}

// OUT.part while it is written: removed unless it was renamed to OUT, also when the export
// gives up before it has properly begun.
struct TPartFile {
    QString Path;
    bool Created = false;
    bool Done = false;
    ~TPartFile() {
        if (Created && !Done) QFile::remove(Path);
    }
};

// The file being written: OUT.part, removed unless Finish() renamed it.
class TOutput {
public:
    TOutput(const QString& output, const TFormatChoice& choice, QSize size, int fps)
        : FFinal(output), FPart(output + ".part") {
        FPartFile.Path = FPart;
        const AVCodec* vc = FirstEncoder(choice.Video);
        const AVCodec* ac = FirstEncoder(choice.Audio);
        if (!vc || !ac)
            fail(QStringLiteral("The FFmpeg libraries here have no encoder for a \".%1\" video; try a .mp4 or .webm "
                                "name.")
                     .arg(QFileInfo(output).suffix()));
        const QByteArray part = QFile::encodeName(FPart);
        const int made = avformat_alloc_output_context2(ff::Out(FOut), nullptr, choice.Muxer, part.constData());
        if (made < 0 || !FOut) fail("The FFmpeg libraries cannot write this kind of video file.");
        openVideo(vc, size, fps);
        openAudio(ac);
        int r = avio_open(&FOut->pb, part.constData(), AVIO_FLAG_WRITE);
        if (r < 0) fail(QStringLiteral("Cannot create the file \"%1\": %2.").arg(FPart, ffError(r)));
        FPartFile.Created = true;
        ff::Dictionary opts;
        // The index at the front: a web page or a player starts playing before the whole file
        // has arrived.
        if (std::strcmp(choice.Muxer, "mp4") == 0) av_dict_set(ff::InOut(opts), "movflags", "+faststart", 0);
        r = avformat_write_header(FOut.get(), ff::InOut(opts));
        if (r < 0) fail(QStringLiteral("Cannot write the file \"%1\": %2.").arg(FPart, ffError(r)));
        FPkt = ff::MakePacket();
        FAudioFrame = ff::MakeFrame();
        if (!FPkt || !FAudioFrame) fail("Out of memory.");
    }

    QString Muxer() const { return QString::fromLatin1(FOut->oformat->name); }
    QString VideoCodec() const { return QString::fromLatin1(FVideo->codec->name); }
    QString AudioCodec() const { return QString::fromLatin1(FAudio->codec->name); }
    int AudioFrameSize() const { return FAudioFrameSize; }

    void Video(AVFrame* frame, int64_t index) {
        frame->pts = index;
        encode(FVideo.get(), FVideoStream, frame);
    }

    // `n` interleaved 16-bit stereo samples (n <= AudioFrameSize()) at sample position `at`.
    void Audio(const int16_t* pcm, int n, int64_t at) {
        av_frame_unref(FAudioFrame.get());
        FAudioFrame->format = FAudio->sample_fmt;
        FAudioFrame->sample_rate = SampleRate;
        av_channel_layout_copy(&FAudioFrame->ch_layout, &FAudio->ch_layout);
        // An encoder that takes only whole frames gets the last one filled with silence.
        const bool small = FAudio->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        FAudioFrame->nb_samples = small ? n : FAudioFrameSize;
        if (av_frame_get_buffer(FAudioFrame.get(), 0) < 0) fail("Out of memory.");
        const int total = FAudioFrame->nb_samples;
        auto sample = [&](int i, int ch) -> int16_t { return i < n ? pcm[i * Channels + ch] : int16_t(0); };
        switch (FAudio->sample_fmt) {
        case AV_SAMPLE_FMT_FLTP:
            for (int ch = 0; ch < Channels; ++ch) {
                auto* d = reinterpret_cast<float*>(FAudioFrame->data[ch]);
                for (int i = 0; i < total; ++i) d[i] = sample(i, ch) / 32768.0f;
            }
            break;
        case AV_SAMPLE_FMT_FLT: {
            auto* d = reinterpret_cast<float*>(FAudioFrame->data[0]);
            for (int i = 0; i < total; ++i)
                for (int ch = 0; ch < Channels; ++ch) d[i * Channels + ch] = sample(i, ch) / 32768.0f;
            break;
        }
        case AV_SAMPLE_FMT_S16P:
            for (int ch = 0; ch < Channels; ++ch) {
                auto* d = reinterpret_cast<int16_t*>(FAudioFrame->data[ch]);
                for (int i = 0; i < total; ++i) d[i] = sample(i, ch);
            }
            break;
        default: { // S16
            auto* d = reinterpret_cast<int16_t*>(FAudioFrame->data[0]);
            for (int i = 0; i < total; ++i)
                for (int ch = 0; ch < Channels; ++ch) d[i * Channels + ch] = sample(i, ch);
            break;
        }
        }
        FAudioFrame->pts = at;
        encode(FAudio.get(), FAudioStream, FAudioFrame.get());
    }

    void Finish() {
        encode(FVideo.get(), FVideoStream, nullptr);
        encode(FAudio.get(), FAudioStream, nullptr);
        int r = av_write_trailer(FOut.get());
        if (r >= 0 && FOut->pb) {
            avio_flush(FOut->pb);
            r = FOut->pb->error;
        }
        if (r >= 0) r = avio_closep(&FOut->pb);
        if (r < 0) fail(QStringLiteral("Cannot write the file \"%1\": %2.").arg(FPart, ffError(r)));
        // Replaces an older file of that name in one step: a player never sees half a video.
        if (std::rename(QFile::encodeName(FPart).constData(), QFile::encodeName(FFinal).constData()) != 0)
            fail(QStringLiteral("Cannot rename \"%1\" to \"%2\": %3.")
                     .arg(FPart, FFinal, QString::fromLocal8Bit(std::strerror(errno))));
        FPartFile.Done = true;
    }

private:
    void openVideo(const AVCodec* codec, QSize size, int fps) {
        FVideo = ff::MakeCodec(codec);
        if (!FVideo) fail("Out of memory.");
        FVideo->width = size.width();
        FVideo->height = size.height();
        FVideo->pix_fmt = AV_PIX_FMT_YUV420P;
        FVideo->time_base = {1, fps};
        FVideo->framerate = {fps, 1};
        FVideo->sample_aspect_ratio = {1, 1};
        FVideo->gop_size = 10 * fps; // a key frame every 10 s: seeking stays quick
        // The pictures are converted here with these coefficients (see ToYuv).
        FVideo->colorspace = AVCOL_SPC_SMPTE170M;
        FVideo->color_range = AVCOL_RANGE_MPEG;
        FVideo->thread_count = 0;
        const QString name = QString::fromLatin1(codec->name);
        if (name == "libx264") {
            // "veryfast" keeps several times real time on two cores; a still page costs
            // nothing, so the quality goes to the moments of writing.
            av_opt_set(FVideo->priv_data, "preset", "veryfast", 0);
            av_opt_set(FVideo->priv_data, "tune", "stillimage", 0);
            av_opt_set(FVideo->priv_data, "crf", "23", 0);
            av_opt_set(FVideo->priv_data, "profile", "high", 0);
        } else if (name == "libvpx-vp9" || name == "libvpx") {
            // VP9's good-quality modes are far slower than real time: the real-time mode with
            // a quality target instead of a bit rate.
            av_opt_set(FVideo->priv_data, "deadline", "realtime", 0);
            av_opt_set(FVideo->priv_data, "cpu-used", "8", 0);
            av_opt_set(FVideo->priv_data, "crf", name == "libvpx" ? "10" : "33", 0);
            if (name == "libvpx-vp9") {
                av_opt_set(FVideo->priv_data, "row-mt", "1", 0);
                FVideo->bit_rate = 0;
            } else {
                FVideo->bit_rate = 2000000;
            }
        }
        if (FOut->oformat->flags & AVFMT_GLOBALHEADER) FVideo->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int r = avcodec_open2(FVideo.get(), codec, nullptr);
        if (r < 0) fail(QStringLiteral("The %1 encoder does not accept a %2x%3 picture: %4.")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ffError(r)));
        FVideoStream = avformat_new_stream(FOut.get(), nullptr);
        if (!FVideoStream || avcodec_parameters_from_context(FVideoStream->codecpar, FVideo.get()) < 0)
            fail("Out of memory.");
        FVideoStream->time_base = FVideo->time_base;
        FVideoStream->avg_frame_rate = FVideo->framerate;
    }

    void openAudio(const AVCodec* codec) {
        FAudio = ff::MakeCodec(codec);
        if (!FAudio) fail("Out of memory.");
        AVSampleFormat format = AV_SAMPLE_FMT_NONE;
        for (AVSampleFormat want : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16})
            for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE && format == AV_SAMPLE_FMT_NONE; ++f)
                if (*f == want) format = want;
        if (format == AV_SAMPLE_FMT_NONE) fail(QStringLiteral("The %1 encoder takes no usable sample format.").arg(codec->name));
        FAudio->sample_fmt = format;
        FAudio->sample_rate = SampleRate;
        av_channel_layout_default(&FAudio->ch_layout, Channels);
        FAudio->bit_rate = 128000;
        FAudio->time_base = {1, SampleRate};
        if (FOut->oformat->flags & AVFMT_GLOBALHEADER) FAudio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int r = avcodec_open2(FAudio.get(), codec, nullptr);
        if (r < 0)
            fail(QStringLiteral("The %1 encoder does not accept 48 kHz stereo sound: %2.").arg(codec->name, ffError(r)));
        FAudioFrameSize = FAudio->frame_size > 0 ? FAudio->frame_size : 1024;
        FAudioStream = avformat_new_stream(FOut.get(), nullptr);
        if (!FAudioStream || avcodec_parameters_from_context(FAudioStream->codecpar, FAudio.get()) < 0)
            fail("Out of memory.");
        FAudioStream->time_base = FAudio->time_base;
    }

    void encode(AVCodecContext* c, AVStream* st, AVFrame* frame) {
        int r = avcodec_send_frame(c, frame);
        if (r < 0 && r != AVERROR_EOF) fail(QStringLiteral("The %1 encoder failed: %2.").arg(c->codec->name, ffError(r)));
        for (;;) {
            r = avcodec_receive_packet(c, FPkt.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r < 0) fail(QStringLiteral("The %1 encoder failed: %2.").arg(c->codec->name, ffError(r)));
            av_packet_rescale_ts(FPkt.get(), c->time_base, st->time_base);
            FPkt->stream_index = st->index;
            r = av_interleaved_write_frame(FOut.get(), FPkt.get());
            if (r < 0) fail(QStringLiteral("Cannot write the file \"%1\": %2.").arg(FPart, ffError(r)));
        }
    }

    QString FFinal, FPart;
    // Before the handles: they close the file before a partial one is removed, however the
    // output ends (a constructor that throws runs no destructor of its own).
    TPartFile FPartFile;
    ff::OutputFormat FOut;
    ff::CodecContext FVideo;
    ff::CodecContext FAudio;
    AVStream* FVideoStream = nullptr;
    AVStream* FAudioStream = nullptr;
    ff::Packet FPkt;
    ff::Frame FAudioFrame;
    int FAudioFrameSize = 1024;
};

// ---- the pictures --------------------------------------------------------------------------

// Converts a part of an RGB32 picture into the 4:2:0 frame (BT.601, limited range, as the
// encoder is told). The rectangle has even corners.
void ToYuv(const QImage& rgb, AVFrame* f, const QRect& r) {
    for (int y = r.top(); y < r.top() + r.height(); y += 2) {
        const auto* s0 = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const auto* s1 = reinterpret_cast<const QRgb*>(rgb.constScanLine(y + 1));
        uint8_t* y0 = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
        uint8_t* y1 = y0 + f->linesize[0];
        uint8_t* u = f->data[1] + static_cast<ptrdiff_t>(y / 2) * f->linesize[1];
        uint8_t* v = f->data[2] + static_cast<ptrdiff_t>(y / 2) * f->linesize[2];
        for (int x = r.left(); x < r.left() + r.width(); x += 2) {
            const QRgb p[4] = {s0[x], s0[x + 1], s1[x], s1[x + 1]};
            int R = 0, G = 0, B = 0;
            for (int k = 0; k < 4; ++k) {
                const int pr = qRed(p[k]), pg = qGreen(p[k]), pb = qBlue(p[k]);
                const int Y = ((66 * pr + 129 * pg + 25 * pb + 128) >> 8) + 16;
                (k < 2 ? y0 : y1)[x + (k & 1)] = static_cast<uint8_t>(Y);
                R += pr;
                G += pg;
                B += pb;
            }
            u[x / 2] = static_cast<uint8_t>(((-38 * R - 74 * G + 112 * B + 512) >> 10) + 128);
            v[x / 2] = static_cast<uint8_t>(((112 * R - 94 * G - 18 * B + 512) >> 10) + 128);
        }
    }
}

QRect EvenOut(const QRect& r, const QRect& bounds) {
    QRect e = r.intersected(bounds);
    if (e.isEmpty()) return {};
    const int x0 = e.left() & ~1, y0 = e.top() & ~1;
    const int x1 = (e.left() + e.width() + 1) & ~1, y1 = (e.top() + e.height() + 1) & ~1;
    return QRect(x0, y0, x1 - x0, y1 - y0).intersected(bounds);
}

// The output picture: the view scaled into the frame (letterboxed), the camera inset, and the
// encoder's frame kept in step with both.
class TComposer {
public:
    TComposer(QSize out, QSize view) : FCanvas(out, QImage::Format_RGB32) {
        FCanvas.fill(Qt::black);
        const double s = std::min(double(out.width()) / view.width(), double(out.height()) / view.height());
        FScale = s;
        const int w = std::min(out.width(), int(std::lround(view.width() * s)));
        const int h = std::min(out.height(), int(std::lround(view.height() * s)));
        FView = QRect((out.width() - w) / 2, (out.height() - h) / 2, w, h);
        FFrame = ff::MakeFrame();
        if (!FFrame) fail("Out of memory.");
        FFrame->format = AV_PIX_FMT_YUV420P;
        FFrame->width = out.width();
        FFrame->height = out.height();
        if (av_frame_get_buffer(FFrame.get(), 0) < 0) fail("Out of memory.");
        ToYuv(FCanvas, FFrame.get(), FCanvas.rect());
    }

    AVFrame* Frame() { return FFrame.get(); }

    // The view changed inside `changed` (view coordinates).
    void Page(const QImage& view, const QRect& changed) {
        if (changed.isEmpty()) return;
        const QRectF mapped(FView.x() + changed.x() * FScale, FView.y() + changed.y() * FScale, changed.width() * FScale,
                            changed.height() * FScale);
        // A margin for the smoothing, which reaches a pixel beyond the changed ones.
        const QRect out = EvenOut(mapped.toAlignedRect().adjusted(-2, -2, 2, 2), FView);
        if (out.isEmpty()) return;
        {
            QPainter p(&FCanvas);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF src((out.x() - FView.x()) / FScale, (out.y() - FView.y()) / FScale, out.width() / FScale,
                             out.height() / FScale);
            p.drawImage(QRectF(out), view, src);
        }
        writable();
        ToYuv(FCanvas, FFrame.get(), out);
        if (!FCamera.isNull() && out.intersects(FInset)) Camera(FCamera);
    }

    // A new camera picture for the inset in the bottom-right corner.
    void Camera(const QImage& picture) {
        if (picture.isNull()) return;
        FCamera = picture;
        if (FInset.isEmpty()) FInset = insetRect(picture.size());
        {
            QPainter p(&FCanvas);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(FInset), picture);
        }
        writable();
        ToYuv(FCanvas, FFrame.get(), EvenOut(FInset, FCanvas.rect()));
    }

private:
    // Where the camera goes: in the black bar beside or below the page when the bar is wide
    // enough for a picture worth watching (the teacher's writing stays whole), else over the
    // page's bottom-right corner; a quarter of the frame's width at most.
    QRect insetRect(QSize camera) const {
        const int W = FCanvas.width(), H = FCanvas.height();
        const double aspect = double(std::max(1, camera.height())) / std::max(1, camera.width());
        const int margin = std::max(2, (W / 64) & ~1);
        int w = std::max(32, (W / 4) & ~1);
        int h = std::max(24, int(std::lround(w * aspect)) & ~1);
        const int barRight = W - (FView.x() + FView.width());
        const int barBelow = H - (FView.y() + FView.height());
        if (barRight - 2 * margin >= W / 8) {
            w = std::min(w, (barRight - 2 * margin) & ~1);
            h = std::max(2, int(std::lround(w * aspect)) & ~1);
            return QRect(FView.x() + FView.width() + (barRight - w) / 2, H - h - margin, w, h).intersected(FCanvas.rect());
        }
        if (barBelow - 2 * margin >= H / 8) {
            h = std::min(h, (barBelow - 2 * margin) & ~1);
            w = std::max(2, int(std::lround(h / aspect)) & ~1);
            return QRect(W - w - margin, FView.y() + FView.height() + (barBelow - h) / 2, w, h).intersected(FCanvas.rect());
        }
        return QRect(W - w - margin, H - h - margin, w, h).intersected(FCanvas.rect());
    }

    // The encoder may still hold the last frame's pictures: changes go to a copy then.
    void writable() {
        if (av_frame_make_writable(FFrame.get()) < 0) fail("Out of memory.");
    }

    QImage FCanvas;
    QRect FView;
    double FScale = 1.0;
    QRect FInset;
    QImage FCamera;
    ff::Frame FFrame;
};

// ---- the sound and camera -------------------------------------------------------------------

// The lecture's media as the export needs it: sound by sample position from 0 (silence where
// the file has none) and the camera pictures in time order.
class TMediaFeed {
public:
    TMediaFeed(TMediaReader* reader) : FReader(reader) {
        if (!FReader) FEnded = true;
    }

    // Makes sure the sound up to sample `end` is read (or the file ended).
    void NeedSound(int64_t end) {
        while (!FEnded && BufferEnd() < end) pump();
    }
    // Reads on until a picture after `t` is there (not more than a few seconds of sound
    // ahead: a camera that stopped does not make the whole file be read).
    void NeedPicture(double t) {
        while (!FEnded && (FPictures.empty() || FPictures.back().Time <= t) &&
               BufferEnd() < static_cast<int64_t>((t + 3.0) * SampleRate))
            pump();
    }
    // The newest picture shown at `t`, if it is new since the last call.
    bool PictureAt(double t, QImage& picture) {
        bool fresh = false;
        while (!FPictures.empty() && FPictures.front().Time <= t + 1e-6) {
            picture = std::move(FPictures.front().Picture);
            FPictures.pop_front();
            fresh = true;
        }
        return fresh;
    }
    // `n` samples from position `at` (the position only moves forward).
    const int16_t* Sound(int64_t at, int n) {
        NeedSound(at + n);
        drop(at);
        const size_t want = static_cast<size_t>(n) * Channels;
        if (FBuf.size() - FHead < want) FBuf.resize(FHead + want, 0); // silence past the end
        return FBuf.data() + FHead;
    }

private:
    int64_t BufferEnd() const { return FStart + static_cast<int64_t>((FBuf.size() - FHead) / Channels); }

    void drop(int64_t at) {
        const int64_t skip = std::min<int64_t>(at - FStart, static_cast<int64_t>((FBuf.size() - FHead) / Channels));
        if (skip > 0) {
            FHead += static_cast<size_t>(skip) * Channels;
            FStart += skip;
        }
        if (at > FStart) FStart = at; // consumed past what was there: the rest was silence
        if (FHead > 1 << 20) {
            FBuf.erase(FBuf.begin(), FBuf.begin() + static_cast<ptrdiff_t>(FHead));
            FHead = 0;
        }
    }

    void pump() {
        TMediaReader::TPiece piece;
        if (!FReader->Read(piece)) {
            FEnded = true;
            return;
        }
        if (!piece.Picture.isNull()) {
            FPictures.push_back(std::move(piece));
            return;
        }
        const int64_t n = piece.Pcm.size() / (2 * Channels);
        const auto* pcm = reinterpret_cast<const int16_t*>(piece.Pcm.constData());
        int64_t at = std::llround(piece.Time * SampleRate);
        int64_t from = 0;
        const int64_t end = BufferEnd();
        if (at < end) { // overlaps what is there (or lies before the start): keep the first
            from = std::min(n, end - at);
            at = end;
        }
        if (at > end) FBuf.resize(FBuf.size() + static_cast<size_t>(at - end) * Channels, 0); // a gap: silence
        FBuf.insert(FBuf.end(), pcm + from * Channels, pcm + n * Channels);
    }

    TMediaReader* FReader;
    bool FEnded = false;
    std::vector<int16_t> FBuf;
    size_t FHead = 0;   // index in FBuf of the sample at FStart
    int64_t FStart = 0; // sample position of FBuf[FHead]
    std::deque<TMediaReader::TPiece> FPictures;
};

void quietFFmpeg() {
    if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
}

// ---- the command ---------------------------------------------------------------------------

void say(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

int usage(const QString& problem) {
    if (!problem.isEmpty()) say("chalkon-player: " + problem);
    say("usage: chalkon-player --export-video OUT.mp4|OUT.webm|OUT.mkv FILE.kvt [--size WxH]");
    return 2;
}

std::atomic<bool> g_stop{false};
extern "C" void onStopSignal(int) { g_stop = true; }

} // namespace

TVideoExportResult ExportVideo(const TVideoExportSettings& settings) {
    quietFFmpeg();
    const TFormatChoice* choice = ChoiceFor(settings.Output);
    if (!choice) fail(QStringLiteral("\"%1\": the video's name must end in .mp4, .m4v, .webm or .mkv.").arg(settings.Output));
    const QSize size(settings.Size.width() & ~1, settings.Size.height() & ~1);
    if (size.width() < 16 || size.height() < 16 || size.width() > 7680 || size.height() > 4320)
        fail(QStringLiteral("The video size %1x%2 is not possible (16x16 to 7680x4320).")
                 .arg(settings.Size.width())
                 .arg(settings.Size.height()));
    const int fps = std::clamp(settings.Fps, 1, 60);
    const QFileInfo outInfo(settings.Output);
    if (!outInfo.absoluteDir().exists())
        fail(QStringLiteral("The folder \"%1\" does not exist.").arg(QDir::toNativeSeparators(outInfo.absolutePath())));
    if (!QFileInfo(settings.Input).isFile()) fail(QStringLiteral("The file \"%1\" does not exist.").arg(settings.Input));

    std::unique_ptr<TLecture> lecture = TLecture::Open(settings.Input, MediaLength);
    if (!lecture) fail(QStringLiteral("The file \"%1\" cannot be opened as a lecture.").arg(settings.Input));
    if (!lecture->IsLecture())
        fail(QStringLiteral("\"%1\" is not a recorded lecture (it has no sound): only lectures can be exported as "
                            "a video.")
                 .arg(QFileInfo(settings.Input).fileName()));
    const QSize view = lecture->ViewSize();
    if (view.isEmpty()) fail(QStringLiteral("The lecture \"%1\" has no picture size.").arg(settings.Input));
    const double duration = lecture->Duration();
    if (!(duration > 0)) fail(QStringLiteral("The lecture \"%1\" is empty.").arg(settings.Input));

    TVideoExportResult result;
    // The sound (and camera): a file that cannot be read still leaves the drawing to export.
    std::unique_ptr<TMediaReader> reader;
    try {
        if (lecture->MediaPath().isEmpty()) fail("The lecture has no sound file.");
        reader = std::make_unique<TMediaReader>(lecture->MediaPath(), SampleRate, Channels);
    } catch (const std::exception& e) {
        result.Warning = QStringLiteral("The lecture's sound cannot be read (%1); the video is silent.")
                             .arg(QString::fromUtf8(e.what()));
        qCWarning(lcPlayerMedia).noquote() << result.Warning;
    }
    const bool camera = reader && reader->HasVideo() && lecture->ContentType() == 2;

    TOutput out(settings.Output, *choice, size, fps);
    TComposer composer(size, view);
    TMediaFeed feed(reader.get());
    TReplay replay(*lecture);

    const int64_t frames = std::max<int64_t>(1, std::llround(duration * fps));
    const int64_t totalSamples = std::llround(double(frames) * SampleRate / fps);
    const int audioFrame = out.AudioFrameSize();
    int64_t audioAt = 0;
    int lastPercent = -1;
    for (int64_t i = 0; i < frames; ++i) {
        if (settings.Stop && settings.Stop->load()) fail("The export was stopped.");
        const double t = double(i) / fps;
        const QImage& picture = replay.Frame(t);
        if (picture.size() != view) fail("The replay gave a picture of the wrong size.");
        const QRect changed = i == 0 ? picture.rect() : replay.ChangedRect();
        bool converted = false;
        if (!changed.isEmpty()) {
            composer.Page(picture, changed);
            converted = true;
        }
        if (camera) {
            feed.NeedPicture(t);
            QImage shot;
            if (feed.PictureAt(t, shot)) {
                composer.Camera(shot);
                converted = true;
            }
        }
        if (converted) ++result.ConvertedFrames;
        out.Video(composer.Frame(), i);
        // The sound up to the end of this frame.
        const int64_t soundEnd = std::min(totalSamples, (i + 1) * SampleRate / fps);
        while (audioAt + audioFrame <= soundEnd || (i + 1 == frames && audioAt < totalSamples)) {
            const int n = static_cast<int>(std::min<int64_t>(audioFrame, totalSamples - audioAt));
            out.Audio(feed.Sound(audioAt, n), n, audioAt);
            audioAt += n;
        }
        const int percent = static_cast<int>((i + 1) * 100 / frames);
        if (percent != lastPercent && settings.Progress) settings.Progress(percent);
        lastPercent = percent;
    }
    result.Container = out.Muxer();
    result.VideoCodec = out.VideoCodec();
    result.AudioCodec = out.AudioCodec();
    out.Finish();
    result.Frames = static_cast<int>(frames);
    result.Duration = double(frames) / fps;
    return result;
}

bool IsExportVideoCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], Option) == 0) return true;
    return false;
}

int RunExportVideo(const QStringList& args) {
    const int at = args.indexOf(QLatin1String(Option));
    if (at < 0) return usage(QString());
    QStringList positional;
    QSize size(1280, 720);
    for (int i = at + 1; i < args.size(); ++i) {
        const QString& a = args[i];
        QString value;
        if (a == "--size") {
            if (i + 1 >= args.size()) return usage("--size needs a value such as 1280x720");
            value = args[++i];
        } else if (a.startsWith("--size=")) {
            value = a.mid(7);
        } else if (a.startsWith("--")) {
            return usage("unknown option " + a);
        } else {
            positional << a;
            continue;
        }
        const auto m = QRegularExpression("^(\\d{1,5})[xX](\\d{1,5})$").match(value);
        if (!m.hasMatch()) return usage("the size \"" + value + "\" is not WIDTHxHEIGHT, such as 1280x720");
        size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        if (size.width() < 16 || size.height() < 16 || size.width() > 7680 || size.height() > 4320)
            return usage("the size " + value + " is out of range (16x16 to 7680x4320)");
    }
    if (positional.size() != 2) return usage("an output video and a lecture file are needed");
    if (!ChoiceFor(positional[0])) return usage("the output's name must end in .mp4, .m4v, .webm or .mkv");

    // Without an application object, make a core one: painting into pictures needs no display.
    std::unique_ptr<QCoreApplication> app;
    static char name[] = "chalkon-player";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    // Ctrl+C or a logout stops the export cleanly: the partial file is removed.
    g_stop = false;
    struct sigaction sa {}, oldInt {}, oldTerm {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);
    struct Restore {
        struct sigaction i, t;
        ~Restore() {
            sigaction(SIGINT, &i, nullptr);
            sigaction(SIGTERM, &t, nullptr);
        }
    } restore{oldInt, oldTerm};

    TVideoExportSettings s;
    s.Output = QFileInfo(positional[0]).absoluteFilePath();
    s.Input = QFileInfo(positional[1]).absoluteFilePath();
    s.Size = size;
    s.Stop = &g_stop;
    bool progressShown = false;
    s.Progress = [&progressShown](int percent) {
        std::fprintf(stderr, "\rExporting %d%% ...", percent);
        std::fflush(stderr);
        progressShown = true;
    };
    auto endProgressLine = [&progressShown] {
        if (progressShown) std::fputc('\n', stderr);
        progressShown = false;
    };
    try {
        const TVideoExportResult r = ExportVideo(s);
        endProgressLine();
        if (!r.Warning.isEmpty()) say("chalkon-player: " + r.Warning);
        const int secs = static_cast<int>(std::lround(r.Duration));
        say(QStringLiteral("Exported %1 (%2:%3, %4x%5, %6 + %7)")
                .arg(QDir::toNativeSeparators(positional[0]))
                .arg(secs / 60)
                .arg(secs % 60, 2, 10, QLatin1Char('0'))
                .arg(size.width() & ~1)
                .arg(size.height() & ~1)
                .arg(r.VideoCodec, r.AudioCodec));
        return 0;
    } catch (const std::exception& e) {
        endProgressLine();
        say("chalkon-player: " + QString::fromUtf8(e.what()));
        return 1;
    }
}
