#include "desktop/WinMode.h"

#include "platform/WindowSystem.h"

#include "base/Lang.h"
#include "base/SysUtils.h"
#include "platform/WindowShape.h"
#include "toolbars/ToolState.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSlider>
#include <QStyleHints>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace {

// The see-through key colour of the overlay.
const QColor KeyColour(0, 255, 0);

constexpr int ColorPanelW = 40, ColorPanelH = 576;
constexpr int WidthPanelW = 40, WidthPanelH = 169;

constexpr std::array<int, StripButtonCount> TopKind2 = {471, 509, 547, 585, 623, 661, 700};
constexpr std::array<int, StripButtonCount> TopKind1 = {0, 0, 0, 0, 545, 583, 622};
constexpr std::array<int, StripButtonCount> HintKeys = {963, 921, 962, 931, 902, 954, 958};
constexpr std::array<const char*, StripButtonCount> ButtonNames = {"btnColor",   "btnPenWidth",    "btnEraser", "btnEraseAll",
                                                                   "btnCapture", "btnSelCapture", "btnRestore"};

bool IsPaletteColour(TColor c) {
    for (int i = 0; i < 16; ++i)
        if (PenPalette[size_t(i)] == c) return true;
    return false;
}

// The pen cursor: a slanted pen whose tip is the hot spot.
QImage PenCursorImage() {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPolygon body;
    body << QPoint(1, 30) << QPoint(4, 22) << QPoint(22, 4) << QPoint(27, 9) << QPoint(9, 27);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(body);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygon() << QPoint(1, 30) << QPoint(4, 22) << QPoint(9, 27));
    p.drawLine(QPoint(18, 8), QPoint(23, 13));
    return img;
}

} // namespace

namespace {

// A transparent ink layer of `size`. Transparent premultiplied pixels are all zero, so zeroed
// memory is a cleared layer already: the system hands it out without touching the 8 MB of a
// full-HD screen, which the teacher would otherwise wait for at every entry.
QImage ClearInkLayer(QSize size) {
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    void* bits = std::calloc(size_t(bytesPerLine) * size_t(qMax(size.height(), 1)), 1);
    if (!bits) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        return img;
    }
    return QImage(static_cast<uchar*>(bits), size.width(), size.height(), bytesPerLine,
                  QImage::Format_ARGB32_Premultiplied, [](void* p) { std::free(p); }, bits);
}

// The ink of `r` as a shaped window shows it: a window's shape takes a pixel whole or not at
// all, so every pixel the ink touches is shown fully in the ink's own colour (a faint edge
// pixel blended over the key colour would show green, and leaving the faint ones out would
// break a thin line into dots); the others are left transparent.
QImage SolidInk(const QImage& ink, const QRect& r) {
    QImage out = ink.copy(r).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qAlpha(line[x]) ? (line[x] | 0xff000000u) : 0u;
    }
    return out;
}

} // namespace

