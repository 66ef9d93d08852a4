// Recording through the real main window: the record, stop and view-video buttons, the
// record-type dialog, naming, failed starts, the greying per state and the elapsed-time label.
#include "CanvasTestSupport.h"
#include "PulseServer.h"
#include "TestSupport.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "base/WorkArea.h"
#include "notes/ContentsHeader.h"
#include "notes/ProjectArchive.h"
#include "record/PreviewVideo.h"
#include "record/RecordingControl.h"
#include "record/SelRecType.h"
#include "record/VideoCap.h"
#include "toolbars/DockedToolbar.h"
#include "toolbars/FloatMain.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace canvastest;

namespace {

struct SettingsBack {
    TSettings saved = Settings;
    ~SettingsBack() { Settings = saved; }
};

QString msg(int key) { return LangText(u"Messages", key); }

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }

// A private sound server with one microphone, so that the program finds an audio input.
std::unique_ptr<testsupport::PulseServer> startSound() {
    auto pulse = std::make_unique<testsupport::PulseServer>();
    QString why;
    if (!pulse->start(testsupport::PulseServer::standardModules(), &why)) {
        ADD_FAILURE() << "no sound server: " << why.toStdString();
        return nullptr;
    }
    return pulse;
}

// The main window shown with the docked row at the bottom and the recording settings of a test.
struct RecordingWindow {
    SettingsBack back;
    QTemporaryDir folder;
    std::unique_ptr<TfrmCanvas> canvas;
    explicit RecordingWindow(int contentsType, int toolbarPosition = 1) {
        canvas = std::make_unique<TfrmCanvas>(QStringList{});
        showAndSettle(*canvas);
        canvas->SetToolbarPosition(toolbarPosition);
        Settings.Record.ContentsType = contentsType;
        Settings.Record.Folder = folder.path();
        Settings.Record.Nameing = false;
        Settings.Option.Record = true;
    }
    TRecordingControl& rec() { return *canvas->Recording; }
    TRecordingState state() const { return canvas->Presentation.RecordingState; }
    QStringList contentsFiles() const { return QDir(folder.path()).entryList(QDir::Files); }
    // Records from the private sound server's microphone.
    void useLoopMic() {
        for (int i = 0; i < canvas->AudioDevices.size(); ++i)
            if (canvas->AudioDevices[i].Id == QLatin1String("loopmic")) Settings.Record.AudioDevice = i;
    }
};

// The program as if it ran from the build's folder, where the recording profiles, the media
// module and the screen recorder lie.
struct ProgramInBuild {
    QString saved = ProgramFilePath();
    ProgramInBuild() { SetProgramFilePath(testsupport::binDir() + QStringLiteral("/chalkon")); }
    ~ProgramInBuild() { SetProgramFilePath(saved); }
};

// Puts an environment variable back as it was.
struct EnvBack {
    QByteArray name, value;
    bool was;
    explicit EnvBack(const char* n) : name(n), value(qgetenv(n)), was(qEnvironmentVariableIsSet(n)) {}
    ~EnvBack() {
        if (was)
            qputenv(name.constData(), value);
        else
            qunsetenv(name.constData());
    }
};

// The messages of one log category while it lives (the previous handler still gets them).
class LogLines {
public:
    explicit LogLines(const char* category) {
        s_category = category;
        s_previous = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines() {
        qInstallMessageHandler(s_previous);
        QMutexLocker lock(&s_lock);
        s_lines.clear();
    }
    QStringList lines() const {
        QMutexLocker lock(&s_lock);
        return s_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (context.category && s_category == context.category) {
            QMutexLocker lock(&s_lock);
            s_lines << text;
        }
        if (s_previous) s_previous(type, context, text);
    }
    static inline QByteArray s_category;
    static inline QStringList s_lines;
    static inline QMutex s_lock;
    static inline QtMessageHandler s_previous = nullptr;
};

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) QTest::qWait(20);
    return done();
}

} // namespace

