/*
 * Runs the docked toolbar in its two shapes, a row for the top or bottom edge and a column for the
 * left or right, both fed from one tool state. Buttons are registered with a role and a group at
 * construction; the mouse handlers look that record up and call the tool state or its hooks. The
 * tool state's changed signal leads to a refresh of both shapes. Placement shows at most one
 * panel. Holding a group button or clicking its arrow opens a pop-up, whose choice goes into the
 * same tool state and hooks.
 */
#include "toolbars/DockedToolbar.h"

#include "draw/Drawing.h"
#include "base/Settings.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace {

constexpr int MainHeight = 36;
constexpr int ButtonWidth = 40;
constexpr int ArrowThin = 11;
constexpr int GroupGap = 8;  // between groups in the row
constexpr int ColumnGap = 3; // between groups in the column

const QColor PanelColour(0xEE, 0xF1, 0xF5);

// One picture for all five button states, so a logo looks the same idle, hovered or pressed.
TButtonPictures Fixed(const QString& name) { return {name, name, name, name, name}; }

void PaintPanel(QWidget* panel) {
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, PanelColour);
    panel->setPalette(pal);
    // Without the automatic fill a child widget would not paint its own Window colour and would
    // show its parent through.
    panel->setAutoFillBackground(true);
}

} // namespace

// A position that fits is returned unchanged. With a ring 300 wide on a screen 1920 wide, a stored
// x of 1800 becomes 1620, so the ring ends at the right edge; y is treated the same way at the
// bottom.
QPoint ClampFloatingPosition(QPoint stored, QSize ring, QSize screen) {
    QPoint p = stored;
    if (p.x() + ring.width() > screen.width()) p.setX(screen.width() - ring.width());
    if (p.y() + ring.height() > screen.height()) p.setY(screen.height() - ring.height());
    return p;
}

std::optional<int> StartupToolbarPosition(bool rememberToolPos, int toolPos) {
    // (false, 9) gives no value, while (true, 9) passes 9 on, which SetToolbarPosition treats as
    // no toolbar. A stored 0 becomes 5, the floating ring, with either flag.
    if (!rememberToolPos && (toolPos < 0 || toolPos > 5)) return std::nullopt;
    return toolPos == 0 ? 5 : toolPos;
}

// ---------------------------------------------------------------------------------------------
// Construction

TDockedToolbar::TDockedToolbar(QWidget* topBottom, QWidget* leftRight, TToolState* tools, QTimer* timer,
                               QObject* parent)
    : QObject(parent), pnlTopBottom(topBottom), pnlLeftRight(leftRight), Tools(tools), tmrBtn(timer) {
    // This timer decides when a press counts as a hold. One handed in keeps its own interval; one
    // made here waits 300 ms and belongs to this object. Either is made single-shot, so one press
    // fires at most once.
    if (!tmrBtn) {
        tmrBtn = new QTimer(this);
        tmrBtn->setInterval(300);
    }
    tmrBtn->setSingleShot(true);
    connect(tmrBtn, &QTimer::timeout, this, &TDockedToolbar::tmrBtnTimer);

    PaintPanel(pnlTopBottom);
    PaintPanel(pnlLeftRight);
    // Both panels stay hidden until SetToolbarPosition picks one.
    pnlTopBottom->hide();
    pnlLeftRight->hide();
    // Both sets of buttons must exist before the Refresh below, which writes to the row and the
    // column alike.
    BuildRow();
    BuildColumn();

    QWidget* host = Host();
    frmMenu = new TfrmMenu(host);
    // The pop-ups belong to the host window and may outlive us or the tool state at exit.
    QPointer<TDockedToolbar> self(this);
    QPointer<TToolState> state(Tools);
    frmMenu->OnChoose = [self](int kind, int tag) {
        if (self && self->Tools) self->SubPaletteChoice(kind, tag);
    };
    frmPenWidth = new TfrmPenWidth(host);
    frmPenWidth->OnWidth = [state](int level, bool dragging) {
        if (state) state->SetPenWidth(level, dragging);
    };
    frmPenWidth->OnReleased = [state] {
        if (state) state->ReselectFigureTool();
    };
    frmPenWidth->OnClosed = [state] {
        if (state) state->RefreshWidthPictures();
    };

    connect(Tools, &TToolState::changed, this, &TDockedToolbar::Refresh);
    // The signal covers later changes; this call shows the state the tools already have.
    Refresh();
}

