#include "view/Zoom.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "draw/Page.h"
#include "notes/Presentation.h"
#include "toolbars/ToolState.h"
#include "view/Navi.h"
#include "widgets/MsgBox.h"
#include "widgets/StayOnTop.h"

#include <QAbstractSlider>
#include <QGuiApplication>
#include <QRubberBand>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <cstdlib>

#include <sys/mman.h>

namespace {

int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

void FreePageBuffer(void* buffer) { std::free(buffer); }

// A white page bitmap for a zoomed page. A zoomed page is large (a 1920 × 1080 note at 400 %
// is 132 MB) and freshly mapped memory costs a fault per 4 KB page on first touch, which made
// up most of a zoom step. The buffer is aligned for huge pages and advised to use them, so the
// first touch costs a fault per 2 MB; where that is refused it behaves as plain memory.
QImage ZoomedPageImage(QSize size) {
    const qsizetype bpl = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(bpl) * size_t(size.height());
    constexpr size_t huge = size_t(2) << 20;
    void* buffer = nullptr;
    if (bytes < 4 * huge || posix_memalign(&buffer, huge, bytes) != 0) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        return img;
    }
    madvise(buffer, bytes, MADV_HUGEPAGE);
    QImage img(static_cast<uchar*>(buffer), size.width(), size.height(), bpl, QImage::Format_ARGB32_Premultiplied,
               FreePageBuffer, buffer);
    img.fill(Qt::white);
    return img;
}

} // namespace

TZoom::TZoom(const TZoomHost& host, QObject* parent) : QObject(parent), Host(host) {
    // The scroll box watcher: user scrolling is recorded while a note recording runs, and
    // any change of the view moves the navigator's frame.
    if (QScrollArea* box = Host.ScrollBox) {
        QScrollBar* h = box->horizontalScrollBar();
        QScrollBar* v = box->verticalScrollBar();
        h->setTracking(true);
        v->setTracking(true);
        connect(h, &QAbstractSlider::actionTriggered, this,
                [this](int action) { ScrollBarAction(Qt::Horizontal, action); });
        connect(v, &QAbstractSlider::actionTriggered, this,
                [this](int action) { ScrollBarAction(Qt::Vertical, action); });
        connect(h, &QAbstractSlider::valueChanged, this, &TZoom::ScrollValueChanged);
        connect(v, &QAbstractSlider::valueChanged, this, &TZoom::ScrollValueChanged);
    }
}

TZoom::~TZoom() {
    if (m_navi) delete m_navi.data();
    // A navigator closed a moment ago waits for the event loop to delete it; its callbacks
    // point here, so it must not outlive this object and paint or scroll through them.
    for (const QPointer<TfrmNavi>& old : m_closedNavis)
        if (old) delete old.data();
}

float TZoom::ZoomFactor() const { return Host.Page ? Host.Page->ZoomFactor : 1.0f; }

QSize TZoom::WindowSize() const {
    if (Host.WindowSize) return Host.WindowSize();
    if (Host.ScrollBox) return Host.ScrollBox->window()->size();
    return Host.Page ? Host.Page->PageBitmap.size() : QSize();
}

QSize TZoom::ScreenSize() const {
    if (Host.ScreenSize) return Host.ScreenSize();
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return WindowSize();
    QSize s = primary->geometry().size();
    if (QGuiApplication::screens().size() > 1 && Settings.Position.UseDual)
        s.setWidth(primary->virtualGeometry().width());
    return s;
}

bool TZoom::Recording() const { return Host.Presentation && Host.Presentation->LectureRecording(); }

void TZoom::ClearSelection() {
    if (Host.ClearSelection) Host.ClearSelection();
}

void TZoom::SelectTool(quint8 code) {
    if (Host.Tools) Host.Tools->SelectTool(code);
}

void TZoom::FinalRefresh() {
    if (Host.Tools) Host.Tools->RefreshHints();
    if (Host.RefreshToolbars) Host.RefreshToolbars();
}

