// The note list dialog and the note / project commands with their questions.
#include "../notes/NotesTestSupport.h"

#include "noteui/NoteCommands.h"
#include "noteui/NoteList.h"
#include "widgets/MsgBox.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

using namespace notestest;
using testsupport::freshTempDir;

namespace {

// Answers message boxes from a script and records their texts.
struct ScriptedBoxes {
    // One answer is taken from the front for each box, so {mrYes, mrOk} answers a question and
    // then the message after it. Once the list is empty every further box gets mrCancel, so an
    // unexpected question is declined instead of blocking the test.
    QList<int> answers;
    // Grows over the whole test unless a test clears it, so last() is the newest box and a fixed
    // index counts from the first box since the last clear.
    QStringList texts;
    // The runner keeps a pointer to this object, so the object must neither move nor die while the
    // runner is installed.
    void install() {
        SetMsgBoxRunner([this](const QString& text, TMsgDlgType, TMsgButtons) {
            texts << text;
            return answers.isEmpty() ? mrCancel : answers.takeFirst();
        });
    }
};

} // namespace

// Keeps the scripted boxes as a member, so each test starts with no answers and no recorded texts.
class NoteListTest : public PresentationTest {
protected:
    void SetUp() override {
        PresentationTest::SetUp();
        boxes.install();
    }
    // Takes the runner out before the fixture object is destroyed; otherwise it would still point
    // at the dead boxes member.
    void TearDown() override { SetMsgBoxRunner({}); }
    // Replaces the selection with these rows. Rows count from 0 and notes from 1, so {1, 2}
    // selects notes 2 and 3. Without the clearing, rows of an earlier call would stay selected.
    void select(TfrmNoteList& dlg, std::initializer_list<int> rows) {
        dlg.lv1->clearSelection();
        for (int r : rows) dlg.lv1->item(r)->setSelected(true);
    }
    // Texts in row order, so comparing with a list checks the order as well as the names.
    QStringList captions(TfrmNoteList& dlg) {
        QStringList out;
        for (int i = 0; i < dlg.lv1->count(); ++i) out << dlg.lv1->item(i)->text();
        return out;
    }
    ScriptedBoxes boxes;
};

TEST_F(NoteListTest, ThumbnailsAndCaptions) {
    makeNotes(3);
    // The dialog is built directly here, so the test stores the current note itself; the test that
    // goes through btnPaperListClick makes no such call.
    pres.StoreCurrentNote(page, pres.CurrentNote);
    TfrmNoteList dlg(pres, page);
    EXPECT_EQ(dlg.size(), QSize(771, 645));
    EXPECT_EQ(captions(dlg), (QStringList{"Note1", "Note2", "Note3"}));
    EXPECT_EQ(dlg.windowTitle(), "View note list");
    EXPECT_EQ(dlg.btnDel->text(), "Delete");
    EXPECT_EQ(dlg.btnClose->text(), "Close");
    // Going from 640 to 320 wide halves x, so the marker's 10..40 becomes 5..20 and the sample at
    // x = 12 lies inside it. The centre sample at 160, 120 is far outside and must be blank page.
    const QImage thumb = dlg.lv1->item(0)->icon().pixmap(320, 240).toImage();
    // QIcon::pixmap may return less than the size asked for, so the size is asserted before pixels
    // are read at fixed places.
    ASSERT_EQ(thumb.size(), QSize(320, 240));
    EXPECT_EQ(thumb.pixel(0, 0), qRgb(0, 0, 0));     // the frame
    EXPECT_EQ(thumb.pixel(160, 120), qRgb(255, 255, 255));
    // The marker rectangle (10..40 of 640 x 360) shows scaled at the top left.
    EXPECT_EQ(thumb.pixel(12, 15), qRgb(255, 0, 0));
}

TEST_F(NoteListTest, DeletingNotesTwoAndThreeOfFive) {
    makeNotes(5);
    pres.StoreCurrentNote(page, pres.CurrentNote);
    {
        // The inner block destroys the dialog before the checks on the current note, which is
        // settled when the dialog closes.
        TfrmNoteList dlg(pres, page);
        select(dlg, {1, 2});
        boxes.answers = {mrYes};
        dlg.btnDelClick();
        EXPECT_EQ(boxes.texts.last(), "Do you want to delete selected note?");
        // The three notes left are numbered afresh from 1, without a gap where the deleted ones
        // were.
        EXPECT_EQ(captions(dlg), (QStringList{"Note 1", "Note 2", "Note 3"}));
        // Deleted objects stay in the drawing and are only flagged, so five rectangles remain. Old
        // notes 4 and 5 now carry 2 and 3. The deleted pair both read 2, so a note number alone
        // does not tell whether an object is live; the flags on the next line do.
        EXPECT_EQ(noteNos(dkFillRectangle), (std::vector<int>{1, 2, 2, 2, 3}));
        EXPECT_EQ(deletedFlags(dkFillRectangle), (std::vector<bool>{false, true, true, false, false}));
        dlg.lv1Click(2);
        dlg.accept();
    }
    // On close: the clicked position + 1, a note that exists.
    EXPECT_EQ(pres.NoteCount(), 3);
    // Row 2 was clicked, and 2 + 1 gives note 3. NoteList counts from 0, so the same note's name
    // is at index 2.
    EXPECT_EQ(pres.CurrentNote, 3);
    EXPECT_EQ(pres.CurrentNoteName, pres.NoteList[2]);
}