TImageButton* TDockedToolbar::Make(QWidget* panel, const char* name, int row, Role role, TDockGroup group,
                                   int subPalette) {
    auto* b = new TImageButton(panel, QLatin1String(name));
    // The handlers find out what a button does from m_info. A group of Count means that the
    // button, such as a logo or an arrow, has no slot in m_group and is left alone by Refresh.
    m_info.insert(b, Info{row, role, group, subPalette});
    if (group != TDockGroup::Count) m_group[size_t(row)][size_t(group)] = b;
    // Tag starts as the sub-palette number, but on group buttons Refresh replaces it with the
    // current kind or colour. The handlers therefore take the palette from m_info, not from Tag.
    if (role == Role::Group || role == Role::Arrow) b->Tag = subPalette;
    // Each role acts in one of the three handlers: a logo on the press, groups and Previous/Next
    // on the release, the remaining roles on the click. Groups also start their hold timer on the
    // press.
    connect(b, &TImageButton::mouseDown, this,
            [this, b](Qt::MouseButton button, QPoint pos) { OnMouseDown(b, button, pos); });
    connect(b, &TImageButton::mouseUp, this, [this, b](Qt::MouseButton button, QPoint) { OnMouseUp(b, button); });
    connect(b, &TImageButton::clicked, this, [this, b] { OnClicked(b); });
    return b;
}

void TDockedToolbar::BuildRow() {
    QWidget* p = pnlTopBottom;
    int x = 0;
    const int y = (RowHeight - MainHeight) / 2;
    img1 = Make(p, "img1", 0, Role::Logo, TDockGroup::Count, 0);
    img1->SetPictures(Fixed(QStringLiteral("LOGO")));
    img1->setGeometry(0, 0, 96, RowHeight);
    // x is the running position that the lambdas below advance. Paper lands at 100 and its arrow
    // at 140; the arrow ends at 151, and the gap puts the next group at 159.
    x = 96 + GroupGap / 2;

    const auto main = [&](TImageButton*& b, const char* name, Role role, TDockGroup g, int sub) {
        b = Make(p, name, 0, role, g, sub);
        b->setGeometry(x, y, ButtonWidth, MainHeight);
        x += ButtonWidth;
    };
    const auto arrow = [&](TImageButton*& b, const char* name, Role role, int sub) {
        b = Make(p, name, 0, role, TDockGroup::Count, sub);
        b->setGeometry(x, y, ArrowThin, MainHeight);
        x += ArrowThin;
    };
    const auto gap = [&] { x += GroupGap; };

    main(btnPaper, "btnPaper", Role::Group, TDockGroup::Paper, SubPalettePaper);
    arrow(btnNoteUp, "btnNoteUp", Role::Arrow, SubPalettePaper);
    gap();
    main(btnSwapMode, "btnSwapMode", Role::Group, TDockGroup::ModeSwap, SubPaletteMode);
    arrow(btnSwapModeUp, "btnSwapModeUp", Role::Arrow, SubPaletteMode);
    gap();
    main(btnColor, "btnColor", Role::Group, TDockGroup::Color, SubPaletteColor);
    arrow(btnColorUp, "btnColorUp", Role::Arrow, SubPaletteColor);
    gap();
    main(btnWidth, "btnWidth", Role::Width, TDockGroup::Width, 0);
    // The width arrow has the same role as its button, so a click on either opens the pen-width
    // pop-up and neither has a hold.
    arrow(btnPenWidthUp, "btnPenWidthUp", Role::Width, 0);
    gap();
    main(btnPenTrans, "btnPenTrans", Role::Trans, TDockGroup::Transparent, 0);
    gap();
    main(btnFigure, "btnFigure", Role::Group, TDockGroup::Figure, SubPaletteFigure);
    arrow(btnFigureUp, "btnFigureUp", Role::Arrow, SubPaletteFigure);
    gap();
    main(btnEraser, "btnEraser", Role::Group, TDockGroup::Eraser, SubPaletteEraser);
    arrow(btnEraserUp, "btnEraserUp", Role::Arrow, SubPaletteEraser);
    gap();
    main(btnPrev, "btnPrev", Role::Prev, TDockGroup::Prev, 0);
    main(btnNext, "btnNext", Role::Next, TDockGroup::Next, 0);
    gap();
    main(btnSelect, "btnSelect", Role::Group, TDockGroup::Select, SubPaletteSelect);
    arrow(btnSelUp, "btnSelUp", Role::Arrow, SubPaletteSelect);
    gap();
    main(btnPaperList, "btnPaperList", Role::PaperList, TDockGroup::NoteList, 0);
    gap();
    main(btnZoom, "btnZoom", Role::Group, TDockGroup::Zoom, SubPaletteZoom);
    arrow(btnZoomUp, "btnZoomUp", Role::Arrow, SubPaletteZoom);
    gap();
    main(btnRec, "btnRec", Role::Rec, TDockGroup::Rec, 0);
    main(btnStop, "btnStop", Role::Stop, TDockGroup::Stop, 0);
    main(btnViewVideo, "btnViewVideo", Role::ViewVideo, TDockGroup::ViewVideo, 0);
}

