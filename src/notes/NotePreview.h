#pragma once
// The note preview of the configuration dialog: how a note looks with the note colour,
// background picture and logo being edited, drawn small.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

struct TNotePreviewSettings {
    QString BackgroundFile;  // empty: none
    int BackgroundOpacity = 255; // 0..255
    QString LogoFile;        // empty: none
    int LogoOpacity = 255;   // 0..255
    int LogoPosition = 9;    // 1..9 on a 3 x 3 grid; anything else: the top-left corner
    QColor NoteColor = Qt::white;
};

// Where the logo of `logoSize` (note pixels) lands on a preview of `preview` pixels showing a
// note of `note` pixels: scaled like the note, with the note's 10-pixel margin scaled too.
QRect NotePreviewLogoRect(QSize logoSize, QSize preview, QSize note, int logoPosition);

// The preview picture: the note colour with a thin black outline, the word "Background" in
// semi-transparent red, the background picture over it and the logo at its position.
QImage DrawNotePreview(QSize preview, QSize note, const TNotePreviewSettings& settings);
