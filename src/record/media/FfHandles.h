#pragma once
// Owning handles for the FFmpeg objects the program's three FFmpeg users hold: the capture of
// the media module, the lecture player's reader and video export, and the screen recorder.
// Each is a std::unique_ptr whose deleter is the FFmpeg call that frees that kind of object,
// so a failure half-way through opening something frees what was opened so far.
//
// FFmpeg hands most objects out through pointer-to-pointer parameters, and some of its
// functions free the object on failure and null the pointer (avformat_open_input): Out() and
// InOut() pass a handle to such a function and take back whatever it left there. They take it
// back at the end of the whole statement (as std::out_ptr does): keep the call's result and
// look at the handle in the next statement, never in the same one.
//
// Header-only; the files that use it link the FFmpeg libraries they need themselves (the
// filter graph's deleter is only compiled into a user that links libavfilter).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#if __has_include(<libavfilter/avfilter.h>)
#include <libavfilter/avfilter.h>
#define CHALKON_FF_HAS_FILTER 1
#endif
}

#include <memory>

namespace ff {

// --- deleters ----------------------------------------------------------------------------------

// A demuxer opened by avformat_open_input (or allocated for it).
struct InputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// A muxer from avformat_alloc_output_context2: its file, when it has one open, is closed too
// (without a trailer: a file being abandoned).
struct OutputDeleter {
    void operator()(AVFormatContext* c) const {
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct IoDeleter {
    void operator()(AVIOContext* io) const { avio_closep(&io); }
};
#ifdef CHALKON_FF_HAS_FILTER
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
#endif

// --- handles -----------------------------------------------------------------------------------

using InputFormat = std::unique_ptr<AVFormatContext, InputDeleter>;
using OutputFormat = std::unique_ptr<AVFormatContext, OutputDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Sws = std::unique_ptr<SwsContext, SwsDeleter>;
using Swr = std::unique_ptr<SwrContext, SwrDeleter>;
using Dictionary = std::unique_ptr<AVDictionary, DictionaryDeleter>;
using AudioFifo = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using IoContext = std::unique_ptr<AVIOContext, IoDeleter>;
#ifdef CHALKON_FF_HAS_FILTER
using FilterGraph = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
#endif

// --- passing handles to FFmpeg's pointer-to-pointer parameters --------------------------------

// The handle's object goes in (InOut) or nothing does (Out); whatever FFmpeg leaves in the
// pointer is owned by the handle again when the statement ends, a null included. Until then
// the handle is empty.
template <class Handle>
class PointerSlot {
public:
    using Pointer = typename Handle::pointer;
    PointerSlot(Handle& handle, bool keep) : m_handle(handle), m_raw(keep ? handle.release() : nullptr) {
        if (!keep) handle.reset();
    }
    ~PointerSlot() { m_handle.reset(m_raw); }
    PointerSlot(const PointerSlot&) = delete;
    PointerSlot& operator=(const PointerSlot&) = delete;
    operator Pointer*() { return &m_raw; }

private:
    Handle& m_handle;
    Pointer m_raw;
};

// For a function that makes the object: avformat_alloc_output_context2(ff::Out(out), ...).
template <class Handle>
PointerSlot<Handle> Out(Handle& handle) {
    return PointerSlot<Handle>(handle, false);
}
// For a function that takes the object and may replace or free it:
// avformat_open_input(ff::InOut(in), ...), av_dict_set(ff::InOut(options), ...).
template <class Handle>
PointerSlot<Handle> InOut(Handle& handle) {
    return PointerSlot<Handle>(handle, true);
}

// The fresh objects FFmpeg allocates by a plain call.
inline Frame MakeFrame() { return Frame(av_frame_alloc()); }
inline Packet MakePacket() { return Packet(av_packet_alloc()); }
inline CodecContext MakeCodec(const AVCodec* codec) { return CodecContext(avcodec_alloc_context3(codec)); }

} // namespace ff
