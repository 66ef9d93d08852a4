// The player window on a lecture recorded through the real main window (a tone on a private
// sound server, strokes before and during the lecture, a note turn), on the project it leaves,
// and the real chalkon-player program on a desktop with a sound server.
#include "CanvasTestSupport.h"
#include "LectureFixture.h"
#include "MediaFixtures.h"
#include "PulseServer.h"
#include "RealProgram.h"
#include "TestSupport.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "media/AudioOut.h"
#include "media/Tempo.h"
#include "notes/ContentsHeader.h"
#include "noteui/NoteCommands.h"
#include "platform/CaptureDevices.h"
#include "platform/CopyDataServer.h"
#include "platform/CopyDataWire.h"
#include "record/RecordingControl.h"
#include "record/VideoCap.h"
#include "replay/Replay.h"
#include "shell/Canvas.h"
#include "toolbars/DockedToolbar.h"
#include "toolbars/ToolState.h"
#include "ui/PlayerWindow.h"
#include "ui/SeekBar.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// ---------------------------------------------------------------- the shared lecture

struct TRecorded {
    QString Folder;
    QString Lecture;  // .kvt
    QString Project;  // .kvp with the lecture's two notes
    double Stroke1 = 0.0; // lecture time of the first stroke drawn during the lecture
    double Turn = 0.0;    // the new note
    double Stroke2 = 0.0; // a stroke on the new note
    QStringList Questions;
    QString Failure;
};

std::unique_ptr<testsupport::PulseServer> g_pulse;
std::unique_ptr<TRecorded> g_recorded;

// One sound server for the whole program: the recording takes the tone from it, the player
// plays into it.
testsupport::PulseServer* Pulse() {
    if (!g_pulse) {
        g_pulse = std::make_unique<testsupport::PulseServer>();
        QString why;
        if (!g_pulse->start(testsupport::PulseServer::standardModules(), &why)) {
            ADD_FAILURE() << "no sound server: " << why.toStdString();
            g_pulse.reset();
        }
    }
    return g_pulse.get();
}

bool WaitClock(TfrmCanvas& canvas, double seconds) {
    return QTest::qWaitFor([&] { return canvas.Presentation.RecordingClock >= seconds; }, 15000);
}

