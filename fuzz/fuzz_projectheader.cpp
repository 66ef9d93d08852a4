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
    FUZZ_CHECK(again.Version == h.Version && again.LogoFile == h.LogoFile && again.BGFile == h.BGFile);
    return 0;
}
