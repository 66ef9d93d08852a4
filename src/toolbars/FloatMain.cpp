/*
 * Drives the floating ring and ties it to its seven palettes and the tool state they share. A
 * wedge click passes through OpenPalette, which swaps the visible palette, runs the tool choice
 * that belongs to the wedge and lights it; the centre picture forwards its mouse events to the
 * ring for the menu and for dragging. The tool state is the source of what is drawn: its `changed`
 * signal runs Refresh, which updates the ring and then every palette. CreateFloatingWindows has to
 * build the palettes before the ring, because the ring's constructor takes them and writes itself
 * into each one.
 */
#include "toolbars/FloatMain.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "toolbars/DockedToolbar.h"
#include "widgets/MsgBox.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

using namespace FloatGeo;

// ---------------------------------------------------------------------------------------------
// Centre picture

TCentrePicture::TCentrePicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("imgMain"));
    setFixedSize(CentreSize, CentreSize);
    // Round, like the picture: the corners belong to the ring's well.
    QRegion round(QRect(0, 0, CentreSize, CentreSize), QRegion::Ellipse);
    // The mask clips mouse input as well as drawing, so a press in a corner is not a press on the
    // picture.
    setMask(round);
}

void TCentrePicture::SetPicture(const QString& name) {
    // An empty name keeps the last picture on show, and a repeated name costs no repaint. Refresh
    // can therefore call this on every state change.
    if (name.isEmpty() || name == Picture) return;
    Picture = name;
    update();
}

void TCentrePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPixmap pm = FloatPicture(Picture);
    // Centres the picture whatever its size: a 40 pixel picture in a 60 pixel widget starts at (60
    // - 40) / 2 = 10. A larger one gets a negative start and is cropped on both sides.
    p.drawPixmap((width() - pm.width()) / 2, (height() - pm.height()) / 2, pm);
}

// Qt sends the moves and the release to the widget that took the press, even when the pointer has
// left the circle, so these three handlers see a whole drag. A callback that is not set is
// skipped.
void TCentrePicture::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown) OnMouseDown(e);
}
void TCentrePicture::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove) OnMouseMove(e);
}
void TCentrePicture::mouseReleaseEvent(QMouseEvent* e) {
    if (OnMouseUp) OnMouseUp(e);
}

// ---------------------------------------------------------------------------------------------
// Ring

