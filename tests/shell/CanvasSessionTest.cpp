// The main window over a teacher's session: the pen colour kept across New and runs, the
// dialogs' starting folders, Move All judged on the note shown, and the save question
// before a forwarded contents file.
#include "base/Settings.h"
#include "noteui/NoteCommands.h"
#include "platform/IniFile.h"
#include "shell/Canvas.h"
#include "TestSupport.h"
#include "widgets/Application.h"
#include "widgets/MsgBox.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

void showAndSettle(TfrmCanvas& canvas) {
    canvas.show();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
}

// Answers every message box with `answer` and records the texts.
struct Boxes {
    QStringList texts;
    explicit Boxes(int answer) {
        SetMsgBoxRunner([this, answer](const QString& t, TMsgDlgType, TMsgButtons) {
            texts << t;
            return answer;
        });
    }
    ~Boxes() { SetMsgBoxRunner({}); }
};

// What a real file dialog showed when it opened; `act` then closes it (reject by default).
struct DialogSeen {
    QString directory;
    QString fileName;
    QString title;
};

std::shared_ptr<DialogSeen> watchDialog(std::function<void(QFileDialog&)> act = {}) {
    auto seen = std::make_shared<DialogSeen>();
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, act] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) return;
        poll->stop();
        seen->directory = dlg->directory().absolutePath();
        if (auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) seen->fileName = edit->text();
        seen->title = dlg->windowTitle();
        if (act)
            act(*dlg);
        else
            dlg->reject();
        poll->deleteLater();
    });
    poll->start(20);
    return seen;
}

} // namespace

TEST(CanvasSession, ThePenColourStaysAcrossNewAndIsStoredAtExit) {
    QFile::remove(ConfigFilePath());
    {
        TfrmCanvas canvas({});
        showAndSettle(canvas);
        EXPECT_EQ(canvas.Tools->PenColorIndex, 0);
        canvas.Tools->SetPenColor(PenPalette[5]);
        ASSERT_EQ(canvas.Tools->PenColorIndex, 5);
        canvas.mnuNew->trigger(); // nothing modified: no question
        EXPECT_EQ(canvas.Tools->PenColorIndex, 5);
        canvas.Tools->SetPenColor(PenPalette[9]);
    }
    EXPECT_EQ(TIniFile(ConfigFilePath()).ReadInteger(u"Pen", u"Color", -1), 9);
    TfrmCanvas again({});
    showAndSettle(again);
    EXPECT_EQ(again.Tools->PenColorIndex, 9);
    EXPECT_EQ(again.Tools->PenColor, PenPalette[9]);
}

TEST(CanvasSession, ProjectDialogsStartInTheProjectFolderWithTheRightName) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    const QString projects = Settings.Folder.DocFolder;
    EXPECT_TRUE(projects.endsWith(QStringLiteral("/Chalkon 4/Chalkon Prj")));
    EXPECT_TRUE(QFileInfo(projects).isDir()) << "made at the first show";

    QDir(projects).removeRecursively(); // and made again when a dialog needs it
    auto open = watchDialog();
    canvas.mnuOpen->trigger();
    EXPECT_EQ(open->directory, projects);
    EXPECT_EQ(open->fileName, QString());

    auto save = watchDialog();
    canvas.mnuSaveas->trigger();
    EXPECT_EQ(save->directory, projects);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{17}\\.kvp$")).match(save->fileName).hasMatch())
        << save->fileName.toStdString();
}

TEST(CanvasSession, PictureDialogStartsInPicturesThenInTheLastFolderUsed) {
    Boxes boxes(mrCancel); // the insert question is answered Cancel: nothing is inserted
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString other = testsupport::freshTempDir(QStringLiteral("pics"));
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(other + QStringLiteral("/red.png")));

    TfrmCanvas canvas({});
    showAndSettle(canvas);
    auto first = watchDialog([&](QFileDialog& dlg) {
        // Typed as a whole path: the dialog's folder model fills in asynchronously.
        auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(other + QStringLiteral("/red.png"));
        static_cast<QDialog&>(dlg).done(QDialog::Accepted); // no wait for the folder model
    });
    canvas.Tools->Hooks.LoadImages();
    EXPECT_EQ(first->directory, QDir(pictures).absolutePath());
    ASSERT_EQ(boxes.texts.size(), 1); // the picture reached the insert question

    auto second = watchDialog();
    canvas.Tools->Hooks.LoadImages();
    EXPECT_EQ(second->directory, QDir(other).absolutePath());
}