bool WindowModeAvailable(QString* why) {
    if (WindowSystem() == TWindowSystem::Wayland) {
        // A Wayland overlay needs the compositor's layer protocol or a pen/pointer switch of
        // its own; until then an overlay would be just another window that blocks the clicks.
        if (why)
            *why = QStringLiteral("Window mode is not available on this Wayland desktop yet. "
                                  "Log in to an X11 session to draw over other programs.");
        return false;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    TXDisplay* dpy = QtX11Display();
    if (CompositorRunning(dpy) || ShapeExtensionPresent(dpy)) return true;
    if (why)
        *why = QStringLiteral("Window mode needs a compositing manager or the X Shape extension, "
                              "and this desktop has neither.");
    return false;
}

TfrmWinMode::TfrmWinMode(int kind, TColor penColor, int penWidth, QWidget* parent)
    // Past the window manager: a managed window's frame would take the clicks that the
    // overlay's input shape lets through, and a window manager restacks managed windows
    // (a program the teacher clicks into is raised) but never above this one.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint),
      Tag(kind),
      PenColor(penColor),
      PenWidth(qBound(1, penWidth, 10)),
      m_pen(&m_ink) {
    setObjectName(QStringLiteral("frmWinMode"));
    setWindowTitle(QStringLiteral("Chalkon 4"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_composited = QGuiApplication::platformName() != QLatin1String("xcb") || CompositorRunning(QtX11Display());
    // Transparent pixels need an ARGB window, which shows black without a compositor; there
    // the bounding shape does the cutting and the background may as well be the key colour.
    if (m_composited) setAttribute(Qt::WA_TranslucentBackground);
    // Shaped: the paint covers every pixel of its region with the key colour and the ink, so
    // the background fill Qt would do first (on every exposure the growing shape brings) is
    // wasted work.
    else setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect g = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    setGeometry(0, 0, g.width(), g.height());
    m_ink = ClearInkLayer(g.size());

    auto timer = [this](QTimer*& t, const char* name) {
        t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(100);
        t->setSingleShot(true);
    };
    timer(tmrMouseWait, "tmrMouseWait");
    timer(tmrSelCapture, "tmrSelCapture");
    connect(tmrMouseWait, &QTimer::timeout, this, [this] { HoldTimerFired(); });
    connect(tmrSelCapture, &QTimer::timeout, this, [this] {
        if (OnRegionCapture) OnRegionCapture();
    });

    BuildStrips();
    Setup();
}

TfrmWinMode::~TfrmWinMode() {
    if (Hook) Hook->KillHook();
}

unsigned long TfrmWinMode::NativeId() {
    return QGuiApplication::platformName() == QLatin1String("xcb") ? (unsigned long)winId() : 0;
}

void TfrmWinMode::BuildStrips() {
    for (int s = 0; s < 2; ++s) {
        const bool left = s == 0;
        auto* strip = new TWinModeStrip(this, left ? QStringLiteral("pnlToolL") : QStringLiteral("pnlToolR"), left);
        (left ? pnlToolL : pnlToolR) = strip;
        strip->installEventFilter(this);
        strip->OnPress = [this, left] { OpenStrip(left); };
        for (int b = 0; b < StripButtonCount; ++b) {
            auto* btn = new TWinModeButton(strip, QLatin1String(ButtonNames[size_t(b)]) + (left ? "L" : "R"));
            strip->Buttons[size_t(b)] = btn;
            const auto which = TStripButton(b);
            btn->OnClick = [this, which, left] {
                switch (which) {
                case TStripButton::Color: ShowColorPanel(!left); break;
                case TStripButton::PenWidth: ShowWidthPanel(!left); break;
                case TStripButton::Eraser: ToggleEraser(); break;
                case TStripButton::EraseAll: EraseAll(); break;
                case TStripButton::Capture:
                    if (OnScreenCapture) OnScreenCapture();
                    break;
                case TStripButton::SelCapture:
                    ParkStrips();
                    if (OnRegionCapture) OnRegionCapture();
                    break;
                case TStripButton::Restore:
                    if (OnRestore) OnRestore();
                    break;
                default: break;
                }
            };
        }
        auto* b = strip->Buttons.data();
        b[int(TStripButton::Color)]->Picture = [this](QPainter& p, const QRect& r) {
            p.setPen(QPen(Qt::black, 1));
            if (IsPaletteColour(PenColor)) {
                p.setBrush(InkColor(PenColor));
                p.drawEllipse(r);
            } else {
                // A colour outside the palette: the automatic colour's picture.
                QConicalGradient grad(r.center(), 0);
                grad.setColorAt(0, Qt::red);
                grad.setColorAt(0.33, Qt::green);
                grad.setColorAt(0.66, Qt::blue);
                grad.setColorAt(1, Qt::red);
                p.setBrush(grad);
                p.drawEllipse(r);
            }
        };
        b[int(TStripButton::PenWidth)]->Picture = [this](QPainter& p, const QRect& r) {
            p.setPen(QPen(Qt::black, std::max(1, PenWidth), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(r.left() + 2, r.bottom() - 2, r.right() - 2, r.top() + 2);
        };
        b[int(TStripButton::Eraser)]->Picture = [this](QPainter& p, const QRect& r) {
            if (m_eraserOn) { // back to the pen
                p.setPen(QPen(Qt::black, 1));
                p.setBrush(Qt::white);
                p.drawPolygon(QPolygon() << r.bottomLeft() << QPoint(r.left() + 4, r.bottom() - 8)
                                         << QPoint(r.right() - 4, r.top()) << QPoint(r.right(), r.top() + 4)
                                         << QPoint(r.left() + 8, r.bottom() - 4));
            } else {
                p.setPen(QPen(Qt::black, 1));
                p.setBrush(QColor(255, 160, 170));
                p.drawRoundedRect(r.adjusted(0, 5, 0, -5), 3, 3);
            }
        };
        b[int(TStripButton::EraseAll)]->Picture = [](QPainter& p, const QRect& r) {
            p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(r.topLeft() + QPoint(3, 3), r.bottomRight() - QPoint(3, 3));
            p.drawLine(r.topRight() + QPoint(-3, 3), r.bottomLeft() + QPoint(3, -3));
        };
        b[int(TStripButton::Capture)]->Picture = [](QPainter& p, const QRect& r) {
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0, 3, 0, -3));
            p.drawEllipse(r.center(), 4, 4);
        };
        b[int(TStripButton::SelCapture)]->Picture = [](QPainter& p, const QRect& r) {
            p.setPen(QPen(Qt::black, 2, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(1, 3, -1, -3));
        };
        b[int(TStripButton::Restore)]->Picture = [](QPainter& p, const QRect& r) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::white);
            p.drawRect(r.adjusted(3, 0, -3, 0));
            for (int y = r.top() + 5; y < r.bottom() - 2; y += 5) p.drawLine(r.left() + 6, y, r.right() - 6, y);
        };
    }

    // The colour panel: entries 0..7 from the top, then 15 down to 8.
    pnlColor = new QWidget(this);
    pnlColor->setObjectName(QStringLiteral("pnlColor"));
    pnlColor->setFixedSize(ColorPanelW, ColorPanelH);
    pnlColor->setAutoFillBackground(true);
    pnlColor->setPalette(QPalette(QColor(240, 240, 240)));
    for (int i = 0; i < 16; ++i) {
        auto* btn = new TWinModeButton(pnlColor, QStringLiteral("ImageButton%1").arg(i + 1));
        btn->Tag = i;
        btn->move(0, i < 8 ? i * 36 : 540 - (i - 8) * 36);
        btn->setToolTip(LangText(u"Hint", PenPaletteTable[size_t(i)].HintKey));
        btn->Picture = [i](QPainter& p, const QRect& r) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(InkColor(PenPalette[size_t(i)]));
            p.drawRect(r);
        };
        btn->OnClick = [this, i] { ChooseColor(i); };
        ColorButtons[size_t(i)] = btn;
    }
    pnlColor->hide();

    pnlPenWidth = new QWidget(this);
    pnlPenWidth->setObjectName(QStringLiteral("pnlPenWidth"));
    pnlPenWidth->setFixedSize(WidthPanelW, WidthPanelH);
    pnlPenWidth->setAutoFillBackground(true);
    pnlPenWidth->setPalette(QPalette(QColor(240, 240, 240)));
    trPenWidth = new QSlider(Qt::Vertical, pnlPenWidth);
    trPenWidth->setObjectName(QStringLiteral("trPenWidth"));
    trPenWidth->setRange(1, 10);
    trPenWidth->setGeometry(6, 4, 29, 162);
    connect(trPenWidth, &QSlider::valueChanged, this, [this](int v) {
        if (pnlPenWidth->isVisible()) ChooseWidthFromTrack(v);
    });
    pnlPenWidth->hide();

    pnlEraser = new QWidget(this);
    pnlEraser->setObjectName(QStringLiteral("pnlEraser"));
    pnlEraser->setFixedSize(40, 36);
    pnlEraser->setAttribute(Qt::WA_TransparentForMouseEvents);
    pnlEraser->setAutoFillBackground(true);
    pnlEraser->setPalette(QPalette(QColor(255, 160, 170)));
    pnlEraser->hide();
}

void TfrmWinMode::PlaceButtons() {
    const bool drawing = Tag == 2;
    for (TWinModeStrip* strip : {pnlToolL, pnlToolR}) {
        const int x = strip->Left ? 12 : 32;
        for (int b = 0; b < StripButtonCount; ++b) {
            TWinModeButton* btn = strip->Buttons[size_t(b)];
            const bool drawingButton = b <= int(TStripButton::EraseAll);
            btn->setVisible(drawing || !drawingButton);
            btn->move(x, drawing ? TopKind2[size_t(b)] : TopKind1[size_t(b)]);
        }
        // The picture: a rounded panel around the buttons shown.
        const int first = drawing ? TopKind2.front() : TopKind1[size_t(TStripButton::Capture)];
        const int last = (drawing ? TopKind2.back() : TopKind1.back()) + ButtonH;
        strip->Body = QRect(0, first - 20, StripWidth, last - first + 40);
        strip->setMask(strip->Shape());
    }
}

void TfrmWinMode::Setup() {
    // 1. Hints.
    for (TWinModeStrip* strip : {pnlToolL, pnlToolR})
        for (int b = 0; b < StripButtonCount; ++b)
            strip->Buttons[size_t(b)]->setToolTip(LangText(u"Hint", HintKeys[size_t(b)]));
    if (Tag == 2) {
        // 2. The pen, the hook and its cursor; the hook starts once the window exists.
        Hook = new TMouseHook(this);
        Hook->OnPress = [this](const TMouseHookEvent& e) { HookPress(e); };
        Hook->OnMove = [this](const TMouseHookEvent& e) { HookMove(e); };
        Hook->OnRelease = [this](const TMouseHookEvent& e) { HookRelease(e); };
        Hook->SetPenCursor(PenCursorImage(), QPoint(1, 30));
        trPenWidth->setValue(10 - PenWidth + 1);
        SetEraser(false);
    }
    // 3./4. Park, place the buttons for the kind, cut the strips.
    PlaceButtons();
    ParkStrips();
}

void TfrmWinMode::ShowOverlay() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect g = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    setGeometry(0, 0, g.width(), g.height());
    // Shaped before it is mapped: no full-screen flash of the key colour.
    NativeId();
    ApplyShapes();
    show();
    raise();
    ApplyShapes();
    if (Hook) {
        FlushDisplay(QtX11Display());
        if (const unsigned long id = NativeId()) {
            Hook->SetControlRegion(ControlRegion());
            Hook->RunHook(id);
        }
        InstallPenCursors();
    }
}

