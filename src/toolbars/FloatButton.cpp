/*
 * Turns picture names into the shaped buttons and windows of the floating ring. Names are resolved
 * through one picture cache shared by both classes, and the idle or background picture is also
 * scanned for its outline, which becomes the widget's mask. A button stores just names and two
 * flags, pressed and hover; its events change the flags and ask for a repaint, and the picture is
 * chosen when painting. Since pixmaps are involved, the QGuiApplication must exist first and calls
 * belong on the GUI thread.
 */
#include "toolbars/FloatButton.h"

#include "toolbars/ToolPictures.h"
#include "widgets/LangFont.h"
#include "widgets/StayOnTop.h"

#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVector>

// The resource initialiser lives in a static library: reference it so the linker keeps it.
static void InitFloatArt() {
    // Runs once, on the first call. The function stays outside the unnamed namespace because
    // Q_INIT_RESOURCE declares the initialiser where it is used, and inside a namespace that name
    // would not link.
    static const bool done = [] {
        Q_INIT_RESOURCE(float_art);
        return true;
    }();
    (void)done;
}

namespace {

QString FloatResource(const QString& upper) { return QStringLiteral(":/float-art/") + upper + QStringLiteral(".png"); }

} // namespace

QPixmap FloatPicture(const QString& name) {
    InitFloatArt();
    // Pictures are swapped on every tool change and hover: decode each once.
    static QHash<QString, QPixmap> cache;
    // Resource paths are case-sensitive, so "f_ring" and "F_RING" must become one key.
    const QString key = name.toUpper();
    const auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    QPixmap pm;
    if (!key.isEmpty()) {
        const QString own = FloatResource(key);
        pm = QFile::exists(own) ? QPixmap::fromImage(QImage(own)) : ToolPicture(key);
    }
    // A null result is stored too, so a name without a picture is searched for once and stays null
    // from then on.
    cache.insert(key, pm);
    return pm;
}

bool FloatPictureExists(const QString& name) {
    InitFloatArt();
    return !name.isEmpty() && (QFile::exists(FloatResource(name.toUpper())) || ToolPictureExists(name));
}

QRegion RegionFromPicture(const QImage& picture) {
    if (picture.isNull()) return {};
    // Gives one 32-bit QRgb per pixel, which the cast of the scan line below relies on.
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = img.pixel(0, 0);
    QVector<QRect> runs;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int x = 0;
        const int w = img.width();
        while (x < w) {
            while (x < w && line[x] == key) ++x;
            const int start = x;
            while (x < w && line[x] != key) ++x;
            // With K as the key colour, a row K K A A K B yields runs at x = 2, width 2, and x =
            // 5, width 1. The test drops the empty run left when a row ends in key pixels.
            if (x > start) runs.append(QRect(start, y, x - start, 1));
        }
    }
    QRegion region;
    // Runs of one-pixel rows, each row sorted by x and never touching: already in the
    // banded order a region is made of.
    if (!runs.isEmpty()) region.setRects(runs.constData(), int(runs.size()));
    return region;
}

// ---------------------------------------------------------------------------------------------

TRegionButton::TRegionButton(QWidget* parent, const QString& objectName) : QWidget(parent) {
    setObjectName(objectName);
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(false);
}

void TRegionButton::SetPictures(const QString& idle, const QString& up, const QString& down, const QString& disabled) {
    PicIdle = idle;
    PicUp = up;
    PicDown = down;
    PicDsbld = disabled;
    // Must follow the assignments, as Recut reads PicIdle.
    Recut();
    update();
}

void TRegionButton::Recut() {
    const QPixmap pm = FloatPicture(PicIdle);
    // With no idle picture the button keeps its former size and mask.
    if (pm.isNull()) return;
    if (size() != pm.size()) resize(pm.size());
    if (CropMode && m_cutFor != PicIdle) {
        // Pictures of one button share their outline; cut once per idle picture.
        setMask(RegionFromPicture(pm.toImage()));
        m_cutFor = PicIdle;
    }
}

