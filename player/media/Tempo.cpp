/*
 * Pushes blocks of 16-bit samples through an FFmpeg filter chain that changes their tempo, and
 * collects whatever comes out. The constructor builds the chain only for speeds other than 1.0,
 * and a null graph is what later tells Process and Finish to leave the sound alone. Process may
 * return less than its speed suggests, even nothing, because the filter buffers. Finish comes
 * last, once, to flush that remainder.
 */
#include "media/Tempo.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "FfHandles.h"

#include <cstring>
#include <stdexcept>
#include <string>

struct TTempo::Impl {
    int Rate = 48000;
    int Channels = 2;
    double Speed = 1.0;
    ff::FilterGraph Graph;
    AVFilterContext* Source = nullptr; // the graph's
    AVFilterContext* Sink = nullptr;   // the graph's
    ff::Frame Out;
    // Samples per channel fed so far, which is also the next frame's timestamp.
    int64_t Fed = 0;
    bool Finished = false;

    void Build() {
        Graph.reset(avfilter_graph_alloc());
        Out = ff::MakeFrame();
        if (!Graph || !Out) throw std::runtime_error("Not enough memory to play the sound.");
        AVChannelLayout layout;
        av_channel_layout_default(&layout, Channels);
        char layoutName[64] = {};
        av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
        const std::string srcArgs = "sample_rate=" + std::to_string(Rate) +
                                    ":sample_fmt=s16:channel_layout=" + layoutName +
                                    ":time_base=1/" + std::to_string(Rate);
        // atempo takes 0.5 to 100 in one stage since FFmpeg 4.x; the player offers 0.5 to 2.
        const std::string tempoArgs = "tempo=" + std::to_string(Speed);
        // Pins the output to the input's format, rate and layout, since Drain computes byte counts
        // from them.
        const std::string formatArgs = std::string("sample_fmts=s16:sample_rates=") + std::to_string(Rate) +
                                       ":channel_layouts=" + layoutName;
        AVFilterContext* tempo = nullptr;
        AVFilterContext* format = nullptr;
        if (avfilter_graph_create_filter(&Source, avfilter_get_by_name("abuffer"), "in", srcArgs.c_str(),
                                         nullptr, Graph.get()) < 0 ||
            avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"), "tempo",
                                         tempoArgs.c_str(), nullptr, Graph.get()) < 0 ||
            avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"), "format",
                                         formatArgs.c_str(), nullptr, Graph.get()) < 0 ||
            avfilter_graph_create_filter(&Sink, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                         nullptr, Graph.get()) < 0 ||
            avfilter_link(Source, 0, tempo, 0) < 0 || avfilter_link(tempo, 0, format, 0) < 0 ||
            avfilter_link(format, 0, Sink, 0) < 0 || avfilter_graph_config(Graph.get(), nullptr) < 0)
            throw std::runtime_error("The sound cannot be played at this speed.");
    }

    // Takes frames until the sink has none ready; wanting more input, end of stream and an error
    // all end the loop alike.
    QByteArray Drain() {
        QByteArray result;
        while (av_buffersink_get_frame(Sink, Out.get()) >= 0) {
            // Interleaved samples all lie in the first plane, 2 bytes each: 1024 stereo samples
            // make 4096 bytes.
            result.append(reinterpret_cast<const char*>(Out->data[0]),
                          qsizetype(Out->nb_samples) * Channels * 2);
            av_frame_unref(Out.get());
        }
        return result;
    }
};

TTempo::TTempo(int sampleRate, int channels, double speed) : d(new Impl) {
    d->Rate = sampleRate;
    d->Channels = channels;
    d->Speed = speed;
    // If Build throws, d is already constructed and frees the Impl.
    if (speed != 1.0) d->Build();
}

TTempo::~TTempo() = default;

double TTempo::Speed() const { return d->Speed; }

QByteArray TTempo::Process(const QByteArray& pcm) {
    // After Finish the graph has seen its end of stream and takes no more input, so samples pass
    // unchanged.
    if (!d->Graph || d->Finished) return pcm;
    const int frameBytes = d->Channels * 2;
    // Counts whole samples across all channels; leftover bytes are dropped. With stereo, 4802
    // bytes give 1200 samples.
    const int samples = int(pcm.size() / frameBytes);
    if (samples == 0) return {};
    const ff::Frame frame = ff::MakeFrame();
    AVFrame* in = frame.get();
    if (!in) return {};
    in->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&in->ch_layout, d->Channels);
    in->sample_rate = d->Rate;
    in->nb_samples = samples;
    // The source's time base is 1/Rate, so two blocks of 4800 samples get timestamps 0 and 4800.
    in->pts = d->Fed;
    QByteArray out;
    if (av_frame_get_buffer(in, 0) >= 0) {
        std::memcpy(in->data[0], pcm.constData(), size_t(samples) * size_t(frameBytes));
        d->Fed += samples;
        if (av_buffersrc_add_frame(d->Source, in) >= 0) out = d->Drain();
    }
    return out;
}

QByteArray TTempo::Finish() {
    if (!d->Graph || d->Finished) return {};
    d->Finished = true;
    // A null frame marks the end of the stream, which makes atempo release what it holds.
    if (av_buffersrc_add_frame(d->Source, nullptr) < 0) return {};
    return d->Drain();
}
