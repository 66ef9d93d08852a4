#include "notes/NoteRender.h"

#include "draw/BmpFile.h"
#include "draw/Page.h"
#include "base/Settings.h"
#include "base/WorkArea.h"

#include <QImageReader>
#include <QImageWriter>

QImage LoadPicture(const QString& path) {
    if (path.isEmpty()) return {};
    QImage plain = ReadPlainBmp(path); // the common case: a page bitmap, read fast
    if (!plain.isNull()) return plain;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
    return img;
}

bool CanReadPicture(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

bool SavePageBitmap(const QImage& page, const QString& path) {
    if (page.isNull()) return false;
    // The page is opaque: written without alpha, as 24 bits per pixel.
    QImageWriter writer(path, "bmp");
    return writer.write(page.format() == QImage::Format_RGB32 ? page
                                                             : page.convertToFormat(QImage::Format_RGB32));
}

void SetUpRenderPage(TPage& render, const TPage* from) {
    render.ZoomFactor = 1.0f;
    render.WorkFolder = WorkFolder;
    render.Note = from ? from->Note : Settings.Note;
    // The stroke painters draw through the page's smoothers, which only exist after a reset.
    render.ResetPageTools();
}
