// Recording profiles (.prx, XML, possibly UTF-16): ReadProfileVideo on the bytes as a file.
// Whatever the file holds, the result is either nothing (false, all 0), no video (true, all
// 0) or a frame within reason.
#include "FuzzSupport.h"

#include "base/Profiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnsureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = FuzzWriteFile("profile.prx", data, size);
    TProfileVideo v;
    const bool ok = ReadProfileVideo(path, v);
    const bool none = v.Width == 0 && v.Height == 0 && v.FrameDuration100ns == 0;
    if (!ok) FUZZ_CHECK(none);
    if (ok && !none) {
        FUZZ_CHECK(v.Width >= 1 && v.Width <= 16384);
        FUZZ_CHECK(v.Height >= 1 && v.Height <= 16384);
        FUZZ_CHECK(v.FrameDuration100ns >= 0 && v.FrameDuration100ns <= 1'000'000'000);
    }
    int w = -1, h = -1;
    FUZZ_CHECK(ReadProfileVideoSize(path, w, h) == ok);
    FUZZ_CHECK(w == v.Width && h == v.Height);
    return 0;
}
