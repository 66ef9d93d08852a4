/*
 * Builds the seven palettes from their item tables and turns clicks on them into tool choices. The
 * base class makes and places the buttons; each palette then picks out the ones it needs, shows
 * the tool state in Refresh and handles a click in ButtonClick. Clicks end in a call on the tool
 * state or in one of its hooks. A choice the ring should repeat is written twice, to RingKinds and
 * to the tag of the ring's wedge, because the ring reloads its tags from RingKinds.
 */
#include "toolbars/FloatPalettes.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "toolbars/FloatMain.h"

#include <QMouseEvent>

using namespace FloatGeo;

namespace {

// An empty function is skipped, so a button whose hook has not been set does nothing.
template <class F>
void call(const F& f) {
    if (f) f();
}

} // namespace

// Derived constructors call their own Refresh, because a virtual call made here would reach only
// the base version.
TFloatPalette::TFloatPalette(int palette, const QString& objectName, TToolState* tools)
    : TFloatForm(objectName, PaletteBackground(palette), QSize(PaletteSize, PaletteSize), false),
      Palette(palette), Tools(tools) {
    const TFloatItemList list = PaletteItems(palette);
    for (int i = 0; i < list.Count; ++i) {
        const TFloatItemDef& def = list.Items[i];
        auto* b = new TRegionButton(this, QLatin1String(def.Name));
        b->Tag = def.Tag;
        const QString base = QLatin1String(def.Picture);
        ItemPictures(b, base, base);
        // A negative slot marks an item without a place of its own: Slot -1 is raised to 0 for a
        // valid rectangle, and the next line hides the button.
        b->move(SlotRect(palette, std::max(def.Slot, 0)).topLeft());
        if (def.Slot < 0) b->hide();
        SetHint(b, def.HintKey);
        // Busy is tested at each click, so all palettes go quiet while a project opens without any
        // button being disabled.
        connect(b, &TRegionButton::clicked, this, [this, b] {
            if (!Busy()) ButtonClick(b);
        });
        // Buttons keeps the table's order, and the colour and figure palettes pick theirs by
        // index. Reordering those tables changes which button they get.
        Buttons.append(b);
    }
}

// Exact match on the object name, null if there is none. The palettes use the results untested, so
// the names they ask for must be in their item tables.
TRegionButton* TFloatPalette::Button(const QString& name) const {
    for (TRegionButton* b : Buttons)
        if (b->objectName() == name) return b;
    return nullptr;
}

// Shifts up and left by the same amount, as the palette surrounds the ring. With an offset of 40,
// a ring at (300, 200) would put the palette at (260, 160).
void TFloatPalette::PlaceAround(QPoint ringPos) { move(ringPos - QPoint(PaletteOffset, PaletteOffset)); }

// Only the idle picture can differ from the base. A chosen tool is shown through `idle`, while
// hover, pressed and disabled keep their usual pictures.
void TFloatPalette::ItemPictures(TRegionButton* b, const QString& base, const QString& idle) {
    b->SetPictures(idle, base + QLatin1String("_OVER"), base + QLatin1String("_DOWN"), base + QLatin1String("_DIS"));
}

// A base with no entry in the map comes back unchanged, which gives the plain picture.
QString TFloatPalette::StatePicture(const QString& base) const { return Tools->FloatingPictures.value(base, base); }

// A key of 0 or less clears the tooltip, so a hint from an earlier state does not linger.
void TFloatPalette::SetHint(TRegionButton* b, int key) { b->setToolTip(key > 0 ? LangText(u"Hint", key) : QString()); }

// False as long as the ring or its OpeningProject callback is not set.
bool TFloatPalette::Busy() const { return Ring && Ring->OpeningProject && Ring->OpeningProject(); }

// For palettes with nothing to redraw; the ring calls Refresh on all seven without asking which.
void TFloatPalette::Refresh() {}

// ---------------------------------------------------------------------------------------------
// Colour

TfrmFloatColor::TfrmFloatColor(TToolState* tools) : TFloatPalette(PColor, QStringLiteral("frmFloatColor"), tools) {
    // Relies on the table listing the 17 colours first, in the order of PenPaletteTable, and the
    // four widths after them at 17 to 20.
    for (int i = 0; i < 17; ++i) ColorButtons[size_t(i)] = Buttons[i];
    btnBlack = ColorButtons[0];
    btnWhite = ColorButtons[15];
    btnAutoColor = ColorButtons[16];
    for (int n = 0; n < 4; ++n) btnPenWidth[size_t(n)] = Buttons[17 + n];
    Refresh();
}