// Asked each time: without any sound input every kind is disabled; with sound but no camera
// only video is. Cancel starts nothing.
TEST(RecordingControl, RecordTypeDialogOffersWhatTheMachineHas) {
    for (bool sound : {false, true}) {
        SCOPED_TRACE(sound ? "sound input" : "no sound input");
        std::unique_ptr<testsupport::PulseServer> pulse;
        if (sound) {
            pulse = startSound();
            if (!pulse) return;
        }
        MsgAnswers boxes;
        RecordingWindow w(3);
        ASSERT_EQ(w.canvas->AudioDevices.isEmpty(), !sound);
        ASSERT_TRUE(w.canvas->VideoDevices.isEmpty());
        bool seen = false;
        whenDialog<TfrmSelRecType>([&](TfrmSelRecType* d) {
            seen = true;
            EXPECT_EQ(d->windowTitle(), "Type of Recording");
            EXPECT_EQ(d->rbAudio->text(), "Audio Recording");
            EXPECT_EQ(d->rbVideo->text(), "Video Recording");
            EXPECT_EQ(d->rbScreen->text(), "Note Recording");
            EXPECT_EQ(TfrmSelRecType::Tag(d->rbAudio), 1);
            EXPECT_EQ(TfrmSelRecType::Tag(d->rbVideo), 2);
            EXPECT_EQ(TfrmSelRecType::Tag(d->rbScreen), 3);
            EXPECT_TRUE(d->rbAudio->isChecked());
            EXPECT_EQ(d->rbAudio->isEnabled(), sound);
            EXPECT_FALSE(d->rbVideo->isEnabled());
            EXPECT_EQ(d->rbScreen->isEnabled(), sound);
            EXPECT_EQ(d->btnOk->text(), "Ok");
            click(d->btnCancel);
        });
        click(w.canvas->DockedBar->btnRec);
        EXPECT_TRUE(seen);
        EXPECT_EQ(w.state(), TRecordingState::None);
        EXPECT_TRUE(boxes.texts.isEmpty());
        EXPECT_TRUE(w.contentsFiles().isEmpty());
    }
}

// Stop with nothing recording closes the ring's record palette and does nothing else.
TEST(RecordingControl, StopWhileIdleOnlyClosesThePalette) {
    MsgAnswers boxes;
    RecordingWindow w(1, 5);
    TfrmFloatMain* ring = w.canvas->Floating->frmFloatMain;
    ring->btnRecClick();
    ASSERT_TRUE(ring->frmFloatRec->isVisible());
    EXPECT_FALSE(ring->frmFloatRec->btnStop->isEnabled());
    const int objects = w.canvas->Presentation.Drawing.ObjectCount();
    w.canvas->Tools->Hooks.StopRecording();
    EXPECT_FALSE(ring->frmFloatRec->isVisible());
    EXPECT_EQ(w.state(), TRecordingState::None);
    EXPECT_EQ(w.canvas->Presentation.Drawing.ObjectCount(), objects);
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_TRUE(w.contentsFiles().isEmpty());
}

// Naming on and the save dialog cancelled: nothing is prepared, nothing starts.
TEST(RecordingControl, CancelledNameStartsNothing) {
    auto pulse = startSound();
    if (!pulse) return;
    MsgAnswers boxes;
    boxes.answers = {mrYes};
    RecordingWindow w(1);
    Settings.Record.Nameing = true;
    drawStroke(w.canvas->pb, {100, 100}, {300, 200});
    const int objects = w.canvas->Presentation.Drawing.ObjectCount();
    QString dialogFolder, dialogFilter;
    whenDialog<QFileDialog>([&](QFileDialog* d) {
        dialogFolder = d->directory().absolutePath();
        dialogFilter = d->nameFilters().join(";;");
        d->reject();
    });
    click(w.canvas->DockedBar->btnRec);
    EXPECT_EQ(boxes.texts, QStringList{msg(138)});
    EXPECT_EQ(dialogFolder, QDir(w.folder.path()).absolutePath());
    EXPECT_TRUE(dialogFilter.contains("Chalkon contetns file")) << dialogFilter.toStdString();
    EXPECT_EQ(w.state(), TRecordingState::None);
    EXPECT_EQ(w.canvas->Presentation.Drawing.ObjectCount(), objects);
    EXPECT_GE(w.canvas->Presentation.Drawing.Object(objects - 1).Time, 0.0); // not stamped
    EXPECT_FALSE(w.rec().ClockRunning());
    EXPECT_TRUE(w.contentsFiles().isEmpty());
}

