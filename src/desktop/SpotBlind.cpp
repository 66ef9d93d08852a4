/*
 * Covers the page with a grey window that leaves part of the screen below in view. CoverPlacement
 * turns the main window's layout into a rectangle and a button position, and each aid's Place
 * applies them. The spotlight keeps its hole in SpotRect: DrawSpot and dragging change it, then
 * SpotChanged repaints and reshapes the window so that picture and input agree. The blind keeps no
 * hole; dragging an edge recomputes its whole frame from the one saved at the press, passes it
 * through Constrained and sets it as the geometry. Closing either one ends its drag and then calls
 * OnClosed.
 */
#include "desktop/SpotBlind.h"

#include "base/Lang.h"
#include "platform/X11Shape.h"
#include "widgets/LangFont.h"
#include "widgets/StayOnTop.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

const QColor Grey(128, 128, 128); // clGray

// The aids stay above the full-screen page, with or without a window manager, and never
// take a taskbar entry of their own.
constexpr Qt::WindowFlags CoverFlags =
    Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool;

// Draws the shared button face, then lets `glyph` paint over it with the same painter. The image
// is cleared first because a new QImage holds undefined pixels, and the corners outside the
// rounded face must stay transparent. The half-pixel offset puts the one-pixel outline on pixel
// centres, so it stays sharp under antialiasing.
QImage ButtonFace(const std::function<void(QPainter&)>& glyph) {
    QImage img(25, 25, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(QColor(0xf0, 0xf0, 0xf0));
    p.drawRoundedRect(QRectF(0.5, 0.5, 24, 24), 4, 4);
    glyph(p);
    return img;
}

QImage CloseFace() {
    return ButtonFace([](QPainter& p) {
        p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7.5, 7.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 7.5), QPointF(7.5, 17.5));
    });
}

QImage PropFace() {
    // Three dots: "more choices".
    return ButtonFace([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x30, 0x30));
        for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(7.5 + i * 5, 12.5), 1.8, 1.8);
    });
}

} // namespace

// Bounds and the button step are chosen by bar position, and CloseLeft is worked out last because
// it needs the final step. For a main window 1920 wide, step -2 gives 1920 - 50 = 1870 and step -4
// gives 1820.
TCoverPlace CoverPlacement(const TCoverHost& h) {
    const QRect& m = h.Main;
    TCoverPlace place;
    switch (h.ToolbarPosition) {
    case 1:
        place.Bounds = QRect(m.left(), m.top(), m.width(), m.height() - h.TopBottomHeight);
        break;
    case 2:
        place.Bounds = QRect(m.left(), h.TopBottomHeight, m.width(), m.height() - h.TopBottomHeight);
        break;
    case 3:
        place.Bounds = QRect(h.LeftRightWidth, m.top(), m.width() - h.LeftRightWidth, m.height());
        place.ButtonStep = -4;
        break;
    case 4:
        // The panel's left edge inside the main window serves as the cover's width, so the cover
        // ends where the bar begins. With a 50 pixel bar in a 1920 pixel window the cover is 1870
        // wide, and the close button at 1820 is again 50 pixels from its right edge.
        place.Bounds = QRect(m.left(), m.top(), h.LeftRightLeft, m.height());
        place.ButtonStep = -4;
        break;
    default:
        place.Bounds = m;
        break;
    }
    place.CloseLeft = m.width() + place.ButtonStep * TfrmSpot::ButtonSize;
    return place;
}

QToolButton* MakeCoverButton(QWidget* parent, const QString& name, const QImage& picture) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(25, 25);
    b->setIcon(QIcon(QPixmap::fromImage(picture)));
    b->setIconSize(QSize(25, 25));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    // A child widget without its own cursor inherits its parent's, so the blind's sizing cursor
    // would otherwise show over the button.
    b->setCursor(Qt::ArrowCursor);
    return b;
}

// =============================================================================================
// Spotlight