// Disabled wins over pressed, and pressed over hover. An empty name falls through: a pressed
// button without a down picture shows the up picture while hovered, else the idle one.
QString TRegionButton::CurrentPicture() const {
    if (!isEnabled()) return PicDsbld.isEmpty() ? PicIdle : PicDsbld;
    if (m_pressed && !PicDown.isEmpty()) return PicDown;
    if (m_hover && !PicUp.isEmpty()) return PicUp;
    return PicIdle;
}

QImage TRegionButton::CurrentImage() const { return FloatPicture(CurrentPicture()).toImage(); }

void TRegionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, FloatPicture(CurrentPicture()));
}

void TRegionButton::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QWidget::enterEvent(e);
}

void TRegionButton::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QWidget::leaveEvent(e);
}

void TRegionButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    emit mouseDown(e->button(), e->globalPosition().toPoint());
}

void TRegionButton::mouseMoveEvent(QMouseEvent* e) {
    // While held, the pressed look follows whether the pointer is still on the button.
    if (e->buttons() & Qt::LeftButton) {
        // An empty mask means the button was not cut, so its whole rectangle counts.
        const bool inside = mask().isEmpty() ? rect().contains(e->position().toPoint())
                                             : mask().contains(e->position().toPoint());
        if (inside != m_hover) {
            m_hover = inside;
            update();
        }
    }
}

void TRegionButton::mouseReleaseEvent(QMouseEvent* e) {
    const bool wasPressed = m_pressed && e->button() == Qt::LeftButton;
    if (e->button() == Qt::LeftButton) m_pressed = false;
    const QPoint at = e->position().toPoint();
    const bool inside = mask().isEmpty() ? rect().contains(at) : mask().contains(at);
    // Requested before the signals, since a handler may delete the button.
    update();
    // The handlers may hide or move this button: take what is needed first.
    QPointer<TRegionButton> self(this);
    emit mouseUp(e->button(), e->globalPosition().toPoint());
    // A click needs a left press and release, both on this button, with the release inside the
    // outline. A press dragged off raises mouseUp alone. Enabled is read here because a mouseUp
    // handler may have changed it.
    if (self && wasPressed && inside && isEnabled()) emit clicked();
}

void TRegionButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        // A disabled widget gets no mouse release, so a held press would otherwise still show
        // after enabling.
        if (!isEnabled()) m_pressed = m_hover = false;
        update();
    }
    QWidget::changeEvent(e);
}

// ---------------------------------------------------------------------------------------------

TFloatForm::TFloatForm(const QString& objectName, const QString& background, QSize size, bool topmost)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | (topmost ? Qt::WindowStaysOnTopHint : Qt::Widget)),
      Background(background) {
    setObjectName(objectName);
    ApplyLanguageFont(this); // the ring and every palette are windows of their own
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing a palette must not take the keyboard focus from the page.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(size);
    const QPixmap bg = FloatPicture(background);
    if (!bg.isNull()) setMask(RegionFromPicture(bg.toImage()));
    // The ring and its palettes float over the full-screen page, with or without a window
    // manager.
    StayOnTop::AddFloating(this);
}

void TFloatForm::SetTopmost(bool on) {
    if (IsTopmost() == on) return;
    const bool visible = isVisible();
    const QPoint at = pos();
    const QRegion region = mask();
    // Changing a window flag hides the window and may recreate it, hence the saved position, mask
    // and visibility put back below.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    move(at);
    if (!region.isEmpty()) setMask(region);
    if (visible) show();
}

void TFloatForm::SetBackground(const QString& background) {
    if (background == Background) return;
    Background = background;
    const QPixmap bg = FloatPicture(background);
    if (!bg.isNull()) setMask(RegionFromPicture(bg.toImage()));
    update();
}

void TFloatForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Copies the picture's alpha as it is instead of blending it with the surface, so smoothed
    // edges reach the compositor intact.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawPixmap(0, 0, FloatPicture(Background));
}
