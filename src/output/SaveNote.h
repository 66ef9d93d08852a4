#pragma once
// Saving notes as picture files: the dialog `TfrmSelSlideSave` and the command behind the
// main menu's "Save note". The pictures come from the same renderer and writer as the batch
// export, so a saved note is exactly the note on the screen.
#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TCanvasHost;

class TfrmSelSlideSave : public QDialog {
    Q_OBJECT
public:
    // `noteCount`: the notes that "Save all" would write (for the overwrite check).
    explicit TfrmSelSlideSave(int noteCount, QWidget* parent = nullptr);

    QLineEdit* edtFolderName = nullptr;
    QLineEdit* edtFileName = nullptr;
    QToolButton* btnFolder = nullptr;
    QRadioButton *rbJpg = nullptr, *rbPng = nullptr, *rbBmp = nullptr;
    QRadioButton *gbCurrSlide = nullptr, *gbEntireSlide = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

    void btnFolderClick();
    void btnOkClick();
    // ".bmp", ".jpg" or ".png" by the checked format button.
    QString Extension() const;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int FNoteCount;
};

// The main menu's "Save note": asks with the dialog, then writes the current note or every
// note. An error that stops the writing (a full disk, a folder that went away) propagates as
// std::runtime_error for the standard error box; the notes written before it stay.
void mnuSaveNoteClick(TCanvasHost& host);

// Writes note n's picture (as the page shows it) in the format of the file's extension.
// Throws std::runtime_error when the file cannot be written.
void SaveNoteAsPicture(TCanvasHost& host, int n, const QString& fileName);