TEST_F(NoteListTest, DeleteAnsweredNoKeepsEverything) {
    makeNotes(3);
    pres.StoreCurrentNote(page, pres.CurrentNote);
    TfrmNoteList dlg(pres, page);
    select(dlg, {0});
    boxes.answers = {mrNo};
    // With No, neither the presentation nor the rows of the open dialog may change; both are
    // checked because they are kept separately.
    dlg.btnDelClick();
    EXPECT_EQ(pres.NoteCount(), 3);
    EXPECT_EQ(dlg.lv1->count(), 3);
}

TEST_F(NoteListTest, NothingSelectedAndAllSelected) {
    makeNotes(3);
    pres.StoreCurrentNote(page, pres.CurrentNote);
    TfrmNoteList dlg(pres, page);
    dlg.lv1->clearSelection();
    // This box is only a message, so mrOk just closes it.
    boxes.answers = {mrOk};
    dlg.btnDelClick();
    EXPECT_EQ(boxes.texts.last(), "Note is not selected.");
    EXPECT_EQ(pres.NoteCount(), 3);

    select(dlg, {0, 1, 2});
    boxes.answers = {mrYes};
    dlg.btnDelClick();
    // Selecting every row leads to a question of its own, since no note would be left to renumber.
    EXPECT_EQ(boxes.texts.last(), "Delete All notes?");
    EXPECT_EQ(pres.NoteCount(), 1); // a new presentation with one empty note
    EXPECT_EQ(pres.CurrentNote, 1);
    // Fewer than the three fill rectangles the old notes had, so here the drawing starts anew
    // instead of keeping flagged objects.
    EXPECT_EQ(pres.Drawing.ObjectCount(), 2);
}

