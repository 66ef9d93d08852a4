// KVP.dat, the project header (1360 bytes at fixed offsets), read with
// TProjectHeader::FromBytes. A header read and written keeps its size, and written again
// after a second read it stays the same bytes.
#include "FuzzSupport.h"

#include "notes/ProjectHeader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnsureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TProjectHeader h = TProjectHeader::FromBytes(bytes);
    const QByteArray once = h.ToBytes();
    FUZZ_CHECK(once.size() == TProjectHeader::Size);
    (void)DaysToDateTime(h.CreationTime);
    (void)DaysToDateTime(h.SaveTime);
    const TProjectHeader again = TProjectHeader::FromBytes(once);
    FUZZ_CHECK(again.ToBytes() == once);
    // A name of the original platform's code page may need more bytes in UTF-8 than its field
    // holds: written back it is cut on a character boundary, never changed otherwise.
    FUZZ_CHECK(h.Version.startsWith(again.Version) && h.LogoFile.startsWith(again.LogoFile) &&
               h.BGFile.startsWith(again.BGFile));
    return 0;
}
