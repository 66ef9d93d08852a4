// The lecture timeline through the real main window: what each drawing action leaves in the
// header, detail and recorded-point lists while an audio or video lecture records, that nothing
// is recorded otherwise, and how the lists come out in a saved project.
//
// Recording control is not driven here: each test sets RecordingState and RecordingClock as
// recording control does (its clock sets RecordingClock every 10 ms while the state is 4).
#include "CanvasTestSupport.h"
#include "TestSupport.h"

#include "notes/ProjectArchive.h"
#include "notes/RecordStream.h"
#include "view/Zoom.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>

namespace {

// ---- reading the stored records back, by their offsets ------------------------------------

template <class T>
T At(const QByteArray& rec, int off) {
    // The copy goes through memcpy because fields lie at offsets that are not aligned for their
    // type, such as the double at offset 9 of a header. Bytes are taken in the machine's own
    // order. Nothing checks the range, so off + sizeof(T) must lie within the record.
    T v;
    std::memcpy(&v, rec.constData() + off, sizeof(T));
    return v;
}

// The whole 17-byte header record, decoded: two 4-byte integers, one flag byte and an 8-byte
// double, with no padding between them. The flag is widened to int, so a failed comparison prints
// a number and not a character.
struct Header {
    std::int32_t No, ObjId;
    int Flag;
    double Time;
};
// The double starts at 9, straight after the flag byte at 8, and ends at 17, the size the tests
// require of each header.
Header ReadHeader(const QByteArray& r) {
    return {At<std::int32_t>(r, 0), At<std::int32_t>(r, 4), int(quint8(r[8])), At<double>(r, 9)};
}

// The part of the 729-byte detail record that the tests look at; the bytes between these fields
// are not decoded.
struct Detail {
    int Kind, Action;
    std::int32_t RefId, Id, DetailNo;
    double Time;
    std::int32_t NoteNo, PageWidth, LineWidth;
    quint32 Color;
    float Zoom;
    QString NoteName;
};
// The values stand in the order of the struct's members, not of their offsets: LineWidth is read
// from 189 before Color from 185. A member moved in Detail must be moved here as well.
Detail ReadDetail(const QByteArray& r) {
    // The name is stored as a length byte at 473 followed by its text at 474. The longest possible
    // name, 255 bytes, ends at 474 + 255 = 729, exactly the end of the record. Without the cast a
    // length above 127 would turn negative where char is signed.
    const int len = quint8(r[473]);
    return {int(quint8(r[0])),         int(quint8(r[1])),         At<std::int32_t>(r, 3),
            At<std::int32_t>(r, 7),    At<std::int32_t>(r, 11),   At<double>(r, 15),
            At<std::int32_t>(r, 27),   At<std::int32_t>(r, 31),   At<std::int32_t>(r, 189),
            At<quint32>(r, 185),       At<float>(r, 459),         QString::fromUtf8(r.mid(474, len))};
}

// The decoded part of a 56-byte point record. DetailNo ties the point to the detail record of the
// same action, and ObjId to the object it belongs to.
struct RecPt {
    std::int32_t ObjId, DetailNo;
    double Time;
    int Step;
    float Width;
    QPoint Org, Cur, Base;
};
// Each position is two 32-bit integers, x and then y, so Cur takes x from 39 and y from 43. Base
// ends at 55, which leaves one last byte that the saved-project test expects to be zero.
RecPt ReadPoint(const QByteArray& r) {
    const auto p = [&](int off) { return QPoint(At<std::int32_t>(r, off), At<std::int32_t>(r, off + 4)); };
    return {At<std::int32_t>(r, 0), At<std::int32_t>(r, 4), At<double>(r, 8), int(quint8(r[16])),
            At<float>(r, 27),       p(31),                   p(39),            p(47)};
}

// ---- the main window and its input -----------------------------------------------------------

struct Lecture {
    // Declared before the canvas, so it exists before the window is built and is destroyed after
    // it.
    canvastest::ErrorBoxes errors;
    TfrmCanvas canvas{QStringList{}};
    // Both references point into the canvas, so they have to be declared after it.
    TPresentation& pres = canvas.Presentation;
    TDrawing& drawing = canvas.Presentation.Drawing;
    std::vector<QPoint> sent; // pointer positions of the last stroke
    // Index of the first object that the action under test can append. The test sets it between
    // preparation and action, and ExpectOneHeaderPerNewObject counts from it.
    int objectsBeforeAct = 0;

