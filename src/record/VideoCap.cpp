// Placeholder until the FFmpeg capture lands: every capture fails cleanly.
#include "record/VideoCap.h"

struct TVideoCap::TImpl {
    int audio = -1, video = -1, state = 0;
    qint64 duration = 0;
};

TVideoCap::TVideoCap() : d(std::make_unique<TImpl>()) {}
TVideoCap::~TVideoCap() = default;
bool TVideoCap::SelectAudioDevice(int) { return false; }
bool TVideoCap::SelectVideoDevice(int) { return false; }
int TVideoCap::AudioDevice() const { return d->audio; }
int TVideoCap::VideoDevice() const { return d->video; }
QStringList TVideoCap::CrossbarInputs() const { return {}; }
void TVideoCap::RouteCrossbarInput(int) {}
QStringList TVideoCap::CaptureFormats() const { return {}; }
void TVideoCap::SetOutputFileName(const QString&) {}
void TVideoCap::StartCapture() { throw TCaptureError("capture is not available"); }
void TVideoCap::StopCapture() {}
qint64 TVideoCap::CurrentPosition() const { return 0; }
bool TVideoCap::OpenMediaFile(const QString&) { return false; }
qint64 TVideoCap::Duration() const { return d->duration; }
int TVideoCap::State() const { return d->state; }
qint64 GetRecordedDuration(int) { return 0; }