TfrmFloatMain::TfrmFloatMain(TToolState* tools, QMenu* menu, const std::array<TFloatPalette*, 7>& palettes)
    : TFloatForm(QStringLiteral("frmFloatMain"), RingBackground(), QSize(RingSize, RingSize), true), Tools(tools),
      mnuMenu(menu), Palettes(palettes) {
    // The casts are unchecked, so each palette must sit at its own segment number - 1. No entry
    // may be null either, as the loop below writes through all seven.
    frmFloatColor = static_cast<TfrmFloatColor*>(palettes[PColor - 1]);
    frmFloatPen = static_cast<TfrmFloatPen*>(palettes[PPen - 1]);
    frmFloatNote = static_cast<TfrmFloatNote*>(palettes[PNote - 1]);
    frmFloatEraser = static_cast<TfrmFloatEraser*>(palettes[PEraser - 1]);
    frmFloatRec = static_cast<TfrmFloatRec*>(palettes[PRec - 1]);
    frmFloatFigure = static_cast<TfrmFloatFigure*>(palettes[PFigure - 1]);
    frmFloatZoom = static_cast<TfrmFloatZoom*>(palettes[PZoom - 1]);
    for (TFloatPalette* p : Palettes) p->Ring = this;

    // Builds one wedge: the four pictures share the segment's base name and differ by suffix, and
    // the place follows from the segment. The ring is the parent, so Qt deletes the buttons with
    // it.
    const auto make = [this](const char* name, int segment, int hintKey) {
        auto* b = new TRegionButton(this, QLatin1String(name));
        const QString base = SegmentBase(segment);
        b->SetPictures(base, base + QLatin1String("_OVER"), base + QLatin1String("_DOWN"), base + QLatin1String("_DIS"));
        b->move(WedgeRect(WedgeOfSegment(segment)).topLeft());
        b->setToolTip(LangText(u"Hint", hintKey));
        return b;
    };
    btnColor = make("btnColor", PColor, 970);
    btnPenMode = make("btnPenMode", PPen, 971);
    btnNote = make("btnNote", PNote, 966);
    btnEraser = make("btnEraser", PEraser, 969);
    btnRec = make("btnRec", PRec, 968);
    btnFigure = make("btnFigure", PFigure, 965);
    btnZoom = make("btnZoom", PZoom, 967);
    btnPrev = make("btnPrev", SegmentPrev, 934);
    // SegmentButton(n) reads entry n - 1, so this order has to follow the segment numbers:
    // SegmentButton(3) is btnNote. It must be filled before Refresh runs at the end of the
    // constructor.
    m_segment = {btnColor, btnPenMode, btnNote, btnEraser, btnRec, btnFigure, btnZoom};
    btnNext = make("btnNext", SegmentNext, 935);
    // The ring's own remembered kinds live in the tool state; the buttons carry them as tags.
    btnPenMode->Tag = Tools->RingKinds.Select;
    btnEraser->Tag = Tools->RingKinds.Eraser;
    btnFigure->Tag = Tools->RingKinds.Figure;
    btnZoom->Tag = Tools->RingKinds.Zoom;

    connect(btnColor, &TRegionButton::clicked, this, &TfrmFloatMain::btnColorClick);
    connect(btnPenMode, &TRegionButton::clicked, this, &TfrmFloatMain::btnPenModeClick);
    connect(btnNote, &TRegionButton::clicked, this, &TfrmFloatMain::btnNoteClick);
    connect(btnEraser, &TRegionButton::clicked, this, &TfrmFloatMain::btnEraserClick);
    connect(btnRec, &TRegionButton::clicked, this, &TfrmFloatMain::btnRecClick);
    connect(btnFigure, &TRegionButton::clicked, this, &TfrmFloatMain::btnFigureClick);
    connect(btnZoom, &TRegionButton::clicked, this, &TfrmFloatMain::btnZoomClick);
    // These two listen to mouseUp, which reports the mouse button, so the handlers do their own
    // filtering.
    connect(btnPrev, &TRegionButton::mouseUp, this, [this](Qt::MouseButton b, QPoint) { btnPrevMouseUp(b); });
    connect(btnNext, &TRegionButton::mouseUp, this, [this](Qt::MouseButton b, QPoint) { btnNextMouseUp(b); });

    imgMain = new TCentrePicture(this);
    imgMain->move(CentreLeft, CentreLeft);
    imgMain->OnMouseDown = [this](QMouseEvent* e) { imgMainMouseDown(e); };
    imgMain->OnMouseMove = [this](QMouseEvent* e) { imgMainMouseMove(e); };
    imgMain->OnMouseUp = [this](QMouseEvent* e) { imgMainMouseUp(e); };

    tmrBtn = new QTimer(this);
    tmrBtn->setObjectName(QStringLiteral("tmrBtn"));
    tmrBtn->setInterval(300);
    // One press gives at most one timeout; the next press starts the timer again.
    tmrBtn->setSingleShot(true);
    connect(tmrBtn, &QTimer::timeout, this, &TfrmFloatMain::tmrBtnTimer);

    // Segment 0 matches no wedge, so the ring starts with none lit. Refresh reads this value,
    // hence the order.
    Tools->RingSegment = 0;
    Refresh();
}

// A ScreenSize callback wins, then the primary screen's full geometry; the fixed size is used when
// Qt reports no screen at all.
QSize TfrmFloatMain::Screen() const {
    if (ScreenSize) return ScreenSize();
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
}