// A capture that cannot start: the kind's message, state 10, the clock and preview gone, the
// buttons and menus back, and every stroke still on the page.
TEST(RecordingControl, FailedStartKeepsTheNotes) {
    struct Case {
        int contentsType;
        int question;
        int failure;
    } const cases[] = {{1, 138, 139}, {0, 140, 137}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentsType);
        auto pulse = startSound();
        if (!pulse) return;
        MsgAnswers boxes;
        boxes.answers = {mrYes};
        RecordingWindow w(c.contentsType);
        // The audio lecture: the microphone was listed, but the sound server is gone when the
        // teacher presses Record. The video lecture: the listed camera is not there.
        if (c.contentsType == 1) pulse->stop();
        // A camera as the device list would report it; opening it fails.
        w.canvas->VideoDevices = {TCaptureDevice{"Camera", "/dev/video0"}};
        drawStroke(w.canvas->pb, {100, 100}, {300, 200});
        drawStroke(w.canvas->pb, {120, 300}, {500, 320});
        w.canvas->RefreshPage(true, true);
        const QImage page = w.canvas->Page.PageBitmap.copy();
        const int objects = w.canvas->Presentation.Drawing.ObjectCount();
        const int points = w.canvas->Presentation.Drawing.PointCount();
        click(w.canvas->DockedBar->btnRec);
        // The kind's message, with the reason on a line of its own below it.
        ASSERT_EQ(boxes.texts.size(), 2);
        EXPECT_EQ(boxes.texts[0], msg(c.question));
        EXPECT_TRUE(boxes.texts[1].startsWith(msg(c.failure) + "\n")) << boxes.texts[1].toStdString();
        EXPECT_GT(boxes.texts[1].size(), msg(c.failure).size() + 5) << "a reason follows";
        EXPECT_EQ(w.state(), TRecordingState::Stopped);
        EXPECT_FALSE(w.rec().ClockRunning());
        EXPECT_FALSE(w.canvas->lblRecTime->isVisible());
        EXPECT_FALSE(w.rec().frmPreviewVideo);
        EXPECT_FALSE(w.canvas->Tools->ViewVideoVisible);
        EXPECT_FALSE(w.canvas->DockedBar->btnRec->Gray());
        EXPECT_TRUE(w.canvas->DockedBar->btnStop->Gray());
        EXPECT_TRUE(w.canvas->mnuNew->isEnabled());
        // The strokes are all there (the lecture's two start markers come after them).
        const TDrawing& d = w.canvas->Presentation.Drawing;
        EXPECT_EQ(d.ObjectCount(), objects + 2);
        EXPECT_EQ(d.PointCount(), points);
        for (int i = 0; i < objects; ++i) EXPECT_FALSE(d.Object(i).Deleted) << i;
        EXPECT_EQ(d.Object(objects).Kind, dkBackground);
        EXPECT_EQ(d.Object(objects + 1).Kind, dkNoteTurn);
        w.canvas->RefreshPage(true, true);
        EXPECT_EQ(w.canvas->Page.PageBitmap.convertToFormat(QImage::Format_RGB32),
                  page.convertToFormat(QImage::Format_RGB32));
        EXPECT_TRUE(w.contentsFiles().isEmpty());
    }
}