// The size of PageBitmap at 100 %: taken while the page is at 100 % (every note change goes
// back to 100 % first, so this is the current note's base size).
void TZoom::TakeBaseSize() {
    TPage* page = Host.Page;
    if (!page || page->PageBitmap.isNull()) return;
    if (page->ZoomFactor == 1.0f || page->BasePageSize.isEmpty()) {
        const double f = page->ZoomFactor > 0 ? double(page->ZoomFactor) : 1.0;
        page->BasePageSize = QSize(RoundHalfEven(page->PageBitmap.width() / f),
                                   RoundHalfEven(page->PageBitmap.height() / f));
    }
}

// ---------------------------------------------------------------------------------------------
// Factor, page size, scroll bars

void TZoom::ApplyScrollBars() {
    QScrollArea* box = Host.ScrollBox;
    if (!box || !Host.Page) return;
    // Each bar is shown only while the page goes beyond the view on its axis, at any factor:
    // a page from a wider screen scrolls sideways at 100 %, a smaller one shows no empty bar.
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TZoom::SetZoomFactor(float f) {
    if (Host.Page) Host.Page->ZoomFactor = f;
    ApplyScrollBars();
}

void TZoom::ResizePageForZoom() {
    TPage* page = Host.Page;
    if (!page) return;
    // The point of the note at the anchor (the pointer for the wheel, else the view's centre)
    // stays there: the teacher keeps the place being looked at.
    const QSize oldSize = page->PageBitmap.size();
    const QPoint oldScroll = ScrollPosition();
    const QPoint anchor = m_anchor ? *m_anchor
                          : Host.ScrollBox ? Host.ScrollBox->viewport()->rect().center()
                                           : QPoint();
    // The base size was taken before the factor changed.
    if (page->BasePageSize.isEmpty()) page->BasePageSize = page->PageBitmap.size();
    const double f = page->ZoomFactor;
    const QSize size(RoundHalfEven(page->BasePageSize.width() * f), RoundHalfEven(page->BasePageSize.height() * f));
    if (page->PageBitmap.size() != size) {
        // Drop the old page before the new one is made: both at once may not fit at 1000 %.
        page->LoadPageBitmap(QImage());
        page->LoadPageBitmap(ZoomedPageImage(size)); // also resets the page's tools
    } else {
        page->ResizePageBitmap(size);
    }
    if (Host.PageControl) Host.PageControl->resize(page->PageBitmap.size());
    ApplyScrollBars();
    if (QScrollArea* box = Host.ScrollBox) {
        // The scroll box takes the new extent at once, so scrolling right after sees it.
        const QSize view = box->viewport()->size();
        box->horizontalScrollBar()->setRange(0, std::max(0, size.width() - view.width()));
        box->verticalScrollBar()->setRange(0, std::max(0, size.height() - view.height()));
        box->horizontalScrollBar()->setPageStep(view.width());
        box->verticalScrollBar()->setPageStep(view.height());
    }
    if (Host.PageResized) Host.PageResized();
    if (!oldSize.isEmpty()) {
        const auto keep = [](int scroll, int at, int oldExtent, int newExtent) {
            return int(std::lround(double(scroll + at) * newExtent / oldExtent - at));
        };
        ScrollTo(QPoint(keep(oldScroll.x(), anchor.x(), oldSize.width(), size.width()),
                        keep(oldScroll.y(), anchor.y(), oldSize.height(), size.height())));
    }
    if (Host.RepaintPage) Host.RepaintPage();
    else if (Host.Presentation) page->RepaintNote(Host.Presentation->Drawing, Host.Presentation->CurrentNote);
}

void TZoom::ZoomCommandAt(int code, QPoint viewportAnchor) {
    m_anchor = viewportAnchor;
    struct TReset {
        std::optional<QPoint>& anchor;
        ~TReset() { anchor.reset(); }
    } reset{m_anchor};
    ZoomCommand(code);
}

void TZoom::WheelZoom(int steps, QPoint viewportPos) {
    // One step per notch, and no message boxes at the ends: the wheel just stops there.
    for (; steps > 0; --steps) {
        if (double(ZoomFactor()) * 1.2 > MaxFactor) return;
        ZoomCommandAt(ZoomIn, viewportPos);
    }
    for (; steps < 0; ++steps) {
        if (!(ZoomFactor() > 1.0f)) return;
        ZoomCommandAt(double(ZoomFactor()) * 0.8 < 1.0 ? Zoom100 : ZoomOut, viewportPos);
    }
}

QSize TZoom::ScrollRange() const {
    if (!Host.Page) return {};
    return {Host.Page->PageBitmap.width() - 10, Host.Page->PageBitmap.height()};
}

QPoint TZoom::ScrollPosition() const {
    if (!Host.ScrollBox) return {};
    return {Host.ScrollBox->horizontalScrollBar()->value(), Host.ScrollBox->verticalScrollBar()->value()};
}

void TZoom::ScrollTo(QPoint pos) {
    if (!Host.ScrollBox) return;
    ++m_programmaticScroll;
    Host.ScrollBox->horizontalScrollBar()->setValue(pos.x());
    Host.ScrollBox->verticalScrollBar()->setValue(pos.y());
    --m_programmaticScroll;
}

// ---------------------------------------------------------------------------------------------
// Records

void TZoom::AppendEvent(TDrawObj& obj) {
    TPresentation* pres = Host.Presentation;
    if (!pres) return;
    obj.Time = Recording() ? pres->RecordingClock : 0.0;
    obj.NoteNo = pres->CurrentNote;
    obj.NoteName = pres->CurrentNoteName;
    if (Host.Page) obj.NoteColor = Host.Page->NoteColor();
    const TDrawObj& stored = pres->Drawing.AddObject(obj);
    if (Recording() && pres->Hooks.RecordObject) pres->Hooks.RecordObject(stored);
    emit eventAppended(stored);
}

void TZoom::AppendZoomRecord() {
    TDrawObj obj;
    InitDrawObj(obj);
    obj.Kind = dkZoom;
    obj.Zoom = ZoomFactor();
    const QPoint at = ScrollPosition();
    obj.ScrollX = at.x();
    obj.ScrollY = at.y();
    AppendEvent(obj);
}

void TZoom::AppendScrollRecord(int scrollX, int scrollY) {
    TDrawObj obj;
    InitDrawObj(obj);
    obj.Kind = dkScroll;
    obj.ScrollX = scrollX;
    obj.ScrollY = scrollY;
    AppendEvent(obj);
}

// ---------------------------------------------------------------------------------------------
// Navigator

TfrmNavi* TZoom::EnsureNavigator() {
    if (m_navi) return m_navi;
    auto* navi = new TfrmNavi();
    StayOnTop::AddFloating(navi);
    navi->ScrollPosition = [this] { return ScrollPosition(); };
    navi->ScrollBoxSize = [this] { return Host.ScrollBox ? Host.ScrollBox->size() : WindowSize(); };
    navi->ScreenSize = [this] { return ScreenSize(); };
    navi->ScrollRange = [this] { return ScrollRange(); };
    navi->ScrollTo = [this](QPoint p) {
        ScrollTo(p);
        if (Recording()) AppendScrollRecord(p.x(), p.y());
    };
    navi->CanClose = [this] { return ZoomFactor() == 1.0f; };
    m_navi = navi;
    return navi;
}

void TZoom::DestroyNavigator() {
    if (!m_navi) return;
    TfrmNavi* navi = m_navi;
    m_navi = nullptr;
    navi->hide();
    std::erase_if(m_closedNavis, [](const QPointer<TfrmNavi>& old) { return old.isNull(); });
    m_closedNavis.emplace_back(navi);
    navi->deleteLater();
}

QPoint TZoom::NavigatorPlace() const {
    const QSize win = WindowSize();
    const int w = TfrmNavi::FormWidth, h = TfrmNavi::FormHeight;
    const int position = Host.Tools ? Host.Tools->ToolbarPosition : 5;
    const int rowHeight = Host.TopBottomHeight ? Host.TopBottomHeight() : 45;
    const int columnWidth = Host.LeftRightWidth ? Host.LeftRightWidth() : 51;
    switch (position) {
    case 1: return {win.width() - w - 18, win.height() - h - rowHeight};
    case 4: return {win.width() - w - columnWidth - 18, win.height() - h - 18};
    default: return {win.width() - w - 18, win.height() - h - 18};
    }
}

void TZoom::PlaceNavigator() {
    if (!m_navi) return;
    QPoint origin;
    if (Host.WindowOrigin) origin = Host.WindowOrigin();
    else if (Host.ScrollBox) origin = Host.ScrollBox->window()->mapToGlobal(QPoint(0, 0));
    m_navi->move(origin + NavigatorPlace());
}

void TZoom::ShowNavigator() {
    TfrmNavi* navi = EnsureNavigator();
    if (Host.Page) navi->SetPage(Host.Page->PageBitmap);
    PlaceNavigator();
    navi->show();
    navi->raise();
    navi->Timer1->start();
}

void TZoom::NavigatorRefresh() {
    if (!m_navi || !Host.Page) return;
    m_navi->SetPage(Host.Page->PageBitmap);
    m_navi->UpdateViewFrame();
}

void TZoom::PageAreaShown() {
    if (m_navi && QGuiApplication::mouseButtons() == Qt::NoButton) m_navi->imgNavigator->update();
}

void TZoom::KeepNavigatorOnTop() {
    if (m_navi && ZoomFactor() != 1.0f) m_navi->raise();
}

// ---------------------------------------------------------------------------------------------
// Commands

void TZoom::ZoomCommand(int code) {
    TToolState* tools = Host.Tools;
    TakeBaseSize();
    const auto saveTool = [tools] {
        if (tools) tools->SavedTool = tools->CurrentTool;
    };
    const auto restoreTool = [this, tools] {
        if (tools) SelectTool(tools->SavedTool);
    };
    const auto zoomKind = [tools](int kind) {
        if (tools) tools->SetZoomKind(kind);
    };

    switch (code) {
    case ZoomIn: {
        zoomKind(1);
        saveTool();
        SelectTool(ToolZoomIn);
        const float old = ZoomFactor();
        SetZoomFactor(float(double(old) * 1.2));
        if (ZoomFactor() > MaxFactor) {
            ShowMsg(LangText(u"Messages", 126), TMsgDlgType::Information, TMsgButtons::Ok);
            SetZoomFactor(old);
            zoomKind(2);
            restoreTool();
            return; // a refused step leaves the toolbars as they are
        }
        ClearSelection();
        ResizePageForZoom();
        AppendZoomRecord();
        ShowNavigator();
        restoreTool();
        break;
    }
    case ZoomOut: {
        if (!(ZoomFactor() > 1.0f)) break;
        SetZoomFactor(float(double(ZoomFactor()) * 0.8));
        if (ZoomFactor() < 1.0f) {
            SetZoomFactor(1.0f);
            saveTool();
            zoomKind(1);
            DestroyNavigator();
            SelectTool(ToolZoomIn);
            ClearSelection();
            ResizePageForZoom();
            restoreTool();
            AppendZoomRecord();
            ShowMsg(LangText(u"Messages", 143), TMsgDlgType::Information, TMsgButtons::Ok);
        } else {
            zoomKind(2);
            saveTool();
            SelectTool(ToolZoomOut);
            ClearSelection();
            ResizePageForZoom();
            ShowNavigator();
            AppendZoomRecord();
            restoreTool();
        }
        break;
    }
    case ZoomRect:
        zoomKind(3);
        saveTool();
        // The region tool stays selected until a rectangle has been dragged.
        SelectTool(ToolZoomRect);
        break;
    case Zoom100:
        saveTool();
        SelectTool(ToolZoomFixed);
        DestroyNavigator();
        SetZoomFactor(1.0f);
        ClearSelection();
        ResizePageForZoom();
        if (tools) tools->SetZoomPictures(QStringLiteral("ZOOMIN"));
        restoreTool();
        AppendZoomRecord();
        break;
    case Zoom200:
    case Zoom300:
    case Zoom400:
        saveTool();
        SelectTool(ToolZoomFixed);
        SetZoomFactor(float(code - 3));
        ClearSelection();
        ResizePageForZoom();
        AppendZoomRecord();
        if (tools) tools->SetZoomPictures(QStringLiteral("ZOOMIN"));
        ShowNavigator();
        restoreTool();
        break;
    default:
        break;
    }
    FinalRefresh();
}

void TZoom::ResetZoom() {
    if (ZoomFactor() != 1.0f) ZoomCommand(Zoom100);
}

void TZoom::ZoomToRectangle(QPoint s, QPoint e) {
    TPage* page = Host.Page;
    if (!page || s.x() == e.x()) return; // no width: the region tool stays
    TakeBaseSize();
    if (e.x() < s.x()) std::swap(s.rx(), e.rx());
    if (e.y() < s.y()) std::swap(s.ry(), e.ry());

    const float old = ZoomFactor();
    const int w0 = page->PageBitmap.width(), h0 = page->PageBitmap.height();
    const QSize win = WindowSize();
    // Only the rectangle's width decides the zoom; the height follows the page.
    const int nw = RoundHalfEven(double(w0) * win.width() / (e.x() - s.x()));
    const int nh = RoundHalfEven(double(nw) * h0 / std::max(1, w0));
    if (old > MaxFactor || nw >= 10 * win.width() || nh >= 10 * win.height()) {
        ShowMsg(LangText(u"Messages", 126), TMsgDlgType::Information, TMsgButtons::Ok);
        SetZoomFactor(old);
        SelectTool(ToolFreePen);
        return;
    }

    EnsureNavigator();
    page->LoadPageBitmap(QImage());
    page->LoadPageBitmap(ZoomedPageImage(QSize(nw, nh)));
    if (Host.PageControl) Host.PageControl->resize(page->PageBitmap.size());
    SetZoomFactor(float(double(nw) / std::max(1, page->BasePageSize.width())));
    ClearSelection();
    if (QScrollArea* box = Host.ScrollBox) {
        const QSize view = box->viewport()->size();
        box->horizontalScrollBar()->setRange(0, std::max(0, nw - view.width()));
        box->verticalScrollBar()->setRange(0, std::max(0, nh - view.height()));
        box->horizontalScrollBar()->setPageStep(view.width());
        box->verticalScrollBar()->setPageStep(view.height());
    }
    if (Host.PageResized) Host.PageResized();
    if (Host.RepaintPage) Host.RepaintPage();
    else if (Host.Presentation) page->RepaintNote(Host.Presentation->Drawing, Host.Presentation->CurrentNote);
    ShowNavigator();
    AppendZoomRecord();
    // The rectangle's top-left corner becomes the view's.
    ScrollTo(QPoint(RoundHalfEven(double(s.x()) * nw / std::max(1, w0)), RoundHalfEven(double(s.y()) * nh / std::max(1, h0))));
    if (Recording()) {
        const QPoint at = ScrollPosition();
        AppendScrollRecord(at.x(), at.y());
    }
    if (m_navi) m_navi->UpdateViewFrame();
    SelectTool(ToolFreePen);
    FinalRefresh();
}

// ---------------------------------------------------------------------------------------------
// The magnify-region drag

void TZoom::ZoomRectDown(int x, int y) {
    DownPoint = DragPoint = QPoint(x, y);
    if (!Host.PageControl) return;
    if (!m_band) m_band = new QRubberBand(QRubberBand::Rectangle, Host.PageControl);
    m_band->setGeometry(QRect(DownPoint, QSize(1, 1)));
    m_band->show();
}

void TZoom::ZoomRectMove(int x, int y) {
    DragPoint = QPoint(x, y);
    if (m_band) m_band->setGeometry(QRect(DownPoint, DragPoint).normalized());
}

void TZoom::ZoomRectUp(int x, int y) {
    if (m_band) m_band->hide();
    DragPoint = QPoint(x, y);
    ZoomToRectangle(DownPoint, DragPoint);
}

// ---------------------------------------------------------------------------------------------
// Scroll box watcher

void TZoom::ScrollBarAction(Qt::Orientation o, int action) {
    if (action == QAbstractSlider::SliderNoAction || m_programmaticScroll || !Recording() || !Host.ScrollBox) return;
    QScrollBar* h = Host.ScrollBox->horizontalScrollBar();
    QScrollBar* v = Host.ScrollBox->verticalScrollBar();
    // The action's target position is the slider position; the value follows right after.
    if (o == Qt::Horizontal) AppendScrollRecord(h->sliderPosition(), v->value());
    else AppendScrollRecord(h->value(), v->sliderPosition());
}

void TZoom::ScrollValueChanged() {
    if (m_navi && !m_programmaticScroll) m_navi->UpdateViewFrame();
}
