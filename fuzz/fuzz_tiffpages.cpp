// A page file from the printer (a TIFF of one or more pages), taken in as the page import
// dialog takes it: checked without decoding, then every page that can become a note decoded
// and fitted to a window, as a document and as a picture. A page too large is never decoded,
// and no note is ever larger than a note can be.
#include "FuzzSupport.h"

#include "layout/PageFit.h"
#include "import/TiffImport.h"

#include <QImageReader>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnsureGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString file = FuzzWriteFile("pages.tif", data, size);
    const TPageFileInfo info = InspectPageFile(file);
    if (!info.Error.isEmpty()) return 0;
    FUZZ_CHECK(info.PageCount >= 1 && info.PageCount <= kMaxImportPages);
    FUZZ_CHECK(info.Sizes.size() == info.PageCount);
    const QSize window(1280, 1024);
    QImageReader reader(file);
    reader.setAllocationLimit(512);
    // A few pages are enough to reach every path; a file of 500 pages would only cost time.
    for (int i = 0; i < std::min(info.PageCount, 6); ++i) {
        const bool picture = i % 2 == 1;
        const QSize declared = info.Sizes[i];
        FUZZ_CHECK(declared.isValid() && !declared.isEmpty());
        if (!PageProblem(i, declared, window, picture).isEmpty()) continue; // never decoded
        FUZZ_CHECK(qint64(declared.width()) * declared.height() <= kMaxImportPagePixels);
        if (!reader.jumpToImage(i)) continue;
        const QImage page = reader.read();
        if (page.isNull() || !PageProblem(i, page.size(), window, picture).isEmpty()) continue;
        const TPageFit fit = FitPageGeometry(page.size(), window, picture);
        FUZZ_CHECK(fit.Fits());
        const QImage note = FitPage(page, window, picture);
        if (note.isNull()) continue; // no memory for it: named to the teacher, not a fault
        FUZZ_CHECK(note.size() == fit.Bitmap);
        FUZZ_CHECK(note.width() <= kMaxNoteSide && note.height() <= kMaxNoteSide);
        FUZZ_CHECK(qint64(note.width()) * note.height() <= kMaxNotePixels);
    }
    return 0;
}