// Reloads all seven wedges instead of tracking the old one. With n = 2 only segment 2 gets the
// "_SEL" idle picture; with n = 0 all get the plain one.
void TfrmFloatMain::SetActiveSegment(int n) {
    Tools->RingSegment = n;
    for (int segment = 1; segment <= 7; ++segment) {
        TRegionButton* b = SegmentButton(segment);
        const QString base = SegmentBase(segment);
        b->SetPictures(segment == n ? base + QLatin1String("_SEL") : base, base + QLatin1String("_OVER"),
                       base + QLatin1String("_DOWN"));
    }
}

void TfrmFloatMain::Refresh() {
    imgMain->SetPicture(Tools->RingCentre);
    SetActiveSegment(Tools->RingSegment);
    btnPrev->setEnabled(!Tools->PrevGrey);
    btnNext->setEnabled(!Tools->NextGrey);
    // The tags are overwritten from RingKinds each time. Code that changes a wedge's tag must
    // change RingKinds too, or the new tag is lost at the next `changed`.
    btnPenMode->Tag = Tools->RingKinds.Select;
    btnEraser->Tag = Tools->RingKinds.Eraser;
    btnFigure->Tag = Tools->RingKinds.Figure;
    btnZoom->Tag = Tools->RingKinds.Zoom;
    for (TFloatPalette* p : Palettes) p->Refresh();
}

// ---------------------------------------------------------------------------------------------
// Palettes

void TfrmFloatMain::OpenPalette(TFloatPalette* palette, const std::function<void()>& action) {
    if (Busy()) return;
    // The palettes share one place around the ring: only the one asked for stays.
    for (TFloatPalette* p : Palettes)
        if (p != palette && p->isVisible()) p->hide();
    // Placed before it is shown, so the palette does not appear at an old place first.
    palette->PlaceAround(pos());
    palette->show();
    // The action runs before the segment is lit, so the palette's own wedge wins over any segment
    // set on the way. Raising the ring last puts it above the palette just shown.
    if (action) action();
    SetActiveSegment(palette->Palette);
    BringToFront();
}

void TfrmFloatMain::ClosePalettes() {
    for (TFloatPalette* p : Palettes)
        if (p->isVisible()) p->hide();
}

bool TfrmFloatMain::AnyPaletteOpen() const {
    for (TFloatPalette* p : Palettes)
        if (p->isVisible()) return true;
    return false;
}

// Skipping the segment that is already lit avoids reloading the pictures on every pointer move;
// values outside 1 to 7 change nothing but still close the palettes.
void TfrmFloatMain::FloatingHover(int segment) {
    if (AnyPaletteOpen()) ClosePalettes();
    if (segment >= 1 && segment <= 7 && segment != Tools->RingSegment) SetActiveSegment(segment);
}

void TfrmFloatMain::BringToFront() {
    raise();
    activateWindow();
}

void TfrmFloatMain::ShowAtFloatingPosition() {
    // Only the right and bottom edges are enforced, against the size from Screen(). Once Starting
    // is false, moveEvent stores the corrected place in the settings.
    const QPoint at = ClampFloatingPosition({Settings.Position.FloatingX, Settings.Position.FloatingY},
                                            QSize(RingSize, RingSize), Screen());
    move(at);
    SetTopmost(true);
    show();
    raise();
}

// The palettes are windows of their own, so hiding the ring alone would leave an open one on the
// screen.
void TfrmFloatMain::HideWithPalettes() {
    ClosePalettes();
    hide();
}

void TfrmFloatMain::StoreFloatingPosition() {
    Settings.Position.FloatingX = x();
    Settings.Position.FloatingY = y();
}

// ---------------------------------------------------------------------------------------------
// Ring buttons

void TfrmFloatMain::btnColorClick() { OpenPalette(frmFloatColor); }

// The wedge opens the palette and also takes up the kind last used there. The tag is read when the
// action runs, so it is the current one.
void TfrmFloatMain::btnPenModeClick() {
    OpenPalette(frmFloatPen, [this] { Tools->ChooseSelectKind(btnPenMode->Tag); });
}

void TfrmFloatMain::btnNoteClick() { OpenPalette(frmFloatNote); }

