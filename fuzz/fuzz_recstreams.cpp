// The fixed-size record streams as the recording storages hold them (RecHeader.evt 17 bytes,
// RecDetail.evt 729, RecPts.evt 56; MainEvt.evt 723 and Pts.evt 51 beside them): the whole
// file becomes the stream and is walked record by record, as the readers walk it.
//
// Input: one byte choosing the record size, then the file.
#include "FuzzSupport.h"

#include "notes/RecordStream.h"

#include <cstring>

namespace {

// The reading side of a stream, as a storage that reads exposes it.
class TAnyStorage : public TRecordStream {
public:
    explicit TAnyStorage(int recordSize) : TRecordStream(recordSize) {}
    using TRecordStream::Current;
    using TRecordStream::First;
    using TRecordStream::LoadFromData;
    using TRecordStream::Next;
    using TRecordStream::RecordCount;
};

constexpr int Sizes[] = {RecHeaderRecordSize, RecDetailRecordSize, RecPtsRecordSize, 723, 51};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int recordSize = Sizes[data[0] % std::size(Sizes)];
    const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TAnyStorage s(recordSize);
    s.LoadFromData(file);
    const std::int32_t count = s.RecordCount();
    FUZZ_CHECK(count == file.size() / recordSize);
    s.First();
    // Loop RecordCount() times, as the readers do; every record must be the file's bytes.
    TAnyStorage copy(recordSize);
    for (std::int32_t i = 0; i < count; ++i) {
        FUZZ_CHECK(std::memcmp(s.Current(), file.constData() + qsizetype(i) * recordSize, recordSize) == 0);
        copy.AddRecord(s.Current());
        s.Next();
    }
    // Next() on the last record reads it again, never past the end.
    if (count > 0)
        FUZZ_CHECK(std::memcmp(s.Current(), file.constData() + qsizetype(count - 1) * recordSize, recordSize) == 0);
    FUZZ_CHECK(copy.Data() == file.left(qsizetype(count) * recordSize));

    // The storages the recording writes take the same bytes back.
    TRecHeaderStorage header;
    TRecDetailStorage detail;
    TRecPtsStorage points;
    TRecordStream* writers[] = {&header, &detail, &points};
    for (TRecordStream* w : writers)
        if (w->RecordSize() == recordSize)
            for (std::int32_t i = 0; i < count; ++i) w->AddRecord(file.constData() + qsizetype(i) * recordSize);
    return 0;
}