void TfrmWinMode::SuspendForCapture() {
    tmrMouseWait->stop();
    // A press the hook reported is over: its release goes to the capture.
    m_waitingForHold = m_pressPending = m_undecided = false;
    m_released = true;
    if (Hook) {
        if (m_pen.InStroke()) m_pen.DropStroke();
        RestoreSystemCursors();
        Hook->KillHook();
    }
    ParkStrips();
}

void TfrmWinMode::ResumeAfterCapture() {
    if (m_leaving) return;
    ShowOverlay();
    SetEraser(false);
}

void TfrmWinMode::CloseForLeave() {
    m_leaving = true;
    close();
}

void TfrmWinMode::closeEvent(QCloseEvent* e) {
    // Closing the overlay: the hook stops and the desktop's cursors come back.
    if (Hook) {
        RestoreSystemCursors();
        Hook->KillHook();
    }
    tmrMouseWait->stop();
    tmrSelCapture->stop();
    QWidget::closeEvent(e);
    // Closed from outside (the window manager): the notes must come back, or the teacher is
    // left with no window at all.
    if (!m_leaving && OnRestore) QTimer::singleShot(0, this, [cb = OnRestore] { cb(); });
    m_leaving = true;
}

void TfrmWinMode::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && Tag != 2 && !isActiveWindow()) ParkStrips();
}