// Move All is offered only on notes that can be extended (plain and blackboard paper); the
// check must look at the note that is shown after paging, not the one left.
TEST(CanvasSession, MoveAllFollowsTheNoteShown) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    ASSERT_TRUE(canvas.Presentation.CurrentNoteName.startsWith('d'));
    EXPECT_TRUE(canvas.Tools->FloatingMoveAllEnabled);
    canvas.Tools->Hooks.NewNote(3); // music paper: cannot be extended
    ASSERT_EQ(canvas.Presentation.CurrentNote, 2);
    EXPECT_FALSE(canvas.Tools->FloatingMoveAllEnabled);
    canvas.Tools->Hooks.PreviousNote();
    ASSERT_EQ(canvas.Presentation.CurrentNote, 1);
    EXPECT_TRUE(canvas.Tools->FloatingMoveAllEnabled);
    canvas.Tools->Hooks.NextNote();
    ASSERT_EQ(canvas.Presentation.CurrentNote, 2);
    EXPECT_FALSE(canvas.Tools->FloatingMoveAllEnabled);
}

// A second start forwards a contents file: the save question comes first, and Cancel keeps
// the teacher's unsaved presentation on screen.
TEST(CanvasSession, CancelAtTheSaveQuestionStopsAForwardedContentsFile) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    const QString kvt = QDir::tempPath() + QStringLiteral("/lecture.kvt");
    canvas.Presentation.NewNote(canvas.Page, 1);
    canvas.Presentation.NewNote(canvas.Page, 1);
    canvas.Presentation.SaveProject(kvt);
    canvas.Presentation.NewPresentation(canvas.Page);
    canvas.Presentation.SetModified(); // unsaved work

    struct Case {
        int answer;
        int notesAfter;
    };
    for (const Case c : {Case{mrCancel, 1}, Case{mrNo, 3}}) {
        Boxes boxes(c.answer);
        canvas.HandleCopyData(TfrmCanvas::COPYDATA_OPEN_FILE, kvt);
        QTest::qWait(100);
        EXPECT_EQ(boxes.texts.size(), 1) << c.answer;
        EXPECT_EQ(canvas.Presentation.NoteCount(), c.notesAfter) << c.answer;
    }
}

// Without a work area nothing may be drawn or saved: the files would land beside the program
// and a save would pack whatever folder that is.
TEST(CanvasSession, WithoutAWorkAreaDrawingAndSavingAreRefusedWithTheMessage) {
    QStringList errors;
    TChalkonApp::SetErrorBoxRunner([&](const QString& t) { errors << t; });
    const QString saved = qEnvironmentVariable("TMPDIR");
    const QString tmp = QDir::tempPath();
    const QString blocked = tmp + QStringLiteral("/blocked-file");
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("TMPDIR", (blocked + QStringLiteral("/inner")).toLocal8Bit());
    {
        TfrmCanvas canvas({});
        showAndSettle(canvas);
        ASSERT_EQ(errors, QStringList{QStringLiteral("Cannot Create Work Area!")});
        const QStringList programFolder = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const int objects = canvas.Presentation.Drawing.ObjectCount();

        QTest::mousePress(canvas.pb, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(canvas.pb, QPoint(200, 120));
        QTest::mouseRelease(canvas.pb, Qt::LeftButton, {}, QPoint(200, 120));
        EXPECT_EQ(canvas.Presentation.Drawing.ObjectCount(), objects);
        EXPECT_EQ(errors.size(), 2);
        EXPECT_EQ(errors.value(1), QStringLiteral("Cannot Create Work Area!"));

        bool asked = false;
        canvas.NoteCommands->GetSaveFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
            asked = true;
            return tmp + QStringLiteral("/never.kvp");
        };
        try {
            canvas.NoteCommands->mnuSaveClick();
            ADD_FAILURE() << "the save went on";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Cannot Create Work Area!");
        }
        EXPECT_FALSE(asked);
        EXPECT_THROW(canvas.Presentation.SaveProject(tmp + QStringLiteral("/x.kvp")), std::runtime_error);
        EXPECT_FALSE(QFileInfo::exists(tmp + QStringLiteral("/x.kvp")));
        EXPECT_EQ(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), programFolder);
    }
    qputenv("TMPDIR", saved.toLocal8Bit());
    QFile::remove(blocked);
    TChalkonApp::SetErrorBoxRunner({});
}