    Lecture() { canvastest::showAndSettle(canvas); }

    // The clock stands still until the next call, so everything done between two calls bears
    // exactly the same time and can be compared without a tolerance.
    void Clock(double t) { pres.RecordingClock = t; }
    void Tool(quint8 t) { canvas.Tools->SelectTool(t); }
    // Starts a new list of sent positions, so index 0 is the press, the moves follow and the last
    // entry is the release. The tests compare this list with the recorded points index by index.
    void Press(QPoint p, Qt::KeyboardModifiers m = {}) {
        sent = {p};
        QTest::mousePress(canvas.pb, Qt::LeftButton, m, p);
    }
    // The event is built by hand to say that the left button is held: for a move, button is
    // NoButton while buttons names what is down. Moves carry no modifier even in a Shift drag,
    // where only press and release have it.
    void Move(QPoint p) {
        sent.push_back(p);
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(canvas.pb->mapToGlobal(p)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.pb, &e);
    }
    void Release(QPoint p, Qt::KeyboardModifiers m = {}) {
        sent.push_back(p);
        QTest::mouseRelease(canvas.pb, Qt::LeftButton, m, p);
    }
    // A drag with `moves` pointer moves, the last one on `to`.
    void Drag(QPoint from, QPoint to, int moves, Qt::KeyboardModifiers m = {}) {
        Press(from, m);
        // Each position is worked out from the start, so rounding does not add up and the last
        // move lands exactly on the target. From x = 100 to 300 in 3 moves gives 167, 233 and 300.
        // With the press and the release, a drag makes moves + 2 pointer positions.
        for (int i = 1; i <= moves; ++i) Move(from + (to - from) * i / moves);
        Release(to, m);
    }
    void Click(QPoint p, Qt::KeyboardModifiers m = {}) {
        Press(p, m);
        Release(p, m);
    }
    // Objects are appended, so the highest index is the newest. At least one object must exist.
    const TDrawObj& Last() const { return drawing.Object(drawing.ObjectCount() - 1); }
    // Searches from the newest object back and returns null when the kind does not occur. It is
    // needed where the object of interest is no longer the last one, as after an erase, which
    // appends an object of its own.
    const TDrawObj* LastOfKind(DrawKind k) const {
        for (int i = drawing.ObjectCount() - 1; i >= 0; --i)
            if (drawing.Object(i).Kind == k) return &drawing.Object(i);
        return nullptr;
    }
    // Decodes the list afresh on each call, so the result is a snapshot that later drawing does
    // not change.
    std::vector<Header> Headers() const {
        std::vector<Header> v;
        for (const QByteArray& r : pres.RecHeaderList) v.push_back(ReadHeader(r));
        return v;
    }
    std::vector<Detail> Details() const {
        std::vector<Detail> v;
        for (const QByteArray& r : pres.RecDetailList) v.push_back(ReadDetail(r));
        return v;
    }
    std::vector<RecPt> Points() const {
        std::vector<RecPt> v;
        for (const QByteArray& r : pres.RecPtsList) v.push_back(ReadPoint(r));
        return v;
    }
    // Every object appended since the action began has its own header, in order, with its id
    // and its time, and nothing else has one.
    void ExpectOneHeaderPerNewObject(const std::vector<DrawKind>& kinds) const {
        // A failed ASSERT in here leaves only this helper; the test that called it goes on.
        const std::vector<Header> h = Headers();
        // The number of headers is held against the objects really appended and then against the
        // expected kinds, so an object without a header fails even if the caller's list has the
        // same gap.
        ASSERT_EQ(int(h.size()), drawing.ObjectCount() - objectsBeforeAct);
        ASSERT_EQ(h.size(), kinds.size());
        for (size_t i = 0; i < h.size(); ++i) {
            const TDrawObj& o = drawing.Object(objectsBeforeAct + int(i));
            EXPECT_EQ(o.Kind, kinds[i]) << i;
            // Numbers start at 0 with the first recorded event, however many objects the
            // preparation had already drawn.
            EXPECT_EQ(h[i].No, int(i));
            EXPECT_EQ(h[i].ObjId, o.Id);
            EXPECT_EQ(h[i].Flag, 0);
            EXPECT_EQ(h[i].Time, o.Time);
            // The fixed value is needed besides the comparison above, which would also hold if
            // header and object shared the same wrong time. It also means that the helper fits
            // only actions that leave the clock at 2.0.
            EXPECT_EQ(o.Time, 2.0) << "the clock when it happened";
        }
    }
};

// Actions that the tests of the table and the quiet states share.
void DrawTestStroke(Lecture& l, QPoint from, QPoint to, int moves) {
    l.Tool(ToolFreePen);
    l.Drag(from, to, moves);
}
// The erase tests click at (450, 450), the middle of this rectangle, so the corners cannot be
// moved without moving those clicks.
void DrawFilledRectangle(Lecture& l) {
    l.Tool(ToolFillRectangle);
    l.Drag({400, 400}, {500, 500}, 3);
}
// The click at (200, 300) falls on the middle of the stroke and selects it, which gives the copy
// command something to take. Three moves make five samples, the number of points the paste has to
// record.
void CopyStroke(Lecture& l) {
    DrawTestStroke(l, {100, 300}, {300, 300}, 3);
    l.Tool(ToolSelect);
    l.Click({200, 300});
    l.canvas.mnuCopy->trigger();
}
// Leaves the stroke alone in the selection. The later Shift drag adds the line behind it, and the
// order of the move's records depends on this. The two objects lie 200 pixels apart, so each click
// hits just one.
void SelectStrokeThenLine(Lecture& l) {
    l.canvas.Tools->SetPenWidth(5);
    DrawTestStroke(l, {100, 300}, {300, 300}, 3); // five samples
    l.Tool(ToolLine);
    l.Drag({100, 500}, {300, 500}, 3);
    l.Tool(ToolSelect);
    l.Click({200, 300}); // the stroke, not moved
}
// Needs the selection that SelectStrokeThenLine leaves. The press at (200, 500) is on the line,
// and the drag shifts both objects by (60, 40).
void MoveSelectionByShiftDragOfTheLine(Lecture& l) {
    // Shift adds the line to the selection and the drag moves both.
    l.Drag({200, 500}, {260, 540}, 4, Qt::ShiftModifier);
}

// ---- the table of events ----------------------------------------------------------------------

struct EventCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* Name;
    std::function<void(Lecture&)> Prepare; // before the lecture: nothing may be recorded
    std::function<void(Lecture&)> Act;     // while recording, the clock at 2.0
    // The exact length each list must have after the action; a zero demands that the list stays
    // empty.
    int Headers, Details, Points;
    std::function<void(Lecture&)> Check;
};