// What stops a recording from starting reaches the teacher, on a line below the kind's message,
// and the recording log: a camera that is not there, a recording file that cannot be made, a
// video profile that cannot be read, a screen that cannot be opened.
TEST(RecordingControl, FailedStartSaysWhyOnTheMessageAndInTheLog) {
    const QString scratch = testsupport::freshTempDir(QStringLiteral("nostart"));
    const QString camera = scratch + QStringLiteral("/video9");
    struct Case {
        const char* name;
        int contentsType;
        int question, failure;
        std::function<void(RecordingWindow&)> prepare;
        QString reason; // what the reason line says (its start)
    };
    const Case cases[] = {
        {"camera that is not there", 0, 140, 137,
         [&](RecordingWindow& w) {
             qputenv("CHALKON_VIDEO_SOURCE", QFile::encodeName(camera));
             w.canvas->VideoDevices = {TCaptureDevice{"Camera", camera}};
         },
         QStringLiteral("Cannot open the video input \"%1\": ").arg(camera)},
        {"recording file that cannot be made", 1, 138, 139,
         [&](RecordingWindow&) { ASSERT_TRUE(QDir().mkpath(WorkFolder + QStringLiteral("$Audio.wma"))); },
         QStringLiteral("Cannot create the file \"%1$Audio.wma\": ")},
        {"video profile that cannot be read", 0, 140, 137,
         [&](RecordingWindow& w) {
             Settings.Record.VideoProfile = QStringLiteral("none.prx");
             w.canvas->VideoDevices = {TCaptureDevice{"Camera", camera}};
         },
         QStringLiteral("The video profile cannot be read.")},
        {"screen that cannot be opened", 2, 120, 100,
         [&](RecordingWindow& w) {
             qputenv("DISPLAY", ":4711");
             ASSERT_TRUE(w.canvas->Framecast().Load(testsupport::binDir()));
         },
         QStringLiteral("Cannot open the screen \":4711\": ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pulse = startSound();
        if (!pulse) return;
        EnvBack source("CHALKON_VIDEO_SOURCE");
        qunsetenv("CHALKON_VIDEO_SOURCE");
        EnvBack display("DISPLAY");
        MsgAnswers boxes;
        boxes.answers = {mrYes};
        RecordingWindow w(c.contentsType);
        ProgramInBuild program; // for the video profiles
        w.useLoopMic();
        Settings.Record.VideoProfile = QStringLiteral("320x240 15fps.prx");
        c.prepare(w);
        const QString reason = QString(c.reason).replace(QStringLiteral("%1"), WorkFolder);
        LogLines log("chalkon.record");
        click(w.canvas->DockedBar->btnRec);

        ASSERT_EQ(boxes.texts.size(), 2) << boxes.texts.join('\n').toStdString();
        EXPECT_EQ(boxes.texts[0], msg(c.question));
        const QStringList lines = boxes.texts[1].split('\n');
        ASSERT_EQ(lines.size(), 2) << boxes.texts[1].toStdString();
        EXPECT_EQ(lines[0], msg(c.failure)) << "the program's own text stays as it is";
        EXPECT_TRUE(lines[1].startsWith(reason)) << lines[1].toStdString();
        const QStringList logged = log.lines();
        ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
        EXPECT_TRUE(logged[0].endsWith(lines[1])) << logged[0].toStdString();
        // A lecture had been prepared and is stopped; a screen lecture that did not start
        // changed nothing.
        EXPECT_EQ(w.state(), c.contentsType == 2 ? TRecordingState::None : TRecordingState::Stopped);
        EXPECT_FALSE(w.rec().ClockRunning());
        EXPECT_TRUE(w.contentsFiles().isEmpty());
        QDir(WorkFolder + QStringLiteral("$Audio.wma")).removeRecursively();
    }
}

// A lecture whose sound server goes away part-way: what was recorded is saved, and the teacher
// and the log are told why the recording ended.
TEST(RecordingControl, LectureThatLosesItsSoundSavesAndSaysWhy) {
    auto pulse = startSound();
    if (!pulse) return;
    MsgAnswers boxes;
    boxes.answers = {mrYes};
    RecordingWindow w(1);
    w.useLoopMic();
    drawStroke(w.canvas->pb, {100, 100}, {300, 200});
    LogLines log("chalkon.record");
    click(w.canvas->DockedBar->btnRec);
    ASSERT_EQ(w.state(), TRecordingState::Lecture) << boxes.texts.join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return w.canvas->Recording->VideoCap->CurrentPosition() > 0; }, 10000));
    pulse->stop(true);
    ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() >= 2; }, 15000));

    EXPECT_EQ(w.state(), TRecordingState::Stopped);
    ASSERT_EQ(boxes.texts.size(), 2) << boxes.texts.join('\n').toStdString();
    const QStringList lines = boxes.texts[1].split('\n');
    ASSERT_EQ(lines.size(), 2) << boxes.texts[1].toStdString();
    EXPECT_EQ(lines[0], msg(139));
    EXPECT_TRUE(lines[1].startsWith("The sound input stopped")) << lines[1].toStdString();
    const QStringList logged = log.lines();
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].endsWith(lines[1])) << logged[0].toStdString();
    EXPECT_EQ(w.contentsFiles().size(), 1) << "the lecture up to the loss is kept";
}