// The eraser palette writes only kinds 2 and 3 into this tag; the wedge repeats whichever was
// picked last.
void TfrmFloatMain::btnEraserClick() {
    OpenPalette(frmFloatEraser, [this] { Tools->ChooseEraserKind(btnEraser->Tag); });
}

void TfrmFloatMain::btnRecClick() { OpenPalette(frmFloatRec); }

void TfrmFloatMain::btnFigureClick() {
    OpenPalette(frmFloatFigure, [this] { Tools->ChooseFigureKind(btnFigure->Tag); });
}

void TfrmFloatMain::btnZoomClick() {
    OpenPalette(frmFloatZoom, [this] {
        // Only kind 3, magnify region, is issued again by the wedge. With tag 0 the click just
        // opens the palette.
        if (btnZoom->Tag == 3 && Tools->Hooks.ZoomCommand) Tools->Hooks.ZoomCommand(3);
    });
}

void TfrmFloatMain::btnPrevMouseUp(Qt::MouseButton button) {
    if (Busy() || button != Qt::LeftButton || !btnPrev->isEnabled()) return;
    if (Tools->Hooks.PreviousNote) Tools->Hooks.PreviousNote();
}

void TfrmFloatMain::btnNextMouseUp(Qt::MouseButton button) {
    if (Busy() || button != Qt::LeftButton || !btnNext->isEnabled()) return;
    if (Tools->Hooks.NextNote) Tools->Hooks.NextNote();
}

// ---------------------------------------------------------------------------------------------
// Centre picture: menu, press and hold, drag

void TfrmFloatMain::OpenMenu(QPoint globalPos) {
    // popup returns at once, so the mouse handlers and the timer are not held up while the menu is
    // open.
    if (mnuMenu) mnuMenu->popup(globalPos);
}

