/*
 * Shows a dialog for folder, file name, picture format and scope, then writes the current note or
 * all notes as picture files. mnuSaveNoteClick drives it: it stores the page's note in the
 * presentation, runs the dialog, and reads the answers straight from the dialog's widgets once it
 * was accepted. btnOkClick does the checking beforehand, so an accepted dialog means that the
 * folder was found or created and that each overwrite question was answered with Yes. The single
 * note goes through SaveNoteAsPicture, the whole set through saveAllNotes.
 */
#include "output/SaveNote.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "draw/Page.h"
#include "host/CanvasHost.h"
#include "notes/NotePicture.h"
#include "notes/Presentation.h"
#include "widgets/Application.h"
#include "widgets/DialogButtons.h"
#include "widgets/LangFont.h"
#include "widgets/MsgBox.h"
#include "widgets/Progress.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>

TfrmSelSlideSave::TfrmSelSlideSave(int noteCount, QWidget* parent) : QDialog(parent), FNoteCount(noteCount) {
    setObjectName(QStringLiteral("frmSelSlideSave"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ApplyLanguageFont(this);
    setWindowTitle(LangText(u"Save Note", 700));
    setMinimumSize(351, 322);

    auto* lblFolder = new QLabel(LangText(u"Save Note", 701), this);
    edtFolderName = new QLineEdit(this);
    edtFolderName->setObjectName(QStringLiteral("edtFolderName"));
    // The program's own folder until the command puts the remembered one in.
    edtFolderName->setText(QDir::toNativeSeparators(ProgramFolder()) + QLatin1Char('/'));
    lblFolder->setBuddy(edtFolderName);
    btnFolder = new QToolButton(this);
    btnFolder->setObjectName(QStringLiteral("btnFolder"));
    btnFolder->setText(QStringLiteral("..."));
    btnFolder->setAutoRaise(true);
    connect(btnFolder, &QToolButton::clicked, this, &TfrmSelSlideSave::btnFolderClick);

    auto* lblFileName = new QLabel(LangText(u"Save Note", 702), this);
    edtFileName = new QLineEdit(QStringLiteral("noname"), this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    lblFileName->setBuddy(edtFileName);
    // A typed "." is discarded in both edits: the extension comes from the format buttons.
    edtFolderName->installEventFilter(this);
    edtFileName->installEventFilter(this);

    // Radio buttons exclude each other within one parent, so each group box gives its buttons an
    // independent choice: picking PNG here does not clear the current/all choice in the other box.
    auto* gbSelFileType = new QGroupBox(LangText(u"Save Note", 703), this);
    gbSelFileType->setObjectName(QStringLiteral("gbSelFileType"));
    rbJpg = new QRadioButton(LangText(u"Save Note", 706), gbSelFileType);
    rbJpg->setObjectName(QStringLiteral("rbJpg"));
    rbPng = new QRadioButton(LangText(u"Save Note", 705), gbSelFileType);
    rbPng->setObjectName(QStringLiteral("rbPng"));
    rbBmp = new QRadioButton(LangText(u"Save Note", 704), gbSelFileType);
    rbBmp->setObjectName(QStringLiteral("rbBmp"));
    rbJpg->setChecked(true);
    auto* typeLayout = new QVBoxLayout(gbSelFileType);
    typeLayout->addWidget(rbJpg);
    typeLayout->addWidget(rbPng);
    typeLayout->addWidget(rbBmp);

    auto* gbSelSlide = new QGroupBox(LangText(u"Save Note", 707), this);
    gbSelSlide->setObjectName(QStringLiteral("gbSelSlide"));
    gbCurrSlide = new QRadioButton(LangText(u"Save Note", 708), gbSelSlide);
    gbCurrSlide->setObjectName(QStringLiteral("gbCurrSlide"));
    gbEntireSlide = new QRadioButton(LangText(u"Save Note", 709), gbSelSlide);
    gbEntireSlide->setObjectName(QStringLiteral("gbEntireSlide"));
    gbCurrSlide->setChecked(true);
    auto* slideLayout = new QVBoxLayout(gbSelSlide);
    slideLayout->addWidget(gbCurrSlide);
    slideLayout->addWidget(gbEntireSlide);

    const TDialogButtonRow buttons = MakeDialogButtonRow(this, "SpeedButton3");
    SpeedButton3 = buttons.Keyboard;
    btnOk = buttons.Ok;
    btnCancel = buttons.Cancel;
    // OK is not tied to accept() directly: btnOkClick calls it only when all checks pass, so each
    // early return there leaves the dialog open with its entries.
    connect(btnOk, &QPushButton::clicked, this, &TfrmSelSlideSave::btnOkClick);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edtFolderName, 1);
    folderRow->addWidget(btnFolder);
    auto* groups = new QHBoxLayout;
    groups->addWidget(gbSelFileType);
    groups->addWidget(gbSelSlide);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFolder);
    layout->addLayout(folderRow);
    layout->addWidget(lblFileName);
    layout->addWidget(edtFileName);
    layout->addLayout(groups);
    layout->addStretch(1);
    layout->addLayout(buttons.Layout);
}

// Uses the parent's screen, or the primary one without a parent. On a 1920x1080 screen at the
// origin the centre is (959, 539), so a 351x322 dialog moves to (784, 378).
void TfrmSelSlideSave::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Centred on the screen, the file name ready to be typed over.
    if (const QScreen* s = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(s->geometry().center() - QPoint(width() / 2, height() / 2));
    edtFileName->setFocus();
    edtFileName->selectAll();
}

// Returning true swallows the key before the edit sees it. Only key presses are looked at, so a
// folder put in with setText, such as "/home/a.b", keeps its dot.
bool TfrmSelSlideSave::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QLatin1String("."))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfrmSelSlideSave::btnFolderClick() {
    // Browsing starts in the typed folder if it exists, otherwise in the home folder.
    const QString start = QFileInfo(edtFolderName->text()).isDir() ? edtFolderName->text() : QDir::homePath();
    QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Directory"), start);
    // An empty result means the user cancelled; the edit keeps its text.
    if (folder.isEmpty()) return;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    edtFolderName->setText(folder);
}

