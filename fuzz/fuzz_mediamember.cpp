// A lecture's sound or video member ("$Audio.wma", "$Video.wmv") from anywhere, opened as the
// player opens it: measured, then read from the start and from the middle. Only ASF, MP4 and
// WebM are taken, from the file itself (a playlist or a list of other files is refused); the
// length is finite whatever the header claims, and every piece is whole.
#include "FuzzSupport.h"

#include "media/MediaReader.h"

#include <cmath>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnsureGuiApplication();
    return 0;
}

namespace {
// Reads at most `pieces` pieces; checks each.
void readSome(TMediaReader& reader, int pieces) {
    TMediaReader::TPiece p;
    for (int n = 0; n < pieces && reader.Read(p); ++n) {
        FUZZ_CHECK(std::isfinite(p.Time));
        FUZZ_CHECK(p.Pcm.size() % (2 * reader.Channels()) == 0);
        FUZZ_CHECK(!p.Pcm.isEmpty() || !p.Picture.isNull());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString file = FuzzWriteFile("$Audio.wma", data, size);
    const double length = MediaLength(file);
    FUZZ_CHECK(std::isfinite(length) && length >= 0.0);
    try {
        TMediaReader reader(file, 8000, 1);
        FUZZ_CHECK(reader.HasAudio() || reader.HasVideo());
        FUZZ_CHECK(std::isfinite(reader.Duration()) && reader.Duration() >= 0.0);
        readSome(reader, 64);
        reader.Seek(reader.Duration() / 2);
        readSome(reader, 16);
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(*e.what() != '\0');
    }
    return 0;
}