void TfrmFloatColor::Refresh() {
    for (int i = 0; i < 17; ++i) {
        const QString base = QLatin1String(PenPaletteTable[size_t(i)].FloatingBase);
        ItemPictures(ColorButtons[size_t(i)], base, StatePicture(base));
    }
    // The button keeps its slot while hidden; the other colours do not move up.
    btnAutoColor->setVisible(Tools->AutoColorOffered);
    for (int n = 0; n < 4; ++n) {
        // The width buttons show the state's pictures for idle and hover alike.
        const QString idle = Tools->FloatingWidthIdle[size_t(n)];
        btnPenWidth[size_t(n)]->SetPictures(idle, idle, Tools->FloatingWidthDown[size_t(n)]);
    }
}

// Width buttons are recognised by pointer before the tag is looked at, so their tags cannot be
// mistaken for colours.
void TfrmFloatColor::ButtonClick(TRegionButton* b) {
    for (int n = 0; n < 4; ++n)
        if (b == btnPenWidth[size_t(n)]) {
            // Widths count from 1: the third button, n = 2, sets width 3.
            Tools->SetFloatingPenWidth(n + 1);
            return;
        }
    // Tags count from 1 and the palette array from 0, so tag 17 reads entry 16. Any other tag is
    // ignored.
    if (b->Tag >= 1 && b->Tag <= 17) Tools->SetPenColor(PenPalette[size_t(b->Tag - 1)]);
}

// Handles presses that no button took; accepting the event ends its handling here.
void TfrmFloatColor::mousePressEvent(QMouseEvent* e) {
    if (Ring) Ring->BringToFront();
    e->accept();
}

// ---------------------------------------------------------------------------------------------
// Pen (select, move all, window modes)

TfrmFloatPen::TfrmFloatPen(TToolState* tools) : TFloatPalette(PPen, QStringLiteral("frmFloatPen"), tools) {
    btnSelect = Button(QStringLiteral("btnSelect"));
    btnMoveAll = Button(QStringLiteral("btnMoveAll"));
    btnSwapMode = Button(QStringLiteral("btnSwapMode"));
    btnSwapModeInteligent = Button(QStringLiteral("btnSwapModeInteligent"));
    Refresh();
}

void TfrmFloatPen::Refresh() {
    ItemPictures(btnSelect, QStringLiteral("F_S_SELECT"), StatePicture(QStringLiteral("F_S_SELECT")));
    ItemPictures(btnMoveAll, QStringLiteral("F_S_MOVEALL"), StatePicture(QStringLiteral("F_S_MOVEALL")));
    btnMoveAll->setEnabled(Tools->FloatingMoveAllEnabled);
    // Both the hint and the enabled state of move all depend on the tool state, so they are set
    // again each time.
    SetHint(btnMoveAll, Tools->FloatingMoveAllHintKey);
    btnSwapModeInteligent->setVisible(!Tools->ScreenRecording);
}

void TfrmFloatPen::ButtonClick(TRegionButton* b) {
    if (b == btnSelect || b == btnMoveAll) {
        Tools->ChooseSelectKind(b->Tag);
        // Kept together with the ring's tag, so the wedge repeats this choice on its next click.
        Tools->RingKinds.Select = b->Tag;
        if (Ring) Ring->btnPenMode->Tag = b->Tag;
    } else if (b == btnSwapMode || b == btnSwapModeInteligent) {
        // The ring hides in window mode: keep where it was, so it comes back there.
        if (Ring) Ring->StoreFloatingPosition();
        // Tags of the window mode buttons lie 2 above the kinds ChooseModeKind takes: a tag of 3
        // would give kind 1. Neither RingKinds nor the wedge's tag changes, so the wedge still
        // selects or moves all.
        Tools->ChooseModeKind(b->Tag - 2);
    }
}

// ---------------------------------------------------------------------------------------------
// Figure

TfrmFloatFigure::TfrmFloatFigure(TToolState* tools) : TFloatPalette(PFigure, QStringLiteral("frmFloatFigure"), tools) {
    // The first nine items must be the figures, in the order of FloatingFigureBases; the
    // transparency button is found by name.
    for (int i = 0; i < 9; ++i) FigureButtons[size_t(i)] = Buttons[i];
    btnPenTrans = Button(QStringLiteral("btnPenTrans"));
    Refresh();
}