void TDockedToolbar::BuildColumn() {
    QWidget* p = pnlLeftRight;
    const int x = 5;
    img2 = Make(p, "img2", 1, Role::Logo, TDockGroup::Count, 0);
    img2->SetPictures(Fixed(QStringLiteral("LOGOV")));
    img2->setGeometry(1, 0, 49, 70);
    // Same groups in the same order as the row, but y advances and the arrows lie below their
    // buttons at full width. Paper sits at 73, its arrow at 109 and the next group at 123.
    // ColumnPaletteTop and ShowPenWidth measure from these positions, so a change here moves
    // pop-ups too.
    int y = 70 + ColumnGap;

    const auto main = [&](TImageButton*& b, const char* name, Role role, TDockGroup g, int sub) {
        b = Make(p, name, 1, role, g, sub);
        b->setGeometry(x, y, ButtonWidth, MainHeight);
        y += MainHeight;
    };
    const auto arrow = [&](TImageButton*& b, const char* name, Role role, int sub) {
        b = Make(p, name, 1, role, TDockGroup::Count, sub);
        b->setGeometry(x, y, ButtonWidth, ArrowThin);
        y += ArrowThin;
    };
    const auto gap = [&] { y += ColumnGap; };

    main(btnPaperLR, "btnPaperLR", Role::Group, TDockGroup::Paper, SubPalettePaper);
    arrow(btnNoteUpLR, "btnNoteUpLR", Role::Arrow, SubPalettePaper);
    gap();
    main(btnSwapModeLR, "btnSwapModeLR", Role::Group, TDockGroup::ModeSwap, SubPaletteMode);
    arrow(btnSwapModeUpLR, "btnSwapModeUpLR", Role::Arrow, SubPaletteMode);
    gap();
    main(btnColorLR, "btnColorLR", Role::Group, TDockGroup::Color, SubPaletteColor);
    arrow(btnColorUpLR, "btnColorUpLR", Role::Arrow, SubPaletteColor);
    gap();
    main(btnWidthLR, "btnWidthLR", Role::Width, TDockGroup::Width, 0);
    arrow(btnPenWidthUpLR, "btnPenWidthUpLR", Role::Width, 0);
    gap();
    main(btnPenTransLR, "btnPenTransLR", Role::Trans, TDockGroup::Transparent, 0);
    gap();
    main(btnFigureLR, "btnFigureLR", Role::Group, TDockGroup::Figure, SubPaletteFigure);
    arrow(btnFigureUpLR, "btnFigureUpLR", Role::Arrow, SubPaletteFigure);
    gap();
    main(btnEraserLR, "btnEraserLR", Role::Group, TDockGroup::Eraser, SubPaletteEraser);
    arrow(btnEraserUpLR, "btnEraserUpLR", Role::Arrow, SubPaletteEraser);
    gap();
    main(btnPrevLR, "btnPrevLR", Role::Prev, TDockGroup::Prev, 0);
    main(btnNextLR, "btnNextLR", Role::Next, TDockGroup::Next, 0);
    gap();
    main(btnSelectLR, "btnSelectLR", Role::Group, TDockGroup::Select, SubPaletteSelect);
    arrow(btnSelUpLR, "btnSelUpLR", Role::Arrow, SubPaletteSelect);
    gap();
    main(btnPaperListLR, "btnPaperListLR", Role::PaperList, TDockGroup::NoteList, 0);
    gap();
    main(btnZoomLR, "btnZoomLR", Role::Group, TDockGroup::Zoom, SubPaletteZoom);
    arrow(btnZoomUpLR, "btnZoomUpLR", Role::Arrow, SubPaletteZoom);
    gap();
    main(btnRecLR, "btnRecLR", Role::Rec, TDockGroup::Rec, 0);
    main(btnStopLR, "btnStopLR", Role::Stop, TDockGroup::Stop, 0);
    main(btnViewVideoLR, "btnViewVideoLR", Role::ViewVideo, TDockGroup::ViewVideo, 0);
}

