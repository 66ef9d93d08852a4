// Placeholder until the replay lands: blank frames of the view's size.
#include "replay/Replay.h"

struct TReplay::Impl {
    const TLecture& Lecture;
    QImage Frame;
};

std::unique_ptr<TLecture> TLecture::Open(const QString&) { return nullptr; }
TReplay::TReplay(const TLecture& lecture) : d(new Impl{lecture, QImage(lecture.ViewSize(), QImage::Format_RGB32)}) {
    d->Frame.fill(Qt::white);
}
TReplay::~TReplay() = default;
const QImage& TReplay::Frame(double) { return d->Frame; }
QRect TReplay::ChangedRect() const { return d->Frame.rect(); }
int TReplay::CurrentNote() const { return 1; }
const QImage& TReplay::NoteFrame(int) { return d->Frame; }