// An audio lecture as a teacher records it: a stroke on the page before, Record, a stroke, a
// new note, a stroke on it, Stop. Made once per test program.
const TRecorded& Recorded() {
    if (g_recorded) return *g_recorded;
    g_recorded = std::make_unique<TRecorded>();
    TRecorded& r = *g_recorded;
    testsupport::PulseServer* pulse = Pulse();
    if (!pulse) {
        r.Failure = QStringLiteral("no sound server");
        return r;
    }
    pulse->pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("sink=spk"),
                  QStringLiteral("frequency=440")});
    r.Folder = testsupport::freshTempDir(QStringLiteral("lecture"));
    // The media module and the player lie beside the program of the build.
    const QString savedProgram = ProgramFilePath();
    SetProgramFilePath(testsupport::binDir() + QStringLiteral("/chalkon"));
    const TSettings saved = Settings;
    {
        // A plain project of two notes, saved as a teacher saves one.
        TfrmCanvas canvas{QStringList{}};
        canvastest::showAndSettle(canvas);
        canvastest::drawStroke(canvas.pb, {100, 100}, {600, 300});
        canvas.Tools->Hooks.NewNote(1);
        canvastest::drawStroke(canvas.pb, {200, 400}, {700, 450});
        r.Project = r.Folder + QStringLiteral("/slides.kvp");
        canvas.NoteCommands->SaveProject(r.Project);
    }
    {
        canvastest::MsgAnswers boxes;
        boxes.answers = {mrYes}; // start the audio recording; then No to playing it
        TfrmCanvas canvas{QStringList{}};
        canvastest::showAndSettle(canvas);
        Settings.Record.ContentsType = 1;
        Settings.Record.Folder = r.Folder;
        Settings.Record.Nameing = false;
        Settings.Record.AudioDevice = -1;
        const QList<TCaptureDevice> devices = EnumerateAudioCaptureDevices();
        for (int i = 0; i < devices.size(); ++i)
            if (devices[i].Id == QLatin1String("loopmic")) Settings.Record.AudioDevice = i;
        Settings.Option.Record = true;
        canvastest::drawStroke(canvas.pb, {100, 100}, {300, 200});

        QTest::mouseClick(canvas.DockedBar->btnRec, Qt::LeftButton);
        if (canvas.Presentation.RecordingState != TRecordingState::Lecture ||
            !QTest::qWaitFor([&] { return canvas.Recording->VideoCap->CurrentPosition() > 0; }, 10000)) {
            r.Failure = QStringLiteral("the recording did not start: ") + boxes.texts.join('\n');
        } else {
            WaitClock(canvas, 0.6);
            r.Stroke1 = canvas.Presentation.RecordingClock;
            canvastest::drawStroke(canvas.pb, {150, 300}, {700, 350});
            WaitClock(canvas, 1.5);
            r.Turn = canvas.Presentation.RecordingClock;
            canvas.Tools->Hooks.NewNote(1);
            WaitClock(canvas, 2.2);
            r.Stroke2 = canvas.Presentation.RecordingClock;
            canvastest::drawStroke(canvas.pb, {200, 200}, {800, 500});
            WaitClock(canvas, 3.0);
            QTest::mouseClick(canvas.DockedBar->btnStop, Qt::LeftButton);
            const QStringList files = QDir(r.Folder).entryList({QStringLiteral("*.kvt")}, QDir::Files);
            if (files.size() == 1) r.Lecture = r.Folder + QLatin1Char('/') + files[0];
            else r.Failure = QStringLiteral("no contents file");
        }
        r.Questions = boxes.texts;
    }
    Settings = saved;
    SetProgramFilePath(savedProgram);
    pulse->pactl({QStringLiteral("unload-module"), QStringLiteral("module-sine")});
    return r;
}

class PlayerEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (g_recorded && !g_recorded->Folder.isEmpty()) QDir(g_recorded->Folder).removeRecursively();
        g_recorded.reset();
        g_pulse.reset();
    }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

#define REQUIRE_LECTURE()                                                                          \
    const TRecorded& rec = Recorded();                                                             \
    ASSERT_TRUE(rec.Failure.isEmpty()) << rec.Failure.toStdString()

// Screenshots are kept for a look only when asked for (CHALKON_TEST_SHOTS names a folder).
void SaveShot(const QImage& shot, const char* name) {
    const QString dir = qEnvironmentVariable("CHALKON_TEST_SHOTS");
    if (!dir.isEmpty()) shot.save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Pixels of ink (anything clearly darker than the white page).
int Ink(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(line[x]) < 160) ++n;
    }
    return n;
}

// What the window's page shows: the frame it paints.
QImage Shown(const TfrmPlayer& w) {
    return w.PageView->Frame() ? w.PageView->Frame()->copy() : QImage();
}

// The frame of time t from a replay of its own, for comparison with the window.
QImage Reference(const QString& path, double t) {
    const std::unique_ptr<TLecture> lecture = TLecture::Open(path);
    TReplay replay(*lecture);
    return replay.Frame(t).copy();
}

void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }

} // namespace

// Stopping the lecture asks "Do you want to play?" now that the player lies beside the program;
// the answer No starts nothing and leaves the window where it was.
TEST(PlayerWiring, StopOffersThePlayerBesideTheProgram) {
    REQUIRE_LECTURE();
    EXPECT_TRUE(rec.Questions.contains(LangText(u"Messages", 104))) << rec.Questions.join('|').toStdString();
    EXPECT_EQ(LangText(u"Messages", 104), QStringLiteral("Do you want to play?"));
}

