// Replaying a lecture recorded through the real main window: the frame at each moment must be
// what the teacher's screen showed then.
//
// The lecture is driven as recording control drives it (the notes readied for the lecture,
// the lecture state, the clock set as its ticks set it), with real mouse input on the page;
// the page view is photographed at several clock times; the contents file is saved as a
// stopped lecture saves it. Then TReplay must paint the same pictures.
#include "CanvasTestSupport.h"

#include "base/WorkArea.h"
#include "notes/ContentsHeader.h"
#include "replay/Replay.h"
#include "toolbars/ToolState.h"
#include "view/Zoom.h"

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

using namespace canvastest;

namespace {

// Pixels whose colour differs by more than this in a channel count as different. Live ink is
// laid segment over segment, so its antialiased rim is a shade darker than the same stroke
// painted again in one go (as the replay and every repaint of the program paint it): those
// shades stay below this, a pixel that should be ink and is paper (or the other way) does not.
constexpr int ChannelTolerance = 160;

// Pixels of `a` and `b` (same size) that differ beyond the tolerance, within `area`.
int DifferingPixels(const QImage& a, const QImage& b, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > ChannelTolerance || std::abs(qGreen(p) - qGreen(q)) > ChannelTolerance ||
                std::abs(qBlue(p) - qBlue(q)) > ChannelTolerance)
                ++n;
        }
    return n;
}

// What the teacher saw at one moment: the part of the page in the scroll box's viewport.
struct Shot {
    double Time;
    std::string What;
    QImage View; // viewport-sized; only `Area` is page
    QRect Area;  // page pixels in view (viewport coordinates)
};

struct RecordedLecture {
    ErrorBoxes errors;
    MsgAnswers boxes;
    TfrmCanvas canvas{QStringList{}};
    TPresentation& pres = canvas.Presentation;
    std::vector<Shot> shots;
    TContentsHeader header;

    RecordedLecture() { showAndSettle(canvas); }

    void Clock(double t) { pres.RecordingClock = t; }
    void Tool(quint8 t) { canvas.Tools->SelectTool(t); }
    void Press(QPoint p) { QTest::mousePress(canvas.pb, Qt::LeftButton, {}, p); }
    void Move(QPoint p) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(canvas.pb->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(canvas.pb, &e);
    }
    void Release(QPoint p) { QTest::mouseRelease(canvas.pb, Qt::LeftButton, {}, p); }
    void Drag(QPoint from, QPoint to, int moves) {
        Press(from);
        for (int i = 1; i <= moves; ++i) Move(from + (to - from) * i / moves);
        Release(to);
    }
    // A wavy stroke, so that it has a shape worth comparing.
    void Wave(QPoint from, int length, int moves) {
        Press(from);
        for (int i = 1; i <= moves; ++i) Move(from + QPoint(length * i / moves, (i % 2) * 24 - 12));
        Release(from + QPoint(length, 0));
    }

    void Shoot(const std::string& what) {
        QApplication::processEvents();
        QWidget* viewport = canvas.ScrollBox1->viewport();
        const QPoint scroll(canvas.ScrollBox1->horizontalScrollBar()->value(),
                            canvas.ScrollBox1->verticalScrollBar()->value());
        const QImage& page = canvas.Page.PageBitmap;
        const QRect inView = QRect(scroll, viewport->size()).intersected(page.rect());
        QImage view(viewport->size(), QImage::Format_RGB32);
        view.fill(Qt::black);
        for (int y = 0; y < inView.height(); ++y)
            for (int x = 0; x < inView.width(); ++x)
                view.setPixel(x + inView.left() - scroll.x(), y + inView.top() - scroll.y(),
                              page.pixel(inView.left() + x, inView.top() + y));
        shots.push_back({pres.RecordingClock, what, view, inView.translated(-scroll)});
    }