// The leading dot is part of the result, so "noname" becomes "noname.jpg" by plain appending. JPG
// is also the answer when neither of the other buttons is checked.
QString TfrmSelSlideSave::Extension() const {
    if (rbBmp->isChecked()) return QStringLiteral(".bmp");
    if (rbPng->isChecked()) return QStringLiteral(".png");
    return QStringLiteral(".jpg");
}

void TfrmSelSlideSave::btnOkClick() {
    const auto notFilled = [this] {
        ShowMsg(LangText(u"Messages", 110), TMsgDlgType::Information, TMsgButtons::Ok);
        edtFileName->setFocus();
    };
    if (edtFileName->text().isEmpty()) return notFilled();
    if (edtFolderName->text().isEmpty()) return notFilled();
    QString folder = edtFolderName->text();
    // One trailing slash is cut: "/home/a/" becomes "/home/a". The size test keeps the root "/"
    // from turning into an empty string. The shortened text goes back into the edit because
    // mnuSaveNoteClick reads the folder from there.
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1) folder.chop(1);
    edtFolderName->setText(folder);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        if (ShowMsg(LangText(u"Messages", 111), TMsgDlgType::Information, TMsgButtons::YesNo) != mrYes) return;
        // The last level only: a mistyped parent is not created silently.
        if (!QDir().mkdir(folder)) {
            ShowMsg(LangText(u"Messages", 112), TMsgDlgType::Information, TMsgButtons::Ok);
            return;
        }
    }
    // The root is replaced by an empty string, so the result is "/noname" and not "//noname".
    // mnuSaveNoteClick builds its base in the same way; the two must stay alike, or the overwrite
    // questions would be about other files than those written.
    const QString base = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + edtFileName->text();
    const QString ext = Extension();
    if (gbCurrSlide->isChecked()) {
        if (QFileInfo::exists(base + ext) &&
            ShowMsg(LangText(u"Messages", 105), TMsgDlgType::Confirmation, TMsgButtons::YesNo) != mrYes)
            return;
    } else {
        // One question per existing file; the first No keeps the dialog open.
        for (int n = 1; n <= FNoteCount; ++n)
            if (QFileInfo::exists(NumberedNoteFileName(base, n, ext)) &&
                ShowMsg(LangText(u"Messages", 105), TMsgDlgType::Confirmation, TMsgButtons::YesNo) != mrYes)
                return;
    }
    accept();
}

void SaveNoteAsPicture(TCanvasHost& host, int n, const QString& fileName) {
    QString error;
    // The picture is made from the presentation and the host's page; the writer's error text ends
    // up in the exception, after the file name in native form.
    if (!WriteNotePicture(host.HostPresentation().NoteImage(host.HostPage(), n), fileName, &error))
        throw std::runtime_error(QStringLiteral("Cannot save \"%1\": %2").arg(QDir::toNativeSeparators(fileName), error).toStdString());
}

namespace {

// All notes through the batch export's renderer on parallel workers, each written by the
// worker that made it, with the progress window. A note that has its picture as shown is
// taken from there: the file is the page the teacher saw, to the pixel.
void saveAllNotes(TCanvasHost& host, const QString& base, const QString& ext) {
    TPresentation& pres = host.HostPresentation();
    TCountProgress progress(host.HostWindow(), pres.NoteCount(), 1);
    // The callback holds progress by reference, so it may be called only while this function runs.
    SaveAllNotePictures(pres, host.HostPage(), base, ext, [&](int done) { progress(done); });
}

} // namespace

void mnuSaveNoteClick(TCanvasHost& host) {
    TPresentation& pres = host.HostPresentation();
    FloatToolbarNormal();
    // The destructor puts the toolbar back on every way out: Cancel, a finished save or an
    // exception from the writing.
    struct TTopmostAgain {
        ~TTopmostAgain() { FloatToolbarTopmost(); }
    } topmostAgain;
    // Must come before the dialog and the writing, since both the note count and the pictures are
    // taken from the presentation. It happens even if the dialog is then cancelled.
    pres.StoreCurrentNote(host.HostPage(), pres.CurrentNote);

    TfrmSelSlideSave dialog(pres.NoteCount(), host.HostWindow());
    // An empty setting means no folder is remembered, and the dialog keeps the default from its
    // constructor.
    if (!Settings.Folder.SaveNote.isEmpty()) dialog.edtFolderName->setText(Settings.Folder.SaveNote);
    if (dialog.exec() != QDialog::Accepted) return;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Pairs with the override cursor set just above, so that a throwing save does not leave the
    // wait cursor on. Being declared last, it is undone first, before the toolbar returns to
    // topmost.
    struct TCursorBack {
        ~TCursorBack() { QGuiApplication::restoreOverrideCursor(); }
    } cursorBack;
    const QString folder = dialog.edtFolderName->text();
    const QString base = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + dialog.edtFileName->text();
    // Remembered before anything is written, so the folder is kept for the next time even when
    // saving throws.
    Settings.Folder.SaveNote = folder;
    const QString ext = dialog.Extension();
    if (dialog.gbCurrSlide->isChecked())
        SaveNoteAsPicture(host, pres.CurrentNote, base + ext);
    else
        saveAllNotes(host, base, ext);
}
