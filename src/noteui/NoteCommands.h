#pragma once
// The note and project commands as the main window calls them: they ask the user (message
// boxes, file dialogs), show the progress window and drive TPresentation. One object per
// main window, made after its page and presentation:
//
//   FNoteCommands = std::make_unique<TNoteCommands>(this, FPresentation, FPage);
//   FNoteCommands->mnuSaveClick();
//
// Errors that stop a command propagate as std::runtime_error for the program's standard
// error box; the presentation is left sound (a failed open leaves a new presentation with
// one plain note, a failed save leaves the previous file and the work area as they were).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TPage;
class TPresentation;

class TNoteCommands {
public:
    TNoteCommands(QWidget* parent, TPresentation& presentation, TPage& page);

    // ---- Notes ----
    void btnPaperClick();                 // NewNote with kind 1
    void NewNote(int paperKind);          // the paper menu and the floating note palette (2..6)
    void btnPrevMouseUp();                // only in note mode: the window checks ScreenMode
    void btnNextMouseUp();
    void btnPaperListClick();             // the note list dialog
    void SetNoteImage(const QString& path); // clipart gallery "Set background"
    void InsertPictures();                // picture dialog, then new notes or picture objects
    // InsertPictures with the files already chosen (after the dialog).
    void InsertPictureFiles(const QStringList& files);

    // ---- Project ----
    void mnuNewClick();
    void mnuOpenClick();
    void mnuSaveClick();
    void mnuSaveasClick();
    // True means "go on" (saved, or the user chose not to save).
    bool AskSaveProject(bool force);
    // Save dialog and overwrite question; true when saved.
    bool SaveProjectAs(const QString& title);
    // Save and open with the progress window. A contents header (480 bytes) makes a
    // contents file (recording control).
    void SaveProject(const QString& path, const QByteArray* contentsHeader = nullptr);
    void OpenProject(const QString& path);

    // ---- What the window provides ----
    // Inserts picture files into the current note as picture objects through the picture
    // tool, then selects them one by one from the newest and repaints.
    std::function<void(const QStringList& files)> InsertPictureObjects;
    // File dialogs; replaceable (tests). Empty result = cancelled.
    std::function<QString(QWidget* parent, const QString& title, const QString& folder,
                          const QString& suggestedName)> GetSaveFileName;
    std::function<QString(QWidget* parent, const QString& folder)> GetOpenFileName;
    std::function<QStringList(QWidget* parent)> GetPictureFileNames;
    // Runs the note list dialog modally; replaceable (tests). Default: exec().
    std::function<void(class TfrmNoteList& dialog)> RunNoteList;

    // Tells the user which chosen or dropped files were left out because they are no pictures
    // this system reads; nothing when the list is empty.
    static void ReportUnreadablePictures(const QStringList& files);

    // The picture dialog's filter.
    static QString PictureFilter();
    // Where the project dialogs start: the project folder of the settings, made when missing
    // (the documents folder, then home, when it cannot be made).
    static QString ProjectFolder();
    // Where the picture dialog starts: the folder of the last pictures chosen in this run,
    // else the user's pictures folder, else home.
    QString PictureFolder() const;

private:
    QString FLastPictureFolder;
    QWidget* FParent;
    TPresentation& FPres;
    TPage& FPage;
};
