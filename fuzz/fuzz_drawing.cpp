// The drawing record streams MainEvt.evt (723-byte objects) and Pts.evt (51-byte samples),
// read through LoadDrawingFromBytes as an opened project reads them.
//
// Input: a 4-byte little-endian length n, then n bytes of MainEvt.evt, then Pts.evt (a
// shorter input gives MainEvt.evt what there is and an empty Pts.evt).
//
// What is read must write back as records and read the same again: one load clamps what is
// out of range, so a second load changes nothing. Then the objects are painted on a small
// page and hit-tested, as a note shows them and a click finds them. The samples read note by
// note from the file (as the batch export reads them) must be those of the whole load, and
// painting in parallel bands must give the pixels of painting in one go.
#include "FuzzSupport.h"

#include "draw/Drawing.h"
#include "draw/HitTest.h"
#include "draw/Page.h"
#include "notes/RecordStream.h"
#include "draw/DrawRecord.h"

#include <unordered_map>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnsureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t want = std::size_t(data[0]) | std::size_t(data[1]) << 8 | std::size_t(data[2]) << 16 |
                             std::size_t(data[3]) << 24;
    const std::size_t rest = size - 4;
    const std::size_t n = std::min(want, rest);
    const QByteArray mainEvt(reinterpret_cast<const char*>(data + 4), qsizetype(n));
    const QByteArray pts(reinterpret_cast<const char*>(data + 4 + n), qsizetype(rest - n));

    TDrawing drawing;
    LoadDrawingFromBytes(drawing, mainEvt, pts);
    FUZZ_CHECK(drawing.ObjectCount() == int(mainEvt.size() / 723));

    const QByteArray main1 = DrawListToBytes(drawing);
    const QByteArray pts1 = PointListToBytes(drawing);
    FUZZ_CHECK(main1.size() == qsizetype(drawing.ObjectCount()) * 723);
    FUZZ_CHECK(pts1.size() == pts.size() / 51 * 51);

    TDrawing again;
    LoadDrawingFromBytes(again, main1, pts1);
    FUZZ_CHECK(DrawListToBytes(again) == main1);
    FUZZ_CHECK(PointListToBytes(again) == pts1);

    // Pictures named by the objects are looked for in an empty folder: they are missing.
    TPage page;
    page.WorkFolder = FuzzTempFolder();
    const QSize pageSize(160, 90);
    page.CreatePageBitmap(pageSize);
    int painted = 0;
    for (const TDrawObj& o : drawing.DrawList()) {
        if (painted++ == 32) break; // enough to meet every kind; keeps a run short
        page.PaintObject(page.PageBitmap, o, drawing);
        (void)ObjectHit(o, drawing, pageSize, QPoint(80, 45));
    }

    // Note by note from the sample file: the same samples, in the same order.
    const QString ptsPath = FuzzWriteFile("Pts.evt", reinterpret_cast<const std::uint8_t*>(pts.constData()),
                                          std::size_t(pts.size()));
    std::unordered_map<std::int32_t, int> noteOfId;
    for (const TDrawObj& o : drawing.DrawList()) noteOfId.emplace(o.Id, o.NoteNo);
    auto noteOf = [&](std::int32_t id) {
        const auto it = noteOfId.find(id);
        return it == noteOfId.end() ? 0 : it->second;
    };
    const TNoteSampleFile byNote(ptsPath, 3, noteOf);
    for (int n = 1; n <= 3; ++n) {
        TDrawing local;
        byNote.LoadNote(n, local);
        QByteArray expected;
        for (const TPoints& p : drawing.PointList())
            if (noteOf(p.ObjId) == n) expected += QByteArray(reinterpret_cast<const char*>(PtsToRecord(p).data()), 51);
        FUZZ_CHECK(PointListToBytes(local) == expected);
    }

    // Bands: a page tall enough for two, the first objects of the list.
    std::vector<const TDrawObj*> some;
    for (const TDrawObj& o : drawing.DrawList())
        if (some.size() < 32) some.push_back(&o);
    if (some.size() >= 16) {
        QImage oneGo(160, 256, QImage::Format_ARGB32_Premultiplied), banded(160, 256, QImage::Format_ARGB32_Premultiplied);
        oneGo.fill(Qt::white);
        banded.fill(Qt::white);
        TPage a, b;
        for (TPage* p : {&a, &b}) {
            p->WorkFolder = FuzzTempFolder();
            p->ResetPageTools();
        }
        a.PaintObjects(oneGo, some, drawing, 1);
        b.PaintObjects(banded, some, drawing, 2);
        FUZZ_CHECK(oneGo == banded);
    }

    if (drawing.ObjectCount() > 0) {
        const int note = drawing.DrawList().front().NoteNo;
        (void)HitTest(drawing, note, pageSize, 80, 45);
        for (TRectMode mode : {TRectMode::Select, TRectMode::Erase})
            (void)ObjectsInRect(drawing, note, pageSize, QPoint(0, 0), QPoint(159, 89), mode);
    }
    return 0;
}