// Yes to "Do you want to play?" hands the contents file to the player beside the program and
// parks the main window; the window comes back when the player ends.
TEST(PlayerWiring, YesStartsThePlayerBesideTheProgram) {
    const QString program = testsupport::freshTempDir(QStringLiteral("program"));
    const QString log = program + QStringLiteral("/arguments");
    {
        QFile player(program + QStringLiteral("/chalkon-player"));
        ASSERT_TRUE(player.open(QIODevice::WriteOnly));
        player.write("#!/bin/sh\nsleep 0.5\nprintf '%s\\n' \"$@\" > '" + log.toUtf8() + "'\n");
        player.close();
        player.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString savedProgram = ProgramFilePath();
    SetProgramFilePath(program + QStringLiteral("/chalkon"));
    const TSettings saved = Settings;
    {
        canvastest::MsgAnswers boxes;
        boxes.answers = {mrYes};
        TfrmCanvas canvas{QStringList{}};
        canvastest::showAndSettle(canvas);
        Settings.Record.Folder = program;
        TRecordingControl& r = *canvas.Recording;
        r.ContentsFileName = program + QStringLiteral("/lesson.kvt");
        r.ContentsHeader.Clear();
        r.ContentsHeader.ContentType = 1;
        const auto start = canvas.Presentation.PrepareLecture(canvas.Page);
        r.ContentsHeader.StartNote = start.Note;
        r.ContentsHeader.LastObjectIndex = start.LastObjectIndex;
        r.SetRecordingState(TRecordingState::Lecture);
        r.StartClock();
        QTest::mouseClick(canvas.DockedBar->btnStop, Qt::LeftButton);
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Do you want to play?")});
        // Parked out of sight (hidden too: a window manager keeps part of a moved window on
        // the screen), then back where it was once the player ends.
        EXPECT_TRUE(canvas.ParkedForPlayerNow());
        EXPECT_FALSE(canvas.isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(log) && !canvas.ParkedForPlayerNow(); }, 10000));
        EXPECT_TRUE(canvas.isVisible());
        EXPECT_EQ(canvas.x(), 0);
        QFile args(log);
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(args.readAll()), r.ContentsFileName + QLatin1Char('\n'));
    }
    Settings = saved;
    SetProgramFilePath(savedProgram);
    QDir(program).removeRecursively();
}

// The lecture opens with its length, its note turns on the seek bar and the first frame: the
// page as it was when Record was pressed.
TEST(PlayerWindow, OpensTheLectureAtItsStart) {
    REQUIRE_LECTURE();
    TfrmPlayer w(rec.Lecture);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.IsLecture());
    EXPECT_GE(w.Lecture().Duration(), 2.8);
    EXPECT_FALSE(w.Playing());
    EXPECT_EQ(w.Position(), 0.0);
    EXPECT_FALSE(w.SeekBar->isHidden());
    EXPECT_EQ(w.SeekBar->Duration(), w.Lecture().Duration());
    const QList<TLecture::TNoteMark> turns = w.Lecture().NoteTurns();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(w.SeekBar->Marks(), (QList<double>{turns[0].Time, turns[1].Time}));
    EXPECT_NEAR(turns[1].Time, rec.Turn, 0.25);
    EXPECT_EQ(Shown(w), Reference(rec.Lecture, 0.0));
    EXPECT_GT(Ink(Shown(w)), 0) << "the stroke made before the lecture is there from the start";
    EXPECT_TRUE(w.lblTime->text().startsWith(QStringLiteral("0:00 / 0:0"))) << w.lblTime->text().toStdString();
    EXPECT_EQ(w.Sound()->ClockSource(), TAudioOut::TClockSource::Sound) << w.Sound()->Problem().toStdString();
}