void TfrmFloatMain::imgMainMouseDown(QMouseEvent* e) {
    const QPoint global = e->globalPosition().toPoint();
    if (e->button() == Qt::RightButton) {
        OpenMenu(global);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    // Clears what the last press left behind: LongPress stays true after a timeout until this
    // line. From here the press ends in one of three ways: a move starts a drag, a release
    // cancels, or the timer opens the menu.
    PressPoint = global;
    LongPress = false;
    m_dragging = false;
    tmrBtn->start();
}

void TfrmFloatMain::imgMainMouseMove(QMouseEvent* e) {
    const QPoint global = e->globalPosition().toPoint();
    if (m_dragging) {
        move(global - m_dragOffset);
        return;
    }
    // A drag needs the left button alone and a real change of place; one pixel is enough. After a
    // long press the menu is open, so the same press can no longer drag.
    if (e->buttons() != Qt::LeftButton || global == PressPoint || LongPress) return;
    // Without this the menu would open in the middle of a drag lasting over 300 ms.
    tmrBtn->stop();
    // The window system moves the ring when it can; otherwise the ring follows the pointer
    // itself until the button is released.
    QWindow* w = windowHandle();
    // When the system takes over, m_dragging stays false, so neither later moves nor the release
    // place the ring by hand.
    if (w && w->startSystemMove()) {
        m_handDrag = false;
        return;
    }
    m_handDrag = true;
    m_dragging = true;
    // Keeps the grabbed point under the pointer. Pressed at (500, 400) with the ring at (450,
    // 360), the offset is (50, 40); a pointer at (510, 405) then puts the ring at (460, 365).
    m_dragOffset = PressPoint - pos();
    move(global - m_dragOffset);
}

void TfrmFloatMain::imgMainMouseUp(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A release before the timeout cancels the menu, so a short click on the centre does nothing.
    tmrBtn->stop();
    if (m_dragging) {
        move(e->globalPosition().toPoint() - m_dragOffset);
        m_dragging = false;
    }
}

void TfrmFloatMain::tmrBtnTimer() {
    tmrBtn->stop();
    // Set before the menu opens, so pointer moves that still arrive from this press are not taken
    // as a drag.
    LongPress = true;
    OpenMenu(QCursor::pos());
}

// Every move ends here, whether by the system, by hand or by the program. Hidden palettes are
// moved too, and while Starting is true the stored position is left untouched.
void TfrmFloatMain::moveEvent(QMoveEvent* e) {
    TFloatForm::moveEvent(e);
    for (TFloatPalette* p : Palettes) p->PlaceAround(pos());
    if (!Starting) StoreFloatingPosition();
}

void TfrmFloatMain::closeEvent(QCloseEvent* e) {
    // The ring is closed only with the program.
    e->ignore();
}

// ---------------------------------------------------------------------------------------------

TFloatingToolbar::~TFloatingToolbar() {
    // Reverse order of creation. The ring goes first because it holds plain pointers to the
    // palettes; deleting a null member does nothing.
    delete frmFloatMain;
    delete frmFloatZoom;
    delete frmFloatRec;
    delete frmFloatNote;
    delete frmFloatEraser;
    delete frmFloatFigure;
    delete frmFloatPen;
    delete frmFloatColor;
}

std::unique_ptr<TFloatingToolbar> CreateFloatingWindows(TToolState* tools, QMenu* pm1) {
    auto f = std::make_unique<TFloatingToolbar>();
    tools->FloatingPenWidths = {Settings.Pen.FPenWidth1, Settings.Pen.FPenWidth2, Settings.Pen.FPenWidth3,
                                Settings.Pen.FPenWidth4};
    f->frmFloatColor = new TfrmFloatColor(tools);
    f->frmFloatPen = new TfrmFloatPen(tools);
    f->frmFloatFigure = new TfrmFloatFigure(tools);
    f->frmFloatEraser = new TfrmFloatEraser(tools);
    f->frmFloatNote = new TfrmFloatNote(tools);
    f->frmFloatRec = new TfrmFloatRec(tools);
    f->frmFloatZoom = new TfrmFloatZoom(tools);
    // The slots go by segment number, not by the order of creation above, and match the casts in
    // the ring's constructor.
    std::array<TFloatPalette*, 7> palettes{};
    palettes[PColor - 1] = f->frmFloatColor;
    palettes[PPen - 1] = f->frmFloatPen;
    palettes[PNote - 1] = f->frmFloatNote;
    palettes[PEraser - 1] = f->frmFloatEraser;
    palettes[PRec - 1] = f->frmFloatRec;
    palettes[PFigure - 1] = f->frmFloatFigure;
    palettes[PZoom - 1] = f->frmFloatZoom;
    f->frmFloatMain = new TfrmFloatMain(tools, pm1, palettes);
    TfrmFloatMain* ring = f->frmFloatMain;
    // Not clamped here; ShowAtFloatingPosition does that. Starting is still true, so this move is
    // not written back.
    ring->move(Settings.Position.FloatingX, Settings.Position.FloatingY);

    // One connection serves all eight windows, since the ring's Refresh passes on to the palettes.
    QObject::connect(tools, &TToolState::changed, ring, &TfrmFloatMain::Refresh);
    tools->Hooks.ShowFloatingToolbar = [ring] { ring->ShowAtFloatingPosition(); };
    tools->Hooks.HideFloatingToolbar = [ring] { ring->HideWithPalettes(); };
    tools->Hooks.StoreFloatingPosition = [ring] { ring->StoreFloatingPosition(); };
    tools->RefreshWidthPictures();
    return f;
}

void RegisterFloatToolbarHooks(TFloatingToolbar& floating, std::function<void()> alsoTopmost) {
    // A QPointer turns null when the ring is deleted, so the registered functions then skip it.
    QPointer<TfrmFloatMain> ring = floating.frmFloatMain;
    SetFloatToolbarHooks(
        [ring] {
            if (ring && ring->Tools->ToolbarPosition == 5) ring->SetTopmost(false);
        },
        [ring, alsoTopmost] {
            // The position is read at each call, so a docked toolbar is left alone. alsoTopmost
            // does not depend on it and runs in every position.
            if (ring && ring->Tools->ToolbarPosition == 5) ring->SetTopmost(true);
            if (alsoTopmost) alsoTopmost();
        });
}