// Each state greys what its kind of recording needs greyed, and 10 gives everything back.
TEST(RecordingControl, ButtonsAndMenusFollowTheState) {
    MsgAnswers boxes;
    RecordingWindow w(1);
    TfrmCanvas& c = *w.canvas;
    TDockedToolbar& bar = *c.DockedBar;
    TfrmFloatRec& palette = *c.Floating->frmFloatRec;
    TfrmFloatPen& pen = *c.Floating->frmFloatPen;
    // Intelligent mode remembered on both docked mode buttons.
    for (auto& row : c.Tools->Rows) row.Kinds.Mode = 2;
    const QList<QAction*> menus = {c.mnuNew,      c.mnuOpen,    c.mnuSave,
                                   c.mnuSaveas,   c.mnuSaveNote, c.mnuPrintNote,
                                   c.mnuTools->menuAction(), c.mnuPosition->menuAction(), c.mnuConfig};
    struct Case {
        TRecordingState state;
        bool recording, menusEnabled, intelligentShown;
    } const cases[] = {{TRecordingState::Lecture, true, false, true},
                       {TRecordingState::Stopped, false, true, true},
                       {TRecordingState::Screen, true, true, false},
                       {TRecordingState::Stopped, false, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.state));
        w.rec().SetRecordingState(k.state);
        EXPECT_EQ(w.state(), k.state);
        for (int row : {0, 1}) {
            EXPECT_EQ(bar.GroupButton(row, TDockGroup::Rec)->Gray(), k.recording);
            EXPECT_EQ(bar.GroupButton(row, TDockGroup::Stop)->Gray(), !k.recording);
        }
        EXPECT_EQ(palette.btnRec->isEnabled(), !k.recording);
        EXPECT_EQ(palette.btnStop->isEnabled(), k.recording);
        for (QAction* a : menus) EXPECT_EQ(a->isEnabled(), k.menusEnabled) << a->objectName().toStdString();
        EXPECT_TRUE(c.mnuClose->isEnabled());
        EXPECT_EQ(c.Tools->ScreenRecording, !k.intelligentShown);
        EXPECT_EQ(!pen.btnSwapModeInteligent->isHidden(), k.intelligentShown);
        if (k.state == TRecordingState::Screen)
            for (int row : {0, 1}) {
                EXPECT_EQ(c.Tools->Rows[size_t(row)].Kinds.Mode, 1);
                EXPECT_EQ(bar.GroupButton(row, TDockGroup::ModeSwap)->Tag, 1);
            }
    }
    EXPECT_EQ(c.Tools->ScreenMode, ScreenModeNote); // the page never left note mode
    EXPECT_TRUE(boxes.texts.isEmpty());
}

// The label of a screen lecture after 1 hour 2 minutes 5 seconds of 100 ms ticks, placed
// 10 pixels in from the right edge and 43 down, and hidden when the clock stops.
TEST(RecordingControl, ScreenLectureLabelShowsHoursMinutesSeconds) {
    MsgAnswers boxes;
    RecordingWindow w(2);
    w.rec().SetRecordingState(TRecordingState::Screen);
    w.rec().StartClock();
    EXPECT_TRUE(w.rec().ClockRunning());
    QLabel* label = w.canvas->lblRecTime;
    EXPECT_FALSE(label->isVisible());
    while (w.rec().Ticks < 3725 * 10) w.rec().ClockTick();
    EXPECT_EQ(label->text(), "1:02:05");
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().pixelSize(), 19);
    // 10 in from the page's right edge, kept inside the view when a docked bar's scroll bar
    // takes the page's last pixels.
    EXPECT_EQ(label->x() + label->width(), std::min(w.canvas->width() - 10, label->parentWidget()->width()));
    EXPECT_EQ(label->y(), 43);
    w.rec().StopClock();
    EXPECT_FALSE(w.rec().ClockRunning());
    EXPECT_FALSE(label->isVisible());
    w.rec().SetRecordingState(TRecordingState::Stopped);
}