TfrmSpot::TfrmSpot(QWidget* parent) : QWidget(parent, CoverFlags) {
    setObjectName(QStringLiteral("frmSpot"));
    // Translucent: with a compositor the grey is blended and the hole is clear; without one
    // the hole is cut out of the window's shape instead.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Showing the cover leaves the keyboard focus with the window that has it.
    setAttribute(Qt::WA_ShowWithoutActivating);

    btnClose = MakeCoverButton(this, QStringLiteral("btnClose"), CloseFace());
    btnProp = MakeCoverButton(this, QStringLiteral("btnProp"), PropFace());
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { DrawSpot(); });

    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    // Takes the addresses of the action fields and fills them, so it must run before any table
    // below copies those pointers. Each call makes one exclusive choice followed by a separator.
    // The texts stay empty until ApplyTexts.
    auto group = [this](std::initializer_list<std::pair<QAction**, const char*>> items) {
        auto* g = new QActionGroup(this);
        g->setExclusive(true);
        for (auto [slot, name] : items) {
            *slot = mnuPopup->addAction(QString());
            (*slot)->setObjectName(QString::fromLatin1(name));
            (*slot)->setCheckable(true);
            g->addAction(*slot);
        }
        mnuPopup->addSeparator();
    };
    group({{&mnu0p, "mnu0p"}, {&mnu10p, "mnu10p"}, {&mnu20p, "mnu20p"}, {&mnu30p, "mnu30p"}});
    group({{&mnuCircle, "mnuCircle"}, {&mnuSquare, "mnuSquare"}});
    group({{&mnuSmall, "mnuSmall"}, {&mnuMid, "mnuMid"}, {&mnuLarge, "mnuLarge"}});
    // setChecked emits toggled but not triggered, so marking the defaults here runs none of the
    // handlers connected below.
    mnu0p->setChecked(true);
    mnuCircle->setChecked(true);
    mnuMid->setChecked(true);
    const std::pair<QAction*, int> opacities[] = {{mnu0p, 255}, {mnu10p, 225}, {mnu20p, 200}, {mnu30p, 175}};
    // The init capture copies the number into the handler, which outlives this local table.
    for (auto [a, value] : opacities)
        connect(a, &QAction::triggered, this, [this, value = value] { SetOpacity(value); });
    const std::pair<QAction*, TSpotShape> shapes[] = {{mnuCircle, TSpotShape::Circle}, {mnuSquare, TSpotShape::Square}};
    for (auto [a, shape] : shapes)
        connect(a, &QAction::triggered, this, [this, shape = shape] {
            Shape = shape;
            DrawSpot();
        });
    const std::pair<QAction*, int> sizes[] = {{mnuSmall, SmallSize}, {mnuMid, MediumSize}, {mnuLarge, LargeSize}};
    for (auto [a, size] : sizes)
        connect(a, &QAction::triggered, this, [this, size = size] {
            SpotSize = size;
            DrawSpot();
        });
    connect(btnProp, &QToolButton::clicked, this,
            [this] { mnuPopup->popup(mapToGlobal(QPoint(btnProp->x(), btnProp->y() + btnProp->height()))); });

    StayOnTop::AddFloating(this);
    StayOnTop::RestackOnPress(this);
}

void TfrmSpot::ApplyTexts() {
    const std::pair<QAction*, int> texts[] = {{mnuCircle, 1200}, {mnuSquare, 1201}, {mnuSmall, 1202},
                                              {mnuMid, 1203},    {mnuLarge, 1204},  {mnu0p, 1205},
                                              {mnu10p, 1206},    {mnu20p, 1207},    {mnu30p, 1208}};
    for (auto [a, key] : texts) a->setText(LangText(u"Spot", key));
    ApplyLanguageFont(mnuPopup);
}