std::array<TImageButton*, 8> TDockedToolbar::ArrowButtons(int row) const {
    // Any row but 0 means the column. The width arrow is in the list because it takes the same
    // arrow pictures, although its role is not Arrow.
    if (row == 0) return {btnNoteUp, btnSwapModeUp, btnColorUp, btnPenWidthUp, btnFigureUp, btnEraserUp, btnSelUp, btnZoomUp};
    return {btnNoteUpLR, btnSwapModeUpLR, btnColorUpLR, btnPenWidthUpLR, btnFigureUpLR, btnEraserUpLR, btnSelUpLR, btnZoomUpLR};
}

QWidget* TDockedToolbar::Host() const {
    // Panel geometry and pop-up positions are worked out in this widget's coordinates; a top panel
    // without a parent serves as its own host.
    return pnlTopBottom->parentWidget() ? pnlTopBottom->parentWidget() : pnlTopBottom;
}

// ScreenSize, when set, takes precedence over the host's size. It is asked anew on each call, so a
// changed size counts from the next placement on.
QSize TDockedToolbar::Screen() const { return ScreenSize ? ScreenSize() : Host()->size(); }

QPoint TDockedToolbar::ToGlobal(QPoint hostPos) const { return Host()->mapToGlobal(hostPos); }

// ---------------------------------------------------------------------------------------------
// Showing the state

void TDockedToolbar::Refresh() {
    // The hidden shape is updated too, so a switch to another edge shows current pictures and
    // hints at once.
    for (int r = 0; r < 2; ++r) {
        for (int g = 0; g < DockGroupCount; ++g) {
            TImageButton* b = m_group[size_t(r)][size_t(g)];
            if (!b) continue;
            b->SetPictures(Tools->DockedPictures(r, TDockGroup(g)));
            const QString hint = Tools->DockedHint(r, TDockGroup(g));
            // Refresh runs on every tool change, and setting even an equal tooltip sends the
            // widget a change event, so an unchanged hint is left alone.
            if (b->toolTip() != hint) b->setToolTip(hint);
        }
        // The row and the column each keep their own chosen kinds, so the same group may carry
        // different tags in the two.
        const TDockRowState& row = Tools->Rows[size_t(r)];
        GroupButton(r, TDockGroup::Figure)->Tag = row.Kinds.Figure;
        GroupButton(r, TDockGroup::Eraser)->Tag = row.Kinds.Eraser;
        GroupButton(r, TDockGroup::Zoom)->Tag = row.Kinds.Zoom;
        GroupButton(r, TDockGroup::Select)->Tag = row.Kinds.Select;
        GroupButton(r, TDockGroup::ModeSwap)->Tag = row.Kinds.Mode;
        GroupButton(r, TDockGroup::Paper)->Tag = row.Kinds.Paper;
        GroupButton(r, TDockGroup::Color)->Tag = row.ColorTag;
        GroupButton(r, TDockGroup::Transparent)->setEnabled(Tools->TransparentEnabled);
        GroupButton(r, TDockGroup::Prev)->SetGray(Tools->PrevGrey);
        GroupButton(r, TDockGroup::Next)->SetGray(Tools->NextGrey);
        // Record and Stop are opposites: exactly one of them is grey at a time.
        GroupButton(r, TDockGroup::Rec)->SetGray(Tools->Recording);
        GroupButton(r, TDockGroup::Stop)->SetGray(!Tools->Recording);
        GroupButton(r, TDockGroup::ViewVideo)->setVisible(Tools->ViewVideoVisible);
    }
}