void TfrmFloatFigure::Refresh() {
    for (int i = 0; i < 9; ++i) {
        const QString base = QLatin1String(FloatingFigureBases[size_t(i)]);
        ItemPictures(FigureButtons[size_t(i)], base, StatePicture(base));
    }
    const QString trans = QStringLiteral("F_S_TRANS");
    // This button is a switch, not a tool, so its picture follows the TransparentPen flag and not
    // the map used for the figures.
    ItemPictures(btnPenTrans, trans, Tools->TransparentPen ? trans + QLatin1String("_SELECT") : trans);
    btnPenTrans->setEnabled(Tools->TransparentEnabled);
}

void TfrmFloatFigure::ButtonClick(TRegionButton* b) {
    // Returns early so that switching transparency never becomes the figure kind the wedge
    // repeats.
    if (b == btnPenTrans) {
        Tools->ToggleTransparentPen();
        return;
    }
    // Stored before the tool is chosen, so a Refresh set off by the choice already finds the new
    // kind and does not put the old tag back.
    Tools->RingKinds.Figure = b->Tag;
    if (Ring) Ring->btnFigure->Tag = b->Tag;
    Tools->ChooseFigureKind(b->Tag);
}

// ---------------------------------------------------------------------------------------------
// Eraser

TfrmFloatEraser::TfrmFloatEraser(TToolState* tools) : TFloatPalette(PEraser, QStringLiteral("frmFloatEraser"), tools) {
    btnEraserAll = Button(QStringLiteral("btnEraserAll"));
    btnEraserSel = Button(QStringLiteral("btnEraserSel"));
    btnEraserArea = Button(QStringLiteral("btnEraserArea"));
    Refresh();
}

void TfrmFloatEraser::Refresh() {
    ItemPictures(btnEraserAll, QStringLiteral("F_S_ERASERALL"), StatePicture(QStringLiteral("F_S_ERASERALL")));
    ItemPictures(btnEraserSel, QStringLiteral("F_S_ERASERSELECT"), StatePicture(QStringLiteral("F_S_ERASERSELECT")));
    ItemPictures(btnEraserArea, QStringLiteral("F_S_ERASERAREA"), StatePicture(QStringLiteral("F_S_ERASERAREA")));
}

void TfrmFloatEraser::ButtonClick(TRegionButton* b) {
    // Erase all leaves the ring's kind alone, so its button keeps opening with erase object
    // or erase region.
    if (b->Tag == 2 || b->Tag == 3) {
        Tools->RingKinds.Eraser = b->Tag;
        if (Ring) Ring->btnEraser->Tag = b->Tag;
    }
    // Runs for every button. If kind 2 is remembered, a tag other than 2 or 3 acts once and the
    // wedge goes on using 2.
    Tools->ChooseEraserKind(b->Tag);
}

// ---------------------------------------------------------------------------------------------
// Note

TfrmFloatNote::TfrmFloatNote(TToolState* tools) : TFloatPalette(PNote, QStringLiteral("frmFloatNote"), tools) {
    btnNote = Button(QStringLiteral("btnNote"));
    btnBlackBoard = Button(QStringLiteral("btnBlackBoard"));
    btnMusicNote = Button(QStringLiteral("btnMusicNote"));
    btnEnglishNote = Button(QStringLiteral("btnEnglishNote"));
    btnManuScript = Button(QStringLiteral("btnManuScript"));
    btnGlyphNote = Button(QStringLiteral("btnGlyphNote"));
    btnOffice = Button(QStringLiteral("btnOffice"));
    btnClipart = Button(QStringLiteral("btnClipart"));
    btnNoteList = Button(QStringLiteral("btnNoteList"));
    btnLoadImage = Button(QStringLiteral("btnLoadImage"));
    btnCapture = Button(QStringLiteral("btnCapture"));
}

