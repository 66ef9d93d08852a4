/*
 * Turns note pictures into files, the extension choosing the encoder: PNG goes to the separate PNG
 * writer, BMP and JPEG through Qt. Saving all notes lets the presentation's renderer supply the
 * pictures, so the single-file writer may run on several threads at once. It keeps no state
 * between calls.
 */
#include "notes/NotePicture.h"

#include "notes/PngWriter.h"
#include "notes/Presentation.h"

#include <QDir>

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

// Only the part after the last dot counts, in any case: "a.b.Png" is Png, but "a.jpeg" is None.
TNotePictureFormat NotePictureFormatOf(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    if (ext == QLatin1String("BMP")) return TNotePictureFormat::Bmp;
    if (ext == QLatin1String("JPG")) return TNotePictureFormat::Jpg;
    if (ext == QLatin1String("PNG")) return TNotePictureFormat::Png;
    return TNotePictureFormat::None;
}

bool WriteNotePicture(QImage picture, const QString& fileName, QString* error) {
    const TNotePictureFormat format = NotePictureFormatOf(fileName);
    // Tested before the null check, so an unknown extension succeeds even with a null picture.
    if (format == TNotePictureFormat::None) return true;
    if (picture.isNull()) {
        if (error) *error = QStringLiteral("the note has no picture");
        return false;
    }
    if (format == TNotePictureFormat::Png) return WriteNotePng(std::move(picture), fileName, error);

    // Through a temporary file: a disk that fills up midway leaves no broken picture under
    // the name the teacher chose.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    picture.convertTo(QImage::Format_RGB32);
    QImageWriter writer(&file, format == TNotePictureFormat::Jpg ? "jpeg" : "bmp");
    if (format == TNotePictureFormat::Jpg) writer.setQuality(NoteJpegQuality);
    if (!writer.write(picture)) {
        // The file's own error, such as a full disk, says more than the writer's, which serves
        // when the file reports none.
        if (error) *error = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

// Only the literal goes through arg(), so a "%1" in the base name stays as it is.
QString NumberedNoteFileName(const QString& base, int n, const QString& extension) {
    return base + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + extension;
}

void SaveAllNotePictures(const TPresentation& presentation, const TPage& page, const QString& base,
                         const QString& extension, const std::function<void(int)>& progress) {
    presentation.RenderNotes(
        page,
        [&](int n, QImage& picture) {
            const QString file = NumberedNoteFileName(base, n, extension);
            QString error;
            // This may throw on a worker thread: RenderNotes catches it, stops handing out notes
            // and throws the first message again on the calling thread once the workers have
            // ended.
            if (!WriteNotePicture(std::move(picture), file, &error))
                throw std::runtime_error(
                    QStringLiteral("Cannot save \"%1\": %2").arg(QDir::toNativeSeparators(file), error).toStdString());
        },
        progress, /*shownPictures=*/true);
}