class Timeline : public ::testing::TestWithParam<EventCase> {};

// Preparation draws with recording still off, then state, clock and object count are set, and only
// the action runs as part of the lecture. The list lengths and record sizes are checked for each
// case before its own Check looks at the contents.
TEST_P(Timeline, RecordsTheEventAsTheTimelineWantsIt) {
    const EventCase& c = GetParam();
    Lecture l;
    // A case written with {} holds an empty function, which tests false and must not be called.
    if (c.Prepare) c.Prepare(l);
    ASSERT_TRUE(l.pres.RecHeaderList.isEmpty() && l.pres.RecDetailList.isEmpty() && l.pres.RecPtsList.isEmpty());
    l.pres.RecordingState = TRecordingState::Lecture;
    l.Clock(2.0);
    // Taken after the preparation, so that its objects do not count as new ones.
    l.objectsBeforeAct = l.drawing.ObjectCount();
    c.Act(l);
    EXPECT_EQ(l.pres.RecHeaderList.size(), c.Headers);
    EXPECT_EQ(l.pres.RecDetailList.size(), c.Details);
    EXPECT_EQ(l.pres.RecPtsList.size(), c.Points);
    for (const QByteArray& r : l.pres.RecHeaderList) EXPECT_EQ(r.size(), 17);
    for (const QByteArray& r : l.pres.RecDetailList) EXPECT_EQ(r.size(), 729);
    for (const QByteArray& r : l.pres.RecPtsList) EXPECT_EQ(r.size(), 56);
    c.Check(l);
    EXPECT_TRUE(l.errors.texts.isEmpty()) << l.errors.texts.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Events, Timeline,
    ::testing::Values(
        EventCase{"OneClickStroke", {},
                  [](Lecture& l) {
                      l.Tool(ToolFreePen);
                      // Press and release on one spot give a point each, so even a click without a
                      // move leaves two points.
                      l.Click({200, 200});
                  },
                  1, 1, 2,
                  [](Lecture& l) {
                      const TDrawObj& s = l.Last();
                      ASSERT_EQ(s.Kind, dkFreePen);
                      EXPECT_EQ(l.Headers()[0].ObjId, s.Id);
                      const Detail d = l.Details()[0];
                      EXPECT_EQ(d.Kind, dkFreePen);
                      EXPECT_EQ(d.Action, daDrawn);
                      EXPECT_EQ(d.Id, s.Id);
                      EXPECT_EQ(d.DetailNo, 0);
                      EXPECT_EQ(d.LineWidth, s.LineWidth) << "filled from the finished stroke";
                      const std::vector<RecPt> p = l.Points();
                      // Step is 1 at the press, 2 for a move and 3 at the release; a click has no
                      // 2.
                      EXPECT_EQ(p[0].Step, 1);
                      EXPECT_EQ(p[1].Step, 3);
                      for (const RecPt& q : p) {
                          EXPECT_EQ(q.ObjId, s.Id);
                          EXPECT_EQ(q.DetailNo, 0);
                          EXPECT_EQ(q.Org, QPoint(200, 200));
                          EXPECT_EQ(q.Cur, QPoint(200, 200));
                          EXPECT_EQ(q.Base, QPoint(200, 200));
                          EXPECT_EQ(q.Width, 0.0f);
                      }
                  }},
        EventCase{"TenMoveStroke", {},
                  [](Lecture& l) {
                      l.Tool(ToolFreePen);
                      // Replaces the 2.0 set by the test. Three different values, for press, moves
                      // and release, show which moment each record takes its time from.
                      l.Clock(4.0);
                      l.Press({100, 100});
                      l.Clock(4.5);
                      // The last move already reaches (300, 150), where the pen is lifted, so the
                      // last two points have the same position and differ in step and time.
                      for (int i = 1; i <= 10; ++i) l.Move({100 + 20 * i, 100 + 5 * i});
                      l.Clock(5.0);
                      l.Release({300, 150});
                  },
                  1, 1, 12,
                  [](Lecture& l) {
                      const TDrawObj& s = l.Last();
                      const Header h = l.Headers()[0];
                      EXPECT_EQ(h.ObjId, s.Id);
                      EXPECT_EQ(h.Time, 4.0) << "the clock at pen-down";
                      const Detail d = l.Details()[0];
                      EXPECT_EQ(d.Time, 5.0) << "the clock at pen-up";
                      EXPECT_EQ(d.DetailNo, 0);
                      EXPECT_EQ(d.Id, s.Id);
                      const std::vector<RecPt> p = l.Points();
                      for (size_t i = 0; i < p.size(); ++i) {
                          EXPECT_EQ(p[i].ObjId, s.Id);
                          EXPECT_EQ(p[i].DetailNo, 0);
                          // Twelve points: index 0 is the press, 1 to 10 are the moves and 11 is
                          // the release.
                          EXPECT_EQ(p[i].Step, i == 0 ? 1 : i == 11 ? 3 : 2) << i;
                          EXPECT_EQ(p[i].Time, i == 0 ? 4.0 : i == 11 ? 5.0 : 4.5) << i;
                          EXPECT_EQ(p[i].Org, l.sent[i]) << i;
                      }
                  }},
        EventCase{"BrushStrokeByMouseRecordsThePointerNotTheSmoothedPoint", {},
                  [](Lecture& l) {
                      l.Tool(ToolBrushPen);
                      l.Press({100, 200});
                      // The pointer zigzags, y being 225 on odd moves and 200 on even ones. A
                      // straight line could come through smoothing almost unchanged and prove
                      // nothing.
                      for (int i = 1; i <= 10; ++i) l.Move({100 + 30 * i, 200 + (i % 2) * 25});
                      l.Release({400, 200});
                  },
                  1, 1, 12,
                  [](Lecture& l) {
                      const TDrawObj& s = l.Last();
                      ASSERT_EQ(s.Kind, dkBrushPen);
                      const std::vector<RecPt> p = l.Points();
                      int smoothed = 0;
                      int k = 0;
                      // One index runs through samples, sent positions and recorded points alike,
                      // since each pointer event must have given exactly one of each.
                      for (const TPoints& sample : l.drawing.Samples(s.Id)) {
                          EXPECT_EQ(p[size_t(k)].Org, l.sent[size_t(k)]) << k;
                          EXPECT_EQ(p[size_t(k)].Cur, l.sent[size_t(k)]) << k;
                          // The position is the raw pointer, but width and step are those of the
                          // stroke's own sample.
                          EXPECT_EQ(p[size_t(k)].Width, sample.Width) << k;
                          EXPECT_EQ(p[size_t(k)].Step, sample.Step) << k;
                          if (sample.CurPt != l.sent[size_t(k)]) ++smoothed;
                          ++k;
                      }
                      EXPECT_EQ(k, 12);
                      EXPECT_GT(smoothed, 0) << "the stroke itself keeps smoothed points";
                  }},
        EventCase{"Rectangle", {},
                  [](Lecture& l) {
                      l.Tool(ToolRectangle);
                      l.Drag({400, 400}, {520, 480}, 3);
                  },
                  1, 1, 0,
                  [](Lecture& l) {
                      const TDrawObj& r = l.Last();
                      ASSERT_EQ(r.Kind, dkRectangle);
                      const Header h = l.Headers()[0];
                      const Detail d = l.Details()[0];
                      EXPECT_EQ(h.ObjId, r.Id);
                      EXPECT_EQ(d.Id, r.Id);
                      EXPECT_EQ(d.Kind, dkRectangle);
                      EXPECT_EQ(d.Action, daDrawn);
                      EXPECT_EQ(d.DetailNo, 0);
                      EXPECT_EQ(d.Time, h.Time);
                      EXPECT_EQ(d.NoteName, l.pres.CurrentNoteName);
                  }},
        EventCase{"MoveOfAStrokeAndALineGoesFromTheLastSelectedToTheFirst", SelectStrokeThenLine,
                  MoveSelectionByShiftDragOfTheLine, 2, 2, 5,
                  [](Lecture& l) {
                      // The list is in order of selection: the stroke was clicked first and the
                      // Shift drag added the line. The records below are expected the other way
                      // round.
                      ASSERT_EQ(l.canvas.Selection->Sel.SelList.size(), 2u);
                      const TDrawObj& stroke = *l.canvas.Selection->Sel.SelList[0].Obj;
                      const TDrawObj& line = *l.canvas.Selection->Sel.SelList[1].Obj;
                      ASSERT_EQ(stroke.Kind, dkFreePen);
                      ASSERT_EQ(line.Kind, dkLine);
                      // The headers therefore name objects drawn before the lecture, and
                      // ExpectOneHeaderPerNewObject cannot be used for this case.
                      ASSERT_EQ(l.drawing.ObjectCount(), l.objectsBeforeAct) << "a move appends no object";
                      const std::vector<Header> h = l.Headers();
                      EXPECT_EQ(h[0].ObjId, line.Id);
                      EXPECT_EQ(h[1].ObjId, stroke.Id);
                      for (const Header& x : h) EXPECT_EQ(x.Time, 2.0);
                      const std::vector<Detail> d = l.Details();
                      EXPECT_EQ(d[0].Id, line.Id);
                      EXPECT_EQ(d[1].Id, stroke.Id);
                      for (int i = 0; i < 2; ++i) {
                          EXPECT_EQ(d[size_t(i)].Action, daMoved);
                          EXPECT_EQ(d[size_t(i)].DetailNo, i);
                      }
                      // All five points belong to the stroke. The line has a header and a detail
                      // but contributes no points.
                      const std::vector<RecPt> p = l.Points();
                      int k = 0;
                      for (const TPoints& s : l.drawing.Samples(stroke.Id)) {
                          const RecPt& q = p[size_t(k++)];
                          EXPECT_EQ(q.ObjId, stroke.Id);
                          EXPECT_EQ(q.DetailNo, 1) << "names the stroke's detail";
                          EXPECT_EQ(q.Cur, s.CurPt) << "after the move";
                          // OrgPt still holds the place before the move, and the drag from (200,
                          // 500) to (260, 540) adds (60, 40) to it.
                          EXPECT_EQ(q.Cur, s.OrgPt + QPoint(60, 40));
                          EXPECT_EQ(q.Step, s.Step);
                          // Compared with the sample's own time, whereas the header of the move
                          // bears the time of the move.
                          EXPECT_EQ(q.Time, s.Time);
                      }
                  }},
        EventCase{"PageTurn",
                  [](Lecture& l) { l.canvas.Tools->Hooks.NewNote(1); },
                  [](Lecture& l) { l.canvas.Tools->Hooks.PreviousNote(); }, 1, 0, 0,
                  [](Lecture& l) {
                      // The preparation added a second note, so there is a page to go back to;
                      // that earlier step was not recorded.
                      EXPECT_EQ(l.pres.CurrentNote, 1);
                      l.ExpectOneHeaderPerNewObject({dkNoteTurn});
                  }},
        EventCase{"NewNote", {}, [](Lecture& l) { l.canvas.Tools->Hooks.NewNote(1); }, 2, 0, 0,
                  [](Lecture& l) { l.ExpectOneHeaderPerNewObject({dkBackground, dkNoteTurn}); }},
        EventCase{"Zoom", {}, [](Lecture& l) { l.canvas.Tools->Hooks.ZoomCommand(TZoom::Zoom200); }, 1, 0, 0,
                  [](Lecture& l) {
                      // A zoom step is an object of the drawing too, and Zoom200 is stored in it
                      // as the factor 2.0.
                      l.ExpectOneHeaderPerNewObject({dkZoom});
                      EXPECT_EQ(l.Last().Zoom, 2.0f);
                  }},
        EventCase{"EraseOneObject", DrawFilledRectangle,
                  [](Lecture& l) {
                      l.Tool(ToolEraseObject);
                      l.Click({450, 450});
                  },
                  1, 1, 0,
                  [](Lecture& l) {
                      const TDrawObj& ev = l.Last();
                      ASSERT_EQ(ev.Kind, dkErase);
                      // The erased rectangle stays in the drawing with Deleted set, and the erase
                      // itself is appended after it. The rectangle is therefore searched for by
                      // kind, as Last() gives the erase.
                      const TDrawObj* rect = l.LastOfKind(dkFillRectangle);
                      ASSERT_TRUE(rect && rect->Deleted);
                      l.ExpectOneHeaderPerNewObject({dkErase});
                      const Detail d = l.Details()[0];
                      EXPECT_EQ(d.Kind, dkErase);
                      EXPECT_EQ(d.Action, daErased);
                      // RefId names what was erased, while Id names the erase event.
                      EXPECT_EQ(d.RefId, rect->Id);
                      EXPECT_EQ(d.Id, ev.Id);
                      EXPECT_EQ(d.DetailNo, 0);
                      EXPECT_EQ(d.Time, ev.Time);
                      EXPECT_EQ(d.NoteName, l.pres.CurrentNoteName);
                      // Filled by hand: everything else is zero, not an object's default.
                      EXPECT_EQ(d.NoteNo, 0);
                      EXPECT_EQ(d.PageWidth, 0);
                      EXPECT_EQ(d.LineWidth, 0);
                      EXPECT_EQ(d.Color, 0u);
                      EXPECT_EQ(d.Zoom, 0.0f);
                  }},
        EventCase{"EraseAll", DrawFilledRectangle, [](Lecture& l) { l.canvas.Tools->Hooks.EraseAllObjects(); }, 1,
                  0, 0, [](Lecture& l) { l.ExpectOneHeaderPerNewObject({dkEraseAll}); }},
        EventCase{"PasteOfAStroke", CopyStroke, [](Lecture& l) { l.canvas.mnuPaste->trigger(); }, 1, 1, 5,
                  [](Lecture& l) {
                      const TDrawObj& pasted = l.Last();
                      ASSERT_EQ(pasted.Kind, dkFreePen);
                      ASSERT_EQ(pasted.Action, daPasted);
                      l.ExpectOneHeaderPerNewObject({dkFreePen});
                      const Detail d = l.Details()[0];
                      EXPECT_EQ(d.Action, daPasted);
                      EXPECT_EQ(d.Id, pasted.Id);
                      EXPECT_EQ(d.DetailNo, 0);
                      const std::vector<RecPt> p = l.Points();
                      int k = 0;
                      // The pasted stroke has its own copy of the five samples under a new id, and
                      // the points must name that id, not the one of the copied stroke.
                      for (const TPoints& s : l.drawing.Samples(pasted.Id)) {
                          const RecPt& q = p[size_t(k++)];
                          EXPECT_EQ(q.ObjId, pasted.Id);
                          EXPECT_EQ(q.DetailNo, 0);
                          // All pasted points bear the moment of the paste, since the strokes they
                          // come from were drawn before the lecture.
                          EXPECT_EQ(q.Time, pasted.Time);
                          EXPECT_EQ(q.Cur, s.CurPt);
                          EXPECT_EQ(q.Step, s.Step);
                      }
                  }}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.Name); });

