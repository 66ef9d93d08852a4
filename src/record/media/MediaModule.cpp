// The media module: everything of the program that needs the FFmpeg libraries lives in this
// shared library, which the program loads by name the first time it needs it (see
// base/MediaModule.h). FFmpeg and the hundred libraries it pulls in are then never loaded by
// a start, a batch export or anything else that does not record.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "MediaCommon.h"

#include <mutex>

namespace media {

void InitFFmpeg() {
    static std::once_flag once;
    std::call_once(once, [] {
        avdevice_register_all();
        // Warnings about every late packet of a live source would flood the program's log.
        av_log_set_level(AV_LOG_ERROR);
    });
}

} // namespace media

extern "C" __attribute__((visibility("default"))) int ChalkonMediaEncodersExist() {
    return avcodec_find_encoder_by_name("wmav2") != nullptr && avcodec_find_encoder_by_name("wmv2") != nullptr &&
           av_guess_format("asf", nullptr, nullptr) != nullptr;
}