// Space plays and pauses: the clock runs while playing, stands while paused, and the page
// shows the frame of the clock's time.
TEST(PlayerWindow, SpacePlaysAndPauses) {
    REQUIRE_LECTURE();
    TfrmPlayer w(rec.Lecture);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_TRUE(w.Playing());
    EXPECT_EQ(w.btnPlay->text(), QStringLiteral("Pause"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Position() > rec.Stroke1 + 0.5; }, 10000));
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_FALSE(w.Playing());
    EXPECT_EQ(w.btnPlay->text(), QStringLiteral("Play"));
    const double stopped = w.Position();
    QTest::qWait(300);
    EXPECT_EQ(w.Position(), stopped);
    EXPECT_EQ(Shown(w), Reference(rec.Lecture, stopped));
    EXPECT_GT(Ink(Shown(w)), Ink(Reference(rec.Lecture, 0.0))) << "the first lecture stroke has appeared";
}

// A click on the seek bar jumps there: the page shows that moment, whatever it showed before.
TEST(PlayerWindow, SeekBarJumpShowsTheFrameOfThatTime) {
    REQUIRE_LECTURE();
    TfrmPlayer w(rec.Lecture);
    w.resize(900, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const struct {
        const char* name;
        double time;
    } cases[] = {{"after the first stroke", rec.Stroke1 + 0.4},
                 {"the new note, empty", rec.Turn + 0.2},
                 {"the end", w.Lecture().Duration()},
                 {"back before the first stroke", 0.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int x = w.SeekBar->XOfTime(c.time);
        QTest::mouseClick(w.SeekBar, Qt::LeftButton, {}, QPoint(x, w.SeekBar->height() / 2));
        EXPECT_NEAR(w.Position(), c.time, w.Lecture().Duration() / w.SeekBar->width() + 0.01);
        EXPECT_EQ(Shown(w), Reference(rec.Lecture, w.Position()));
        EXPECT_NEAR(w.Sound()->Position(), w.Position(), 0.05);
    }
    // The drawing of each moment: the note turned to is empty of the strokes before it.
    w.SeekTo(rec.Turn - 0.1);
    const int before = Ink(Shown(w));
    w.SeekTo(rec.Turn + 0.3);
    EXPECT_EQ(w.CurrentNote(), 2);
    EXPECT_LT(Ink(Shown(w)), before);
    w.SeekTo(w.Lecture().Duration());
    EXPECT_GT(Ink(Shown(w)), Ink(Reference(rec.Lecture, rec.Turn + 0.3)));
}

// Next note jumps to the next mark on the seek bar, previous note to the one before.
TEST(PlayerWindow, NextAndPreviousNoteJumpToTheMarks) {
    REQUIRE_LECTURE();
    TfrmPlayer w(rec.Lecture);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QList<TLecture::TNoteMark> turns = w.Lecture().NoteTurns();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_FALSE(w.btnPrev->isEnabled());
    Click(w.btnNext);
    EXPECT_DOUBLE_EQ(w.Position(), turns[1].Time);
    EXPECT_EQ(w.CurrentNote(), turns[1].Note);
    EXPECT_EQ(Shown(w), Reference(rec.Lecture, turns[1].Time));
    EXPECT_FALSE(w.btnNext->isEnabled()) << "no note after the last";
    w.SeekTo(turns[1].Time + 0.8);
    Click(w.btnPrev);
    EXPECT_DOUBLE_EQ(w.Position(), turns[0].Time);
    EXPECT_EQ(w.CurrentNote(), turns[0].Note);
    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(w.Position(), turns[1].Time);
}

// The speed selector sets the sound's speed; full screen comes and goes with F11 and Esc.
TEST(PlayerWindow, SpeedAndFullScreen) {
    REQUIRE_LECTURE();
    TfrmPlayer w(rec.Lecture);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const int two = w.cbSpeed->findData(2.0);
    ASSERT_GE(two, 0);
    EXPECT_EQ(w.cbSpeed->findData(0.5), 0);
    w.cbSpeed->setCurrentIndex(two);
    EXPECT_EQ(w.Sound()->Speed(), 2.0);
    QTest::keyClick(&w, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Position() > 1.0; }, 10000));
    QTest::keyClick(&w, Qt::Key_Space);
    QTest::keyClick(&w, Qt::Key_F11);
    EXPECT_TRUE(w.isFullScreen());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isFullScreen());
    Click(w.btnFullScreen);
    EXPECT_TRUE(w.isFullScreen());
    Click(w.btnFullScreen);
    EXPECT_FALSE(w.isFullScreen());
}