// A screen lecture on a Wayland desktop that offers no screen sharing: the teacher is told what
// does not work and why (not the bare "Unable to record."), nothing starts, no file is left.
TEST(RecordingControl, ScreenLectureOnAWaylandDesktopWithoutScreenSharingSaysWhy) {
    auto pulse = startSound();
    if (!pulse) return;
    EnvBack sessionType("XDG_SESSION_TYPE");
    EnvBack sessionBus("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_SESSION_TYPE", "wayland");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // and the test's runtime folder holds no bus
    MsgAnswers boxes;
    boxes.answers = {mrYes};
    RecordingWindow w(2);
    ASSERT_TRUE(w.canvas->Framecast().Load(testsupport::binDir()));
    Settings.Record.ScreenShareToken = QStringLiteral("kept-from-last-time");
    LogLines log("chalkon.record");
    click(w.canvas->DockedBar->btnRec);
    // The sentence of the language file, and below it the library's reason, also in the log.
    ASSERT_EQ(boxes.texts.size(), 2) << boxes.texts.join('\n').toStdString();
    EXPECT_EQ(boxes.texts[0], msg(120));
    const QStringList lines = boxes.texts[1].split('\n');
    ASSERT_EQ(lines.size(), 2) << boxes.texts[1].toStdString();
    EXPECT_EQ(lines[0], msg(160));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("screen sharing"))) << lines[1].toStdString();
    const QStringList logged = log.lines();
    ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].endsWith(lines[1])) << logged[0].toStdString();
    EXPECT_EQ(w.state(), TRecordingState::None);
    EXPECT_FALSE(w.rec().ClockRunning());
    EXPECT_TRUE(w.contentsFiles().isEmpty());
    // A start that never reached the desktop leaves the kept permission as it was.
    EXPECT_EQ(Settings.Record.ScreenShareToken, QStringLiteral("kept-from-last-time"));
}

// Closing during a lecture stops it without writing a contents file; the presentation counts
// as changed, so the close asks whether to keep the notes.
TEST(RecordingControl, CloseStopsWithoutSaving) {
    MsgAnswers boxes;
    RecordingWindow w(1);
    w.rec().SetRecordingState(TRecordingState::Lecture);
    w.rec().StartClock();
    w.rec().StopForClose();
    EXPECT_EQ(w.state(), TRecordingState::Stopped);
    EXPECT_FALSE(w.rec().ClockRunning());
    EXPECT_TRUE(w.canvas->Presentation.ProjectModified);
    EXPECT_TRUE(w.contentsFiles().isEmpty());
    EXPECT_TRUE(boxes.texts.isEmpty());
}

// Stopping a lecture packs the notes into the contents file with its 480-byte header; with no
// player installed nothing is asked.
TEST(RecordingControl, StopWritesTheContentsFile) {
    MsgAnswers boxes;
    ErrorBoxes errors;
    RecordingWindow w(1);
    drawStroke(w.canvas->pb, {100, 100}, {300, 200});
    TRecordingControl& r = w.rec();
    r.ContentsFileName = w.folder.path() + "/lesson.kvt";
    r.ContentsHeader.Clear();
    r.ContentsHeader.ContentType = 1;
    const auto start = w.canvas->Presentation.PrepareLecture(w.canvas->Page);
    r.ContentsHeader.StartNote = start.Note;
    r.ContentsHeader.LastObjectIndex = start.LastObjectIndex;
    r.SetRecordingState(TRecordingState::Lecture);
    r.StartClock();
    click(w.canvas->DockedBar->btnStop);
    EXPECT_EQ(w.state(), TRecordingState::Stopped);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("\n").toStdString();
    EXPECT_TRUE(boxes.texts.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(r.ContentsFileName));
    QTemporaryDir out;
    const QStringList members = UnpackArchive(r.ContentsFileName, out.path());
    for (const char* m : {"KVT.dat", "KVP.dat", "MainEvt.evt", "Notes.inx", "RecHeader.evt"})
        EXPECT_TRUE(members.contains(m)) << m;
    QFile kvt(out.path() + "/KVT.dat");
    ASSERT_TRUE(kvt.open(QIODevice::ReadOnly));
    const QByteArray bytes = kvt.readAll();
    ASSERT_EQ(bytes.size(), 480);
    const TContentsHeader h = TContentsHeader::FromBytes(bytes);
    EXPECT_EQ(h.ContentType, 1);
    EXPECT_EQ(h.WindowWidth, w.canvas->width());
    EXPECT_EQ(h.WindowHeight, w.canvas->height());
    EXPECT_EQ(h.StartNote, 1);
    EXPECT_EQ(h.LastObjectIndex, start.LastObjectIndex);
    EXPECT_EQ(h.NoteColor, Settings.Note.Color);
    EXPECT_FALSE(h.Version.isEmpty());
    EXPECT_GT(h.SaveTime, 40000.0);

    // A project saved afterwards is a plain project: the lecture's header does not travel
    // into it (a player would take it for a lecture).
    const QString plain = w.folder.path() + "/lesson.kvp";
    w.canvas->Presentation.SaveProject(plain);
    QTemporaryDir again;
    EXPECT_FALSE(UnpackArchive(plain, again.path()).contains("KVT.dat"));
}