bool TfrmWinMode::eventFilter(QObject* watched, QEvent* e) {
    // Kind 1: the overlay never holds the focus (no window manager sees it), so an open strip
    // goes back to the edge once the pointer leaves it for the program below.
    if (Tag != 2 && e->type() == QEvent::Leave && (watched == pnlToolL || watched == pnlToolR)) {
        auto* strip = static_cast<QWidget*>(watched);
        const bool open = strip == pnlToolL ? strip->x() == 0 : strip->x() == width() - StripWidth;
        if (open && !strip->rect().contains(strip->mapFromGlobal(QCursor::pos()))) ParkStrips();
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmWinMode::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (m_ink.size() != size()) {
        QImage grown = ClearInkLayer(size());
        QPainter(&grown).drawImage(0, 0, m_ink);
        m_ink = grown;
    }
    if (pnlToolL) ParkStrips();
}

// ---------------------------------------------------------------------------------------------
// Shapes

QRegion TfrmWinMode::ControlRegion() const {
    QRegion r;
    for (const TWinModeStrip* strip : {pnlToolL, pnlToolR})
        if (strip && strip->isVisible()) r += strip->Shape().translated(strip->pos());
    for (const QWidget* panel : {pnlColor, pnlPenWidth})
        if (panel && panel->isVisible()) r += panel->geometry();
    return r & rect();
}

void TfrmWinMode::ApplyShapes() {
    const QRegion controls = ControlRegion();
    if (Hook) Hook->SetControlRegion(controls);
    const unsigned long id = testAttribute(Qt::WA_WState_Created) ? NativeId() : 0;
    if (!id) return;
    TXDisplay* dpy = QtX11Display();
    // Click-through everywhere but on the controls (in kind 2 the hook catches the rest).
    SetWindowInputRegion(dpy, id, controls);
    if (!m_composited) {
        QRegion visible = controls + m_inkShape;
        if (pnlEraser->isVisible()) visible += pnlEraser->geometry();
        SetWindowBoundingRegion(dpy, id, visible);
    }
    FlushDisplay(dpy);
}

void TfrmWinMode::InkDrawn(const QRect& dirty) {
    const QRect r = dirty & m_ink.rect();
    if (r.isEmpty()) return;
    m_inkBounds |= r;
    update(r);
    if (m_composited) return;
    // Without a compositor only the ink's own pixels may join the window's shape.
    const QImage part = SolidInk(m_ink, r);
    const QRegion drawn = QRegion(QBitmap::fromImage(part.createAlphaMask(Qt::ThresholdAlphaDither))).translated(r.topLeft());
    if (drawn.isEmpty()) return;
    m_inkShape += drawn;
    if (const unsigned long id = NativeId()) {
        QVector<QRect> rects(drawn.begin(), drawn.end());
        UniteWindowBounding(QtX11Display(), id, rects);
    }
}

void TfrmWinMode::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (m_composited) {
        // A translucent window's region comes cleared to transparent from the backing store,
        // so only the part that may hold ink is copied: on entry, with nothing drawn yet,
        // the full-screen paint is the clearing alone.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : e->region())
            if (const QRect part = r & m_inkBounds; !part.isEmpty()) p.drawImage(part, m_ink, part);
        return;
    }
    // Shaped: the key colour, and the ink solid where it is (see SolidInk).
    for (const QRect& r : e->region()) {
        p.fillRect(r, KeyColour);
        if (const QRect part = r & m_inkBounds; !part.isEmpty()) p.drawImage(part.topLeft(), SolidInk(m_ink, part));
    }
}