// A video lecture shows the camera's picture of the moment in an inset over the page; the
// viewer drags it aside.
TEST(PlayerWindow, VideoLectureShowsTheCameraInAMovableInset) {
    ASSERT_TRUE(Pulse());
    const QString dir = testsupport::freshTempDir(QStringLiteral("video"));
    const fixtures::TLectureRecipe recipe = fixtures::TenSecondLecture(true);
    const fixtures::TLectureFile video = fixtures::RecordLecture(dir, recipe);
    ASSERT_FALSE(video.Path.isEmpty());
    {
        TfrmPlayer w(video.Path);
        w.resize(1000, 800);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_NE(w.Camera, nullptr);
        for (double t : {4.5, 1.5}) {
            SCOPED_TRACE(t);
            w.SeekTo(t);
            const QColor want = recipe.Media.Colours[size_t(t) % recipe.Media.Colours.size()];
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const QImage& p = w.Camera->Picture();
                    return !p.isNull() && canvastest::near(p.pixelColor(p.width() / 2, p.height() / 2), want, 40);
                },
                5000));
        }
        SaveShot(w.grab().toImage(), "player-video");
        EXPECT_TRUE(w.Camera->isVisible());
        EXPECT_NEAR(w.Camera->width(), w.PageView->Target().width() / 4, 2);
        EXPECT_TRUE(w.PageView->Target().contains(w.Camera->geometry()));
        // Dragged by the mouse, it stays where it is put.
        const QPoint before = w.Camera->pos();
        const QPoint grab(w.Camera->width() / 2, w.Camera->height() / 2);
        QTest::mousePress(w.Camera, Qt::LeftButton, {}, grab);
        QMouseEvent move(QEvent::MouseMove, QPointF(grab - QPoint(300, -200)), w.Camera->mapToGlobal(QPointF(grab - QPoint(300, -200))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.Camera, &move);
        QTest::mouseRelease(w.Camera, Qt::LeftButton, {}, grab - QPoint(300, -200));
        EXPECT_EQ(w.Camera->pos(), before + QPoint(-300, 200));
    }
    QDir(dir).removeRecursively();
}

// A plain project is a slide viewer: no clock, no seek bar; the notes page with the buttons,
// Space and the page keys.
TEST(PlayerWindow, ProjectIsShownAsSlides) {
    REQUIRE_LECTURE();
    TfrmPlayer w(rec.Project);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.IsLecture());
    EXPECT_EQ(w.Sound(), nullptr);
    EXPECT_TRUE(w.SeekBar->isHidden());
    EXPECT_TRUE(w.btnPlay->isHidden());
    EXPECT_TRUE(w.cbSpeed->isHidden());
    ASSERT_EQ(w.Lecture().NoteCount(), 2);
    const std::unique_ptr<TLecture> own = TLecture::Open(rec.Project);
    TReplay replay(*own);
    const QImage first = replay.NoteFrame(1).copy();
    const QImage second = replay.NoteFrame(2).copy();
    EXPECT_NE(first, second);
    EXPECT_EQ(w.lblTime->text(), QStringLiteral("1 / 2"));
    EXPECT_EQ(Shown(w), first);
    Click(w.btnNext);
    EXPECT_EQ(w.lblTime->text(), QStringLiteral("2 / 2"));
    EXPECT_EQ(Shown(w), second);
    EXPECT_FALSE(w.btnNext->isEnabled());
    Click(w.btnPrev);
    EXPECT_EQ(Shown(w), first);
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_EQ(w.CurrentNote(), 2);
    QTest::keyClick(&w, Qt::Key_PageUp);
    EXPECT_EQ(w.CurrentNote(), 1);
}