void TfrmSpot::Place(const TCoverPlace& place) {
    // setGeometry comes first; the buttons are then placed in the cover's own coordinates. The 27
    // pixel step is one button width plus a gap of 2. Starting the timer again restarts its wait,
    // so repeated placing leads to one centring, done with the size the window has by then.
    setGeometry(place.Bounds);
    btnClose->move(place.CloseLeft, ButtonSize);
    btnProp->move(btnClose->x() - 27, btnClose->y());
    Timer1->start();
}

QRegion TfrmSpot::Hole() const {
    if (SpotRect.isEmpty()) return {};
    return Shape == TSpotShape::Circle ? QRegion(SpotRect, QRegion::Ellipse) : QRegion(SpotRect);
}

// The buttons are added after the hole is taken out, so they stay clickable when the spot is
// dragged over them.
QRegion TfrmSpot::InputRegion() const {
    return (QRegion(rect()) - Hole()) + btnClose->geometry() + btnProp->geometry();
}

// Integer halves centre the square: a 250 spot in a 1920 wide cover starts at (1920 - 250) / 2 =
// 835. m_pressRect is set too, because mouseMoveEvent builds on it; otherwise a drag under way
// would bring back the old rectangle.
void TfrmSpot::DrawSpot() {
    const QRect before = SpotRect;
    SpotRect = QRect((width() - SpotSize) / 2, (height() - SpotSize) / 2, SpotSize, SpotSize);
    m_pressRect = SpotRect;
    SpotChanged(before);
}

void TfrmSpot::SetOpacity(int opacity) {
    Opacity = opacity;
    update();
}

// Expects SpotRect to hold the new spot already, with `before` as the old one. The two extra
// pixels take in the antialiased rim. The shape is renewed with every change, or clicks would
// still pass through where the hole used to be.
void TfrmSpot::SpotChanged(const QRect& before) {
    // Only the old and the new spot change: the grey elsewhere stays as it is.
    update(QRegion(before.adjusted(-2, -2, 2, 2)) + SpotRect.adjusted(-2, -2, 2, 2));
    UpdateShape();
    btnClose->raise();
    btnProp->raise();
}

void TfrmSpot::UpdateShape() {
    // While hidden, nothing is applied; showEvent calls DrawSpot, which comes back here once the
    // window counts as visible.
    if (!isVisible()) return;
    // Without a compositor a translucent window shows black where it is clear: the hole is
    // cut out of the visible shape instead.
    if (m_translucent) clearMask();
    else setMask(InputRegion());
    X11Shape::SetInputRegion(winId(), InputRegion());
}

void TfrmSpot::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Must be settled before DrawSpot, since UpdateShape chooses between mask and blending by it.
    // Where shapes are not available the translucent look is used as well.
    m_translucent = !X11Shape::Available() || X11Shape::CompositorRunning();
    ApplyLanguageFont(this);
    ApplyTexts();
    // Every showing starts with the medium circle; the transparency chosen stays.
    Shape = TSpotShape::Circle;
    SpotSize = MediumSize;
    Dragging = false;
    DrawSpot();
    update();
}

void TfrmSpot::closeEvent(QCloseEvent* e) {
    Timer1->stop();
    Dragging = false;
    mnuPopup->hide();
    QWidget::closeEvent(e);
    // Qt hides the window after this handler returns, so OnClosed still finds it visible.
    if (OnClosed) OnClosed();
}

void TfrmSpot::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Source mode writes colour and alpha as they are. With the default blending, repaints would
    // build up the grey and painting with a transparent brush would leave the hole covered.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    QColor cover = Grey;
    // An alpha of 200 lets the grey cover about 78 percent (200 / 255). Without a compositor
    // Opacity has no effect and the grey is solid.
    if (m_translucent) cover.setAlpha(Opacity);
    p.fillRect(e->rect(), cover);
    // Without a compositor the shape already leaves the hole out; clearing pixels the shape
    // keeps would show black along its edge.
    if (SpotRect.isEmpty() || !m_translucent) return;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::transparent);
    if (Shape == TSpotShape::Circle) {
        p.setRenderHint(QPainter::Antialiasing, m_translucent);
        p.drawEllipse(QRectF(SpotRect));
    } else {
        p.fillRect(SpotRect, Qt::transparent);
    }
}

