/*
 * Turns the window's note and project commands into calls on the presentation, asking the user
 * first where notes would be inserted, a file overwritten or changes discarded. Saving and opening
 * go through SaveProject and OpenProject, which lower the floating toolbar, show a progress window
 * and pass the presentation a callback that moves its bar. SaveProjectAs finds a file name and
 * then uses SaveProject; AskSaveProject stands before both and turns the outcome into a go-on or
 * stop answer. The constructor gives the file dialogs and the note list replaceable defaults, but
 * InsertPictureObjects has none and must be set by the window.
 */
#include "noteui/NoteCommands.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "base/SysUtils.h"
#include "base/WorkArea.h"
#include "draw/Page.h"
#include "notes/NoteRender.h"
#include "notes/Presentation.h"
#include "noteui/NoteList.h"
#include "widgets/LangFont.h"
#include "widgets/MsgBox.h"
#include "widgets/Progress.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <memory>

namespace {

// Keeps the floating toolbar out of the topmost band while a dialog is open, also on errors.
struct TToolbarAside {
    TToolbarAside() { FloatToolbarNormal(); }
    ~TToolbarAside() { FloatToolbarTopmost(); }
    // A copy's destructor would raise the toolbar a second time, possibly while the dialog is
    // still open.
    TToolbarAside(const TToolbarAside&) = delete;
    TToolbarAside& operator=(const TToolbarAside&) = delete;
};

// The progress window of a pack or unpack: bar 1..10001, repainted on every report.
class TArchiveProgressWindow {
public:
    TArchiveProgressWindow(QWidget* parent, int statusKey, const QString& file) {
        // Widgets need a QApplication. Without one FForm stays null, Bytes and the destructor do
        // nothing, and the save or open runs without a window.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        FForm = std::make_unique<TfrmProgress>(parent);
        FForm->setWindowTitle(LangText(u"Progress", 1100));
        FForm->lblStatus->setText(LangText(u"Progress", statusKey) + " - " + QFileInfo(file).fileName());
        FForm->ProgressBar->setRange(0, 10001);
        FForm->ProgressBar->setValue(1);
        FForm->show();
        // The caller goes straight on to the save or open without returning to the event loop, so
        // pending events are handled here to get the window painted. Other waiting events, user
        // input among them, are delivered too.
        QCoreApplication::processEvents();
    }
    ~TArchiveProgressWindow() {
        if (FForm) FForm->close();
    }
    // The share of the bytes done: position round(fraction * 10000) + 1.
    void Bytes(double fraction) {
        if (!FForm) return;
        FForm->ProgressBar->setRange(0, 10001);
        // Example: 0.25 gives lround(2500.0) + 1 = 2501. The clamp keeps fractions outside 0..1
        // within 1..10001.
        FForm->ProgressBar->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 10000.0)) + 1);
        QCoreApplication::processEvents();
    }

private:
    std::unique_ptr<TfrmProgress> FForm;
};

const QString ProjectFilter = QStringLiteral("Chalkon Project File (*.kvp)");

} // namespace

TNoteCommands::TNoteCommands(QWidget* parent, TPresentation& presentation, TPage& page)
    : FParent(parent), FPres(presentation), FPage(page) {
    GetSaveFileName = [](QWidget* p, const QString& title, const QString& folder, const QString& name) {
        QFileDialog dlg(p, title, folder, ProjectFilter);
        dlg.setObjectName("dlgSave");
        ApplyLanguageFont(&dlg);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix("kvp");
        dlg.setOption(QFileDialog::DontConfirmOverwrite); // the program asks its own question
        dlg.selectFile(name);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                  : QString();
    };
    GetOpenFileName = [](QWidget* p, const QString& folder) {
        QFileDialog dlg(p, QString(), folder, ProjectFilter);
        dlg.setObjectName("dlgOpen");
        ApplyLanguageFont(&dlg);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                  : QString();
    };
    // Captures this because the start folder depends on the pictures chosen last. The function
    // stays tied to this very object: a copy of the object would still read the original's folder.
    GetPictureFileNames = [this](QWidget* p) {
        QFileDialog dlg(p, QString(), PictureFolder(), PictureFilter());
        dlg.setObjectName("dlgOpenPic");
        ApplyLanguageFont(&dlg);
        dlg.setFileMode(QFileDialog::ExistingFiles);
        return dlg.exec() == QDialog::Accepted ? dlg.selectedFiles() : QStringList();
    };
    RunNoteList = [](TfrmNoteList& dialog) { dialog.exec(); };
}

QString TNoteCommands::ProjectFolder() {
    // A dialog given a folder that does not exist starts in the current folder (the
    // program's) and offers the folder's name as a file name: make it first.
    const QString folder = Settings.Folder.DocFolder;
    // mkpath also succeeds when the folder exists already, so one call both tests and creates it.
    // A relative setting is returned as an absolute path.
    if (!folder.isEmpty() && QDir().mkpath(folder)) return QDir(folder).absolutePath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir().mkpath(documents)) return documents;
    return QDir::homePath();
}