// ---------------------------------------------------------------------------------------------
// Placement

void TDockedToolbar::SetToolbarPosition(int p) {
    // A repeat of the current position ends here, with no hook called, no setting written and no
    // panel moved.
    if (p == Tools->ToolbarPosition) return;
    // Stored before anything moves, so a hook that reads the position finds the new one.
    Tools->SetToolbarPositionValue(quint8(p));
    const QSize screen = Screen();

    // Codes run 1 bottom, 2 top, 3 left, 4 right, 5 floating, one above the array index. The entry
    // of the current position is disabled and the other four are enabled; entries left null are
    // skipped.
    const auto enableMenu = [this](int disabled) {
        QAction* items[] = {PositionMenu.Bottom, PositionMenu.Top, PositionMenu.Left, PositionMenu.Right,
                            PositionMenu.Floating};
        for (int i = 0; i < 5; ++i)
            if (items[i]) items[i]->setEnabled(i + 1 != disabled);
    };
    // Builds the five state names from one base: B gives B, B_OVER, B_UP, B_DOWN and B_DIS. Just
    // the panel about to be shown gets them.
    const auto arrows = [this](int row, const char* base) {
        const QString b = QLatin1String(base);
        for (TImageButton* a : ArrowButtons(row))
            a->SetPictures({b, b + QLatin1String("_OVER"), b + QLatin1String("_UP"), b + QLatin1String("_DOWN"),
                            b + QLatin1String("_DIS")});
    };

    switch (p) {
    case 1:
    case 2:
        if (Tools->Hooks.HideFloatingToolbar) Tools->Hooks.HideFloatingToolbar();
        enableMenu(p);
        arrows(0, p == 1 ? "B" : "T");
        pnlLeftRight->hide();
        // At the bottom, screen height minus row height makes the panel end on the screen's last
        // line. Raising it afterwards puts it above its sibling widgets.
        pnlTopBottom->setGeometry(0, p == 1 ? screen.height() - RowHeight : 0, screen.width(), RowHeight);
        pnlTopBottom->show();
        pnlTopBottom->raise();
        break;
    case 3:
    case 4:
        if (Tools->Hooks.HideFloatingToolbar) Tools->Hooks.HideFloatingToolbar();
        enableMenu(p);
        // The left column takes the R pictures and the right column the L ones, matching the side
        // on which their palettes open.
        arrows(1, p == 3 ? "R" : "L");
        pnlLeftRight->setGeometry(p == 3 ? 0 : screen.width() - ColumnWidth, 0, ColumnWidth, screen.height());
        pnlLeftRight->show();
        pnlLeftRight->raise();
        pnlTopBottom->hide();
        break;
    case 5:
        if (Tools->Hooks.ShowFloatingToolbar) Tools->Hooks.ShowFloatingToolbar();
        enableMenu(5);
        pnlTopBottom->hide();
        pnlLeftRight->hide();
        break;
    default:
        // No toolbar at all; the common steps still run.
        if (Tools->Hooks.HideFloatingToolbar) Tools->Hooks.HideFloatingToolbar();
        // The position menu is not touched here, so its entries keep the state of the last
        // position from 1 to 5.
        pnlTopBottom->hide();
        pnlLeftRight->hide();
        break;
    }

    // The hook runs once the panels have their final geometry. The setting records positions
    // outside 1 to 5 as well.
    if (Tools->Hooks.ToolbarPlaced) Tools->Hooks.ToolbarPlaced(p);
    Settings.Option.ToolPos = p;
    Tools->ReselectFigureTool();
}

void TDockedToolbar::PositionMenuClick(int position) {
    if (position == 5) {
        SetToolbarPosition(5);
        return;
    }
    // The ring's place has to be stored while it is still up, because SetToolbarPosition hides it
    // through a hook.
    if (Tools->ToolbarPosition == 5 && Tools->Hooks.StoreFloatingPosition) Tools->Hooks.StoreFloatingPosition();
    SetToolbarPosition(position);
    // These two steps run even when the position was already current, since SetToolbarPosition
    // returns early without telling its caller.
    Tools->RerunNoteHook();
    Tools->SelectTool(Tools->CurrentTool);
}

