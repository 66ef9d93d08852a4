#pragma once
// The calls the program makes into the media module (libchalkon_media.so), found by name with
// dlsym. Plain C so that the program needs no FFmpeg header: the module is the only code that
// includes or links FFmpeg.
//
// A capture records one sound source and, for a video lecture, one picture source into an ASF
// file (wmav2 sound, wmv2 picture). Opening the sources and the file happens inside
// ChalkonCaptureStart, on the caller's thread, so that a capture that cannot run says so at
// once; after that, one thread per source reads it and one writer thread encodes and writes,
// and the calls below only read what those threads publish.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ChalkonCapture ChalkonCapture;

// Events a capture reports through ChalkonCaptureSettings::notify, from one of its threads.
enum {
    ChalkonCapturePreviewReady = 1, // a new preview picture waits in ChalkonCaptureTakePreview
    ChalkonCaptureFailedEvent = 2   // the capture stopped by itself; ChalkonCaptureFailure says why
};

typedef struct ChalkonCaptureSettings {
    const char* outputFile;  // UTF-8 path, created or replaced
    const char* audioSource; // PulseAudio source name
    // Picture source: null or empty for sound only; "lavfi:<filter graph>" for a generated
    // picture (paced to real time); anything else is a V4L2 device node such as "/dev/video0".
    const char* videoSource;
    int videoInput;          // V4L2 input to capture from; -1 keeps the device's current one
    int width, height;       // frame size written and shown in the preview
    int frameRateNum, frameRateDen;
    int videoBitRate;        // bits per second
    int keyFrameInterval;    // frames between key frames (0: four seconds' worth)
    int audioBitRate, sampleRate, channels;
    // Called from a capture thread; must not block and must not call back into the capture.
    void (*notify)(void* user, int event);
    void* user;
} ChalkonCaptureSettings;

// Opens the sources and the file and starts recording. Null when it cannot run; `error`
// (errorSize bytes, may be null) then says why in English.
ChalkonCapture* ChalkonCaptureStart(const ChalkonCaptureSettings* settings, char* error, int errorSize);
// The media time, in 100 ns units, of the newest sound handed to the encoder: the position in
// the file of what is being recorded now. It stops moving when the capture fails.
int64_t ChalkonCapturePosition(const ChalkonCapture* capture);
// 1 when the capture has stopped by itself (the source vanished, the file cannot be written);
// the reason is copied into `reason`. The file written so far is finished and readable.
int ChalkonCaptureFailure(const ChalkonCapture* capture, char* reason, int reasonSize);
// Copies the newest preview picture (RGB, 3 bytes a pixel, width x height of the settings) into
// `rgb` rows of `stride` bytes; 1 when a picture was waiting, 0 when none was. Pictures that
// arrive while one waits are dropped.
int ChalkonCaptureTakePreview(ChalkonCapture* capture, uint8_t* rgb, int stride);
// Stops reading, encodes what was read, finishes the file, joins the threads and frees the
// capture.
void ChalkonCaptureStop(ChalkonCapture* capture);

typedef struct ChalkonMediaInfo {
    int64_t duration; // 100 ns units: the header's duration of a finished file, the decodable
                      // length of one that was cut short
    int hasAudio, hasVideo;
    int width, height;
    int sampleRate, channels;
    char container[32], audioCodec[32], videoCodec[32];
} ChalkonMediaInfo;

// Reads a media file's streams and duration; 1 when it can be read.
int ChalkonMediaProbe(const char* path, ChalkonMediaInfo* info);

// Decodes a whole media file: sound as mono float samples at the file's own rate, pictures as
// RGB (3 bytes a pixel). A sink returns 0 to go on, anything else to stop. Returns the decoded
// length in 100 ns units, or -1 when the file cannot be read.
typedef int (*ChalkonAudioSink)(void* user, const float* mono, int count, int sampleRate);
typedef int (*ChalkonVideoSink)(void* user, const uint8_t* rgb, int stride, int width, int height,
                                int64_t time100ns);
int64_t ChalkonMediaDecode(const char* path, ChalkonAudioSink audio, ChalkonVideoSink video, void* user);

// The types the program casts dlsym's results to.
typedef ChalkonCapture* (*ChalkonCaptureStartFn)(const ChalkonCaptureSettings*, char*, int);
typedef int64_t (*ChalkonCapturePositionFn)(const ChalkonCapture*);
typedef int (*ChalkonCaptureFailureFn)(const ChalkonCapture*, char*, int);
typedef int (*ChalkonCaptureTakePreviewFn)(ChalkonCapture*, uint8_t*, int);
typedef void (*ChalkonCaptureStopFn)(ChalkonCapture*);
typedef int (*ChalkonMediaProbeFn)(const char*, ChalkonMediaInfo*);
typedef int64_t (*ChalkonMediaDecodeFn)(const char*, ChalkonAudioSink, ChalkonVideoSink, void*);

#ifdef __cplusplus
}
#endif