// A file that is not a lecture or project cannot be opened: a sentence for the user.
TEST(PlayerWindow, BadFileIsRefusedWithAReason) {
    const QString dir = testsupport::freshTempDir(QStringLiteral("bad"));
    QFile junk(dir + QStringLiteral("/junk.kvt"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not an archive");
    junk.close();
    for (const QString& path : {junk.fileName(), dir + QStringLiteral("/missing.kvt")}) {
        try {
            TfrmPlayer w(path);
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_GT(std::strlen(e.what()), 10u) << e.what();
        }
    }
    QDir(dir).removeRecursively();
}

// ---------------------------------------------------------------- the sound output

// On a sound server the clock is the sound's: a playback stream, a clock that runs while
// playing, stands while paused and lands where a seek puts it.
TEST(AudioOut, PlaysOnTheSoundServerAndFollowsIt) {
    testsupport::PulseServer* pulse = Pulse();
    ASSERT_TRUE(pulse);
    const QString dir = testsupport::freshTempDir(QStringLiteral("tone"));
    const QString wma = dir + QStringLiteral("/$Audio.wma");
    fixtures::TMediaRecipe recipe;
    recipe.Seconds = 4.0;
    QString why;
    ASSERT_TRUE(fixtures::WriteAsf(wma, recipe, &why)) << why.toStdString();
    {
        TAudioOut out(wma, 4.0);
        ASSERT_EQ(out.ClockSource(), TAudioOut::TClockSource::Sound) << out.Problem().toStdString();
        EXPECT_EQ(out.Position(), 0.0);
        out.Play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return out.Position() > 0.5; }, 10000));
        const auto [rc, inputs] = pulse->pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(inputs.contains(QStringLiteral("Chalkon Player"))) << inputs.toStdString();
        EXPECT_TRUE(inputs.contains(QStringLiteral("Corked: no"))) << inputs.toStdString();
        out.Pause();
        const double paused = out.Position();
        QTest::qWait(300);
        EXPECT_NEAR(out.Position(), paused, 0.02);
        out.Seek(2.5);
        EXPECT_DOUBLE_EQ(out.Position(), 2.5);
        out.SetSpeed(2.0);
        out.Play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return out.Position() > 2.9; }, 10000));
        // The sound ends before the clock's duration: the clock carries on to the end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return out.Position() >= 4.0; }, 10000));
    }
    QDir(dir).removeRecursively();
}

// A video lecture's camera pictures come out in step with the clock: the picture due at the
// clock's time, with the colour the camera saw then.
TEST(AudioOut, CameraPicturesFollowTheClock) {
    ASSERT_TRUE(Pulse());
    const QString dir = testsupport::freshTempDir(QStringLiteral("video"));
    const QString wmv = dir + QStringLiteral("/$Video.wmv");
    fixtures::TMediaRecipe recipe;
    recipe.Seconds = 3.0;
    recipe.Video = true; // red in the first second, green in the second, blue in the third
    QString why;
    ASSERT_TRUE(fixtures::WriteAsf(wmv, recipe, &why)) << why.toStdString();
    {
        TAudioOut out(wmv, 3.0);
        EXPECT_TRUE(out.HasVideo());
        const struct {
            double at;
            QColor colour;
        } cases[] = {{0.3, Qt::red}, {1.5, Qt::green}, {2.5, Qt::blue}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.at);
            out.Seek(c.at);
            QImage picture;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !(picture = out.PictureAt(out.Position() + 0.1)).isNull(); }, 5000));
            EXPECT_EQ(picture.size(), QSize(recipe.Width, recipe.Height));
            EXPECT_TRUE(canvastest::near(picture.pixelColor(picture.width() / 2, picture.height() / 2), c.colour, 40));
        }
    }
    QDir(dir).removeRecursively();
}