void TDockedToolbar::ConnectPositionMenu() {
    // The menu entries must be assigned before this call, as null ones get no connection. A second
    // call would connect them again and run PositionMenuClick twice for one choice.
    const std::pair<QAction*, int> items[] = {{PositionMenu.Bottom, 1}, {PositionMenu.Top, 2}, {PositionMenu.Left, 3},
                                              {PositionMenu.Right, 4}, {PositionMenu.Floating, 5}};
    // Writing code = code copies the number into the lambda, because before C++20 a structured
    // binding cannot be captured directly.
    for (auto [a, code] : items)
        if (a) connect(a, &QAction::triggered, this, [this, code = code] { PositionMenuClick(code); });
}

void TDockedToolbar::PlaceAtStartup(bool rememberToolPos, int toolPos) {
    // Without a value both panels stay hidden, as the constructor left them.
    if (const auto p = StartupToolbarPosition(rememberToolPos, toolPos)) SetToolbarPosition(*p);
}

// ---------------------------------------------------------------------------------------------
// Press and hold, clicks

void TDockedToolbar::OnMouseDown(TImageButton* b, Qt::MouseButton button, QPoint globalPos) {
    const Info info = m_info.value(b);
    if (info.Kind == Role::Logo) {
        if (button != Qt::LeftButton) return;
        // The hook, when set, takes precedence over the plain MainMenu.
        if (Tools->Hooks.ShowMainMenu) Tools->Hooks.ShowMainMenu(globalPos);
        else if (MainMenu) MainMenu->popup(globalPos);
        return;
    }
    if (info.Kind != Role::Group || button != Qt::LeftButton) return;
    // These two fields and the timer carry the press over to tmrBtnTimer and OnMouseUp. LongPress
    // is cleared here and not on release, so the release that ends a hold still finds it set.
    PressedButton = b;
    LongPress = false;
    tmrBtn->start();
}

void TDockedToolbar::tmrBtnTimer() {
    tmrBtn->stop();
    // Marks the press as used up, so the release that follows does not run the plain click on top
    // of the opened palette.
    LongPress = true;
    TImageButton* b = PressedButton;
    if (!b) return;
    const Info info = m_info.value(b);
    // The pop-up takes the pointer from here on: the button must not stay drawn pressed.
    b->ResetPress();
    // A row palette lines up with the held button itself; the column looks up its arrow by palette
    // number.
    if (info.Row == 0) ShowSubPalette(info.SubPalette, b);
    else ColumnArrow(info.SubPalette);
}

void TDockedToolbar::OnMouseUp(TImageButton* b, Qt::MouseButton button) {
    const Info info = m_info.value(b);
    if (button != Qt::LeftButton) return;
    switch (info.Kind) {
    case Role::Group:
        // Stopping first keeps a short press from opening the palette later. With a 300 ms timer,
        // a release after 200 ms is a plain click; after 400 ms the timer has fired and LongPress
        // ends the method.
        tmrBtn->stop();
        if (LongPress || PressedButton != b) return;
        PressedButton = nullptr;
        PlainClick(b);
        break;
    case Role::Prev:
        if (Tools->Hooks.PreviousNote) Tools->Hooks.PreviousNote();
        break;
    case Role::Next:
        if (Tools->Hooks.NextNote) Tools->Hooks.NextNote();
        break;
    default:
        break;
    }
}

void TDockedToolbar::PlainClick(TImageButton* b) {
    const Info info = m_info.value(b);
    // Each panel repeats its own last choice, so the kinds come from the row the button belongs
    // to.
    const TGroupKinds& kinds = Tools->Rows[size_t(info.Row)].Kinds;
    switch (info.Group) {
    case TDockGroup::Paper:
        // A plain click asks for note type 1 whatever paper kind the button shows; types 2 to 6
        // come from the sub-palette.
        if (Tools->Hooks.NewNote) Tools->Hooks.NewNote(1);
        break;
    case TDockGroup::ModeSwap:
        Tools->SwapScreenMode(info.Row);
        break;
    case TDockGroup::Color:
        break; // colours come only from the sub-palette or the floating palette
    case TDockGroup::Figure:
        Tools->ReselectFigureTool();
        break;
    case TDockGroup::Eraser:
        Tools->ChooseEraserKind(kinds.Eraser);
        break;
    case TDockGroup::Select:
        if (kinds.Select == 1) Tools->SelectTool(ToolSelect);
        else if (kinds.Select == 2) Tools->SelectTool(ToolMoveAll);
        break;
    case TDockGroup::Zoom:
        // A plain click forwards just 1 to 3, while SubPaletteChoice hands on any zoom tag it
        // gets.
        if (kinds.Zoom >= 1 && kinds.Zoom <= 3 && Tools->Hooks.ZoomCommand) Tools->Hooks.ZoomCommand(kinds.Zoom);
        break;
    default:
        break;
    }
}

