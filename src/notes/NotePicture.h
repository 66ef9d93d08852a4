#pragma once
// Note pictures written as files: one writer for the batch export and the save-note command,
// so that a saved note and an exported one are the same file.
#include <QImage>
#include <QString>

#include <functional>

class TPage;
class TPresentation;

enum class TNotePictureFormat { None, Bmp, Jpg, Png };

// The format named by a file name's extension (".bmp", ".jpg", ".png", in any case); None
// for any other extension.
TNotePictureFormat NotePictureFormatOf(const QString& fileName);

// JPEG quality of saved notes: strokes and text stay free of visible ringing.
inline constexpr int NoteJpegQuality = 95;

// Writes the picture in the format of the file name's extension, replacing a file there.
// False with the reason in `error` when it cannot be written (a full disk, a folder that is
// gone, a name the file system refuses); nothing is written, and true is returned, for an
// extension that names no format. Pass a picture you no longer need with std::move.
bool WriteNotePicture(QImage picture, const QString& fileName, QString* error = nullptr);

// The file of note n when all notes are saved: base + n with at least three digits + extension
// ("lesson" 1 ".png" -> "lesson001.png", 1000 -> "lesson1000.png").
QString NumberedNoteFileName(const QString& base, int n, const QString& extension);

// Writes every note of the presentation as NumberedNoteFileName(base, n, extension), as the
// page shows it: painted on parallel workers by the batch export's renderer, or taken from
// the note's shown picture where it has one. `progress` (calling thread) counts the notes.
// Throws std::runtime_error naming the file that could not be written; the notes written
// before it stay.
void SaveAllNotePictures(const TPresentation& presentation, const TPage& page, const QString& base,
                         const QString& extension, const std::function<void(int)>& progress = {});