// Without a sound server the drawing still plays: the clock runs on a timer.
TEST(AudioOut, WithoutASoundServerTheTimerIsTheClock) {
    const QString dir = testsupport::freshTempDir(QStringLiteral("tone"));
    const QString wma = dir + QStringLiteral("/$Audio.wma");
    fixtures::TMediaRecipe recipe;
    recipe.Seconds = 2.0;
    ASSERT_TRUE(fixtures::WriteAsf(wma, recipe));
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + dir + QStringLiteral("/no-server")).toLocal8Bit());
    for (const QString& media : {wma, QString()}) {
        TAudioOut out(media, 3.0);
        EXPECT_EQ(out.ClockSource(), TAudioOut::TClockSource::Timer);
        out.Play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return out.Position() > 0.3; }, 10000));
        out.Pause();
        const double paused = out.Position();
        QTest::qWait(100);
        EXPECT_EQ(out.Position(), paused);
    }
    qputenv("PULSE_SERVER", saved);
    QDir(dir).removeRecursively();
}

// Faster or slower, the voice keeps its pitch: a 440 Hz tone played at 0.5x and 2x lasts twice
// or half as long and is still 440 Hz.
TEST(Tempo, ChangesTheLengthNotThePitch) {
    constexpr int rate = 48000;
    QByteArray tone(rate * 2 * 2 * 2, Qt::Uninitialized); // 2 s, stereo, 16 bit
    auto* samples = reinterpret_cast<qint16*>(tone.data());
    for (int i = 0; i < rate * 2; ++i)
        samples[2 * i] = samples[2 * i + 1] = qint16(12000 * std::sin(2 * M_PI * 440.0 * i / rate));
    for (double speed : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(speed);
        TTempo tempo(rate, 2, speed);
        QByteArray out;
        for (int at = 0; at < tone.size(); at += 4096) out += tempo.Process(tone.mid(at, 4096));
        out += tempo.Finish();
        const int frames = int(out.size() / 4);
        EXPECT_NEAR(frames, rate * 2 / speed, rate * 0.05);
        // Rising zero crossings of the left channel in the middle second of what came out.
        const auto* o = reinterpret_cast<const qint16*>(out.constData());
        const int from = frames / 2 - rate / 2;
        int crossings = 0;
        for (int i = from + 1; i < from + rate; ++i)
            if (o[2 * (i - 1)] < 0 && o[2 * i] >= 0) ++crossings;
        EXPECT_NEAR(crossings, 440, 4);
    }
}

// ---------------------------------------------------------------- the real program

namespace {

// The player's window on the display, by its title.
QString FindWindow(const testsupport::XvfbServer& x, const QString& title) {
    QProcess p;
    p.setProcessEnvironment(testsupport::displayEnv(x));
    p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), title});
    p.waitForFinished(5000);
    return QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
}

void Xdotool(const testsupport::XvfbServer& x, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(testsupport::displayEnv(x));
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(5000);
}

int InkIn(const QImage& shot, const QRect& r) { return Ink(shot.copy(r)); }



} // namespace