void TDockedToolbar::OnClicked(TImageButton* b) {
    const Info info = m_info.value(b);
    const TToolHooks& h = Tools->Hooks;
    // Logos, groups and Previous/Next fall to the default: they were served on the press or the
    // release and would act twice if handled here.
    switch (info.Kind) {
    case Role::Arrow:
        if (info.Row == 0) ShowSubPalette(info.SubPalette, b);
        else ColumnArrow(info.SubPalette);
        break;
    case Role::Width:
        ShowPenWidth(b);
        break;
    case Role::Trans:
        Tools->ToggleTransparentPen();
        break;
    case Role::PaperList:
        if (h.ShowNoteList) h.ShowNoteList();
        break;
    case Role::Rec:
        if (h.StartRecording) h.StartRecording();
        break;
    case Role::Stop:
        if (h.StopRecording) h.StopRecording();
        break;
    case Role::ViewVideo:
        if (h.ToggleVideoPreview) h.ToggleVideoPreview();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Sub-palettes and the pen-width pop-up

void TDockedToolbar::ColumnArrow(int kind) {
    // The width arrow cannot match, because its role is Width. If nothing matches, the pointer
    // stays null, which ShowSubPalette accepts.
    TImageButton* arrow = nullptr;
    for (TImageButton* a : ArrowButtons(1))
        if (m_info.value(a).SubPalette == kind && m_info.value(a).Kind == Role::Arrow) arrow = a;
    ShowSubPalette(kind, arrow);
}

int TDockedToolbar::ColumnPaletteTop(int kind) const {
    // Places each palette near its group, in host coordinates. With the panel at y 0 the eraser
    // arrow is at 398, so its palette starts at 358, just above the button at 362; the zoom arrow
    // at 612 gives 502. The 180 for figures is fixed and does not follow the buttons if they move.
    const int top = pnlLeftRight->y();
    switch (kind) {
    case SubPaletteFigure:
        return top + 180;
    case SubPaletteEraser:
        return top + btnEraserUpLR->y() - 40;
    case SubPaletteZoom:
        return top + btnZoomUpLR->y() - 110;
    case SubPaletteSelect:
        return top + btnSelUpLR->y() - 40;
    case SubPaletteMode:
        return top + btnSwapModeLR->y();
    default:
        return top; // paper, colour
    }
}

void TDockedToolbar::ShowSubPalette(int kind, TImageButton* pressed) {
    const int p = Tools->ToolbarPosition;
    // Built before the size is read, because the position above a bottom bar or left of a
    // right-hand column depends on it.
    frmMenu->Build(kind, SubPaletteItems(kind, *Tools), p == 1);
    const int w = frmMenu->width(), h = frmMenu->height();
    QPoint pos;
    // A button's x is relative to its panel, so the panel's own x is added. Just the top and
    // bottom cases use this value.
    const int buttonLeft = pressed ? pnlTopBottom->x() + pressed->x() : 0;
    switch (p) {
    case 1:
        // With the bar at y 1000, a palette 120 high starts at 880 and ends where the bar begins.
        // The right-hand column does the same with the width.
        pos = {buttonLeft, pnlTopBottom->y() - h};
        break;
    case 2:
        pos = {buttonLeft, pnlTopBottom->height()};
        break;
    case 3:
        pos = {pnlLeftRight->width(), ColumnPaletteTop(kind)};
        break;
    case 4:
        pos = {pnlLeftRight->x() - w, ColumnPaletteTop(kind)};
        break;
    default:
        // With no docked panel the palette hangs under the given button, or sits at the host's
        // corner when there is none.
        pos = pressed ? pressed->mapTo(Host(), QPoint(0, pressed->height())) : QPoint();
        break;
    }
    frmMenu->move(ToGlobal(pos));
    frmMenu->show();
}

void TDockedToolbar::SubPaletteChoice(int kind, int tag) {
    const TToolHooks& h = Tools->Hooks;
    // For paper and colour a tag outside the listed numbers does nothing; the other kinds hand the
    // tag on as it is. Empty hooks are skipped.
    switch (kind) {
    case SubPalettePaper:
        if (tag >= 1 && tag <= 6) {
            if (h.NewNote) h.NewNote(tag);
        } else if (tag == 7) {
            if (h.ImportOffice) h.ImportOffice();
        } else if (tag == 8) {
            if (h.ShowClipart) h.ShowClipart();
        } else if (tag == 9) {
            if (h.LoadImages) h.LoadImages();
        }
        break;
    case SubPaletteColor:
        // Tags count from 1 and the palette from 0: tag 17 reads entry 16, so PenPalette needs at
        // least 17 entries.
        if (tag >= 1 && tag <= 17) Tools->SetPenColor(PenPalette[size_t(tag - 1)]);
        break;
    case SubPaletteFigure:
        Tools->ChooseFigureKind(tag);
        break;
    case SubPaletteEraser:
        Tools->ChooseEraserKind(tag);
        break;
    case SubPaletteZoom:
        if (h.ZoomCommand) h.ZoomCommand(tag);
        break;
    case SubPaletteSelect:
        Tools->ChooseSelectKind(tag);
        break;
    case SubPaletteMode:
        Tools->ChooseModeKind(tag);
        break;
    default:
        break;
    }
}

void TDockedToolbar::ShowPenWidth(TImageButton* clicked) {
    const int p = Tools->ToolbarPosition;
    // The size is read before ShowFor is called, so it must already be final at this point.
    const int w = frmPenWidth->width(), h = frmPenWidth->height();
    const int buttonLeft = clicked ? pnlTopBottom->x() + clicked->x() : 0;
    // With the panel at y 0 the column's width arrow is at 259, which gives 219, 4 pixels above
    // the width button at 223.
    const int columnTop = pnlLeftRight->y() + btnPenWidthUpLR->y() - 40;
    QPoint pos;
    switch (p) {
    case 1:
        pos = {buttonLeft, pnlTopBottom->y() - h};
        break;
    case 2:
        pos = {buttonLeft, pnlTopBottom->height()};
        break;
    case 3:
        pos = {pnlLeftRight->width(), columnTop};
        break;
    case 4:
        pos = {pnlLeftRight->x() - w, columnTop};
        break;
    default:
        pos = clicked ? clicked->mapTo(Host(), QPoint(0, clicked->height())) : QPoint();
        break;
    }
    frmPenWidth->ShowFor(Tools->PenWidth, ToGlobal(pos), clicked);
}

// ---------------------------------------------------------------------------------------------
// The page's right-click menu

void EnablePopupMenu(const TPopupMenuActions& m, bool selectionEmpty, bool clipboardEmpty,
                     bool noteHasSelectableObject) {
    const auto set = [](QAction* a, bool on) {
        if (a) a->setEnabled(on);
    };
    // These eight follow the selection alone, Paste follows the clipboard, and Select All needs a
    // selectable object on the note. Actions left null are skipped.
    for (QAction* a : {m.mnuCut, m.mnuCopy, m.mnuDelete, m.mnuBtF, m.mnuStB, m.mnuBF, m.mnuSB, m.mnuReset})
        set(a, !selectionEmpty);
    set(m.mnuPaste, !clipboardEmpty);
    set(m.mnuSelectAll, noteHasSelectableObject);
}

bool NoteHasSelectableObject(const TDrawing& drawing, int noteNo) {
    // Deleted objects stay in the list with a flag and are passed over. The Kind test is a range
    // and relies on the order of the constants: a kind added between dkPicture and dkSingleArrow
    // counts as selectable. The first match ends the search; an empty list gives false.
    for (const TDrawObj& o : drawing.DrawList())
        if (o.NoteNo == noteNo && !o.Deleted && o.Kind >= dkPicture && o.Kind <= dkSingleArrow) return true;
    return false;
}