    // The lecture: before it a stroke and a filled rectangle; during it a stroke (seen half
    // drawn too), an ellipse, the rectangle erased, the stroke moved, a zoom and a scroll, a
    // new note with a stroke, and the turn back to the first note.
    void Record(const QString& file) {
        // A pen wide enough that each step of the lecture changes thousands of pixels.
        canvas.Tools->SetPenWidth(5);
        Tool(ToolFreePen);
        Wave({80, 90}, 300, 12);
        Tool(ToolFillRectangle);
        Drag({420, 320}, {560, 420}, 3);

        const TPresentation::TLectureStart start = pres.PrepareLecture(canvas.Page);
        header.ContentType = 1;
        header.StartNote = start.Note;
        header.LastObjectIndex = start.LastObjectIndex;
        pres.RecordingState = TRecordingState::Lecture;
        Clock(0.0);
        Shoot("the lecture's start: what was made before it");

        Tool(ToolFreePen);
        Clock(1.0);
        const QPoint b(100, 250);
        Press(b);
        for (int i = 1; i <= 8; ++i) Move(b + QPoint(20 * i, (i % 2) * 30));
        Clock(1.5);
        for (int i = 9; i <= 12; ++i) Move(b + QPoint(20 * i, (i % 2) * 30));
        Shoot("a stroke half drawn");
        Clock(2.0);
        for (int i = 13; i <= 16; ++i) Move(b + QPoint(20 * i, (i % 2) * 30));
        Release(b + QPoint(340, 0));
        Shoot("the stroke finished");

        Clock(3.0);
        Tool(ToolEllipse);
        Drag({380, 60}, {520, 180}, 4);
        Shoot("an ellipse");

        Clock(4.0);
        Tool(ToolEraseObject);
        Press({490, 370});
        Release({490, 370});
        Shoot("the rectangle erased");

        Clock(5.0);
        Tool(ToolSelect);
        Press({260, 250}); // a sample of the stroke
        Release({260, 250});
        Clock(5.5);
        Drag({260, 250}, {300, 330}, 6);
        Shoot("the stroke moved");

        Clock(6.0);
        canvas.Tools->Hooks.ZoomCommand(TZoom::Zoom200);
        Shoot("zoomed to 200 %");
        Clock(6.5);
        canvas.ScrollBox1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        canvas.ScrollBox1->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        Shoot("scrolled while zoomed");

        Clock(7.0);
        canvas.Tools->Hooks.ZoomCommand(TZoom::Zoom100);
        Clock(7.5);
        canvas.Tools->Hooks.NewNote(1);
        Clock(8.0);
        Tool(ToolFreePen);
        Wave({150, 150}, 250, 10);
        Shoot("a new note with a stroke");

        Clock(9.0);
        canvas.Tools->Hooks.PreviousNote();
        Shoot("back on the first note");

        Clock(10.0);
        pres.RecordingState = TRecordingState::Stopped;
        header.Duration = 10.0 * 1e7;
        header.WindowWidth = canvas.width();
        header.WindowHeight = canvas.height();
        // The capture's sound file travels with the notes.
        QFile media(WorkFolder + "$Audio.wma");
        EXPECT_TRUE(media.open(QIODevice::WriteOnly));
        media.write(QByteArray(4096, 'a'));
        media.close();
        const QByteArray bytes = header.ToBytes();
        pres.SaveProject(file, &bytes);
    }
};

class ReplayOfARecordedLecture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        lecture = new RecordedLecture;
        lecture->Record(dir->filePath("lecture.kvt"));
    }
    static void TearDownTestSuite() {
        delete lecture;
        lecture = nullptr;
        delete dir;
        dir = nullptr;
    }
    static QTemporaryDir* dir;
    static RecordedLecture* lecture;
};
QTemporaryDir* ReplayOfARecordedLecture::dir = nullptr;
RecordedLecture* ReplayOfARecordedLecture::lecture = nullptr;

