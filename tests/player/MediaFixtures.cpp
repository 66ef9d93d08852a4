/*
 * Encodes a synthetic lecture recording with FFmpeg: a sine tone and, if asked, plain-coloured
 * pictures. WriteAsf opens the encoders, writes the header, then feeds sound frames in a loop,
 * sending before each one the pictures already due. After every frame sent, TWriter's drain moves
 * the finished packets into the file. At the end both encoders are flushed and the trailer is
 * written; TWriter's destructor closes the file.
 */
#include "MediaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <QFile>

#include <cmath>

namespace fixtures {

// Amplitude is a fraction of full scale: with the defaults the first peak, 0.5, comes at t =
// 1/1760 s. The tests compare decoded sound with this same function.
double Tone(const TMediaRecipe& recipe, double t) { return recipe.Amplitude * std::sin(2.0 * M_PI * recipe.ToneHz * t); }

namespace {

// Owns the FFmpeg objects, so WriteAsf can return at any failed step without cleaning up. The
// streams belong to Out and go with it; the file handle does not, so it is closed before Out is
// freed.
struct TWriter {
    AVFormatContext* Out = nullptr;
    AVCodecContext* A = nullptr;
    AVCodecContext* V = nullptr;
    AVStream* As = nullptr;
    AVStream* Vs = nullptr;
    AVPacket* Pkt = av_packet_alloc();
    ~TWriter() {
        avcodec_free_context(&A);
        avcodec_free_context(&V);
        av_packet_free(&Pkt);
        if (Out) {
            if (Out->pb) avio_closep(&Out->pb);
            avformat_free_context(Out);
        }
    }
    bool drain(AVCodecContext* c, AVStream* s) {
        while (avcodec_receive_packet(c, Pkt) >= 0) {
            // Writing the header may give the stream another time base than the encoder's. If it
            // becomes milliseconds, sample 44100 at 44.1 kHz turns into 1000.
            av_packet_rescale_ts(Pkt, c->time_base, s->time_base);
            Pkt->stream_index = s->index;
            if (av_interleaved_write_frame(Out, Pkt) < 0) return false;
        }
        return true;
    }
};

} // namespace

bool WriteAsf(const QString& path, const TMediaRecipe& recipe, QString* why) {
    auto fail = [&](const char* text) {
        if (why) *why = QString::fromUtf8(text);
        return false;
    };
    TWriter w;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&w.Out, nullptr, "asf", name.constData()) < 0) return fail("no asf muxer");
    const AVCodec* ac = avcodec_find_encoder_by_name("wmav2");
    if (!ac) return fail("no wmav2 encoder");
    w.A = avcodec_alloc_context3(ac);
    w.A->sample_fmt = AV_SAMPLE_FMT_FLTP;
    w.A->sample_rate = recipe.SampleRate;
    av_channel_layout_default(&w.A->ch_layout, recipe.Channels);
    w.A->bit_rate = 128000;
    w.A->time_base = {1, recipe.SampleRate};
    if (avcodec_open2(w.A, ac, nullptr) < 0) return fail("wmav2 refuses the settings");
    w.As = avformat_new_stream(w.Out, nullptr);
    // Copied only after the encoder is open, because opening fills in the codec data that the file
    // header carries.
    avcodec_parameters_from_context(w.As->codecpar, w.A);
    w.As->time_base = w.A->time_base;
    if (recipe.Video) {
        const AVCodec* vc = avcodec_find_encoder_by_name("wmv2");
        if (!vc) return fail("no wmv2 encoder");
        w.V = avcodec_alloc_context3(vc);
        w.V->width = recipe.Width;
        w.V->height = recipe.Height;
        w.V->pix_fmt = AV_PIX_FMT_YUV420P;
        w.V->time_base = {1, recipe.Fps};
        w.V->framerate = {recipe.Fps, 1};
        w.V->bit_rate = 800000;
        w.V->gop_size = recipe.Fps;
        w.V->max_b_frames = 0;
        if (avcodec_open2(w.V, vc, nullptr) < 0) return fail("wmv2 refuses the settings");
        w.Vs = avformat_new_stream(w.Out, nullptr);
        avcodec_parameters_from_context(w.Vs->codecpar, w.V);
        w.Vs->time_base = w.V->time_base;
    }
    if (avio_open(&w.Out->pb, name.constData(), AVIO_FLAG_WRITE) < 0) return fail("cannot create the file");
    if (avformat_write_header(w.Out, nullptr) < 0) return fail("cannot write the header");

    const int total = static_cast<int>(std::lround(recipe.Seconds * recipe.SampleRate));
    const int frameSize = w.A->frame_size > 0 ? w.A->frame_size : 1024;
    AVFrame* af = av_frame_alloc();
    AVFrame* vf = av_frame_alloc();
    // Counts pictures and serves as their timestamp. The loop below compares picture and sound
    // times by cross-multiplying, which avoids rounding: at 15 pictures per second and 44100 Hz,
    // picture 1 is due from sample 2940 on.
    int64_t nextPicture = 0;
    bool ok = true;
    for (int at = 0; ok && at < total; at += frameSize) {
        // Pictures up to this sound's time, so the file is interleaved as a recording is.
        while (ok && w.V && nextPicture * recipe.SampleRate <= static_cast<int64_t>(at) * recipe.Fps) {
            vf->format = AV_PIX_FMT_YUV420P;
            vf->width = recipe.Width;
            vf->height = recipe.Height;
            av_frame_get_buffer(vf, 0);
            // Whole seconds pick the colour: at 15 pictures per second, 0 to 14 are red, 15 to 29
            // green, 30 to 44 blue, then red again. Colours must not be empty.
            const QColor c = recipe.Colours[static_cast<size_t>(nextPicture / recipe.Fps) % recipe.Colours.size()];
            const int r = c.red(), g = c.green(), b = c.blue();
            // Pure red, for example, becomes Y 81, U 90, V 239.
            const int Y = std::clamp(static_cast<int>(0.257 * r + 0.504 * g + 0.098 * b + 16), 0, 255);
            const int U = std::clamp(static_cast<int>(-0.148 * r - 0.291 * g + 0.439 * b + 128), 0, 255);
            const int V = std::clamp(static_cast<int>(0.439 * r - 0.368 * g - 0.071 * b + 128), 0, 255);
            // Filled row by row, since a row in memory may be longer than the picture is wide. The
            // colour planes have half the size each way, 160 by 120 for 320 by 240.
            for (int y = 0; y < recipe.Height; ++y) std::memset(vf->data[0] + y * vf->linesize[0], Y, recipe.Width);
            for (int y = 0; y < recipe.Height / 2; ++y) {
                std::memset(vf->data[1] + y * vf->linesize[1], U, recipe.Width / 2);
                std::memset(vf->data[2] + y * vf->linesize[2], V, recipe.Width / 2);
            }
            vf->pts = nextPicture++;
            ok = avcodec_send_frame(w.V, vf) >= 0 && w.drain(w.V, w.Vs);
            av_frame_unref(vf);
        }
        // Real samples left for this frame. With 2048-sample frames, 3 s at 44100 Hz is 132300
        // samples, so the 65th frame holds 1228 of the tone and 820 zeros.
        const int n = std::min(frameSize, total - at);
        af->format = AV_SAMPLE_FMT_FLTP;
        af->sample_rate = recipe.SampleRate;
        av_channel_layout_default(&af->ch_layout, recipe.Channels);
        af->nb_samples = frameSize; // the last frame padded with silence
        av_frame_get_buffer(af, 0);
        for (int ch = 0; ch < recipe.Channels; ++ch) {
            float* p = reinterpret_cast<float*>(af->data[ch]);
            for (int i = 0; i < frameSize; ++i)
                p[i] = i < n ? static_cast<float>(Tone(recipe, static_cast<double>(at + i) / recipe.SampleRate)) : 0.f;
        }
        af->pts = at;
        ok = avcodec_send_frame(w.A, af) >= 0 && w.drain(w.A, w.As);
        av_frame_unref(af);
    }
    av_frame_free(&af);
    av_frame_free(&vf);
    if (ok) {
        // A null frame tells the encoder that the input is over, so it releases the packets it
        // still holds.
        avcodec_send_frame(w.A, nullptr);
        ok = w.drain(w.A, w.As);
        if (w.V) {
            avcodec_send_frame(w.V, nullptr);
            ok = ok && w.drain(w.V, w.Vs);
        }
    }
    if (!ok) return fail("cannot encode");
    if (av_write_trailer(w.Out) < 0) return fail("cannot write the trailer");
    return true;
}

} // namespace fixtures