// chalkon-player on a desktop (Xvfb, compositor, openbox) with a sound server: the lecture
// plays as it opens, the drawing appears on screen over time, the sound server has the
// player's stream, Space pauses, and closing the window tells a waiting Chalkon to come back.
TEST(PlayerProgram, PlaysOnADesktopAndSendsTheRestoreMessage) {
    REQUIRE_LECTURE();
    testsupport::PulseServer* pulse = Pulse();
    ASSERT_TRUE(pulse);
    testsupport::XvfbServer::Options o;
    o.width = 1280;
    o.height = 800;
    o.compositor = true;
    o.windowManager = true;
    testsupport::XvfbServer x(o);
    ASSERT_TRUE(x.running());

    // A Chalkon waiting for the player: the main window's receiver.
    TCopyDataServer canvas(QString::fromLatin1(kCanvasClassName));
    ASSERT_TRUE(canvas.listen()) << canvas.errorString().toStdString();
    QList<quint32> codes;
    QObject::connect(&canvas, &TCopyDataServer::copyDataReceived, [&](quint32 code, const QString&) { codes << code; });

    QProcess player;
    QProcessEnvironment env = testsupport::displayEnv(x);
    env.insert(QStringLiteral("PULSE_SERVER"), pulse->address());
    player.setProcessEnvironment(env);
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(testsupport::binDir() + QStringLiteral("/chalkon-player"), {rec.Lecture});
    ASSERT_TRUE(player.waitForStarted());
    QString id;
    ASSERT_TRUE(testsupport::waitFor([&] { return !(id = FindWindow(x, QStringLiteral("Chalkon Player"))).isEmpty(); },
                                     15000));
    const QImage before = testsupport::screenshot(x);
    SaveShot(before, "player-before");
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return pulse->pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                .second.contains(QStringLiteral("Corked: no"));
        },
        10000));
    const QString inputs = pulse->pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).second;
    EXPECT_TRUE(inputs.contains(QStringLiteral("Chalkon Player"))) << inputs.toStdString();
    // The first stroke of the lecture comes onto the screen as the clock passes it.
    const QRect page(0, 0, o.width, o.height - 80);
    QImage during;
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            during = testsupport::screenshot(x);
            return InkIn(during, page) > InkIn(before, page) + 50;
        },
        15000))
        << "the drawing appears as the lecture plays";
    SaveShot(during, "player-during");
    // Space pauses: the sound stream is corked.
    Xdotool(x, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    Xdotool(x, {QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("space")});
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            return pulse->pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                .second.contains(QStringLiteral("Corked: yes"));
        },
        10000));

    // Closed as a user closes a window: through the window manager (Alt+F4 under openbox).
    Xdotool(x, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    Xdotool(x, {QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(player.exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !codes.isEmpty(); }, 5000));
    EXPECT_EQ(codes, QList<quint32>{0x467});
}

// A file the player cannot open: a message box on the desktop, and exit code 1 once it is
// answered; a waiting Chalkon is still called back.
TEST(PlayerProgram, BadFileShowsAMessageAndExitsWithOne) {
    testsupport::XvfbServer::Options o;
    o.width = 1024;
    o.height = 768;
    o.windowManager = true;
    testsupport::XvfbServer x(o);
    ASSERT_TRUE(x.running());
    const QString dir = testsupport::freshTempDir(QStringLiteral("bad"));
    TCopyDataServer canvas(QString::fromLatin1(kCanvasClassName));
    ASSERT_TRUE(canvas.listen());
    QList<quint32> codes;
    QObject::connect(&canvas, &TCopyDataServer::copyDataReceived, [&](quint32 code, const QString&) { codes << code; });
    QProcess player;
    player.setProcessEnvironment(testsupport::displayEnv(x));
    player.start(testsupport::binDir() + QStringLiteral("/chalkon-player"), {dir + QStringLiteral("/missing.kvt")});
    ASSERT_TRUE(player.waitForStarted());
    QString id;
    ASSERT_TRUE(testsupport::waitFor([&] { return !(id = FindWindow(x, QStringLiteral("Chalkon Player"))).isEmpty(); },
                                     15000));
    QTest::qWait(500);
    SaveShot(testsupport::screenshot(x), "player-bad");
    EXPECT_EQ(player.state(), QProcess::Running) << "the message waits for the user";
    Xdotool(x, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    Xdotool(x, {QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("Return")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(player.exitCode(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !codes.isEmpty(); }, 5000));
    QDir(dir).removeRecursively();
}