// ---------------------------------------------------------------------------------------------
// Strips and panels

void TfrmWinMode::ParkStrips() {
    const int top = (height() - StripHeight) / 2;
    pnlToolL->move(-(StripWidth - StripVisible), top);
    pnlToolR->move(width() - StripVisible, top);
    pnlToolL->show();
    pnlToolR->show();
    ApplyShapes();
}

void TfrmWinMode::OpenStrip(bool left) {
    pnlColor->hide();
    pnlPenWidth->hide();
    const int top = (height() - StripHeight) / 2;
    TWinModeStrip* strip = left ? pnlToolL : pnlToolR;
    TWinModeStrip* other = left ? pnlToolR : pnlToolL;
    other->move(other->Left ? -(StripWidth - StripVisible) : width() - StripVisible, top);
    const int open = left ? 0 : width() - StripWidth;
    if (GetOSName() == QLatin1String("Vista")) {
        // The sliding strip of that system, in 2-pixel steps.
        if (left && strip->x() == -(StripWidth - StripVisible)) {
            for (int x = -68; x <= 0; x += 2) {
                strip->move(x, top);
                QThread::msleep(10);
                QApplication::processEvents();
            }
        } else if (!left && strip->x() == width() - StripVisible) {
            for (int k = 0; k < (StripWidth - StripVisible) / 2 + 1; ++k) {
                strip->move(strip->x() - 2, top);
                QThread::msleep(10);
                QApplication::processEvents();
            }
        }
    }
    strip->move(open, top);
    ApplyShapes();
}

void TfrmWinMode::ShowColorPanel(bool fromRight) {
    const int left = fromRight ? pnlToolR->x() - ColorPanelW : StripWidth;
    pnlColor->move(left, (height() - ColorPanelH) / 2);
    pnlPenWidth->hide();
    pnlColor->show();
    pnlColor->raise();
    ApplyShapes();
}

void TfrmWinMode::ShowWidthPanel(bool fromRight) {
    TWinModeStrip* strip = fromRight ? pnlToolR : pnlToolL;
    const int buttonTop = strip->Buttons[size_t(TStripButton::PenWidth)]->y();
    const int left = fromRight ? pnlToolR->x() - WidthPanelW : StripWidth;
    pnlPenWidth->move(left, strip->y() + buttonTop);
    pnlColor->hide();
    {
        const QSignalBlocker block(trPenWidth);
        trPenWidth->setValue(10 - PenWidth + 1);
    }
    pnlPenWidth->show();
    pnlPenWidth->raise();
    ApplyShapes();
}