TEST_F(NoteListTest, DraggingNoteOneOntoNoteFour) {
    makeNotes(4);
    pres.StoreCurrentNote(page, pres.CurrentNote);
    // A QStringList copy is independent of later changes, so this holds the old order for both
    // comparisons below.
    const QStringList names = pres.NoteList;
    TfrmNoteList dlg(pres, page);
    select(dlg, {0});
    boxes.answers = {mrNo};
    // The argument is the row dropped onto; the row being moved comes from the selection.
    dlg.lv1DragDrop(3);
    EXPECT_EQ(boxes.texts.last(), "Do you want to change the order of notes?");
    EXPECT_EQ(pres.NoteList, names);
    boxes.answers = {mrYes};
    dlg.lv1DragDrop(3);
    // The moved note takes the place of the target and those between move up one: 1 2 3 4 becomes
    // 2 3 4 1.
    EXPECT_EQ(pres.NoteList, (QStringList{names[1], names[2], names[3], names[0]}));
    // The objects keep their places in the drawing and only their note numbers change: the
    // rectangle of old note 1 now says 4, and those of 2, 3 and 4 say 1, 2 and 3.
    EXPECT_EQ(noteNos(dkFillRectangle), (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(dlg.lv1->selectedItems().size(), 1);
    // The selection follows the moved note to row 3, which makes the next drop on row 3 a drop
    // onto itself.
    EXPECT_EQ(dlg.lv1->row(dlg.lv1->selectedItems().first()), 3);
    // Dropping onto the selected item itself, or while recording, does nothing.
    const int asked = boxes.texts.size();
    dlg.lv1DragDrop(3);
    pres.RecordingState = TRecordingState::Lecture;
    // Row 0 onto row 2 would be a real move, so only the recording state can be what suppresses
    // the question.
    select(dlg, {0});
    dlg.lv1DragDrop(2);
    EXPECT_EQ(boxes.texts.size(), asked);
    pres.RecordingState = TRecordingState::None;
}

TEST_F(NoteListTest, DoubleClickGoesToTheNote) {
    makeNotes(3);
    pres.StoreCurrentNote(page, pres.CurrentNote);
    TfrmNoteList dlg(pres, page);
    // Row 1 is note 2. The double click also closes the dialog as accepted, with no separate call
    // to accept().
    dlg.lv1DblClick(1);
    EXPECT_EQ(pres.CurrentNote, 2);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The point 20, 20 lies inside the marker rectangle, 10..40, so the page bitmap must show a
    // note's content.
    EXPECT_EQ(page.PageBitmap.pixel(20, 20), qRgb(255, 0, 0));
}

TEST_F(NoteListTest, ListDialogAfterReorderShowsTheNoteAtTheCurrentPosition) {
    makeNotes(3);
    TNoteCommands cmds(nullptr, pres, page);
    const QStringList names = pres.NoteList;
    // Stands in for showing the dialog modally: the command hands over its dialog, and this drags
    // the last note to the front and accepts.
    cmds.RunNoteList = [&](TfrmNoteList& dlg) {
        select(dlg, {2});
        boxes.answers = {mrYes};
        dlg.lv1DragDrop(0);
        dlg.accept();
    };
    cmds.btnPaperListClick();
    EXPECT_EQ(pres.NoteList.first(), names[2]);
    // CurrentNote is a position, not an identity. Position 3 now holds what was note 2, because
    // old note 3 went to the front, and the current name must match that new holder.
    EXPECT_EQ(pres.CurrentNote, 3);
    EXPECT_EQ(pres.CurrentNoteName, pres.NoteList[2]);
}

// ---- commands ---------------------------------------------------------------------------------

TEST_F(NoteListTest, AskSaveProjectFollowsStateAndAnswer) {
    TNoteCommands cmds(nullptr, pres, page);
    const QString dir = freshTempDir("ask");
    int dialogs = 0;
    // Replaces the file dialog; the counter tells whether AskSaveProject came as far as asking for
    // a name.
    cmds.GetSaveFileName = [&](QWidget*, const QString& title, const QString&, const QString& name) {
        ++dialogs;
        EXPECT_EQ(title, "Save");
        EXPECT_TRUE(name.endsWith(".kvp"));
        return dir + "/asked.kvp";
    };
    // State 1 has a file and state 0 has none. An unmodified state 1 passes unasked even when
    // forced; state 0 is asked about when modified or forced, and otherwise returns false unasked.
    // After a question, Cancel gives false, while No, or Yes with a successful save, gives true.
    const struct {
        int state;
        bool modified;
        bool force;
        QList<int> answers;
        bool result;
        bool asked;
        int dialogs;
    } cases[] = {
        {1, false, true, {}, true, false, 0},
        {0, false, false, {}, false, false, 0},
        {0, false, true, {mrNo}, true, true, 0},
        {0, true, false, {mrCancel}, false, true, 0},
        {0, true, false, {mrYes}, true, true, 1},
        {1, true, false, {mrNo}, true, true, 0},
    };
    for (const auto& c : cases) {
        pres.ProjectState = quint8(c.state);
        pres.ProjectModified = c.modified;
        pres.ProjectFileName = c.state == 1 ? dir + "/opened.kvp" : QString();
        // Texts and the dialog count are reset for each row, or an earlier question would count
        // for this one.
        boxes.texts.clear();
        boxes.answers = c.answers;
        dialogs = 0;
        EXPECT_EQ(cmds.AskSaveProject(c.force), c.result) << c.state << c.modified << c.force;
        EXPECT_EQ(!boxes.texts.isEmpty(), c.asked);
        EXPECT_EQ(dialogs, c.dialogs);
    }
    // Only the row answered with mrYes asks for a name, so that row must have written this file.
    EXPECT_TRUE(QFileInfo::exists(dir + "/asked.kvp"));
}

TEST_F(NoteListTest, FailedSaveInTheQuestionStopsTheCaller) {
    TNoteCommands cmds(nullptr, pres, page);
    pres.ProjectState = 1;
    // The parent folders do not exist, so opening the file for writing fails.
    pres.ProjectFileName = freshTempDir("gone") + "/no/such/folder/p.kvp";
    pres.ProjectModified = true;
    // The first answer accepts saving, the second closes the message about the failure.
    boxes.answers = {mrYes, mrOk};
    EXPECT_FALSE(cmds.AskSaveProject(true));
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_NE(boxes.texts[1].indexOf("p.kvp"), -1) << boxes.texts[1].toStdString();
    // A failed save must leave the flag set, or the changes could later be dropped without a
    // question.
    EXPECT_TRUE(pres.ProjectModified);
    // New is not carried out after the failed save: the notes are still there.
    makeNotes(2);
    pres.ProjectModified = true;
    boxes.answers = {mrYes, mrOk};
    cmds.mnuNewClick();
    // A new presentation has one note, so a count of 2 proves that New stopped.
    EXPECT_EQ(pres.NoteCount(), 2);
}

TEST_F(NoteListTest, SaveOfANewPresentationAsksForAFileOnceThenWritesToIt) {
    TNoteCommands cmds(nullptr, pres, page);
    const QString dir = freshTempDir("saveas");
    QString title;
    cmds.GetSaveFileName = [&](QWidget*, const QString& t, const QString&, const QString&) {
        title = t;
        return dir + "/first"; // no extension: .kvp is added
    };
    cmds.mnuSaveClick();
    EXPECT_EQ(title, "Save");
    EXPECT_TRUE(QFileInfo::exists(dir + "/first.kvp"));
    // From then on the presentation is that file.
    EXPECT_EQ(pres.ProjectState, 1);
    EXPECT_EQ(pres.ProjectFileName, dir + "/first.kvp");
    EXPECT_FALSE(pres.ProjectModified);
    // Emptied so that any text here after the next save means the dialog was opened again.
    title.clear();
    makeNotes(2);
    const QByteArray saved = readAll(dir + "/first.kvp");
    cmds.mnuSaveClick();
    EXPECT_TRUE(title.isEmpty()) << "Save asked for a name again";
    EXPECT_NE(readAll(dir + "/first.kvp"), saved);

    // Save as onto an existing file: No keeps it.
    const QByteArray before = readAll(dir + "/first.kvp");
    // Changes the notes once more, so that a save despite the No would show as different bytes.
    makeNotes(2);
    boxes.answers = {mrNo};
    cmds.mnuSaveasClick();
    EXPECT_EQ(title, "Save as");
    EXPECT_EQ(boxes.texts.last(), "Exisitng File name, Overwrite?");
    EXPECT_EQ(readAll(dir + "/first.kvp"), before);
    boxes.answers = {mrYes};
    // The chosen name is still "first" without extension, yet the question appears: the test for
    // an existing file has to use the name with .kvp added.
    cmds.mnuSaveasClick();
    EXPECT_NE(readAll(dir + "/first.kvp"), before);
}

TEST_F(NoteListTest, OpenAsksAboutUnsavedChanges) {
    TNoteCommands cmds(nullptr, pres, page);
    const QString file = testsupport::dataPath("handmade.kvp");
    cmds.GetOpenFileName = [&](QWidget*, const QString&) { return file; };
    pres.ProjectModified = true;
    boxes.answers = {mrCancel};
    cmds.mnuOpenClick();
    EXPECT_EQ(pres.NoteCount(), 1);
    boxes.answers = {mrNo};
    cmds.mnuOpenClick();
    // No drops the changes and goes on to open the file, which holds two notes; Cancel above left
    // the single one in place.
    EXPECT_EQ(pres.NoteCount(), 2);
    EXPECT_EQ(pres.ProjectFileName, file);
    EXPECT_EQ(pres.ProjectState, 1);
}

TEST_F(NoteListTest, InsertPicturesAsNewNotesOrObjects) {
    TNoteCommands cmds(nullptr, pres, page);
    const QString dir = freshTempDir("pics");
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(img.save(dir + "/a.png"));
    ASSERT_TRUE(img.save(dir + "/b.jpg"));
    // The unreadable file sits between two good ones, so the test also shows that a failure does
    // not end the run.
    writeAll(dir + "/c.wmf", "metafile bytes Qt cannot read");
    const QStringList files = {dir + "/a.png", dir + "/c.wmf", dir + "/b.jpg"};

    boxes.answers = {mrCancel};
    cmds.InsertPictureFiles(files);
    EXPECT_EQ(pres.NoteCount(), 1);

    boxes.answers = {mrYes, mrOk};
    cmds.InsertPictureFiles(files);
    // Index 0 is the question of the cancelled call; this is the question of the second call.
    EXPECT_EQ(boxes.texts[1], "Selected image is set as background for new note.");
    // One note existed and two of the three files can be read: 1 + 2 = 3.
    EXPECT_EQ(pres.NoteCount(), 3);
    EXPECT_EQ(pres.CurrentNote, 3);
    EXPECT_FALSE(pres.CurrentNoteName.startsWith("d"));
    EXPECT_TRUE(pres.ProjectModified);
    EXPECT_NE(boxes.texts.last().indexOf("c.wmf"), -1);
    EXPECT_EQ(boxes.texts.last().indexOf("a.png"), -1);

    QStringList inserted;
    // Takes the place of inserting objects and receives the readable files in one call, in their
    // given order.
    cmds.InsertPictureObjects = [&](const QStringList& f) { inserted = f; };
    boxes.answers = {mrNo, mrOk};
    cmds.InsertPictureFiles(files);
    EXPECT_EQ(inserted, (QStringList{dir + "/a.png", dir + "/b.jpg"}));
    EXPECT_EQ(pres.NoteCount(), 3);
    EXPECT_TRUE(TNoteCommands::PictureFilter().startsWith("All (*.gif *.png *.jpg *.jpeg *.bmp *.emf *.wmf"));
}
