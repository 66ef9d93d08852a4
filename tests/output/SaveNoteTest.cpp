// Saving notes as pictures through the main menu's "Save note": the dialog with its checks
// and questions, the numbered files of "Save all", and pictures equal to the page.
#include "CanvasTestSupport.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "notes/NotePicture.h"
#include "noteui/NoteCommands.h"
#include "output/SaveNote.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace canvastest;

namespace {

struct SettingsBack {
    TSettings saved = Settings;
    ~SettingsBack() { Settings = saved; }
};

// Fills the save dialog and presses OK; `stillOpen` tells whether OK left it open.
struct SaveAnswer {
    QString folder, name;
    enum Format { Jpg, Png, Bmp } format = Png;
    bool all = false;
    bool stillOpen = false;
    bool cancelIfOpen = true;
};

void answerSaveDialog(SaveAnswer& a) {
    whenDialog<TfrmSelSlideSave>([&a](TfrmSelSlideSave* d) {
        d->edtFolderName->setText(a.folder);
        d->edtFileName->setText(a.name);
        (a.format == SaveAnswer::Jpg ? d->rbJpg : a.format == SaveAnswer::Png ? d->rbPng : d->rbBmp)->setChecked(true);
        (a.all ? d->gbEntireSlide : d->gbCurrSlide)->setChecked(true);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        a.stillOpen = d->isVisible();
        if (a.stillOpen && a.cancelIfOpen) QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
}

void makeNotes(TfrmCanvas& canvas, int count) {
    while (canvas.Presentation.NoteCount() < count) canvas.NoteCommands->NewNote(1);
}

} // namespace

TEST(SaveNote, NumberedNamesHaveAtLeastThreeDigits) {
    const std::pair<int, const char*> cases[] = {
        {1, "/t/lesson001.png"}, {12, "/t/lesson012.png"}, {999, "/t/lesson999.png"}, {1000, "/t/lesson1000.png"}};
    for (auto [n, want] : cases) EXPECT_EQ(NumberedNoteFileName("/t/lesson", n, ".png"), want) << n;
    const std::pair<const char*, TNotePictureFormat> formats[] = {
        {"a.bmp", TNotePictureFormat::Bmp}, {"a.JPG", TNotePictureFormat::Jpg}, {"a.Png", TNotePictureFormat::Png},
        {"a.jpeg", TNotePictureFormat::None}, {"a", TNotePictureFormat::None}};
    for (auto [file, format] : formats) EXPECT_EQ(NotePictureFormatOf(file), format) << file;
}

// The current note saved as PNG, BMP and JPEG: the file holds the page's pixels (JPEG within
// its loss), the folder is remembered without its trailing separator.
TEST(SaveNote, CurrentNoteEqualsThePage) {
    SettingsBack back;
    MsgAnswers boxes;
    ErrorBoxes errors;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    drawStroke(canvas.pb, {100, 100}, {400, 300});
    QTemporaryDir dir;
    const QImage page = canvas.Page.PageBitmap.convertToFormat(QImage::Format_RGB32);
    for (auto format : {SaveAnswer::Png, SaveAnswer::Bmp, SaveAnswer::Jpg}) {
        SaveAnswer a{dir.path() + "/", "board", format};
        answerSaveDialog(a);
        canvas.mnuSaveNote->trigger();
        EXPECT_FALSE(a.stillOpen);
        const QString ext = format == SaveAnswer::Png ? ".png" : format == SaveAnswer::Bmp ? ".bmp" : ".jpg";
        const QImage saved = QImage(dir.filePath("board" + ext)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(saved.size(), page.size()) << ext.toStdString();
        if (format != SaveAnswer::Jpg) {
            EXPECT_EQ(saved, page) << ext.toStdString();
        } else {
            EXPECT_TRUE(near(saved.pixelColor(250, 200), page.pixelColor(250, 200), 40));
            EXPECT_TRUE(near(saved.pixelColor(600, 50), page.pixelColor(600, 50), 8));
        }
    }
    EXPECT_EQ(Settings.Folder.SaveNote, dir.path());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
}

// "Save all" of 12 notes into a folder with dots that does not exist yet: one question to
// create it, then lesson001.png .. lesson012.png, each equal to its note.
TEST(SaveNote, AllNotesAreNumberedIntoANewFolder) {
    SettingsBack back;
    MsgAnswers boxes;
    ErrorBoxes errors;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    makeNotes(canvas, 12);
    drawStroke(canvas.pb, {50, 60}, {300, 200}); // on note 12
    QTemporaryDir dir;
    const QString folder = dir.filePath("term.2.notes");
    boxes.answers = {mrYes};
    SaveAnswer a{folder, "lesson", SaveAnswer::Png, true};
    answerSaveDialog(a);
    canvas.mnuSaveNote->trigger();
    EXPECT_FALSE(a.stillOpen);
    EXPECT_EQ(boxes.texts, QStringList{LangText(u"Messages", 111)});
    QStringList expected;
    for (int n = 1; n <= 12; ++n) expected << QStringLiteral("lesson%1.png").arg(n, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
    const QImage last = QImage(folder + "/lesson012.png").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(last, canvas.Page.PageBitmap.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(Settings.Folder.SaveNote, folder);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
}

// One question for the one file that exists: No writes nothing and keeps the dialog open,
// Yes overwrites it and writes the others.
TEST(SaveNote, OneOverwriteQuestionNoThenYes) {
    SettingsBack back;
    MsgAnswers boxes;
    ErrorBoxes errors;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    makeNotes(canvas, 6);
    QTemporaryDir dir;
    writePicture(dir.filePath("lesson005.png"), {4, 4}, Qt::green);

    boxes.answers = {mrNo};
    SaveAnswer no{dir.path(), "lesson", SaveAnswer::Png, true};
    answerSaveDialog(no);
    canvas.mnuSaveNote->trigger();
    EXPECT_TRUE(no.stillOpen);
    EXPECT_EQ(boxes.texts, QStringList{LangText(u"Messages", 105)});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"lesson005.png"});

    boxes.texts.clear();
    boxes.answers = {mrYes};
    SaveAnswer yes{dir.path(), "lesson", SaveAnswer::Png, true};
    answerSaveDialog(yes);
    canvas.mnuSaveNote->trigger();
    EXPECT_FALSE(yes.stillOpen);
    EXPECT_EQ(boxes.texts, QStringList{LangText(u"Messages", 105)});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 6);
    EXPECT_EQ(QImage(dir.filePath("lesson005.png")).size(), canvas.Page.PageBitmap.size());
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
}

// The dialog's checks, in order: empty name, empty folder, a folder that cannot be made.
// A typed "." is discarded in both edits.
TEST(SaveNote, DialogChecksKeepItOpen) {
    MsgAnswers boxes;
    QTemporaryDir dir;
    TfrmSelSlideSave d(1000);
    d.show();
    QTest::keyClicks(d.edtFileName, "a.b");
    EXPECT_EQ(d.edtFileName->text(), "ab");

    struct Case {
        QString folder, name;
        std::deque<int> answers;
        QStringList messages;
    };
    const Case cases[] = {
        {dir.path(), "", {}, {LangText(u"Messages", 110)}},
        {"", "x", {}, {LangText(u"Messages", 110)}},
        {dir.filePath("new"), "x", {mrNo}, {LangText(u"Messages", 111)}},
        {dir.filePath("missing/parent"), "x", {mrYes, mrOk}, {LangText(u"Messages", 111), LangText(u"Messages", 112)}},
    };
    for (const Case& c : cases) {
        boxes.texts.clear();
        boxes.answers = c.answers;
        d.edtFolderName->setText(c.folder);
        d.edtFileName->setText(c.name);
        d.btnOkClick();
        EXPECT_EQ(boxes.texts, c.messages) << c.folder.toStdString() << " / " << c.name.toStdString();
        EXPECT_TRUE(d.isVisible());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("new")));

    // With 1,000 notes the last name has four digits and is checked too.
    writePicture(dir.filePath("lesson1000.jpg"), {2, 2}, Qt::red);
    boxes.texts.clear();
    boxes.answers = {mrNo};
    d.edtFolderName->setText(dir.path() + "/");
    d.edtFileName->setText("lesson");
    d.rbJpg->setChecked(true);
    d.gbEntireSlide->setChecked(true);
    d.btnOkClick();
    EXPECT_EQ(boxes.texts, QStringList{LangText(u"Messages", 105)});
    EXPECT_EQ(d.edtFolderName->text(), dir.path()) << "one trailing separator removed";
}

// A note that cannot be written (here a folder stands where the picture would go) ends the
// command with a message naming the file; the program goes on.
TEST(SaveNote, WriteFailureEndsWithAMessage) {
    SettingsBack back;
    MsgAnswers boxes;
    ErrorBoxes errors;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    makeNotes(canvas, 3);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("lesson002.bmp"));
    boxes.answers = {mrYes};
    SaveAnswer a{dir.path(), "lesson", SaveAnswer::Bmp, true};
    answerSaveDialog(a);
    canvas.mnuSaveNote->trigger();
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains("lesson002.bmp")) << errors.texts[0].toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("lesson002.bmp")).isDir());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