// ---- nothing outside an audio or video lecture --------------------------------------------------

class QuietTimeline : public ::testing::TestWithParam<int> {};

TEST_P(QuietTimeline, NothingIsRecordedWhateverIsDrawn) {
    Lecture l;
    // The parameter is the bare number of the state, cast without a check.
    l.pres.RecordingState = TRecordingState(GetParam());
    l.Clock(7.0);
    const int objects = l.drawing.ObjectCount();
    DrawTestStroke(l, {100, 100}, {300, 120}, 10);
    DrawFilledRectangle(l);
    l.Tool(ToolEraseObject);
    l.Click({450, 450});
    SelectStrokeThenLine(l);
    MoveSelectionByShiftDragOfTheLine(l);
    // Copy works on the selection that the move has just left, so it has to follow it directly.
    l.canvas.mnuCopy->trigger();
    l.canvas.mnuPaste->trigger();
    l.canvas.Tools->Hooks.ZoomCommand(TZoom::Zoom200);
    l.canvas.Tools->Hooks.ZoomCommand(TZoom::Zoom100);
    l.canvas.Tools->Hooks.NewNote(1);
    l.canvas.Tools->Hooks.PreviousNote();
    l.canvas.Tools->Hooks.EraseAllObjects();
    // Empty lists would prove nothing if the input had reached no tool. By the counts of the table
    // the sequence appends eleven objects even without the paste: four drawn, one erase, two
    // zooms, two for the new note, one page turn and one erase-all.
    ASSERT_GT(l.drawing.ObjectCount(), objects + 10) << "the actions took place";
    EXPECT_TRUE(l.pres.RecHeaderList.isEmpty());
    EXPECT_TRUE(l.pres.RecDetailList.isEmpty());
    EXPECT_TRUE(l.pres.RecPtsList.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(States, QuietTimeline, ::testing::Values(0, 6, 10),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "State" + std::to_string(info.param);
                         });

// ---- the saved project -------------------------------------------------------------------------

TEST(TimelineFiles, SavedProjectHoldsTheListsAsWholeRecords) {
    Lecture l;
    l.pres.RecordingState = TRecordingState::Lecture;
    l.Clock(1.0);
    DrawTestStroke(l, {100, 100}, {300, 120}, 10);
    l.Clock(1.5);
    DrawFilledRectangle(l);
    l.Clock(2.0);
    l.canvas.Tools->Hooks.NewNote(1);
    l.canvas.Tools->Hooks.PreviousNote();
    l.pres.RecordingState = TRecordingState::Stopped; // stopped: the lists stay and go into a project saved later
    // Five headers: stroke, rectangle, two for the new note and one for the turn back. Only the
    // stroke and the rectangle have details, and the twelve points are the stroke's ten moves with
    // its press and release.
    ASSERT_EQ(l.pres.RecHeaderList.size(), 5);
    ASSERT_EQ(l.pres.RecDetailList.size(), 2);
    ASSERT_EQ(l.pres.RecPtsList.size(), 12);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kvp = dir.filePath("lecture.kvp");
    l.pres.SaveProject(kvp);
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    UnpackArchive(kvp, out);
    const auto read = [&](const char* name) {
        QFile f(out + "/" + name);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one. A file that does not open reads as empty and then fails the size
        // checks.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    const QByteArray headers = read("RecHeader.evt"), details = read("RecDetail.evt"), points = read("RecPts.evt");
    // The files are the records laid end to end with nothing before or between them, so record i
    // starts at i times the record size.
    EXPECT_EQ(headers.size(), 17 * 5);
    EXPECT_EQ(details.size(), 729 * 2);
    EXPECT_EQ(points.size(), 56 * 12);
    for (int i = 0; i < 5; ++i) {
        const QByteArray r = headers.mid(17 * i, 17);
        EXPECT_EQ(r, l.pres.RecHeaderList[i]);
        EXPECT_EQ(At<std::int32_t>(r, 0), i);
        EXPECT_EQ(r[8], '\0');
    }
    EXPECT_EQ(At<double>(headers, 9), 1.0);
    // The second header starts at byte 17 and its time lies 9 bytes further on, at 26.
    EXPECT_EQ(At<double>(headers, 17 + 9), 1.5); // the rectangle
    for (int i = 0; i < 2; ++i) {
        const QByteArray r = details.mid(729 * i, 729);
        EXPECT_EQ(r, l.pres.RecDetailList[i]);
        EXPECT_EQ(At<std::int32_t>(r, 11), i) << "DetailNo";
        EXPECT_EQ(r[471], '\0');
        EXPECT_EQ(r[472], '\0');
    }
    EXPECT_EQ(At<double>(details, 15), 1.0);
    // Byte 729 is the first byte of the second detail, which is its kind.
    EXPECT_EQ(quint8(details[729]), dkFillRectangle);
    for (int i = 0; i < 12; ++i) {
        const QByteArray r = points.mid(56 * i, 56);
        EXPECT_EQ(r, l.pres.RecPtsList[i]);
        EXPECT_EQ(r[55], '\0');
        EXPECT_EQ(quint8(r[16]), i == 0 ? 1 : i == 11 ? 3 : 2);
    }

    // A new presentation starts an empty timeline.
    l.pres.NewPresentation(l.canvas.Page);
    EXPECT_TRUE(l.pres.RecHeaderList.isEmpty());
    EXPECT_TRUE(l.pres.RecDetailList.isEmpty());
    EXPECT_TRUE(l.pres.RecPtsList.isEmpty());
}

} // namespace
