#pragma once
// Small picture helpers of the note files: note backgrounds and cache bitmaps are 24-bit
// BMP files; a picture set as a background keeps its own format under a ".bmp" name, so
// pictures are read by their content.
#include <QImage>
#include <QString>

class TPage;

// Loads a picture by its content; a null image when it cannot be read.
QImage LoadPicture(const QString& path);
// Saves a page bitmap as a 24-bit BMP. Returns false when it cannot be written.
bool SavePageBitmap(const QImage& page, const QString& path);
// Whether Qt can read the file as a picture.
bool CanReadPicture(const QString& path);

// Prepares a page used only to paint notes off screen (the note cache): zoom 1, the work
// folder, the note settings of `from` (or of the settings when null).
void SetUpRenderPage(TPage& render, const TPage* from);