void TfrmSpot::mousePressEvent(QMouseEvent* e) {
    // The hole takes no input on a real display; the check keeps the rule where shapes are
    // not available.
    if (e->button() != Qt::LeftButton || Hole().contains(e->position().toPoint())) return;
    Dragging = true;
    m_pressPoint = e->globalPosition().toPoint();
    m_pressRect = SpotRect;
}

void TfrmSpot::mouseMoveEvent(QMouseEvent* e) {
    if (OnPointerMove) OnPointerMove();
    if (!Dragging) return;
    const QRect before = SpotRect;
    // The offset is taken from the press, not from the last move, so skipped moves cause no drift.
    // A press at (500, 400) and a pointer at (530, 390) shift the pressed rectangle by (30, -10).
    // The spot is not held inside the cover.
    SpotRect = m_pressRect.translated(e->globalPosition().toPoint() - m_pressPoint);
    if (SpotRect != before) SpotChanged(before);
}

void TfrmSpot::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Dragging = false;
}

// =============================================================================================
// Blind

TfrmWarp::TfrmWarp(QWidget* parent) : QWidget(parent, CoverFlags) {
    setObjectName(QStringLiteral("frmWarp"));
    // Qt skips erasing the background, so paintEvent has to fill the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true); // the sizing cursor follows the edges
    setMinimumSize(MinimumSide, MinimumSide);
    ApplyLanguageFont(this);
    btnClose = MakeCoverButton(this, QStringLiteral("btnClose"), CloseFace());
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);
    StayOnTop::AddFloating(this);
    StayOnTop::RestackOnPress(this);
}

void TfrmWarp::Place(const TCoverPlace& place) {
    setGeometry(place.Bounds);
    btnClose->move(place.CloseLeft, ButtonSize);
}

// Tests a band 13 pixels deep along each side and adds up the bits, so a corner gives two: (5, 5)
// yields EdgeLeft | EdgeTop = 3. In a blind 1920 wide the right band is x 1907 to 1919.
int TfrmWarp::EdgeAt(QPoint pos) const {
    int edges = EdgeNone;
    if (pos.x() < EdgeThickness && width() > 70) edges |= EdgeLeft;
    if (pos.y() < EdgeThickness && height() > 70) edges |= EdgeTop;
    if (pos.x() >= width() - EdgeThickness) edges |= EdgeRight;
    if (pos.y() >= height() - EdgeThickness) edges |= EdgeBottom;
    return edges;
}

// The size is corrected first, with left and top kept, and then the position, which keeps the
// size. On a 1920 wide screen a left of 1850 or more becomes 1851, leaving 69 pixels in view.
QRect TfrmWarp::Constrained(const QRect& frame) const {
    QRect r = frame;
    if (r.width() <= 70) r.setWidth(MinimumSide);
    if (r.height() <= 70) r.setHeight(MinimumSide);
    const QSize screen = ScreenSize ? ScreenSize()
                         : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size()
                                                            : QSize(1920, 1080);
    if (r.left() >= screen.width() - 70) r.moveLeft(screen.width() - 69);
    // ToolbarPosition and TopBottomHeight must be set by the owner, as Place does not fill them
    // in. With a 60 pixel bottom bar on a 1080 high screen, a top of 950 or more becomes 951.
    // Positions 3 and 4 leave the top as proposed.
    if (ToolbarPosition == 1) {
        if (r.top() >= screen.height() - TopBottomHeight - 70) r.moveTop(screen.height() - TopBottomHeight - 69);
    } else if (ToolbarPosition == 2 || ToolbarPosition == 5) {
        if (r.top() >= screen.height() - 70) r.moveTop(screen.height() - 69);
    }
    return r;
}

void TfrmWarp::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Keeps the close button two button widths from the right edge as the blind is resized; its
    // height on the sheet is the one given by Place.
    btnClose->move(width() - 2 * ButtonSize, btnClose->y());
}

