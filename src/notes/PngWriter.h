#pragma once
// A fast writer of ordinary PNG files for note pictures: 8-bit RGB, no interlace, every row
// unfiltered, one zlib stream made by libdeflate. Note pictures are flat colours with
// antialiased edges, where no PNG filter pays for its time (unfiltered rows come out smallest)
// and a fast deflate level loses little size: a page of 500 strokes takes about 33 ms and
// 1.2 MB, a near-empty page 15 ms and 13 KB, where Qt's writer (libpng's adaptive filters,
// zlib level 6) takes several times as long.
#include <QByteArray>
#include <QImage>
#include <QString>

// The deflate level used for note pictures (libdeflate's scale, 1..12).
inline constexpr int NotePngLevel = 2;

// The PNG file of an opaque picture (alpha is dropped). Empty for a null picture. The rows are
// packed in the picture's own buffer: pass a picture you no longer need with std::move and no
// copy is made (a picture still shared is copied first, as any QImage write does).
QByteArray EncodeNotePng(QImage picture, int level = NotePngLevel);

// Writes EncodeNotePng(picture) to `path`, replacing a file there. False, with the reason in
// `error` when given, when it cannot be written completely (no half file is left behind).
bool WriteNotePng(QImage picture, const QString& path, QString* error = nullptr);
