#include "notes/RecordStream.h"

#include "draw/DrawRecord.h"
#include "draw/Drawing.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <stdexcept>

TRecordStream::TRecordStream(int recordSize) : FRecordSize(recordSize), FCurrent(recordSize, '\0') {}

void TRecordStream::AddRecord(const void* record) {
    FData.append(static_cast<const char*>(record), FRecordSize);
    FPosition = FData.size();
}

void TRecordStream::Reserve(qint64 records) {
    if (records > 0) FData.reserve(FData.size() + records * FRecordSize);
}

void TRecordStream::SaveToFile(const QString& path) const {
    // Written through a temporary file and renamed over the target, so a failure never
    // leaves a half-written member where a good one was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(FData) != FData.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\"").arg(path).toStdString());
}

void TRecordStream::LoadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\"").arg(path).toStdString());
    LoadFromData(file.readAll());
}

void TRecordStream::LoadFromData(const QByteArray& data) {
    FData = data;
    FPosition = 0;
}

std::int32_t TRecordStream::RecordCount() const {
    return std::int32_t(qint64(FData.size()) / qint64(FRecordSize));
}

void TRecordStream::ReadCurrent() {
    FCurrent.fill('\0');
    qint64 got = 0;
    if (FPosition >= 0 && FPosition < FData.size()) {
        got = std::min<qint64>(FRecordSize, FData.size() - FPosition);
        std::memcpy(FCurrent.data(), FData.constData() + FPosition, size_t(got));
    }
    // Back by a whole record, even after a short read: the position then lies before the
    // start of the piece, which only Next() looks at.
    FPosition += got - FRecordSize;
}

void TRecordStream::First() {
    FPosition = 0;
    ReadCurrent();
}

void TRecordStream::Next() {
    // Division truncates toward zero, as the position may be negative after a short read.
    if (FPosition / FRecordSize + 1 != RecordCount()) FPosition += FRecordSize;
    ReadCurrent();
}

TDrawStorage::TDrawStorage() : TRecordStream(DrawRecordSize) {}
TPtsStorage::TPtsStorage() : TRecordStream(PtsRecordSize) {}
TRecHeaderStorage::TRecHeaderStorage() : TRecordStream(RecHeaderRecordSize) {}
TRecDetailStorage::TRecDetailStorage() : TRecordStream(RecDetailRecordSize) {}
TRecPtsStorage::TRecPtsStorage() : TRecordStream(RecPtsRecordSize) {}

// ---- whole lists ---------------------------------------------------------------------------

namespace {

void fillDrawStorage(const TDrawing& drawing, TDrawStorage& store) {
    TDrawRecord rec{};
    store.Reserve(drawing.ObjectCount());
    for (const TDrawObj& obj : drawing.DrawList()) {
        ObjToRecord(obj, rec.data());
        store.AddRecord(rec.data());
    }
}

void fillPtsStorage(const TDrawing& drawing, TPtsStorage& store) {
    TPtsRecord rec{};
    store.Reserve(drawing.PointCount());
    for (const TPoints& pt : drawing.PointList()) {
        PtsToRecord(pt, rec.data());
        store.AddRecord(rec.data());
    }
}

void readStorages(TDrawing& drawing, TDrawStorage& objs, TPtsStorage& pts) {
    drawing.Clear();
    TDrawObj obj;
    objs.First();
    for (std::int32_t i = 0, n = objs.RecordCount(); i < n; ++i) {
        RecordToObj(objs.Current(), obj);
        drawing.AddLoadedObject(obj);
        objs.Next();
    }
    TPoints pt;
    pts.First();
    for (std::int32_t i = 0, n = pts.RecordCount(); i < n; ++i) {
        RecordToPts(pts.Current(), pt);
        drawing.AddPoint(pt);
        pts.Next();
    }
}

} // namespace

void SaveDrawingRecords(const TDrawing& drawing, const QString& mainEvtPath, const QString& ptsPath) {
    TDrawStorage objs;
    fillDrawStorage(drawing, objs);
    objs.SaveToFile(mainEvtPath);
    TPtsStorage pts;
    fillPtsStorage(drawing, pts);
    pts.SaveToFile(ptsPath);
}

