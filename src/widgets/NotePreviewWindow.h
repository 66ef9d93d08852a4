#pragma once
// The note preview window of the configuration dialog: the note colour, background picture
// and logo being edited, drawn once shortly after the window opens.
#include "notes/NotePreview.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TfrmPreview : public QDialog {
    Q_OBJECT
public:
    // `noteSize`: the size of a note (the main window's client size).
    TfrmPreview(const TNotePreviewSettings& settings, QSize noteSize, QWidget* parent = nullptr);

    QLabel* pnlPreview = nullptr; // shows Image1
    QPushButton* btnOk = nullptr;
    QTimer* Timer1 = nullptr;

    // Draws the preview (the timer's first tick); saved as the temporary "_Preview.bmp".
    void Timer1Timer();
    bool Drawn() const { return FDrawn; }

private:
    TNotePreviewSettings FSettings;
    QSize FNoteSize;
    bool FDrawn = false;
};
