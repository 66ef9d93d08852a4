// A contents file (.kvt) from anywhere, opened for replay as the player opens one, then frames
// painted at moments that cover the lecture, backwards and forwards, and every note shown.
// A damaged file must end in a clear std::runtime_error or replay what it can, in frames of
// the view's size.
#include "FuzzSupport.h"

#include "replay/Replay.h"

#include <cmath>
#include <limits>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnsureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString file = FuzzWriteFile("input.kvt", data, size);
    std::unique_ptr<TLecture> lecture;
    try {
        lecture = TLecture::Open(file);
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(*e.what() != '\0');
        return 0;
    }
    FUZZ_CHECK(lecture != nullptr);
    const QSize view = lecture->ViewSize();
    FUZZ_CHECK(view.isValid() && !view.isEmpty());
    const double d = lecture->Duration();
    FUZZ_CHECK(std::isfinite(d) && d >= 0.0);
    FUZZ_CHECK(lecture->NoteCount() >= 1);
    for (const TLecture::TNoteMark& m : lecture->NoteTurns())
        FUZZ_CHECK(std::isfinite(m.Time) && m.Note >= 1 && m.Note <= lecture->NoteCount());
    TReplay replay(*lecture);
    replay.SetSnapshotBudget(64LL << 20);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double t : {0.0, d * 0.5, d, d * 0.25, d * 0.26, d * 0.75, -1.0, nan, 1e300}) {
        const QImage& f = replay.Frame(t);
        FUZZ_CHECK(f.size() == view);
        FUZZ_CHECK(replay.ChangedRect().isEmpty() || f.rect().contains(replay.ChangedRect()));
        FUZZ_CHECK(replay.CurrentNote() >= 1 && replay.CurrentNote() <= lecture->NoteCount());
    }
    for (int n = 0; n <= std::min(lecture->NoteCount(), 3) + 1; ++n) FUZZ_CHECK(replay.NoteFrame(n).size() == view);
    return 0;
}
