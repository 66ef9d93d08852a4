#include "notes/RecordStream.h"

#include "draw/DrawRecord.h"
#include "draw/Drawing.h"

#include <QFile>
#include <QSaveFile>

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

void LoadDrawingRecords(TDrawing& drawing, const QString& mainEvtPath, const QString& ptsPath) {
    TDrawStorage objs;
    objs.LoadFromFile(mainEvtPath);
    TPtsStorage pts;
    pts.LoadFromFile(ptsPath);
    readStorages(drawing, objs, pts);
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