void TfrmWarp::closeEvent(QCloseEvent* e) {
    m_edges = EdgeNone;
    QWidget::closeEvent(e);
    if (OnClosed) OnClosed();
}

void TfrmWarp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Grey);
    // The four edges: a raised band with grip lines, so that the teacher sees where to pull.
    const int t = EdgeThickness;
    const QRect bands[] = {QRect(0, 0, width(), t), QRect(0, height() - t, width(), t), QRect(0, 0, t, height()),
                           QRect(width() - t, 0, t, height())};
    for (const QRect& b : bands) p.fillRect(b, QColor(104, 104, 104));
    p.setPen(QColor(160, 160, 160));
    const int cx = width() / 2, cy = height() / 2;
    for (int i = -2; i <= 2; ++i) {
        // Five grip lines per band, 4 pixels apart around the middle, each running from 3 to 9 so
        // that 3 pixels stay free on both sides of the 13 pixel band.
        p.drawLine(cx + i * 4, 3, cx + i * 4, t - 4);
        p.drawLine(cx + i * 4, height() - t + 3, cx + i * 4, height() - 4);
        p.drawLine(3, cy + i * 4, t - 4, cy + i * 4);
        p.drawLine(width() - t + 3, cy + i * 4, width() - 4, cy + i * 4);
    }
}

void TfrmWarp::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_edges = EdgeAt(e->position().toPoint());
    // Kept in global coordinates because dragging the left or top edge moves the window, and with
    // it the local origin, under the pointer.
    m_pressPoint = e->globalPosition().toPoint();
    m_pressFrame = geometry();
}

void TfrmWarp::mouseMoveEvent(QMouseEvent* e) {
    if (OnPointerMove) OnPointerMove();
    // Also taken when an edge is still recorded but the left button is no longer held, so a missed
    // release cannot go on resizing.
    if (m_edges == EdgeNone || !(e->buttons() & Qt::LeftButton)) {
        const int edges = EdgeAt(e->position().toPoint());
        const bool horizontal = edges & (EdgeLeft | EdgeRight), vertical = edges & (EdgeTop | EdgeBottom);
        if (horizontal && vertical)
            setCursor((edges == (EdgeLeft | EdgeTop) || edges == (EdgeRight | EdgeBottom)) ? Qt::SizeFDiagCursor
                                                                                         : Qt::SizeBDiagCursor);
        else if (horizontal) setCursor(Qt::SizeHorCursor);
        else if (vertical) setCursor(Qt::SizeVerCursor);
        else unsetCursor();
        return;
    }
    // The dragged edges follow the pointer; the opposite ones stay where they are.
    const QPoint d = e->globalPosition().toPoint() - m_pressPoint;
    const QRect f = m_pressFrame;
    int left = f.left(), top = f.top(), right = f.right(), bottom = f.bottom();
    // QRect's right is left + width - 1, hence MinimumSide - 1. With a frame from 0 to 1919 and
    // the left edge pulled 1900 to the right, left becomes min(1900, 1919 - 70) = 1849, which is
    // 71 wide. Stopping the moving edge here keeps the opposite one fixed; Constrained would widen
    // the frame to the right instead.
    if (m_edges & EdgeLeft) left = std::min(f.left() + d.x(), right - (MinimumSide - 1));
    if (m_edges & EdgeRight) right = std::max(f.right() + d.x(), left + (MinimumSide - 1));
    if (m_edges & EdgeTop) top = std::min(f.top() + d.y(), bottom - (MinimumSide - 1));
    if (m_edges & EdgeBottom) bottom = std::max(f.bottom() + d.y(), top + (MinimumSide - 1));
    const QRect next = Constrained(QRect(QPoint(left, top), QPoint(right, bottom)));
    if (next != geometry()) setGeometry(next);
}

void TfrmWarp::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_edges = EdgeNone;
}
