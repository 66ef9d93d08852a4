#pragma once
// Shared set-up of the note and project tests: a presentation on a small page, the program
// folder pointed at the built program (for Paper/), and helpers that make objects.
#include "draw/DrawRecord.h"
#include "draw/Page.h"
#include "notes/Presentation.h"
#include "base/Lang.h"
#include "base/Settings.h"
#include "base/WorkArea.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <vector>

namespace notestest {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A filled rectangle on note `note`, made on a page of `page` size.
inline TDrawObj rectObj(int note, QRect r, TColor color, QSize page) {
    TDrawObj o;
    o.Kind = dkFillRectangle;
    o.ShapeClass = 3;
    o.Time = 0;
    o.NoteNo = note;
    o.PageWidth = page.width();
    o.PageHeight = page.height();
    o.OrgStart = o.CurStart = r.topLeft();
    o.OrgEnd = o.CurEnd = r.bottomRight();
    o.Bounds = o.OrgBounds = TSingleRect{float(r.x()), float(r.y()), float(r.width()), float(r.height())};
    o.Corners = o.OrgCorners = {TSinglePoint{float(r.left()), float(r.top())},
                                TSinglePoint{float(r.right()), float(r.top())},
                                TSinglePoint{float(r.right()), float(r.bottom())},
                                TSinglePoint{float(r.left()), float(r.bottom())}};
    o.Color = color;
    o.LineWidth = 3;
    return o;
}

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFilePath(testsupport::binDir() + "/chalkon");
        Settings = DefaultSettings();
        LanguageId = 1033;
        page.Note = Settings.Note;
        pres.WindowSize = QSize(640, 360);
        pres.NewPresentation(page);
    }

    // Adds an object to the presentation; when it belongs to the current note it is also
    // painted on the page, as drawing it would.
    TDrawObj& add(const TDrawObj& o) {
        TDrawObj& stored = pres.Drawing.AddObject(o);
        if (o.NoteNo == pres.CurrentNote) page.PaintObject(page.PageBitmap, stored, pres.Drawing);
        return stored;
    }
    TDrawObj& addRect(int note, QRect r, TColor color = 0x0000FF) {
        return add(rectObj(note, r, color, page.PageBitmap.size()));
    }
    // A free-pen stroke through the points.
    TDrawObj& addStroke(int note, const std::vector<QPoint>& pts, TColor color = 0xFF0000, int width = 4) {
        TDrawObj o;
        o.Kind = dkFreePen;
        o.ShapeClass = 1;
        o.Time = 0;
        o.NoteNo = note;
        o.PageWidth = page.PageBitmap.width();
        o.PageHeight = page.PageBitmap.height();
        o.OrgStart = o.CurStart = pts.front();
        o.OrgEnd = o.CurEnd = pts.back();
        int x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
        for (const QPoint& p : pts) {
            x0 = std::min(x0, p.x()); x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y()); y1 = std::max(y1, p.y());
        }
        o.Bounds = o.OrgBounds = TSingleRect{float(x0), float(y0), float(x1 - x0), float(y1 - y0)};
        o.Color = color;
        o.LineWidth = width;
        TDrawObj& stored = pres.Drawing.AddObject(o);
        for (size_t i = 0; i < pts.size(); ++i) {
            TPoints s;
            s.ObjId = stored.Id;
            s.Step = i == 0 ? 1 : (i + 1 == pts.size() ? 3 : 2);
            s.OrgPt = s.CurPt = s.BasePt = pts[i];
            pres.Drawing.AddPoint(s);
        }
        if (note == pres.CurrentNote) page.PaintObject(page.PageBitmap, stored, pres.Drawing);
        return stored;
    }
    // NoteNo of every object of a kind, in list order.
    std::vector<int> noteNos(DrawKind kind) const {
        std::vector<int> out;
        for (const TDrawObj& o : pres.Drawing.DrawList())
            if (o.Kind == kind) out.push_back(o.NoteNo);
        return out;
    }
    std::vector<bool> deletedFlags(DrawKind kind) const {
        std::vector<bool> out;
        for (const TDrawObj& o : pres.Drawing.DrawList())
            if (o.Kind == kind) out.push_back(o.Deleted);
        return out;
    }
    // Makes notes until there are `n`, each with one marker rectangle (NoteNo = its note).
    void makeNotes(int n) {
        addRect(1, QRect(10, 10, 30, 30));
        while (pres.NoteCount() < n) {
            pres.NewNote(page, 1);
            addRect(pres.CurrentNote, QRect(10, 10, 30, 30));
        }
    }

    TPage page;
    TPresentation pres;
};

} // namespace notestest