QString TNoteCommands::PictureFolder() const {
    // Tested on each call, since the remembered folder may have gone in the meantime. Unlike
    // ProjectFolder, nothing is created here.
    if (!FLastPictureFolder.isEmpty() && QFileInfo(FLastPictureFolder).isDir()) return FLastPictureFolder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

QString TNoteCommands::PictureFilter() {
    QStringList patterns = {"*.gif", "*.png", "*.jpg", "*.jpeg", "*.bmp", "*.emf", "*.wmf"};
    // Further formats this system reads.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    // The patterns above are offered in any case, these three only when Qt has a reader for them.
    // With webp alone readable, the All entry ends in "*.wmf *.webp".
    for (const char* extra : {"tif", "tiff", "webp"})
        if (readable.contains(extra)) patterns << QStringLiteral("*.") + extra;
    return QStringLiteral("All (%1);;GIF (*.gif);;PNG (*.png);;JPEG (*.jpg *.jpeg);;Bitmap (*.bmp);;"
                          "Enhanced Metafile (*.emf);;Windows Metafile (*.wmf)")
        .arg(patterns.join(' '));
}

// ---- Notes ------------------------------------------------------------------------------------

void TNoteCommands::btnPaperClick() { FPres.NewNote(FPage, 1); }

void TNoteCommands::NewNote(int paperKind) { FPres.NewNote(FPage, paperKind); }

void TNoteCommands::btnPrevMouseUp() { FPres.btnPrevMouseUp(FPage); }

void TNoteCommands::btnNextMouseUp() { FPres.btnNextMouseUp(FPage); }

void TNoteCommands::SetNoteImage(const QString& path) {
    FPres.SetNoteImage(FPage, path);
    FPres.SetModified();
}

void TNoteCommands::btnPaperListClick() {
    TToolbarAside aside;
    if (FPres.Hooks.ResetZoom) FPres.Hooks.ResetZoom();
    // The list takes its thumbnails from the presentation and moves or deletes notes there, so the
    // page's current note has to be stored before it opens.
    FPres.StoreCurrentNote(FPage, FPres.CurrentNote);
    {
        TfrmNoteList dialog(FPres, FPage, FParent);
        // While recording, the list still serves to go to a note, but nothing may be deleted;
        // moving is refused by the list itself.
        if (FPres.LectureRecording()) dialog.btnDel->hide();
        RunNoteList(dialog);
        // After a reorder the current position may hold another note: take its name and
        // paging buttons again before showing it.
        if (dialog.OrderChanged() && !dialog.NotesDeleted() && FPres.NoteCount() > 0)
            FPres.GoToNote(std::clamp(FPres.CurrentNote, 1, FPres.NoteCount()));
    }
    FPres.ShowCurrentNote(FPage);
    // Runs after each closing of the list during a recording, even when the user picked no other
    // note.
    if (FPres.LectureRecording()) FPres.AppendNoteTurn(FPage);
    if (FPres.Hooks.UpdateExtendCommand) FPres.Hooks.UpdateExtendCommand(FPres.IsExtendable(FPres.CurrentNote));
}

void TNoteCommands::InsertPictures() {
    QStringList files;
    {
        // The inner scope ends with the file dialog, so the toolbar is topmost again before
        // InsertPictureFiles asks its question.
        TToolbarAside aside;
        files = GetPictureFileNames(FParent);
    }
    // Remembered before that question, so the next dialog starts here even if the user cancels the
    // insertion.
    if (!files.isEmpty()) FLastPictureFolder = QFileInfo(files.first()).absolutePath();
    if (!files.isEmpty()) InsertPictureFiles(files);
}

void TNoteCommands::InsertPictureFiles(const QStringList& files) {
    // Yes makes one new note per picture with the picture as its background, No places the
    // pictures as objects, and any other answer inserts nothing.
    const int answer = ShowMsg(LangText(u"Messages", 152), TMsgDlgType::Confirmation, TMsgButtons::YesNoCancel);
    if (answer != mrYes && answer != mrNo) return;
    QStringList readable, unreadable;
    // Sorted out before any note is made, so an unreadable file leaves no blank note behind: three
    // files with one unreadable give two notes and one warning.
    for (const QString& f : files) (CanReadPicture(f) ? readable : unreadable) << f;
    if (!readable.isEmpty()) {
        if (answer == mrYes) {
            for (const QString& f : readable) {
                FPres.NewNote(FPage, 1);
                FPres.SetNoteImage(FPage, f);
            }
            FPres.SetModified();
        } else if (InsertPictureObjects) {
            // Placing a picture marks the project modified itself (not while recording).
            InsertPictureObjects(readable);
        }
    }
    ReportUnreadablePictures(unreadable);
}

void TNoteCommands::ReportUnreadablePictures(const QStringList& files) {
    if (files.isEmpty()) return;
    QStringList names;
    for (const QString& f : files) names << QFileInfo(f).fileName();
    ShowMsg(QStringLiteral("These pictures cannot be read and were left out:\n%1").arg(names.join('\n')),
            TMsgDlgType::Warning, TMsgButtons::Ok);
}

// ---- Project ----------------------------------------------------------------------------------

void TNoteCommands::SaveProject(const QString& path, const QByteArray* contentsHeader) {
    // Both locals are undone in reverse order, also when the save throws: first the progress
    // window closes, then the toolbar becomes topmost again.
    TToolbarAside aside;
    TArchiveProgressWindow progress(FParent, 1103, path);
    // The callback refers to the local progress window and must not be called after this call has
    // returned.
    FPres.SaveProject(path, contentsHeader, [&](double f) { progress.Bytes(f); });
}

void TNoteCommands::OpenProject(const QString& path) {
    TToolbarAside aside;
    TArchiveProgressWindow progress(FParent, 1104, path);
    FPres.OpenProject(FPage, path, [&](double f) { progress.Bytes(f); });
}

bool TNoteCommands::SaveProjectAs(const QString& title) {
    RequireWorkArea(); // before the user chooses a name for a save that cannot happen
    QString file;
    {
        TToolbarAside aside;
        file = GetSaveFileName(FParent, title, ProjectFolder(), TimeStampName() + ".kvp");
    }
    if (file.isEmpty()) return false;
    // A replaced GetSaveFileName may return a bare name. The suffix is added before the existence
    // test, so the overwrite question concerns the file really written: "lesson" becomes
    // "lesson.kvp", while "lesson.v2" already has a suffix and stays.
    if (QFileInfo(file).suffix().isEmpty()) file += ".kvp";
    if (QFileInfo::exists(file) &&
        ShowMsg(LangText(u"Messages", 105), TMsgDlgType::Confirmation, TMsgButtons::YesNo) != mrYes)
        return false;
    // An exception here skips the lines below, so a failed save leaves the project's state and
    // file name as they were.
    SaveProject(file);
    // From now on the presentation is that file: Save writes to it rather than asking for a
    // name again (and making a new file each time). The whole path is kept, however long: a
    // shortened path would name another file.
    FPres.ProjectState = 1;
    FPres.ProjectFileName = file;
    return true;
}

// ProjectState 1 means the presentation has a file. With a file and no changes the answer is true
// without a question. Without a file and without changes it is false unless force is set, so a
// caller that wants to go on in that case tests ProjectModified first, as mnuNewClick does.
bool TNoteCommands::AskSaveProject(bool force) {
    if (FPres.ProjectState == 1 && !FPres.ProjectModified) return true;
    if (FPres.ProjectState == 0 && !FPres.ProjectModified && !force) return false;
    const int answer = ShowMsg(LangText(u"Messages", 103), TMsgDlgType::Confirmation, TMsgButtons::YesNoCancel);
    if (answer == mrNo) return true;
    if (answer != mrYes) return false;
    // A save that fails must not let the caller go on and discard the presentation.
    try {
        if (FPres.ProjectState == 1) {
            SaveProject(FPres.ProjectFileName);
            return true;
        }
        // Also false when the user cancels the file dialog or declines to overwrite, so the caller
        // stops and the changes stay.
        return SaveProjectAs(LangText(u"Menu", 802));
    } catch (const std::exception& e) {
        ShowMsg(QString::fromUtf8(e.what()), TMsgDlgType::Error, TMsgButtons::Ok);
        return false;
    }
}

void TNoteCommands::mnuNewClick() {
    if (FPres.ProjectModified && !AskSaveProject(false)) return;
    FPres.NewPresentation(FPage);
}

void TNoteCommands::mnuOpenClick() {
    QString file;
    {
        TToolbarAside aside;
        file = GetOpenFileName(FParent, ProjectFolder());
    }
    // The file is chosen before the question about unsaved changes, so cancelling the dialog ends
    // the command with nothing saved or discarded.
    if (file.isEmpty()) return;
    if (FPres.ProjectModified) {
        const int answer =
            ShowMsg(LangText(u"Messages", 103), TMsgDlgType::Confirmation, TMsgButtons::YesNoCancel);
        if (answer == mrYes) {
            // A cancelled save stops the open. A failing one throws out of this method, so
            // OpenProject is not reached either way.
            if (!SaveProjectAs(LangText(u"Menu", 802))) return;
        } else if (answer != mrNo) {
            return;
        }
    }
    OpenProject(file);
}

void TNoteCommands::mnuSaveClick() {
    // Writes over the known file without asking; only a presentation without a name goes through
    // the save dialog and its overwrite question.
    if (!FPres.ProjectFileName.isEmpty()) SaveProject(FPres.ProjectFileName);
    else SaveProjectAs(LangText(u"Menu", 802));
}

void TNoteCommands::mnuSaveasClick() { SaveProjectAs(LangText(u"Menu", 803)); }