// Beyond the rims, a stroke being drawn ends a little differently live (the smoother trails
// the pointer) than painted up to its last sample: some 200 pixels of a 5-pixel pen. A wrong
// frame differs by whole objects, thousands of pixels. 0.05 % of the view (320 pixels of an
// 800 x 800 view), and at least 250, lets the first through and nothing else.
int Allowed(const QRect& area) { return std::max(250, area.width() * area.height() * 5 / 10000); }

TEST_F(ReplayOfARecordedLecture, EveryMomentLooksAsTheTeachersScreenDid) {
    ASSERT_TRUE(lecture->errors.texts.isEmpty()) << lecture->errors.texts.join('\n').toStdString();
    const auto opened = TLecture::Open(dir->filePath("lecture.kvt"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->ContentType(), 1);
    EXPECT_EQ(opened->ViewSize(), lecture->canvas.size());
    EXPECT_DOUBLE_EQ(opened->Duration(), 10.0);
    EXPECT_EQ(opened->NoteCount(), 2);
    ASSERT_FALSE(opened->MediaPath().isEmpty());
    EXPECT_TRUE(opened->MediaPath().endsWith("$Audio.wma"));
    EXPECT_EQ(QFileInfo(opened->MediaPath()).size(), 4096);

    const QList<TLecture::TNoteMark> turns = opened->NoteTurns();
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(turns[0].Time, 0.0);
    EXPECT_EQ(turns[0].Note, 1);
    EXPECT_EQ(turns[1].Time, 7.5);
    EXPECT_EQ(turns[1].Note, 2);
    EXPECT_EQ(turns[2].Time, 9.0);
    EXPECT_EQ(turns[2].Note, 1);

    TReplay replay(*opened);
    // In order, then backwards (every seek paints anew), then in order again.
    int worst = 0;
    std::vector<size_t> order;
    for (size_t i = 0; i < lecture->shots.size(); ++i) order.push_back(i);
    for (size_t i = lecture->shots.size(); i-- > 0;) order.push_back(i);
    for (size_t i = 0; i < lecture->shots.size(); ++i) order.push_back(i);
    for (size_t i : order) {
        const Shot& s = lecture->shots[i];
        SCOPED_TRACE(s.What + " at " + std::to_string(s.Time));
        const QImage& frame = replay.Frame(s.Time);
        ASSERT_EQ(frame.size(), opened->ViewSize());
        const int differing = DifferingPixels(frame.copy(QRect(QPoint(0, 0), s.View.size())), s.View, s.Area);
        EXPECT_LE(differing, Allowed(s.Area));
        worst = std::max(worst, differing);
        if (qEnvironmentVariableIsSet("REPLAY_DUMP")) {
            const QString base = qEnvironmentVariable("REPLAY_DUMP") + "/" + QString::number(i);
            frame.save(base + "-replay.png");
            s.View.save(base + "-screen.png");
        }
        EXPECT_EQ(replay.CurrentNote(), s.What == "a new note with a stroke" ? 2 : 1);
    }
    // The shots differ from one another by far more than the tolerance: a replay that showed
    // one moment for another would fail.
    int closest = std::numeric_limits<int>::max();
    for (size_t i = 1; i < lecture->shots.size(); ++i) {
        const Shot& a = lecture->shots[i - 1];
        const Shot& b = lecture->shots[i];
        if (a.Area != b.Area) continue;
        const int apart = DifferingPixels(a.View, b.View, a.Area);
        EXPECT_GT(apart, Allowed(a.Area)) << a.What << " / " << b.What;
        closest = std::min(closest, apart);
    }
    RecordProperty("WorstReplayDifference", worst);
    RecordProperty("ClosestMoments", closest);
    std::printf("replay vs screen: at most %d pixels differ; two moments differ by at least %d\n", worst, closest);
}

// Going forward a little paints only the new ink; a note turn repaints the whole view.
TEST_F(ReplayOfARecordedLecture, ForwardStepsChangeOnlyTheNewInk) {
    const auto opened = TLecture::Open(dir->filePath("lecture.kvt"));
    ASSERT_TRUE(opened);
    TReplay replay(*opened);
    replay.Frame(0.9);
    EXPECT_EQ(replay.ChangedRect(), QRect(QPoint(0, 0), opened->ViewSize())) << "the first frame is all new";
    const QImage before = replay.Frame(0.95).copy();
    EXPECT_TRUE(replay.ChangedRect().isEmpty()) << "nothing happened";
    const QImage& after = replay.Frame(1.5);
    const QRect changed = replay.ChangedRect();
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_LT(changed.width() * changed.height(), opened->ViewSize().width() * opened->ViewSize().height() / 4);
    // Outside the changed part the frame is as it was.
    int outside = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (!changed.contains(x, y) && after.pixel(x, y) != before.pixel(x, y)) ++outside;
    EXPECT_EQ(outside, 0);
    EXPECT_NE(after.copy(changed), before.copy(changed)) << "the stroke's first half appeared";

    replay.Frame(7.6);
    EXPECT_EQ(replay.CurrentNote(), 2);
    EXPECT_EQ(replay.ChangedRect(), QRect(QPoint(0, 0), opened->ViewSize()));
}

// Frames reached from kept pictures of the notes, by painting on forward or by seeking, are
// the frames a replay that has kept nothing paints for the same moments; the pictures kept
// stay within the budget.
TEST_F(ReplayOfARecordedLecture, KeptPicturesChangeNothingButTheTime) {
    const auto opened = TLecture::Open(dir->filePath("lecture.kvt"));
    ASSERT_TRUE(opened);
    std::vector<double> times;
    for (int i = 0; i <= 40; ++i) times.push_back(i * 0.25);
    std::vector<double> order = times;
    for (size_t i = 0; i < order.size(); ++i) std::swap(order[i], order[(i * 17 + 5) % order.size()]);
    order.insert(order.end(), times.begin(), times.end());

    TReplay kept(*opened);
    for (qint64 budget : {qint64(256) << 20, qint64(0)}) {
        kept.SetSnapshotBudget(budget);
        for (double t : order) {
            const QImage a = kept.Frame(t).copy();
            TReplay fresh(*opened);
            EXPECT_EQ(a, fresh.Frame(t)) << t << " with a budget of " << budget;
            EXPECT_EQ(kept.CurrentNote(), fresh.CurrentNote()) << t;
            EXPECT_LE(kept.SnapshotBytes(), budget);
        }
        if (budget > 0) {
            EXPECT_GT(kept.SnapshotBytes(), 0) << "leaving a note keeps its page";
        }
    }
}

// A plain project is a set of slides: each note as the program shows it after opening.
TEST_F(ReplayOfARecordedLecture, PlainProjectShowsItsNotes) {
    const QString kvp = dir->filePath("slides.kvp");
    // The work area still holds the contents header of the lecture saved before; a project
    // without one is what a plain save of these notes makes.
    QFile::remove(WorkFolder + "KVT.dat");
    lecture->pres.SaveProject(kvp);
    const auto opened = TLecture::Open(kvp);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->ContentType(), 0);
    EXPECT_FALSE(opened->IsLecture());
    EXPECT_TRUE(opened->MediaPath().isEmpty() || opened->MediaPath().endsWith("$Audio.wma"));
    EXPECT_TRUE(opened->NoteTurns().isEmpty());
    ASSERT_EQ(opened->NoteCount(), 2);
    TReplay replay(*opened);
    // The last shot is the first note at the end of the lecture, at 100 % and not scrolled.
    const Shot& s = lecture->shots.back();
    const QImage& frame = replay.NoteFrame(1);
    EXPECT_EQ(replay.CurrentNote(), 1);
    EXPECT_LE(DifferingPixels(frame.copy(QRect(QPoint(0, 0), s.View.size())), s.View, s.Area), Allowed(s.Area));
    replay.NoteFrame(2);
    EXPECT_EQ(replay.CurrentNote(), 2);
}

} // namespace