void TfrmWinMode::ChooseColor(int paletteIndex) {
    PenColor = PenPalette[size_t(qBound(0, paletteIndex, 15))];
    for (TWinModeStrip* strip : {pnlToolL, pnlToolR}) strip->Buttons[size_t(TStripButton::Color)]->update();
    pnlColor->hide();
    if (OnPenColor) OnPenColor(PenColor);
    SetEraser(false);
    ApplyShapes();
}

void TfrmWinMode::ChooseWidthFromTrack(double value) {
    PenWidth = qBound(1, int(std::lround(10 - value + 1)), 10);
    for (TWinModeStrip* strip : {pnlToolL, pnlToolR}) strip->Buttons[size_t(TStripButton::PenWidth)]->update();
    if (OnPenWidth) OnPenWidth(PenWidth);
    SetEraser(false);
}

void TfrmWinMode::ToggleEraser() { SetEraser(!m_eraserOn); }

void TfrmWinMode::SetEraser(bool on) {
    m_eraserOn = on;
    for (TWinModeStrip* strip : {pnlToolL, pnlToolR}) {
        TWinModeButton* b = strip->Buttons[size_t(TStripButton::Eraser)];
        b->Tag = on ? 1 : 0;
        b->setToolTip(LangText(u"Hint", on ? 923 : 962));
        b->update();
    }
    if (!on && pnlEraser->isVisible()) {
        pnlEraser->hide();
        ApplyShapes();
    }
}

void TfrmWinMode::EraseAll() {
    m_ink.fill(Qt::transparent);
    m_inkBounds = QRect();
    m_inkShape = QRegion();
    update();
    SetEraser(false);
    ApplyShapes();
}

void TfrmWinMode::EraseAt(const QPoint& p) {
    const QRect old = pnlEraser->geometry();
    pnlEraser->move(p.x() - pnlEraser->width() / 2, p.y() - pnlEraser->height() / 2);
    // What the eraser covers returns to the key colour.
    const QRect r = pnlEraser->geometry() & m_ink.rect();
    QPainter painter(&m_ink);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(r, Qt::transparent);
    painter.end();
    update(r | old);
    if (!m_composited) {
        m_inkShape -= r;
        QRegion visible = ControlRegion() + m_inkShape;
        if (pnlEraser->isVisible()) visible += pnlEraser->geometry();
        if (const unsigned long id = NativeId()) SetWindowBoundingRegion(QtX11Display(), id, visible);
    }
}

// ---------------------------------------------------------------------------------------------
// Cursors and injection

void TfrmWinMode::InstallPenCursors() {
    if (m_cursorState == TCursorState::Installed) return;
    m_cursorState = TCursorState::Installed;
    if (Hook) Hook->ShowPenCursor(true);
}

void TfrmWinMode::RestoreSystemCursors() {
    if (m_cursorState != TCursorState::Installed) return;
    m_cursorState = TCursorState::Restored;
    if (Hook) Hook->ShowPenCursor(false);
}

void TfrmWinMode::Inject(bool down) {
    if (Hook) Hook->InjectButton(down);
}

// ---------------------------------------------------------------------------------------------
// The hook messages

void TfrmWinMode::HookPress(const TMouseHookEvent& e) {
    const QPoint p(e.X, e.Y);
    pnlColor->hide();
    pnlPenWidth->hide();
    ParkStrips();
    if (m_eraserOn) {
        pnlEraser->show();
        pnlEraser->raise();
        EraseAt(p);
        ApplyShapes();
        return;
    }
    m_pressPending = true;
    if (e.ExtraInfo == 0) {
        tmrMouseWait->start();
        m_waitingForHold = true;
    }
    m_pressPt = p;
    m_lastMovePt = p;
    if (m_pen.InStroke()) m_pen.DropStroke();
    m_pen.StrokeColor = PenColor;
    m_pen.BaseWidth = PenWidth;
    m_pen.SmoothMode = smLine;
    m_pen.DrawLive = true;
    m_pen.DabMode = false;
    m_pen.CurWidth = 0;
    m_pen.BeginStroke(nullptr, p.x(), p.y());
    InkDrawn(m_pen.TakeDirtyRect());
    m_strokeDrawn = false;
    m_undecidedMoves = 0;
    m_mode = 0;
    m_undecided = true;
    m_released = false;
}

