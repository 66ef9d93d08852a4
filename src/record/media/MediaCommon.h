#pragma once
// Small pieces the capture and the file reader of the media module share.
extern "C" {
#include <libavutil/error.h>
}

#include <cstdio>
#include <string>

namespace media {

// Registers the capture devices with FFmpeg and quiets its log to real errors; once per process.
void InitFFmpeg();

inline std::string ErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

inline void CopyText(char* dst, int size, const std::string& text) {
    if (dst && size > 0) std::snprintf(dst, static_cast<size_t>(size), "%s", text.c_str());
}

} // namespace media
