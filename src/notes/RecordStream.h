#pragma once
// Fixed-size record streams: the member files MainEvt.evt, Pts.evt, RecHeader.evt,
// RecDetail.evt and RecPts.evt are nothing but records back to back, with no header, no
// count and no checksum. A stream is held in memory whole.
//
// Reading keeps a copy of the record at the stream position in Current(). Next() on the
// last record reads that record again, so callers loop RecordCount() times and never test
// for the end. A trailing partial record (a damaged file) is not counted.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TDrawing;

class TRecordStream {
public:
    explicit TRecordStream(int recordSize);
    virtual ~TRecordStream() = default;

    int RecordSize() const { return FRecordSize; }

    // Appends exactly one record's worth of bytes from `record` at the end of the stream.
    void AddRecord(const void* record);
    // Makes room for this many more records, so that adding them does not reallocate.
    void Reserve(qint64 records);
    // Writes the whole stream to `path`, replacing the file (also when the stream is empty).
    // Throws std::runtime_error "Cannot create file "<path>"" when it cannot be written; a
    // file that was there stays intact then.
    void SaveToFile(const QString& path) const;

    // The stream's bytes and position (the platform memory stream's view).
    const QByteArray& Data() const { return FData; }
    qint64 Size() const { return FData.size(); }
    qint64 Position() const { return FPosition; }

protected:
    // Reading side; public only on the storages the program reads back.
    // The whole file becomes the stream. Throws std::runtime_error "Cannot open file "<path>""
    // when it cannot be read.
    void LoadFromFile(const QString& path);
    // Takes the bytes of an in-memory file instead of a file on disk.
    void LoadFromData(const QByteArray& data);
    std::int32_t RecordCount() const;
    void First();
    void Next();
    const std::uint8_t* Current() const { return reinterpret_cast<const std::uint8_t*>(FCurrent.constData()); }

private:
    void ReadCurrent();

    int FRecordSize;
    QByteArray FData;
    qint64 FPosition = 0; // may lie before the start after a short read, as a memory stream's may
    QByteArray FCurrent;
};

// Storage of a presentation's drawing objects (723-byte records, "MainEvt.evt").
class TDrawStorage : public TRecordStream {
public:
    TDrawStorage();
    using TRecordStream::Current;
    using TRecordStream::First;
    using TRecordStream::LoadFromData;
    using TRecordStream::LoadFromFile;
    using TRecordStream::Next;
    using TRecordStream::RecordCount;
};

// Storage of stroke samples (51-byte records, "Pts.evt").
class TPtsStorage : public TRecordStream {
public:
    TPtsStorage();
    using TRecordStream::Current;
    using TRecordStream::First;
    using TRecordStream::LoadFromData;
    using TRecordStream::LoadFromFile;
    using TRecordStream::Next;
    using TRecordStream::RecordCount;
};

// Recording header records (17 bytes, "RecHeader.evt"); written only.
class TRecHeaderStorage : public TRecordStream {
public:
    TRecHeaderStorage();
};

// Recording detail records (729 bytes, "RecDetail.evt"); written only.
class TRecDetailStorage : public TRecordStream {
public:
    TRecDetailStorage();
};

// Recorded point records (56 bytes, "RecPts.evt"); written only.
class TRecPtsStorage : public TRecordStream {
public:
    TRecPtsStorage();
};

constexpr int RecHeaderRecordSize = 17;
constexpr int RecDetailRecordSize = 729;
constexpr int RecPtsRecordSize = 56;

// Writes every object of `drawing` (deleted ones and events included) to `mainEvtPath` and
// every sample to `ptsPath`, in list order.
void SaveDrawingRecords(const TDrawing& drawing, const QString& mainEvtPath, const QString& ptsPath);
// Empties `drawing` and appends the records of both files in file order. Whole records
// only: a trailing partial record is ignored. Throws as LoadFromFile does.
void LoadDrawingRecords(TDrawing& drawing, const QString& mainEvtPath, const QString& ptsPath);
// Only the objects: empties `drawing` and appends the records of `mainEvtPath`.
void LoadDrawingObjects(TDrawing& drawing, const QString& mainEvtPath);
// Appends the sample records of `ptsPath` (after LoadDrawingObjects).
void AppendDrawingSamples(TDrawing& drawing, const QString& ptsPath);

// A sample file ("Pts.evt") read one note at a time: painting every note of a presentation in
// turn (the batch export) then holds the samples of the notes being painted, not all of them.
class TNoteSampleFile {
public:
    TNoteSampleFile() = default;
    // One pass over the file: which records belong to which note. `noteOf` gives a stroke's
    // note (1..noteCount) by its Id, anything else for samples no note paints.
    TNoteSampleFile(const QString& path, int noteCount, const std::function<int(std::int32_t objId)>& noteOf);
    // Appends the samples of note n to `drawing`, in file order. May run on several threads
    // at once (each call reads through its own file handle). Throws when the file cannot be
    // read.
    void LoadNote(int n, TDrawing& drawing) const;

private:
    QString FPath;
    std::vector<std::vector<std::int32_t>> FRecordsOfNote; // record numbers, ascending
};

// The same on in-memory file images.
QByteArray DrawListToBytes(const TDrawing& drawing);
QByteArray PointListToBytes(const TDrawing& drawing);
void LoadDrawingFromBytes(TDrawing& drawing, const QByteArray& mainEvt, const QByteArray& pts);