namespace {

// Calls `each` with every whole record of the file, reading it a block at a time: a sample
// file can hold tens of megabytes, and holding it whole beside the parsed samples would
// nearly double the peak memory of opening a project. A piece of a record at the end is
// left out, as the record streams leave it out.
template <class F>
void forEachRecordInFile(const QString& path, int recordSize, F&& each) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\"").arg(path).toStdString());
    const qint64 perBlock = std::max<qint64>(1, (256 * 1024) / recordSize);
    QByteArray block(perBlock * recordSize, '\0');
    const qint64 total = file.size() / recordSize;
    for (qint64 done = 0; done < total;) {
        const qint64 n = std::min(perBlock, total - done);
        if (file.read(block.data(), n * recordSize) != n * recordSize)
            throw std::runtime_error(QStringLiteral("Cannot read file \"%1\"").arg(path).toStdString());
        for (qint64 i = 0; i < n; ++i) each(reinterpret_cast<const std::uint8_t*>(block.constData()) + i * recordSize);
        done += n;
    }
}

} // namespace

void LoadDrawingObjects(TDrawing& drawing, const QString& mainEvtPath) {
    drawing.Clear();
    TDrawObj obj;
    forEachRecordInFile(mainEvtPath, DrawRecordSize, [&](const std::uint8_t* rec) {
        RecordToObj(rec, obj);
        drawing.AddLoadedObject(obj);
    });
}

TNoteSampleFile::TNoteSampleFile(const QString& path, int noteCount,
                                 const std::function<int(std::int32_t objId)>& noteOf)
    : FPath(path), FRecordsOfNote(size_t(std::max(0, noteCount))) {
    std::int32_t index = 0;
    std::int32_t lastId = 0;
    int lastNote = 0;
    forEachRecordInFile(path, PtsRecordSize, [&](const std::uint8_t* rec) {
        std::int32_t id;
        std::memcpy(&id, rec, sizeof id); // ObjId, little-endian at the start of the record
        id = qFromLittleEndian(id);
        // Samples of one stroke follow each other: ask once per run.
        if (index == 0 || id != lastId) {
            lastId = id;
            lastNote = noteOf(id);
        }
        if (lastNote >= 1 && lastNote <= noteCount) FRecordsOfNote[size_t(lastNote - 1)].push_back(index);
        ++index;
    });
}

void TNoteSampleFile::LoadNote(int n, TDrawing& drawing) const {
    if (n < 1 || size_t(n) > FRecordsOfNote.size()) return;
    const std::vector<std::int32_t>& records = FRecordsOfNote[size_t(n - 1)];
    if (records.empty()) return;
    QFile file(FPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\"").arg(FPath).toStdString());
    // Runs of consecutive records are read together (a note's strokes are usually one run).
    constexpr qint64 MaxRun = (256 * 1024) / PtsRecordSize;
    QByteArray block(MaxRun * PtsRecordSize, '\0');
    TPoints pt;
    for (size_t i = 0; i < records.size();) {
        size_t j = i + 1;
        while (j < records.size() && records[j] == records[j - 1] + 1 && qint64(j - i) < MaxRun) ++j;
        const qint64 bytes = qint64(j - i) * PtsRecordSize;
        if (!file.seek(qint64(records[i]) * PtsRecordSize) || file.read(block.data(), bytes) != bytes)
            throw std::runtime_error(QStringLiteral("Cannot read file \"%1\"").arg(FPath).toStdString());
        const auto* data = reinterpret_cast<const std::uint8_t*>(block.constData());
        for (size_t k = 0; k < j - i; ++k) {
            RecordToPts(data + k * PtsRecordSize, pt);
            drawing.AddPoint(pt);
        }
        i = j;
    }
}

void LoadDrawingRecords(TDrawing& drawing, const QString& mainEvtPath, const QString& ptsPath) {
    LoadDrawingObjects(drawing, mainEvtPath);
    AppendDrawingSamples(drawing, ptsPath);
}

void AppendDrawingSamples(TDrawing& drawing, const QString& ptsPath) {
    TPoints pt;
    forEachRecordInFile(ptsPath, PtsRecordSize, [&](const std::uint8_t* rec) {
        RecordToPts(rec, pt);
        drawing.AddPoint(pt);
    });
}

QByteArray DrawListToBytes(const TDrawing& drawing) {
    TDrawStorage objs;
    fillDrawStorage(drawing, objs);
    return objs.Data();
}

QByteArray PointListToBytes(const TDrawing& drawing) {
    TPtsStorage pts;
    fillPtsStorage(drawing, pts);
    return pts.Data();
}

void LoadDrawingFromBytes(TDrawing& drawing, const QByteArray& mainEvt, const QByteArray& pts) {
    TDrawStorage objStore;
    objStore.LoadFromData(mainEvt);
    TPtsStorage ptsStore;
    ptsStore.LoadFromData(pts);
    readStorages(drawing, objStore, ptsStore);
}