// Command buttons are matched by pointer first; what remains is a note type, whose tag 1 to 6 goes
// straight to NewNote. Other tags do nothing.
void TfrmFloatNote::ButtonClick(TRegionButton* b) {
    const TToolHooks& h = Tools->Hooks;
    // CaptureScreen is not one of the tool state's hooks, so it has to be set separately from
    // them.
    if (b == btnCapture) call(CaptureScreen);
    else if (b == btnOffice) call(h.ImportOffice);
    else if (b == btnClipart) call(h.ShowClipart);
    else if (b == btnNoteList) call(h.ShowNoteList);
    else if (b == btnLoadImage) call(h.LoadImages);
    else if (b->Tag >= 1 && b->Tag <= 6 && h.NewNote) h.NewNote(b->Tag);
}

// ---------------------------------------------------------------------------------------------
// Record

TfrmFloatRec::TfrmFloatRec(TToolState* tools) : TFloatPalette(PRec, QStringLiteral("frmFloatRec"), tools) {
    btnRec = Button(QStringLiteral("btnRec"));
    btnStop = Button(QStringLiteral("btnStop"));
    btnViewVideo = Button(QStringLiteral("btnViewVideo"));
    Refresh();
}

void TfrmFloatRec::Refresh() {
    // Start and stop are exact opposites, so one of the two is enabled at any time.
    btnRec->setEnabled(!Tools->Recording);
    btnStop->setEnabled(Tools->Recording);
    // Without its view-video button the palette is one place shorter, centred on the record
    // segment as before, so no empty place is left where the button would be.
    const int places = Tools->ViewVideoVisible ? PaletteSlots(PRec) : RecSlotsWithoutVideo;
    // The background and the places are set again only when the number of places changes, not on
    // every state change.
    if (places != m_places) {
        m_places = places;
        SetBackground(PaletteBackground(PRec, places));
        btnRec->move(SlotRect(PRec, 0, places).topLeft());
        btnStop->move(SlotRect(PRec, 1, places).topLeft());
        // Given place 2 even when it is not shown; the visibility set below decides whether it
        // appears.
        btnViewVideo->move(SlotRect(PRec, 2, places).topLeft());
    }
    btnViewVideo->setVisible(Tools->ViewVideoVisible);
}

// Only runs the hooks. The buttons change at the next Refresh, from the Recording and
// ViewVideoVisible flags.
void TfrmFloatRec::ButtonClick(TRegionButton* b) {
    const TToolHooks& h = Tools->Hooks;
    if (b == btnRec) call(h.StartRecording);
    else if (b == btnStop) call(h.StopRecording);
    else if (b == btnViewVideo) call(h.ToggleVideoPreview);
}

// ---------------------------------------------------------------------------------------------
// Zoom

TfrmFloatZoom::TfrmFloatZoom(TToolState* tools) : TFloatPalette(PZoom, QStringLiteral("frmFloatZoom"), tools) {
    btnZoomIn = Button(QStringLiteral("btnZoomIn"));
    btnZoomOut = Button(QStringLiteral("btnZoomOut"));
    btnZoomRect = Button(QStringLiteral("btnZoomRect"));
    btnZoom100 = Button(QStringLiteral("btnZoom100"));
    btnZoom200 = Button(QStringLiteral("btnZoom200"));
    btnZoom300 = Button(QStringLiteral("btnZoom300"));
    btnZoom400 = Button(QStringLiteral("btnZoom400"));
    Refresh();
}

void TfrmFloatZoom::Refresh() {
    // The region button alone needs redrawing: it stands for a mode that can stay chosen, while
    // the others keep the pictures from the base constructor.
    ItemPictures(btnZoomRect, QStringLiteral("F_S_ZOOMRECT"), StatePicture(QStringLiteral("F_S_ZOOMRECT")));
}

void TfrmFloatZoom::ButtonClick(TRegionButton* b) {
    const int tag = b->Tag;
    // The command runs before the remembered kind changes, and it is sent for every button, region
    // included.
    if (Tools->Hooks.ZoomCommand) Tools->Hooks.ZoomCommand(tag);
    // Magnify region stays the ring's zoom kind; any other command returns to drawing, and
    // the ring's zoom button then only opens the palette.
    if (tag == 3) {
        Tools->RingKinds.Zoom = 3;
        if (Ring) Ring->btnZoom->Tag = 3;
    } else {
        Tools->RingKinds.Zoom = 0;
        if (Ring) Ring->btnZoom->Tag = 0;
        // Comes last, after the kind is cleared, so a Refresh set off by the reselection finds 0
        // and not the old 3.
        Tools->ReselectFigureTool();
    }
}
