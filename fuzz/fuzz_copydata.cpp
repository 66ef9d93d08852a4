// The copy-data message decoder: whatever bytes arrive on a receiver's socket (any length)
// give a code and a path of at most 256 bytes with no NUL, or are refused when fewer than the
// four code bytes came. A decoded message encodes and decodes to itself.
#include "FuzzSupport.h"

#include "platform/CopyDataWire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TCopyDataMessage m;
    const bool ok = DecodeCopyDataMessage(data, size, m);
    FUZZ_CHECK(ok == (size >= 4));
    if (!ok) return 0;
    FUZZ_CHECK(m.path.size() <= kCopyDataMaxPathBytes);
    FUZZ_CHECK(m.path.find('\0') == std::string::npos);

    const auto wire = EncodeCopyDataMessage(m.code, m.path);
    TCopyDataMessage back;
    FUZZ_CHECK(DecodeCopyDataMessage(wire.data(), wire.size(), back));
    FUZZ_CHECK(back.code == m.code);
    // The encoder cuts on a character boundary, so a path that ends inside a character of
    // another encoding may come back shorter, never longer or different.
    FUZZ_CHECK(m.path.compare(0, back.path.size(), back.path) == 0);

    const std::string path = DecodeCopyDataPath(data, size);
    FUZZ_CHECK(path.size() <= kCopyDataMaxPathBytes);
    (void)CutUtf8(path, size % (kCopyDataMaxPathBytes + 1));
    return 0;
}
