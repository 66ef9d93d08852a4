#pragma once
// A fast reader for the one picture kind the notes are made of: the 24-bit uncompressed BMP
// files of note backgrounds and caches (a 1920 x 1080 page is a 6 MB file). Reading them
// through QImageReader first looks through every image plugin installed and then converts
// row by row; this maps the file and converts it in one pass, to the same pixels.
#include <QImage>
#include <QString>

// The picture when `path` is a 24-bit BI_RGB BMP whose header and size make sense; a null
// image otherwise (the caller then reads it with Qt, which handles every other kind).
QImage ReadPlainBmp(const QString& path);