void TfrmWinMode::HookMove(const TMouseHookEvent& e) {
    const QPoint p(e.X, e.Y);
    if (m_eraserOn) {
        if (pnlEraser->isVisible()) EraseAt(p);
        return;
    }
    m_lastMovePt = p;
    auto addPoint = [this, p] {
        if (!m_pen.InStroke()) return;
        m_pen.CurWidth = 0;
        m_pen.AddPoint(p.x(), p.y());
        m_pen.PrevWidth = 0;
        m_strokeDrawn = true;
        InkDrawn(m_pen.TakeDirtyRect());
    };
    if (e.ExtraInfo == OtherInjectorMark) {
        if (m_released) InstallPenCursors();
        ModeMove(e, 2);
    } else if (e.ExtraInfo != 0) {
        ModeMove(e, 1);
    } else {
        tmrMouseWait->stop();
        if (m_waitingForHold) {
            addPoint();
        } else {
            if (m_pressPending) Inject(true);
            m_waitingForHold = false;
            m_pressPending = false;
        }
    }
}

void TfrmWinMode::ModeMove(const TMouseHookEvent& e, int threshold) {
    const QPoint p(e.X, e.Y);
    if (m_mode == 1 && !m_released) {
        if (m_pen.InStroke()) {
            m_pen.CurWidth = 0;
            m_pen.AddPoint(p.x(), p.y());
            m_strokeDrawn = true;
            InkDrawn(m_pen.TakeDirtyRect());
        }
    } else if (m_mode == 2 && m_pressPending) {
        Inject(true);
        m_pressPending = false;
    } else if (m_mode == 0 && m_undecided) {
        Decide(p, threshold);
    }
}

void TfrmWinMode::DecideOnce(int dx, int dy, int threshold, bool dyFirst) {
    const bool xOver = dx > threshold;
    const bool yOver = threshold == 1 ? dy >= 1 : dy > threshold;
    if (dyFirst ? (yOver || xOver) : (xOver || yOver)) {
        m_mode = 1;
        InstallPenCursors();
    }
    if (m_mode != 1) {
        ++m_undecidedMoves;
        if (m_undecidedMoves == 10) {
            m_mode = 2;
            RestoreSystemCursors();
        }
    }
}

void TfrmWinMode::Decide(const QPoint& p, int threshold) {
    const int dx = std::abs(m_pressPt.x() - p.x()), dy = std::abs(m_pressPt.y() - p.y());
    DecideOnce(dx, dy, threshold, false);
    DecideOnce(dx, dy, threshold, true);
}

void TfrmWinMode::HoldTimerFired() {
    m_waitingForHold = false;
    m_pressPending = false;
    tmrMouseWait->stop();
    RestoreSystemCursors();
    // Held still: this press belongs to the program below, and so does the drag that follows.
    if (m_pen.InStroke()) m_pen.DropStroke();
    Inject(true);
}

void TfrmWinMode::EndStroke() {
    if (!m_pen.InStroke()) return;
    if (m_strokeDrawn) {
        m_pen.EndStroke(m_lastMovePt.x(), m_lastMovePt.y(), true);
        InkDrawn(m_pen.TakeDirtyRect());
    } else {
        m_pen.DropStroke();
    }
}

void TfrmWinMode::HookRelease(const TMouseHookEvent& e) {
    const QPoint p(e.X, e.Y);
    if (m_eraserOn) {
        pnlEraser->hide();
        pnlEraser->move(p.x() - pnlEraser->width() / 2, p.y() - pnlEraser->height() / 2);
        ApplyShapes();
        return;
    }
    // Released without having moved: a click, however short (a tap of a touch screen, a
    // touchpad or a board's pen lasts a few tens of milliseconds). Only a drag is ink.
    const bool click = m_pressPending && !m_strokeDrawn && m_mode != 1;
    m_waitingForHold = false;
    m_pressPending = false;
    tmrMouseWait->stop();
    m_undecidedMoves = 0;
    m_released = true;
    m_undecided = false;
    EndStroke();
    InstallPenCursors();
    if (click) {
        // The program below gets the whole click now; two of them in a row are a double click
        // there, by its own clock.
        if (Hook) Hook->PassClick(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        return;
    }
    Inject(false);
}
